/*
 * Creates and destroys the scene's root object, and holds its basic lookups and shared placeholder
 * textures. The constructor resets the mesh stores, creates the lists, then makes the country's
 * traffic rules and copies their default signal times. The destructor first waits for the traffic
 * worker, then releases the GL textures and frees the contents in an order set by who still points
 * to whom. Lists are 1-based, so loops start at place 1 unless place 0 holds something real. Many
 * methods test their list pointers because they can be called while the project is being taken
 * down.
 */
#include "project/ProjectClass.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <utility>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionBase.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "models/store/MeshStore.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/TemporaryFiles.h"
#include "platform/ZvAssert.h"
#include "alignment/sections/Section.h"
#include "project/CrossSectionClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/ShorelineClass.h"
#include "traffic/PilotClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficProfileClass.h"
#include "alignment/curves/FlightPath.h"
#include "scenery/MarkClass.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/TreeClass.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainTexture.h"
#include "traffic/TrafficProfileClass.h"
#include "models/store/ThreeDeeStudio.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(ProjectClass, DBObjectClass)

ProjectClass* CurrentProject = nullptr;

SceneMemoryBudget* CurrentProjectMemoryBudget() {
    // Read into a local once, so that the test and the address use the same pointer.
    ProjectClass* project = CurrentProject;
    return project ? &project->memoryBudget : nullptr;
}

double ProjectClass::NowAsDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 25569 is the number of days from 30 December 1899 to 1 January 1970. With now = 86400 and an
    // offset of 32400 s (UTC+9), 118800 / 86400 = 1.375 gives 25570.375: 2 January 1970, 09:00
    // local time.
    return double(now + local.tm_gmtoff) / 86400.0 + 25569.0;
}
int32_t CurrentViewSet = 0;

int32_t ProjectClass::KnownCurveFamily(int32_t kind) {
    // The bound comes from the array type, so it follows the size of CurveFamilies: with 8
    // entries, 0 to 7 pass.
    if (kind < 0 || kind >= static_cast<int32_t>(std::tuple_size_v<decltype(ProjectClass::CurveFamilies)>))
        ZvAssertFail("unknown curve family", __FILE__, __LINE__);
    return kind;
}

CurveBasicsClass* ProjectClass::GetCurve(int32_t kind, int32_t number) const {
    // Kind 0 is valid and means "attached to no curve"; kinds outside the array have already
    // failed the assertion.
    if (KnownCurveFamily(kind) == 0) return nullptr;
    // A stored number past its family's list leaves the reference empty: the scene still opens.
    const auto& family = CurveFamilies[static_cast<size_t>(kind)];
    if (number < 1 || static_cast<size_t>(number) >= family.size()) return nullptr;
    return family[static_cast<size_t>(number)];
}

// Removes the first match only and does not free the object. Removing B from {null, A, B, C} gives
// {null, A, C, null}: the size stays, so a caller that walks up by index must expect the next
// object at the same place and empty places at the end. An object that is not in the array changes
// nothing.
void ProjectClass::RemoveFromArray(DBObjectArray& array, DBObjectClass* object) {
    for (size_t i = 1; i < array.size(); ++i)
        if (array[i] == object) {
            std::move(array.begin() + std::ptrdiff_t(i) + 1, array.end(), array.begin() + std::ptrdiff_t(i));
            array.back() = nullptr;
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
        // The size includes place 0, so index 0 is accepted and answers whatever that place holds.
        if (index < 0 || static_cast<size_t>(index) >= array->size())
            throw ERangeError("Instance " + std::to_string(index) + " of " + className + " does not exist");
        return (*array)[static_cast<size_t>(index)];
    }
    ZvAssertFail("Unexpected classname in ProjectClass.GetObjectInstance: '" + className + "'", __FILE__,
                 __LINE__);
}

TrafficControlCountryType ProjectClass::DefaultCountry = TrafficControlCountryType::_Japan;
uint32_t ProjectClass::StreetmapBackgroundColourOfScene = 0xFFFFFF;

// The control never opens its settings store, so "Settings"/"TrafficControlCountry" reads its
// default: Japan.
ProjectClass::ProjectClass(TObject* owner) : ProjectClass(owner, DefaultCountry) {}

