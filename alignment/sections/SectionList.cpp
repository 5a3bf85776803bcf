#include "alignment/sections/SectionList.h"

#include "alignment/sections/CategoryTextures.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(SectionListClass, DBObjectClass)

namespace section_list {

int32_t CheckedListSize(ImportVariantClass& value) {
    return ImportCount(value, SectionListClass::MaxListSize, sizeof(void*));
}

// The index of a list key, or 0 when it has none within 1..places - 1.
int32_t ListIndex(const ImportIndexList& indices, size_t places) {
    return !indices.empty() && indices[0] >= 1 && size_t(indices[0]) < places ? indices[0] : 0;
}

} // namespace section_list

SectionListClass::SectionListClass(TObject* owner) : DBObjectClass(owner) {}

SectionListClass::~SectionListClass() {
    if (!texturesHandedOver)
        for (TextureClass* t : textures)
            delete t;
    textures.assign(1, nullptr);
}

bool SectionListClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                   ImportVariantClass& value) {
    using namespace section_list;
    if (name == "drivingOnTheWrongSideOfTheRoad") {
        drivingOnTheWrongSideOfTheRoad = value.AsBoolean();
    } else if (name == "texture.size") {
        const size_t n = size_t(CheckedListSize(value)) + 1;
        for (size_t i = n; i < textures.size(); ++i)
            delete textures[i];
        textures.resize(n, nullptr);
    } else if (name == "section.size") {
        sections.resize(size_t(CheckedListSize(value)) + 1);
    } else if (name == "texture" || name == "section") {
        const bool texture = name == "texture";
        const int32_t i = ListIndex(indices, texture ? textures.size() : sections.size());
        DBObjectClass* object = value.ObjectRef();
        // An object of another class in a slot would be taken for a texture or section.
        if (i == 0 ||
            !(texture ? ZvAs<TextureClass>(object) != nullptr : ZvAs<SectionClass>(object) != nullptr))
            return DBObjectClass::ImportField(name, indices, value);
        std::unique_ptr<DBObjectClass> taken = value.AsObject();
        if (texture) {
            delete textures[size_t(i)];
            textures[size_t(i)] = static_cast<TextureClass*>(taken.release());
        } else {
            sections[size_t(i)].reset(static_cast<SectionClass*>(taken.release()));
        }
    } else if (name == "end") {
        for (size_t i = 1; i < sections.size(); ++i)
            AdoptSection(sections[i].get());
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

ProjectClass& SectionListClass::Project() const {
    ProjectClass* project = FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    ZV_ASSERT(project, "a section list needs a project to take its sections");
    return *project;
}

TextureClass* SectionListClass::FindOrAddTexture(int32_t index, TextureListType& category) {
    if (index < 1 || size_t(index) >= textures.size() || !textures[size_t(index)]) return nullptr;
    TextureClass& source = *textures[size_t(index)];
    const std::string bare = ExtractFileName(source.fileName);
    for (TextureClass* texture : CategoryTexturesFromSecond(category))
        if (texture && ExtractFileName(texture->fileName) == bare) return texture;
    std::unique_ptr<DBObjectClass> copy = source.Clone(&Project(), false, nullptr);
    auto* texture = static_cast<TextureClass*>(copy.release());
    category.Textures.push_back(texture);
    texture->indexOf = static_cast<int32_t>(category.Textures.size()) - 2;
    return texture;
}

// Resolves a non-zero index and marks what it finds as used in the main view.
TextureClass* SectionListClass::Resolve(int32_t index, TextureListType& category) {
    if (index == 0) return nullptr;
    TextureClass* texture = FindOrAddTexture(index, category);
    // Drawn in its own colour: the reader's stand-in for the picture is white.
    if (texture && texture->PictureRefused) {
        DebugLog("Section list: the picture of texture " + std::to_string(index) + " (\"" +
                 texture->fileName + "\") could not be read; drawn without it");
        return nullptr;
    }
    if (texture) texture->MarkUsedInMainView();
    return texture;
}

void SectionListClass::AdoptSection(SectionClass* section) {
    ZV_ASSERT(section, "AdoptSection: no section");
    ProjectClass& project = Project();
    auto category = [&](int c) -> TextureListType& { return project.TextureCategories[size_t(c)]; };
    TextureListType& slopes = category(ProjectClass::CuttingBankingTextureCategory);
    TextureListType& carriageway = category(ProjectClass::CarriagewayTextureCategory);
    section->leftBankingTexture = Resolve(section->leftBankingTextureIndex, slopes);
    section->rightBankingTexture = Resolve(section->rightBankingTextureIndex, slopes);
    section->leftCuttingTexture = Resolve(section->leftCuttingTextureIndex, slopes);
    section->rightCuttingTexture = Resolve(section->rightCuttingTextureIndex, slopes);
    for (size_t i = 1; i < section->points.size(); ++i) {
        SectionBitType& p = section->points[i];
        p.texture =
            Resolve(p.textureIndex,
                    p.designation == 1 ? carriageway : category(ProjectClass::SurfaceTextureCategory));
    }
    for (size_t i = 1; i < section->bridgePoints.size(); ++i)
        section->bridgePoints[i].texture =
            Resolve(section->bridgePoints[i].textureIndex, category(ProjectClass::BridgeTextureCategory));
    for (size_t i = 1; i < section->tunnelPoints.size(); ++i)
        section->tunnelPoints[i].texture =
            Resolve(section->tunnelPoints[i].textureIndex, category(ProjectClass::TunnelTextureCategory));

    if (section->CarriagewayCount() == 1) {
        if (VersionToInt(ImportFileVersion) > 10602) {
            if (project.DrivesOnRight() != drivingOnTheWrongSideOfTheRoad) {
                if (drivingOnTheWrongSideOfTheRoad)
                    CopySectionDetail(section->rightDetails, section->leftDetails);
                else
                    CopySectionDetail(section->leftDetails, section->rightDetails);
            }
        } else if (project.DrivesOnRight()) {
            CopySectionDetail(section->leftDetails, section->rightDetails);
        }
    }

    auto layOut = [&](SectionDetailType& detail, bool right) {
        if (detail.itemTextures.size() > 2) {
            for (size_t i = 1; i < detail.itemTextures.size() && i < detail.itemTextureIndices.size(); ++i)
                if (detail.itemTextureIndices[i] != 0)
                    detail.itemTextures[i] = Resolve(detail.itemTextureIndices[i], carriageway);
        } else if (right) {
            section->FitRightLaneDetails(detail);
        } else {
            section->FitLeftLaneDetails(detail);
        }
    };
    layOut(section->rightDetails, true);
    layOut(section->leftDetails, false);
}
