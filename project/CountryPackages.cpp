/*
 * Reads sections, models and pictures from a country's package or from the program itself and puts
 * them into a project as its defaults. The callers see only ResourceModuleClass::Read, so the same
 * loading code serves both sources. Pictures and model textures pass through a search for an equal
 * texture before they join a category, which keeps duplicates out. The project's lists count from
 * place 1 and keep place 0 as a filler, so they must be set up before anything is added.
 * InitNewProject shows the order for a new project: lists, texture categories, cockpit pictures,
 * sky, terrain, sections.
 */
#include "project/CountryPackages.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "alignment/sections/Section.h"
#include "foundation/archive/Unzip.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Bitmap.h"
#include "platform/ProgramResources.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "traffic/TrafficProfileClass.h"

// Opens the archive only to prove that its directory can be read, then closes it again. The object
// keeps just the file name, so each Read opens the file anew and the file must stay in place as
// long as the module is used.
std::unique_ptr<PackageModuleClass> PackageModuleClass::Load(const std::string& fileName) {
    if (!FileExistsQuiet(fileName)) return nullptr;
    ZipDirectory walker;
    const int32_t opened = OpenZipDirectory(fileName, walker);
    CloseZipDirectory(walker);
    if (opened != kZipOk) return nullptr;
    return std::unique_ptr<PackageModuleClass>(new PackageModuleClass(fileName));
}

// Walks the directory from the start and takes the first member whose name matches, so of two
// members differing only in letter case the earlier one wins.
std::string PackageModuleClass::Read(const std::string& type, const std::string& name) const {
    const std::string wanted = UpperCase(type + "/" + name);
    ZipDirectory walker;
    if (OpenZipDirectory(fileName_, walker) != kZipOk)
        throw EResDamaged("Package " + fileName_ + " is damaged");
    // Opening the directory reads its first entry.
    for (int32_t entry = kZipOk; entry == kZipOk; entry = NextZipEntry(walker)) {
        if (UpperCase(walker.Name) != wanted) continue;
        // The size comes from the archive and is checked before anything is unpacked. The cap is
        // 64 << 20, or 67108864 bytes; a member of exactly that size still passes.
        if (walker.UncompressedSize < 0 || walker.UncompressedSize > MaxResourceSize)
            throw EResDamaged("Resource " + name + " of " + fileName_ + " is too large");
        // These values are copied out because the walker is closed before the member is unpacked,
        // and UnzipMember needs them to find the data without another search.
        const TZipKnownSizes known{walker.CompressedSize, walker.UncompressedSize, walker.Attributes};
        const int64_t offset = walker.LocalHeaderOffset;
        const std::string member = walker.Name;
        CloseZipDirectory(walker);
        TMemoryStream bytes;
        // The declared size, which the cap bounds, is what the member may write: one that inflates beyond
        // it is refused as soon as it does, not after the cap's worth of memory and time.
        if (UnzipMember(fileName_, "", member, offset, {}, nullptr, &bytes, &known, known.UncompressedSize) !=
            kZipOk)
            throw EResDamaged("Resource " + name + " of " + fileName_ + " is damaged");
        return bytes.AsString();
    }
    CloseZipDirectory(walker);
    throw EResNotFound(name);
}

// Turns the lookup's false result into EResNotFound, so that callers handle a missing resource the
// same way for both kinds of module.
std::string ProgramModuleClass::Read(const std::string& type, const std::string& name) const {
    std::string bytes;
    if (!platform::ReadProgramResource(type, name, bytes)) throw EResNotFound(name);
    return bytes;
}

std::string CountryPackageFileName(TrafficControlCountryType country) {
    switch (country) {
    case TrafficControlCountryType::_Japan:
        return "JapaneseResource.bpl";
    case TrafficControlCountryType::_NewZealand:
        return "NewZealandResource.bpl";
    case TrafficControlCountryType::_Korea:
        return "KoreanResource.bpl";
    case TrafficControlCountryType::_China:
        return "ChineseResource.bpl";
    }
    // Reached only by a value outside the four named countries, such as one cast from a number in
    // a file. LoadCountryPackage tests for that first and so does not end here.
    throw ERangeError();
}

