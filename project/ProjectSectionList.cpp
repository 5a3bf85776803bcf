/*
 * Reads lists of cross-sections from files or streams, takes them into the project and turns the
 * texture numbers stored in a section into texture pointers. Reading by file name chooses between
 * plain and compressed input, and both ways end in the same object reader. One route returns the
 * list to the caller and lets errors through; the other logs a failed read and otherwise moves the
 * sections into the project under names not yet taken. Textures are resolved separately, one
 * section at a time, and need the project's texture categories to be filled by then.
 */
#include <exception>
#include <memory>
#include <string>

#include "alignment/sections/Section.h"
#include "alignment/sections/SectionList.h"
#include "foundation/archive/Compress.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "project/CurrentProjectScope.h"
#include "project/ProjectClass.h"
#include "scenery/SectionGroupClass.h"

namespace {

// The reader lives only for this call; the top object is taken out of it and belongs to the
// caller.
std::unique_ptr<DBObjectClass> ReadTopObject(TStream& stream, const ImportClass::ProgressCallback& progress,
                                             const ImportMemoryBudget& budget = {}) {
    ImportClass reader(stream, progress, {}, budget);
    return reader.TakeTopObject();
}

// Compressed lists are expanded in memory: no "decompressed.file" is left behind, whatever fails.
std::unique_ptr<DBObjectClass> ReadListFile(const std::string& fileName,
                                            const ImportClass::ProgressCallback& progress) {
    TFileStream file(fileName, TFileStream::fmOpenRead);
    // Searching for separators as well as the dot keeps a dot in a folder name from passing as the
    // extension: in "my.rsc/roads" the last hit is the slash, so the file is read as plain. Case
    // does not matter, so "Roads.rsc" is expanded.
    const size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.' || UpperCase(fileName.substr(dot)) != ".RSC")
        return ReadTopObject(file, progress);
    // The budget follows the compressed file: the list is expanded only when it fits, and read with
    // what the file itself would have.
    const ImportMemoryBudget budget = ImportMemoryBudget::Received(file.Size());
    TMemoryStream expanded;
    TZvCompress::ExpandScene(file, expanded, budget.Limit(budget.ReceivedBytes));
    // Expanding leaves the position behind the written data, and reading has to start at the
    // beginning.
    expanded.Seek(0, TSeekOrigin::soBeginning);
    return ReadTopObject(expanded, progress, budget);
}

} // namespace

std::unique_ptr<SectionListClass> ProjectClass::ReadSectionList(const std::string& fileName) {
    std::unique_ptr<DBObjectClass> top = ReadListFile(fileName, {});
    // The type is checked while top still owns the object, so a file holding something else is
    // freed when the exception leaves. Ownership changes hands only after that.
    auto* list = ZvAs<SectionListClass>(top.get());
    if (!list) throw EImportError("invalid file");
    top.release();
    return std::unique_ptr<SectionListClass>(list);
}

bool ProjectClass::SectionGroupNameTaken(const std::string& name) const {
    for (DBObjectClass* object : sectionGroupList)
        if (auto* group = ZvAs<SectionGroupClass>(object); group && group->name == name) return true;
    return false;
}

// Starts at place 1 and passes over empty places. The comparison is exact, so names differing only
// in case count as different.
bool ProjectClass::SectionNameTaken(const std::string& name) const {
    for (size_t i = 1; i < sectionList.size(); ++i)
        if (sectionList[i] && sectionList[i]->name == name) return true;
    return false;
}

// Takes exactly one source, a file name or a stream. Sections from a file go into a new group of
// their own, those from a stream into group 0. If reading fails or the top object is not a section
// list, sectionList and sectionGroupList stay as they were.
void ProjectClass::ImportSectionList(const std::string& fileName, TStream* stream,
                                     const ImportClass::ProgressCallback& progress) {
    ZV_ASSERT(fileName.empty() != (stream == nullptr), "ImportSectionList: give a file name or a stream");
    std::unique_ptr<DBObjectClass> top;
    {
        // The scope covers reading only and ends with the block, also on the early return.
        CurrentProjectScope current(this);
        try {
            top = stream ? ReadTopObject(*stream, progress) : ReadListFile(fileName, progress);
        } catch (const std::exception& e) {
            // A list that cannot be read is passed over without a message.
            DebugLog(std::string("Section list not imported: ") + e.what());
            return;
        }
    }
    auto* list = ZvAs<SectionListClass>(top.get());
    if (!list) return;

    int32_t group = 0;
    if (!stream) {
        const std::string loaded = "Loaded";
        std::string name = loaded;
        // Tries "Loaded", then "Loaded_1", "Loaded_2" and so on until a name is free.
        for (int32_t n = 1; SectionGroupNameTaken(name); ++n)
            name = loaded + "_" + std::to_string(n);
        // The size before the push is the index the new group will get, and the sections store it
        // as their groupID.
        group = int32_t(sectionGroupList.size());
        auto created = std::make_unique<SectionGroupClass>(this, group);
        created->name = name;
        sectionGroupList.push_back(created.release());
    }
    for (size_t i = 1; i < list->sections.size(); ++i) {
        std::unique_ptr<SectionClass>& section = list->sections[i];
        if (!section) continue;
        std::string candidate = section->name;
        // Each try starts from the section's own name, so a second "Dual" becomes "Dual (1)" and a
        // third "Dual (2)", not "Dual (1) (2)". Sections already moved over are searched too,
        // which also keeps duplicates within the imported list apart.
        for (int32_t n = 1; SectionNameTaken(candidate); ++n)
            candidate = section->name + " (" + std::to_string(n) + ")";
        FixSectionCarriageways(*section);
        section->name = candidate;
        section->SetOwner(this);
        section->groupID = group;
        section->SetLaneDirections();
        // Moving leaves an empty pointer in the list, so freeing top afterwards does not touch the
        // section.
        sectionList.push_back(std::move(section));
    }
}