ProjectClass::ProjectClass(TObject* owner, TrafficControlCountryType country) : DBObjectClass(owner) {
    // A scene read next may give its own; one that does not keeps the user's, not the last scene's.
    StreetmapBackgroundColourOfScene = StreetmapBackgroundColourSetting();
    visibilitySelectionList[0] = "Now";
    visibilitySelectionList[1] = "Before";
    visibilitySelectionList[2] = "After";
    frameNumber = 1;
    ResetMeshStores();
    CreateLists();
    dateTime = NowAsDateTime();
    DayFlag = true;
    trafficRules = CreateTrafficRules(country);
    trafficCountry = country;
    SignalTimesType times{};
    trafficRules->DefaultTimes(times);
    for (size_t i = 0; i < signalDefaultTimes.size(); ++i)
        signalDefaultTimes[i] = times[i];
    // The list owns its roads, which is why the destructor frees them with a plain Clear().
    roads.ItemClass = &RoadClass::Class;
    roads.OwnsObjects = true;
    sectionList.resize(1);
    InitTextureCategories();
}

// Expects the raw-pointer arrays to hold no objects: assign() drops pointers without deleting
// them. The lists held by unique_ptr are replaced, and their former contents go with them.
void ProjectClass::CreateLists() {
    DeleteTemporaryFiles();
    // The value is 0.2 degrees in radians, about 0.00349. The member starts with that value, so a
    // new project skips this branch and keeps its initial occlusion settings.
    if (performanceValue == 0) {
        performanceValue = 0.2 * 3.14159265358979323846 / 180.0;
        occlusionTesting = false;
        occlusionMinModelSize = 5000;
    }
    moon = std::make_unique<MoonClass>(this);
    sun = std::make_unique<SunClass>(this);
    // A plain pointer that does not own the sun; the destructor therefore frees the moon first.
    moon->sun = sun.get();
    intersectionsNeedMaking = riversNeedMaking = false;
    // The shared placeholder is drawn with a font on its first use (every use makes sure of it), so a
    // project can be made before the program has its fonts.
    for (DBObjectArray* array :
         {&treeList, &scriptList, &modelList, &ModelInstances, &waypoints, &movingObjects, &visibilityGroups})
        array->assign(1, nullptr);
    scriptMessageList.assign(1, ScriptMessageType{});
    MapGridArray.assign(1, MapGridType{});
    streetMaps.clear();
    streetMaps.resize(1);
    cameraPositions.assign(1, CameraPositionType{});
    // Group 0 is a real, owned object, unlike the empty place 0 of the other arrays. It has to
    // come after the assign() above, which would otherwise drop it.
    visibilityGroups[0] = new VisibilityGroupClass(this, 0, "Default Group");
    flightPaths = std::make_unique<FlightPathListClass>(true);
    flightPaths3D = std::make_unique<FlightPath3DListClass>(true);
    rivers = std::make_unique<RiverListClass>(true);
    crossSections = std::make_unique<CrossSectionListClass>(true);
    backdrops = std::make_unique<BackdropListClass>(true);
    shorelines = std::make_unique<ShorelineListClass>(true);
    intersections = std::make_unique<IntersectionTycoonClass>(this);
    trafficProfiles = std::make_unique<TrafficProfileListClass>(true);
    characters = std::make_unique<MD3ListClass>();
    characterInstances = std::make_unique<CharacterInstanceListClass>(true);
    weather = std::make_unique<ParticleSystemClass>(this);
    pilot = std::make_unique<PilotClass>(this);
}

// The switch has no default: a value outside the enumeration, such as 255 for an unknown country
// name, falls through to the assertion. A new country needs a case here.
std::unique_ptr<TrafficRulesClass> ProjectClass::CreateTrafficRules(TrafficControlCountryType country) {
    switch (country) {
    case TrafficControlCountryType::_Japan:
        return std::make_unique<TrafficRulesJapanClass>(this);
    case TrafficControlCountryType::_NewZealand:
        return std::make_unique<TrafficRulesNewZealandClass>(this);
    case TrafficControlCountryType::_Korea:
        return std::make_unique<TrafficRulesKoreaClass>(this);
    case TrafficControlCountryType::_China:
        return std::make_unique<TrafficRulesChinaClass>(this);
    }
    ZvAssertFail("bad country code!!!!", __FILE__, __LINE__);
}