// The result lists the packages in country order and then the folder; an empty list means that
// nothing is missing. With only the Korean package absent it holds just "KoreanResource.bpl".
std::vector<std::string> MissingProgramResources(const std::string& programFolder) {
    std::vector<std::string> missing;
    // Passing an error code makes the filesystem tests return false instead of throwing, so a path
    // that cannot be examined counts as missing.
    std::error_code ec;
    for (auto country : {TrafficControlCountryType::_Japan, TrafficControlCountryType::_NewZealand,
                         TrafficControlCountryType::_Korea, TrafficControlCountryType::_China}) {
        const std::string name = CountryPackageFileName(country);
        if (!std::filesystem::is_regular_file(programFolder + "/" + name, ec)) missing.push_back(name);
    }
    if (!std::filesystem::is_directory(programFolder + "/Textures", ec)) missing.push_back("Textures/");
    return missing;
}

// The kind serves twice: it is the type under which the resource is looked up, and it picks the
// format handed to the decoder. Errors from Read pass through to the caller.
std::unique_ptr<TBitmap> LoadResourceBitmap(const ResourceModuleClass& module, const std::string& name,
                                            const std::string& kind) {
    ZV_ASSERT(kind == "JPEG" || kind == "BITMAP", "LoadResourceBitmap: kind " + kind);
    const std::string bytes = module.Read(kind, name);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          kind == "JPEG" ? "jpg" : "bmp");
    return bitmap;
}

// Returns true only with a module in place. The reset comes first, so after false the caller holds
// nullptr and not a package from an earlier call.
bool ProjectClass::LoadCountryPackage(std::unique_ptr<ResourceModuleClass>& module) const {
    module.reset();
    // A country the project does not know has no package file to look for.
    if (uint8_t(trafficCountry) > uint8_t(TrafficControlCountryType::_China)) return false;
    module = PackageModuleClass::Load(HostProgramFolder() + "/" + CountryPackageFileName(trafficCountry));
    return module != nullptr;
}

// The file name is not opened here. Its extension chooses the resource kind, and the name is
// stored in the texture, where it takes part in the comparison with the textures already present.
void ProjectClass::AddResourceTexture(const ResourceModuleClass& module, const std::string& resourceName,
                                      const std::string& fileName, int k) {
    // Without a dot, rfind gives npos and the minimum becomes the name's length. The extension is
    // then empty and the assertion below rejects it, where substr(npos) would have thrown
    // out_of_range.
    const std::string extension = UpperCase(fileName.substr(std::min(fileName.size(), fileName.rfind('.'))));
    ZV_ASSERT(extension == ".JPG" || extension == ".BMP", "AddResourceTexture: " + fileName);
    const std::unique_ptr<TBitmap> bitmap =
        LoadResourceBitmap(module, resourceName, extension == ".JPG" ? "JPEG" : "BITMAP");
    std::unique_ptr<TextureClass> texture = TextureClass::CreateFromBitmap(this, *bitmap);
    texture->fileName = fileName;
    TextureListType& category = TextureCategory(k);
    // An equal texture is already in the category, so the new one is freed on return and the
    // numbering stays as it was.
    if (FindEqualTexture(category, size_t(category.FirstIndex), *texture)) return;
    // A built-in picture comes first in its category.
    for (size_t p = size_t(category.FirstIndex); p < category.Textures.size(); ++p)
        if (category.Textures[p]) ++category.Textures[p]->indexOf;
    texture->indexOf = 1;
    // The numbers were raised before this insertion, so they stay unique: textures numbered 1 and
    // 2 become 2 and 3, and the new one takes 1. From here the category holds the raw pointer.
    category.Textures.insert(category.Textures.begin() + category.FirstIndex, texture.release());
}

// A category number of 0 asks for every category; any other number except the cockpit one adds
// nothing. Without a country package the call does nothing.
void ProjectClass::AddDefaultCockpitTextures(int k) {
    std::unique_ptr<ResourceModuleClass> package;
    if (!LoadCountryPackage(package)) return;
    if (k != 0 && k != CockpitTextureCategory) return;
    const std::string folder = HostProgramFolder() + "/Textures/Cockpit/";
    // Each picture goes to the front, so when both are new the plane picture added second ends up
    // as number 1 and the car picture as number 2.
    AddResourceTexture(*package, "KavroRoadCarCockpitTexture", folder + "Car001.bmp", CockpitTextureCategory);
    AddResourceTexture(*package, "KavroRoadPlaneCockpitTexture", folder + "Heli001.bmp",
                       CockpitTextureCategory);
}

