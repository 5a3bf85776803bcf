#include "project/ProjectClass.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "models/store/MeshStore.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "alignment/sections/Section.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainTexture.h"
#include "view/controls/ZvProgressState.h"

ZV_DEFINE_CLASS(ProjectClass, DBObjectClass)

ProjectClass* CurrentProject = nullptr;

namespace project_class {

int32_t CheckedListSize(ImportVariantClass& value) {
    const int32_t n = value.AsInteger();
    if (n < 0 || n > ProjectClass::MaxListSize) throw ERangeError();
    return n;
}

} // namespace project_class
int32_t CurrentViewSet = 0;

CurveBasicsClass* ProjectClass::GetCurve(int32_t kind, int32_t number) const {
    if (kind < 1 || kind >= static_cast<int32_t>(CurveFamilies.size())) return nullptr;
    const auto& family = CurveFamilies[static_cast<size_t>(kind)];
    if (number < 1 || static_cast<size_t>(number) >= family.size()) return nullptr;
    return family[static_cast<size_t>(number)];
}

void ProjectClass::RemoveFromArray(DBObjectArray& array, DBObjectClass* object) {
    for (size_t i = 1; i < array.size(); ++i)
        if (array[i] == object) {
            array.erase(array.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

DBObjectClass* ProjectClass::GetObjectInstance(const std::string& className, int32_t index) const {
    // "Tree3DInstanceclass" is spelt as the scene files that reach it spell it.
    const std::pair<const char*, const DBObjectArray*> arrays[] = {
        {"ModelInstanceClass", &ModelInstances},   {"RoadModelInstanceClass", &RoadModelInstances},
        {"TreeInstanceClass", &TreeInstances},     {"RoadTreeInstanceClass", &RoadTreeInstances},
        {"Tree3DInstanceclass", &Tree3DInstances}, {"FlagInstanceClass", &FlagInstances},
        {"SignInstanceClass", &SignInstances},
    };
    for (const auto& [name, array] : arrays) {
        if (className != name) continue;
        if (index < 0 || static_cast<size_t>(index) >= array->size())
            throw ERangeError("Instance " + std::to_string(index) + " of " + className + " does not exist");
        return (*array)[static_cast<size_t>(index)];
    }
    ZvAssertFail("Unexpected classname in ProjectClass.GetObjectInstance: '" + className + "'", __FILE__,
                 __LINE__);
}

ProjectClass::ProjectClass(TObject* owner)
    : DBObjectClass(owner), intersections(std::make_unique<IntersectionTycoonClass>(this)) {
    roads.ItemClass = &RoadClass::Class;
    roads.OwnsObjects = true;
    sectionList.resize(1);
    ResetMeshStores();
    CreateTrafficRules(TrafficControlCountry);
    trafficRules->DefaultTimes(signalDefaultTimes);
    TextureCategories[ModelTextureCategory].FolderName = "\\Model\\3DS\\";
    TextureCategories[BuildingTextureCategory].FolderName = "\\Model\\Building\\";
    TextureCategories[LightingTextureCategory].FolderName = "\\Model\\Lighting\\";
    TextureCategories[CarriagewayTextureCategory].FolderName = "\\Road\\Carriageway\\";
    TextureCategories[SurfaceTextureCategory].FolderName = "\\Road\\Surface\\";
    TextureCategories[CuttingBankingTextureCategory].FolderName = "\\Road\\CuttingBanking\\";
    TextureCategories[BridgeTextureCategory].FolderName = "\\Road\\Bridge\\";
    TextureCategories[TunnelTextureCategory].FolderName = "\\Road\\Tunnel\\";
    TextureCategories[TerrainGroundTextureCategory].FolderName = "\\Terrain\\Ground\\";
}

void ProjectClass::CreateTrafficRules(TrafficControlCountryType country) {
    switch (country) {
    case TrafficControlCountryType::_Japan: trafficRules = std::make_unique<TrafficRulesJapanClass>(this); break;
    case TrafficControlCountryType::_NewZealand:
        trafficRules = std::make_unique<TrafficRulesNewZealandClass>(this);
        break;
    case TrafficControlCountryType::_Korea: trafficRules = std::make_unique<TrafficRulesKoreaClass>(this); break;
    case TrafficControlCountryType::_China: trafficRules = std::make_unique<TrafficRulesChinaClass>(this); break;
    default: ZV_ASSERT(false, "bad country code!!!!");
    }
    TrafficControlCountry = country;
}

bool ProjectClass::DrivesOnRight() const {
    return trafficRules && trafficRules->DrivesOnRight();
}

ProjectClass::~ProjectClass() {
    // A mark takes itself out of the list as it goes; take it out first.
    while (roadMarks.size() > 1) {
        DBObjectClass* mark = roadMarks.back();
        roadMarks.pop_back();
        delete mark;
    }
    intersections.reset();
    roads.Clear();
    sectionList.clear();
    MapGridArray.clear();
    streetMaps.clear();
    // Patch triangles are linked into the terrain's cells: the patches go first.
    groundPatchs.reset();
    terrain.reset();
    ResetMeshStores();
    for (auto& category : TextureCategories)
        for (TextureClass* t : category.Textures)
            delete t;
    if (CurrentProject == this) CurrentProject = nullptr;
}

void ProjectClass::ForgetSignalModel(ObjectInstanceClass* instance) {
    // While the project goes down its intersections may already be gone.
    if (!intersections) return;
    for (int32_t i = 1; i <= intersections->GetCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(intersections->GetItem(i)))
            x->ForgetSignalModel(instance);
}

void ProjectClass::DrawNoTextureThumbnail(TBitmap* bitmap) {
    ZV_ASSERT(bitmap, "DrawNoTextureThumbnail: no bitmap");
    bitmap->SetSize(TextureClass::ThumbnailSize, TextureClass::ThumbnailSize);
    TCanvas canvas(*bitmap);
    canvas.Font.Name = "Arial";
    canvas.Font.Size = 10;
    canvas.Font.Style.Include(TFontStyle::fsBold);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextOut(22, 2, "No");
    canvas.TextOut(4, 18, "Texture");
    canvas.TextOut(4, 34, "Applied");
}

namespace {
std::unique_ptr<TextureClass> NoTexturePlaceholder;
std::atomic<TextureClass*> NoTextureMade{nullptr};
} // namespace

TextureClass* ProjectClass::EnsureNoTextureTexture() {
    static std::once_flag made;
    std::call_once(made, [] {
        TBitmap bitmap;
        DrawNoTextureThumbnail(bitmap);
        NoTexturePlaceholder = TextureClass::CreateFromBitmap(nullptr, bitmap);
        NoTextureMade = NoTexturePlaceholder.get();
    });
    return NoTexturePlaceholder.get();
}

TextureClass* ProjectClass::NoTextureIfMade() {
    return NoTextureMade.load();
}

bool ProjectClass::ImportField(const std::string& name, const ImportIndexList& indices,
                               ImportVariantClass& value) {
    using project_class::CheckedListSize;
    if (name == "trafficCountry") {
        TrafficControlCountryType country;
        if (!ZvNameToEnum(value.AsString(), country)) throw ERangeError();
        CreateTrafficRules(country);
        return true;
    }
    if (name == "terrain") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<TerrainClass>(object.get())) throw EInvalidCast();
        terrain.reset(static_cast<TerrainClass*>(object.release()));
        return true;
    }
    if (name.rfind("streetMapGrid.", 0) == 0) return ImportStreetMapGridField(name, indices, value);
    if (name == "groundPatchs") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<TerrainPatchsClass>(object.get())) throw EInvalidCast();
        groundPatchs.reset(static_cast<TerrainPatchsClass*>(object.release()));
        return true;
    }
    if (name == "useHighResolutionStreetMap") {
        streetMapTileResolution = value.AsBoolean() ? 1 : 2;
        return true;
    }
    if (name == "streetMapTileResolution") {
        streetMapTileResolution = uint8_t(value.AsInteger());
        return true;
    }
    if (name == "useQualityStreetMap") {
        useQualityStreetMap = value.AsBoolean();
        return true;
    }
    if (name == "importRoadBuildData") {
        importRoadBuildData = true;
        return true;
    }
    if (name == "road.size") {
        roads.SetCapacity(CheckedListSize(value));
        return true;
    }
    if (ImportIntersectionField(name, indices, value)) return true;
    if (name == "road") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<RoadClass>(object.get())) throw EInvalidCast();
        roads.Add(object.get());
        object.release();
        return true;
    }
    if (name == "roadMark.size") {
        roadMarks.reserve(size_t(CheckedListSize(value)) + 1);
        return true;
    }
    if (name == "roadMark") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<MarkClass>(object.get())) throw EInvalidCast();
        roadMarks.push_back(object.release());
        return true;
    }
    if (name == "sectionList.size") {
        const int32_t n = CheckedListSize(value);
        sectionList.clear();
        sectionList.resize(size_t(n) + 1);
        return true;
    }
    if (name == "sectionList") {
        if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= sectionList.size())
            throw ERangeError();
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<SectionClass>(object.get())) throw EInvalidCast();
        sectionList[size_t(indices[0])].reset(static_cast<SectionClass*>(object.release()));
        return true;
    }
    if (name == "end") {
        // The set-up reaches the project being read as the current one.
        ProjectClass* previous = CurrentProject;
        CurrentProject = this;
        try {
            FinishLoading();
        } catch (...) {
            CurrentProject = previous;
            throw;
        }
        CurrentProject = previous;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void ProjectClass::FinishLoading() {
    NameUnnamedRoads();
    for (auto& section : sectionList)
        if (section) FixSectionCarriageways(*section);
    if (!terrain) return;
    const TextureArrayType& ground = TextureCategories[TerrainGroundTextureCategory].Textures;
    terrain->textureRules->ResolveTextures(ground, TextureMainView);
    terrain->BuildGrid();
    terrain->ApplyTextureRows(ground, TextureMainView);
}

void ProjectClass::CreateNewTerrain() {
    GridSizeX = GridSizeZ = 200;
    terrain = std::make_unique<TerrainClass>(this);
    terrain->viewDistance = 2500;
    terrain->LoadDefaultTerrain();
}

void ProjectClass::PrepareTerrainPatches(IZvProgress* progress) {
    if (!groundPatchs) return;
    if (progress) {
        progress->Start("Generating Terrain Patch...", 1);
        progress->NextSection("Triangulating");
    }
    groundPatchs->TriangulateAll(progress);
    if (progress) progress->Finish();
    groundPatchs->ReinsertPatches();
    groundPatchs->DrapeTerrainOnPatches();
    if (terrain) terrain->AssignPolygonTextures(TextureMainView, -1);
}

void* ProjectClass::GetInterface(const TGUID& iid) {
    if (iid == IZvProject::IID) return static_cast<IZvProject*>(this);
    if (iid == IZvSignalTiming::IID) return static_cast<IZvSignalTiming*>(this);
    return DBObjectClass::GetInterface(iid);
}