void ProjectClass::SetTrafficCountry(TrafficControlCountryType country) {
    // The new rules are made before anything is changed. The assignment destroys the old rules, so
    // a pointer obtained earlier from TrafficRules() must not be used afterwards.
    // signalDefaultTimes keeps the times copied in the constructor.
    trafficRules = CreateTrafficRules(country);
    trafficCountry = country;
}

bool ProjectClass::DrivesOnRight() const {
    // Without rules, as late in the destructor, the answer is false: driving on the left.
    return trafficRules && trafficRules->DrivesOnRight();
}

int32_t ProjectClass::TextureCount() const {
    int32_t n = 0;
    for (const TextureListType& category : TextureCategories)
        for (const TextureClass* t : category.Textures)
            if (t) ++n;
    return n;
}

namespace project_class {

// Each object is taken out before it goes, so that its own removal from the project finds nothing left
// to move.
void FreeArrayBackwards(DBObjectArray& array) {
    // The test compares i before it is decremented, so an array of size 4 visits places 3, 2 and
    // 1. Sizes 0 and 1 visit nothing, and place 0 is left to the caller.
    for (size_t i = array.size(); i-- > 1;) {
        DBObjectClass* object = array[i];
        array[i] = nullptr;
        delete object;
    }
}

} // namespace project_class

ProjectClass::~ProjectClass() {
    using project_class::FreeArrayBackwards;
    // Objects that leave the project's arrays as they go look for it as the current project.
    ProjectClass* const wasCurrent = CurrentProject;
    // Must come before anything is freed: a step on the worker thread walks the cars, roads and
    // signals that go below.
    WaitStepIdle();
    // Runs while the textures and the objects holding them still exist, since it walks all of them
    // to give back their GL names.
    ReleaseTextures();
    moon.reset();
    sun.reset();
    sky.reset();
    RemoveTraffic();
    // Frees the cars that had already left the traffic and were waiting in the finished chain,
    // before the roads and models go.
    FreeRemovedObjects();
    trafficProfiles.reset();
    // reset() empties the pointer before it deletes. Placed models freed further down can
    // therefore call ForgetSignalModel(), which returns at once when there are no intersections.
    intersections.reset();
    roads.Clear();
    flightPaths.reset();
    rivers.reset();
    crossSections.reset();
    flightPaths3D.reset();
    backdrops.reset();
    shorelines.reset();
    characters.reset();
    characterInstances.reset();
    trafficRules.reset();
    // Starts at place 0, because the default group made in CreateLists() has to be freed too.
    for (DBObjectClass*& group : visibilityGroups) {
        delete group;
        group = nullptr;
    }
    FreeArrayBackwards(waypoints);
    MapGridArray.clear();
    streetMaps.clear();
    FreeArrayBackwards(treeList);
    FreeArrayBackwards(TreeInstances);
    FreeArrayBackwards(tree3DList);
    FreeArrayBackwards(Tree3DInstances);
    FreeArrayBackwards(scriptList);
    FreeArrayBackwards(modelList);
    // Placed models and road models before the power lines hung on them.
    FreeArrayBackwards(ModelInstances);
    FreeArrayBackwards(RoadModelInstances);
    // Owning pointers free every category whatever the file's version; older files that skipped
    // some categories only leaked them.
    for (auto& category : TextureCategories) {
        for (TextureClass*& t : category.Textures) {
            delete t;
            t = nullptr;
        }
    }
    droppedTextures.clear();
    droppedTreeTypes.clear();
    FreeArrayBackwards(powerLines);
    FreeArrayBackwards(RoadTreeInstances);
    FreeArrayBackwards(movingObjects);
    sectionList.clear();
    FreeArrayBackwards(SignInstances);
    FreeArrayBackwards(FlagInstances);
    FreeArrayBackwards(roadMarks);
    // Section groups are numbered from 0: group 0 is a real group too.
    FreeArrayBackwards(sectionGroupList);
    if (!sectionGroupList.empty()) {
        DBObjectClass* groupZero = sectionGroupList[0];
        sectionGroupList[0] = nullptr;
        delete groupZero;
    }
    pilot.reset();
    // Patch triangles are linked into the terrain's cells: the patches go first.
    groundPatchs.reset();
    terrain.reset();
    creditTexture.reset();
    FreeStreetMapTextures();
    // The constructor resets these stores as well, so each project starts with them reset,
    // whatever was loaded before it.
    ResetMeshStores();
    weather.reset();
    sceneryTextures.clear();
    starTexture.reset();
    // Last, once the textures that held them are gone.
    DeleteTemporaryFiles();
    // Clears the global if this project was current at the start or is now. Freeing a project
    // while another one is current leaves that other one in place.
    if (CurrentProject == this || wasCurrent == this) CurrentProject = nullptr;
}