void ProjectClass::ResolveSectionTextures(SectionClass* section) {
    ZV_ASSERT(section, "ResolveSectionTextures: no section");
    // Texture number n names place n + 1 of its category. Every texture found is marked used, the
    // banking and cutting ones too: nothing else marks them, and unmarked textures are never uploaded.
    auto place = [this, section](int k, int32_t n) -> TextureClass* {
        // Number 0 means no texture and is not counted as bad.
        if (n == 0) return nullptr;
        const TextureArrayType& textures = TextureCategories[size_t(k)].Textures;
        // In a category with 5 entries, number 3 gives place 4, the last one, while number 4 gives
        // place 5 and is counted as bad. The sum is made in 64 bits because the largest 32-bit
        // number plus 1 would overflow.
        const int64_t p = int64_t(n) + 1;
        if (p < 0 || p >= int64_t(textures.size())) {
            ++badTextureCount;
            return nullptr;
        }
        TextureClass* texture = textures[size_t(p)];
        // Drawn in its own colour, as a number the category lacks: the reader's stand-in is white.
        if (texture && texture->PictureRefused) {
            ++badTextureCount;
            DebugLog("Section \"" + section->name + "\": the picture of texture " + std::to_string(n) +
                     " (\"" + texture->fileName + "\") could not be read; drawn without it");
            return nullptr;
        }
        if (texture) texture->MarkUsedInMainView();
        return texture;
    };
    SectionClass& s = *section;
    s.bermBankingTexture = place(CuttingBankingTextureCategory, s.bermTextureBanking);
    s.bermCuttingTexture = place(CuttingBankingTextureCategory, s.bermTextureCutting);
    s.leftBankingTexture = place(CuttingBankingTextureCategory, s.leftBankingTextureIndex);
    s.rightBankingTexture = place(CuttingBankingTextureCategory, s.rightBankingTextureIndex);
    s.leftCuttingTexture = place(CuttingBankingTextureCategory, s.leftCuttingTextureIndex);
    s.rightCuttingTexture = place(CuttingBankingTextureCategory, s.rightCuttingTextureIndex);
    for (size_t i = 1; i < s.points.size(); ++i) {
        SectionBitType& p = s.points[i];
        // The same number can mean different textures: points with designation 1 look in the
        // carriageway category, all others in the surface category.
        p.texture =
            place(p.designation == 1 ? CarriagewayTextureCategory : SurfaceTextureCategory, p.textureIndex);
    }
    for (size_t i = 1; i < s.bridgePoints.size(); ++i)
        s.bridgePoints[i].texture = place(BridgeTextureCategory, s.bridgePoints[i].textureIndex);
    for (size_t i = 1; i < s.tunnelPoints.size(); ++i)
        s.tunnelPoints[i].texture = place(TunnelTextureCategory, s.tunnelPoints[i].textureIndex);

    // While loading, the rules object is still the one of the program's default country.
    if (VersionToInt(ImportFileVersion) <= 10602 && LoadedCountryDrivesOnRight() && s.CarriagewayCount() == 1)
        CopySectionDetail(s.leftDetails, s.rightDetails);
    auto layOut = [&](SectionDetailType& detail, bool right) {
        // Place 0 is not used, so a size of 2 or less means one item texture at most. Such details
        // are left to the fitting methods; larger ones get their textures by number.
        if (detail.itemTextures.size() <= 2) {
            right ? s.FitRightLaneDetails(detail) : s.FitLeftLaneDetails(detail);
            return;
        }
        // Stops at the end of the shorter array. An item with number 0 keeps the texture pointer
        // it already has.
        for (size_t i = 1; i < detail.itemTextures.size() && i < detail.itemTextureIndices.size(); ++i)
            if (detail.itemTextureIndices[i] != 0)
                detail.itemTextures[i] = place(CarriagewayTextureCategory, detail.itemTextureIndices[i]);
    };
    layOut(s.leftDetails, false);
    layOut(s.rightDetails, true);
}
