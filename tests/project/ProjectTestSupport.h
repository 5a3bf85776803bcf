#pragma once
// A project whose program folder a test chooses, and small textures with and without a picture.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Bitmap.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/TreeClass.h"
#include "view/opengl/Texture.h"

namespace project_test {

class FolderProject : public ProjectClass {
public:
    explicit FolderProject(std::string folder = "/nonexistent")
        : ProjectClass(nullptr), folder_(std::move(folder)) {
        CurrentProject = this;
    }
    ~FolderProject() override {
        if (CurrentProject == this) CurrentProject = nullptr;
    }
    std::string HostProgramFolder() const override { return folder_; }

private:
    std::string folder_;
};

inline TBitmap Picture(uint32_t argb, int size = 4) {
    TBitmap b;
    b.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            b.SetPixel(x, y, argb);
    return b;
}

// Owned by the caller's category once placed there.
inline TextureClass* TextureWithPicture(const std::string& fileName, uint32_t argb = 0xFF336699,
                                        int size = 4) {
    TextureClass* t = TextureClass::CreateFromBitmap(nullptr, Picture(argb, size)).release();
    t->fileName = fileName;
    return t;
}

inline TextureClass* TextureWithoutPicture(const std::string& fileName) {
    auto* t = new TextureClass(nullptr);
    t->fileName = fileName;
    return t;
}

// The project's arrays hold scene objects; these give them as what they are.
inline TreeClass* TreeType(const ProjectClass& project, size_t place) {
    return ZvAs<TreeClass>(project.treeList.at(place));
}
inline ThreeDeeStudioClass* ModelAt(const ProjectClass& project, size_t place) {
    return ZvAs<ThreeDeeStudioClass>(project.modelList.at(place));
}
inline SectionGroupClass* GroupAt(const ProjectClass& project, size_t place) {
    return ZvAs<SectionGroupClass>(project.sectionGroupList.at(place));
}

} // namespace project_test
