#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/sections/Section.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

// A set of cross-sections with the textures they use, read from a file of its
// own so that its sections can be merged into a scene.
class SectionListClass : public DBObjectClass {
    ZV_DECLARE_CLASS(SectionListClass)
public:
    // Texture and section counts read from files are capped at this.
    static constexpr int32_t MaxListSize = 1 << 16;

    explicit SectionListClass(TObject* owner);
    ~SectionListClass() override;

    bool texturesHandedOver = false;
    bool drivingOnTheWrongSideOfTheRoad = false;
    // 1-based, owned; the texture indices of the sections point here.
    TextureArrayType textures{nullptr};
    // 1-based. The project takes them over; those still here go with the list.
    std::vector<std::unique_ptr<SectionClass>> sections{1};

    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    void AdoptSection(SectionClass* section);
    // The category texture to use for list texture index; nullptr when the list has no such texture.
    TextureClass* FindOrAddTexture(int32_t index, TextureListType& category);

private:
    ProjectClass& Project() const;
    TextureClass* Resolve(int32_t index, TextureListType& category);
};
