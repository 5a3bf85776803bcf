#pragma once
// A project whose program folder a test chooses, and small textures with and without a picture.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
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

} // namespace project_test