int32_t ProjectClass::GetCurveCount(int32_t family) const {
    // The mask drops the high bit of a family code, so 0x83 counts family 3. Lists that do not
    // exist count as empty, which matters while the destructor resets them one after another.
    switch (family & 0x7F) {
    case 0:
        return 0;
    case 1:
        return roads.Count();
    case 2:
        return flightPaths ? flightPaths->Count() : 0;
    case 3:
        return flightPaths3D ? flightPaths3D->Count() : 0;
    case 4:
        return rivers ? rivers->Count() : 0;
    case 5:
        return crossSections ? crossSections->Count() : 0;
    case 6:
        return backdrops ? backdrops->Count() : 0;
    case 7:
        return shorelines ? shorelines->Count() : 0;
    default:
        ZvAssertFail("Unknown curve family " + std::to_string(family), __FILE__, __LINE__);
    }
}

uint32_t ProjectClass::UsedSignalTimes() const {
    return trafficRules ? trafficRules->UsedSignalTimes() : 0;
}

void ProjectClass::DeleteTemporaryFiles() {
    std::string work;
    // Without a work folder there is nothing to clear, so no message is shown.
    if (!GetWorkFolder(work)) return;
    // Other copies of the program share the folder: only what no copy uses any more goes.
    if (!platform::DeleteUnusedTemporaryFiles(work + "/TemporaryFiles"))
        QuietMessageDlg("Error Deleting Temporary File", 0, 0, 0);
}

// Gives back GL names but keeps the texture objects, so the scene can be uploaded again. Without a
// main view it does nothing. Whatever new member holds a texture of its own needs a line here, or
// its name stays behind in the view.
void ProjectClass::ReleaseTextures() {
    if (!TextureMainView) return;
    TZvTextureUploader& view = *TextureMainView;
    if (moon && moon->moonTexture) {
        moon->moonTexture->ReleaseGLTexture(view);
        // The moon is flagged for a rebuild along with the release, as the sky is at the end of
        // this method.
        moon->rebuild = true;
    }
    if (starTexture) starTexture->ReleaseGLTexture(view);
    if (sun && sun->spriteTexture) sun->spriteTexture->ReleaseGLTexture(view);
    if (planeCockpitTexture) planeCockpitTexture->ReleaseGLTexture(view);
    if (carCockpitTexture) carCockpitTexture->ReleaseGLTexture(view);
    // Only the names: a scene's own sky pictures could not be found again on disk.
    if (sky)
        for (auto& t : sky->skyTextures)
            if (t) t->ReleaseGLTexture(view);
    for (DBObjectClass* object : treeList)
        if (auto* tree = ZvAs<TreeClass>(object); tree && tree->texture)
            tree->texture->ReleaseGLTexture(view);
    for (TextureListType& category : TextureCategories)
        for (TextureClass* t : category.Textures)
            if (t) t->ReleaseGLTexture(view);
    RoadObstructionClass::ReleaseBuiltInTextures(view);
    if (streetMapTexture) streetMapTexture->ReleaseGLTexture(view);
    for (auto& row : streetMapTiles)
        for (auto& tile : row)
            if (tile) tile->ReleaseGLTexture(view);
    // The pointer is tested in the loop condition, so a project whose intersections are gone skips
    // the loop.
    for (int32_t i = 1; intersections && i <= intersections->GetCount(); ++i)
        if (auto* x = ZvAs<IntersectionBaseClass>(intersections->GetItem(i)))
            for (TextureClass* t :
                 {x->RoadwayTexture.get(), x->SidewalkTexture.get(), x->BankingTexture.get()})
                if (t) t->ReleaseGLTexture(view);
    // Shorelines hold GL resources beyond textures, and freeing them takes the full TZvOpenGL
    // view. With a main view of another type they are skipped.
    if (auto* glView = dynamic_cast<TZvOpenGL*>(TextureMainView); glView && shorelines)
        for (int32_t i = 1; i <= shorelines->Count(); ++i)
            shorelines->Items(i)->FreeGLResources(*glView);
    skyNeedsUpdate = true;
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
    // A clear brush draws the letters without filling the box behind them. The three lines of text
    // stand 16 pixels apart: 2, 18 and 34.
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextOut(22, 2, "No");
    canvas.TextOut(4, 18, "Texture");
    canvas.TextOut(4, 34, "Applied");
}