// Discards the present groups and sections and starts again with one group and the filler at place
// 0 of the section list. That much is done even when there is no package, so the lists are usable
// either way.
void ProjectClass::CreateDefaultSections() {
    for (size_t i = sectionGroupList.size(); i-- > 0;)
        delete sectionGroupList[i];
    sectionGroupList.assign(1, new SectionGroupClass(this, 0));
    sectionList.clear();
    sectionList.resize(1);
    std::unique_ptr<ResourceModuleClass> package;
    if (!LoadCountryPackage(package)) return;
    for (const char* name : {"KavroRoadDefaultSection", "KavroRoadDefaultSectionSingle",
                             "KavroRoadDefaultSection2", "KavroRoadDefaultSectionOneLane"})
        AddResourceSectionList(*package, name);
}

// Only a damaged resource is passed over. A name that the package does not hold still raises
// EResNotFound to the caller.
void ProjectClass::AddResourceSectionList(const ResourceModuleClass& module,
                                          const std::string& resourceName) {
    std::string bytes;
    try {
        bytes = module.Read("RT_RCDATA", resourceName);
    } catch (const EResDamaged&) {
        return; // a list that cannot be read adds nothing, as a damaged list file
    }
    TMemoryStream stream(bytes);
    ImportSectionList("", &stream);
}

// The category texture equal to the candidate (file-name part in any letter case, image size and checksum)
// from place 2 on, else the candidate appended, numbered by its place less one.
TextureClass* ProjectClass::AddModelTexture(bool building, bool lighting,
                                            std::unique_ptr<TextureClass>& candidate) {
    // Lighting outranks building: a texture flagged as both goes to the lighting category.
    const int k = lighting   ? LightingTextureCategory
                  : building ? BuildingTextureCategory
                             : ModelTextureCategory;
    TextureListType& category = TextureCategory(k);
    // On a match the candidate stays with the caller, who frees it; otherwise it is released into
    // the category. This is why it is passed by reference and may be empty afterwards.
    TextureClass* result = FindEqualTexture(category, 2, *candidate);
    if (!result) {
        result = candidate.release();
        category.Textures.push_back(result);
        // The new texture sits at place size - 1, so its number is size - 2: appended to a
        // category of two entries it lands at place 2 and gets number 1.
        result->indexOf = int32_t(category.Textures.size()) - 2;
        result->SetOwner(this);
    }
    result->MarkUsedInMainView();
    return result;
}

// Replaces the texture indices stored in the model's groups by pointers to textures in the
// project's categories. It must run before the model's own list is cleared, since the indices
// refer to that list.
void ProjectClass::ResolveResourceModelTextures(ThreeDeeStudioClass& model) {
    // A model texture two groups share goes into the category once.
    std::map<std::pair<int32_t, int>, TextureClass*> resolved;
    auto take = [&](int32_t index, bool building, bool lighting) -> TextureClass* {
        if (index < 1 || size_t(index) >= model.Textures.size()) return nullptr;
        // The category is part of the key because one picture can serve as both main and lighting
        // texture and then needs an entry in each. Groups 1 and 3 both using index 2 as main
        // texture share one copy.
        const auto key = std::make_pair(index, lighting ? 2 : building ? 1 : 0);
        if (auto found = resolved.find(key); found != resolved.end()) return found->second;
        auto* source = ZvAs<TextureClass>(model.Textures[size_t(index)].get());
        if (!source) return nullptr;
        // The model's own textures go with its list; the categories get copies.
        std::unique_ptr<DBObjectClass> copy = source->Clone(this, false, nullptr);
        std::unique_ptr<TextureClass> candidate(static_cast<TextureClass*>(copy.release()));
        return resolved[key] = AddModelTexture(building, lighting, candidate);
    };
    for (size_t g = 1; g < model.Groups.size(); ++g) {
        MeshGroupType& group = model.Groups[g];
        if (group.TextureIndex != 0) group.Texture = take(group.TextureIndex, model.Simple, false);
        if (group.Texture2Index != 0) group.Texture2 = take(group.Texture2Index, false, true);
    }
    // The groups now point to the categories' textures, so nothing in them refers to this list any
    // more.
    model.Textures.clear();
}

// Reads one object from the stream, which must be a model, and appends it to the model list with
// its textures resolved. The returned pointer is the one in the list.
ThreeDeeStudioClass* ProjectClass::AddModelFromStream(TStream& stream) {
    std::unique_ptr<DBObjectClass> top;
    {
        // Models from resources never keep their stored IDs, and their reading leaves the version of
        // the scene being opened (read after loading as well) as it was.
        struct FreshIDs {
            // These initialisers run before the constructor body and so save the state before
            // reading begins. The destructor restores it when the block ends, also when the reader
            // throws.
            std::string sceneVersion = ImportFileVersion;
            ImportPlace sceneVersionPlace = ImportFileVersionPlace;
            FreshIDs() { ReadingResourceModel = true; }
            ~FreshIDs() {
                ReadingResourceModel = false;
                ImportFileVersion = sceneVersion;
                ImportFileVersionPlace = sceneVersionPlace;
            }
        } fresh;
        ImportClass reader(stream);
        top = reader.TakeTopObject();
    }
    auto* model = ZvAs<ThreeDeeStudioClass>(top.get());
    // The object is still held by top here, so one of the wrong class is freed as the exception
    // leaves.
    if (!model) throw EInvalidCast();
    top.release();
    model->SetOwner(this);
    modelList.push_back(model);
    ResolveResourceModelTextures(*model);
    return model;
}

ThreeDeeStudioClass* ProjectClass::AddResourceModel(const ResourceModuleClass& module,
                                                    const std::string& resourceName,
                                                    const std::string& modelName) {
    TMemoryStream stream(module.Read("RT_RCDATA", resourceName));
    ThreeDeeStudioClass* model = AddModelFromStream(stream);
    model->Name = modelName;
    model->DisplayList = 0;
    return model;
}

// Empties the moving objects down to the filler at place 0. The car model is added before the
// profile, because the profile looks for its vehicle in the model list.
void ProjectClass::AddDefaultCar() {
    project_class::FreeArrayBackwards(movingObjects);
    movingObjects.assign(1, nullptr);
    AddResourceModel(ProgramModuleClass(), "KavroRoadSmallCar", "Small Car");
    AddDefaultTrafficProfile();
}

void ProjectClass::AddDefaultTrafficProfile() {
    // Falls back to model 1 when no name contains "Car". The search respects letter case and stops
    // at the first hit, so "Small Car" matches and "small car" does not.
    size_t i = 1;
    for (size_t m = 1; m < modelList.size(); ++m)
        if (auto* model = ZvAs<ThreeDeeStudioClass>(modelList[m]);
            model && model->Name.find("Car") != std::string::npos) {
            i = m;
            break;
        }
    // With only the filler in the list, the added car lands at place 1, which is the value i still
    // has.
    if (modelList.size() < 2) AddResourceModel(ProgramModuleClass(), "KavroRoadSmallCar", "Small Car");
    std::unique_ptr<TrafficProfileClass> profile = TrafficProfileClass::CreateWithVehicle(
        this, int32_t(i), 0, 1, nullptr, ZvAs<ThreeDeeStudioClass>(modelList.at(i)));
    trafficProfiles->Add(profile.get());
    // Released only after Add has returned, so the profile is freed if Add throws.
    profile.release();
}

// The instance lists get their filler only when empty, and an existing sky is kept. The categories
// must be initialised before the cockpit pictures are inserted into them, and trafficCountry must
// already be set, since it selects the package for pictures and sections.
void ProjectClass::InitNewProject(bool loadDefaultTerrain) {
    StreetmapBackgroundColourOfScene = StreetmapBackgroundColourSetting();
    for (DBObjectArray* array : {&TreeInstances, &SignInstances, &FlagInstances, &RoadModelInstances,
                                 &RoadTreeInstances, &Tree3DInstances})
        if (array->empty()) array->push_back(nullptr);
    InitTextureCategories();
    AddDefaultCockpitTextures(0);
    if (!sky) sky = std::make_unique<SkyClass>(this, "cloud001.bmp");
    if (loadDefaultTerrain) {
        CreateNewTerrain();
    } else {
        terrain = std::make_unique<TerrainClass>(this);
        terrain->viewDistance = 2500;
    }
    CreateDefaultSections();
}