namespace {
std::unique_ptr<TextureClass> NoTexturePlaceholder;
// Lets NoTextureIfMade() look from other threads without making the texture; reading the
// unique_ptr there could race with its creation.
std::atomic<TextureClass*> NoTextureMade{nullptr};
} // namespace

// call_once makes concurrent first callers wait for a single creation; if that throws, the next
// call tries again. The texture belongs to the process, has no owner object and must not be
// deleted by whoever receives it.
TextureClass* ProjectClass::EnsureNoTextureTexture() {
    static std::once_flag made;
    std::call_once(made, [] {
        TBitmap bitmap;
        DrawNoTextureThumbnail(bitmap);
        NoTexturePlaceholder = TextureClass::CreateFromBitmap(nullptr, bitmap);
        // Published last, so a reader sees either null or a finished texture.
        NoTextureMade = NoTexturePlaceholder.get();
    });
    return NoTexturePlaceholder.get();
}

namespace {
std::unique_ptr<TextureClass> UnknownTexture;
} // namespace

TextureClass* ProjectClass::EnsureUnknownTexture() {
    static std::once_flag made;
    std::call_once(made, [] {
        TBitmap bitmap;
        bitmap.SetSize(TextureClass::ThumbnailSize, TextureClass::ThumbnailSize);
        {
            // The inner block ends the canvas before the bitmap is turned into a texture; in
            // DrawNoTextureThumbnail() the return does this.
            TCanvas canvas(bitmap);
            canvas.Font.Name = "Arial";
            canvas.Font.Size = 28;
            canvas.Font.Style.Include(TFontStyle::fsBold);
            canvas.Brush.Style = TBrushStyle::bsClear;
            canvas.TextOut(18, 6, "?");
        }
        UnknownTexture = TextureClass::CreateFromBitmap(nullptr, bitmap);
        UnknownTexture->fileName = "Unknown.jpg";
    });
    // Outside call_once on purpose: the mark is renewed on each call, not just on the one that
    // makes the texture.
    UnknownTexture->MarkUsedInMainView();
    return UnknownTexture.get();
}

TextureClass* ProjectClass::NoTextureIfMade() {
    return NoTextureMade.load();
}

void ProjectClass::CreateNewTerrain() {
    GridSizeX = GridSizeZ = 200;
    // Any earlier terrain is destroyed by this assignment, after the new one has been constructed,
    // so pointers to it or its cells become invalid.
    terrain = std::make_unique<TerrainClass>(this);
    terrain->viewDistance = 2500;
    terrain->LoadDefaultTerrain();
}

// The order matters: patches need their triangles before they are put back into the terrain, the
// ground is then draped on them, and textures are assigned to the resulting polygons last. The
// progress panel covers the triangulation only.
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
    // The cast to the interface must come before the conversion to void*. With several bases each
    // one lies at its own address inside the object, and a bare this would hand out the wrong one.
    if (iid == IZvProject::IID) return static_cast<IZvProject*>(this);
    if (iid == IZvSignalTiming::IID) return static_cast<IZvSignalTiming*>(this);
    return DBObjectClass::GetInterface(iid);
}
