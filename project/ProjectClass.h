#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "project/TextureCategories.h"
#include "intersections/SignalInterfaces.h"
#include "project/ProjectInterfaces.h"
#include "models/store/TransparentPolygons.h"
#include "view/opengl/Texture.h"

class TBitmap;
class TZvOpenGL;
class CurveBasicsClass;
class IZvProgress;
class IntersectionBaseClass;
class IntersectionClass;
class IntersectionTycoonClass;
class ObjectInstanceClass;
class TrafficRulesClass;
class TreeClass;
class RoadClass;
class SectionClass;
class SectionListClass;
class SectionGroupClass;
class ResourceModuleClass;
class ThreeDeeStudioClass;
class TStream;
class TerrainClass;
class TerrainPatchsClass;
class FlightPathListClass;
class RiverListClass;
class CrossSectionListClass;
class ShadowClass;
class FlightPath3DListClass;
class BackdropListClass;
class ShorelineListClass;
class TrafficProfileListClass;
class TrafficProfileClass;
class RoadObstructionClass;
class MD3ListClass;
class CharacterInstanceListClass;
class SkyClass;
class SunClass;
class MoonClass;
class PilotClass;
class ParticleSystemClass;
class MovingObjectInstanceClass;
struct MapGridType;
class StreetMapClass;
class TZvPaintBox;
struct WorldWindowType;
struct ImportBytes;

// What ProjectClass::Generate builds, as bits of its flags: the models of rivers and roads not built yet
// and the road-bound objects; the ground cut anew; the display geometry.
constexpr uint8_t _gfModels = 1, _gfGround = 2, _gfDisplay = 4;

// A camera position of the scene ("cameraPosition").
struct CameraPositionType {
    std::string name;
    ZvPointType eye;
    ZvPointType viewPoint;
    bool bSatelliteCamera = false;
    bool bCameraInTunnel = false;
};

// The scene root. One current project exists while a scene is open.
class ProjectClass : public DBObjectClass, public IZvProject, public IZvSignalTiming {
    ZV_DECLARE_CLASS(ProjectClass)
public:
    // The virtual constructor: the country of the setting "Settings"/"TrafficControlCountry".
    explicit ProjectClass(TObject* owner);
    ProjectClass(TObject* owner, TrafficControlCountryType country);
    ~ProjectClass() override;

    // What the scene's content may make the program allocate. The first member, so that it
    // outlives whatever holds memory in it.
    SceneMemoryBudget memoryBudget;
    SceneMemoryBudget* MemoryBudget() override { return &memoryBudget; }
    // A scene is a file's root, never part of another object.
    bool MayStandWithin(const DBObjectClass* owner) const override { return owner == nullptr; }

    // Settings of the scene, set by the project keys.
    std::string name;
    std::string creditString;
    std::unique_ptr<TextureClass> creditTexture;
    // Culling of small instances: skipped when they subtend no more than performanceValue (radians).
    bool performance = true;
    double performanceValue = 0.0034906585039886592;
    bool occlusionTesting = false;
    int32_t occlusionMinModelSize = 5000;
    int32_t numberOfStars = 100;
    int32_t GMT = 9;
    int32_t daylightSaving = 0;
    // Days since 30 December 1899; the fraction is the time of day.
    double dateTime = 0;
    bool positionSunAndMoon = false;
    bool useCurrentTime = false;
    bool changeOverTime = false;
    // Green, yellow, red, lead-in red+amber and green flashing, in seconds; taken from the
    // constructor's country only.
    std::array<float, 5> signalDefaultTimes{};
    std::array<std::string, 20> visibilitySelectionList;
    // Stored number plus one; 0 = none.
    int32_t cockpitPlaneTexture = 0;
    int32_t cockpitCarTexture = 0;
    TextureClass* planeCockpitTexture = nullptr;
    TextureClass* carCockpitTexture = nullptr;
    bool hasShorelines = false;
    int32_t badTextureCount = 0;
    int32_t frameNumber = 1;
    bool dayAtPreviousUpdate = false;
    bool night = false;
    bool twilight = false;
    bool skyNeedsUpdate = false;
    bool intersectionsNeedMaking = false;
    bool riversNeedMaking = false;
    // The embedded file being unpacked ("sound.fileName" and the like).
    std::string embeddedFileName;
    int32_t embeddedFileSize = 0;

    // Owned lists (1-based) and single objects of the scene.
    std::unique_ptr<FlightPathListClass> flightPaths;
    std::unique_ptr<RiverListClass> rivers;
    std::unique_ptr<CrossSectionListClass> crossSections;
    std::unique_ptr<FlightPath3DListClass> flightPaths3D;
    std::unique_ptr<BackdropListClass> backdrops;
    std::unique_ptr<ShorelineListClass> shorelines;
    std::unique_ptr<TrafficProfileListClass> trafficProfiles;
    std::unique_ptr<MD3ListClass> characters;
    std::unique_ptr<CharacterInstanceListClass> characterInstances;
    // Owned arrays; place 0 stays empty (visibilityGroups: the default group; sectionGroupList: none
    // until the file or the set-up gives group 0).
    DBObjectArray waypoints{nullptr};
    DBObjectArray treeList{nullptr};
    DBObjectArray modelList{nullptr};
    DBObjectArray powerLines{nullptr};
    DBObjectArray tree3DList{nullptr};
    DBObjectArray movingObjects{nullptr};
    DBObjectArray scriptList{nullptr};
    DBObjectArray sectionGroupList;
    DBObjectArray visibilityGroups{nullptr};
    std::vector<ScriptMessageType> scriptMessageList{1};
    std::vector<CameraPositionType> cameraPositions{1};
    std::unique_ptr<SkyClass> sky;
    std::unique_ptr<SunClass> sun;
    std::unique_ptr<MoonClass> moon;
    std::unique_ptr<PilotClass> pilot;
    std::unique_ptr<ParticleSystemClass> weather;

    void CreateLists();
    // The colour that fills street-map plans: the user's setting when a project is made, then the
    // scene's own when it gives one.
    static uint32_t StreetmapBackgroundColourOfScene;
    // Where a file that a scene carries is written: the work folder's "Sounds" or "Video" folder and
    // the bare file name of the stored one; empty when nothing usable is left.
    static std::string EmbeddedFilePath(const std::string& folderName, const std::string& storedName);
    // The process-wide default country, last read from the settings.
    static TrafficControlCountryType DefaultCountry;

    // Simple queries. Indices are 1-based.
    int32_t GetModelInstanceCount() const { return int32_t(ModelInstances.size()) - 1; }
    // Family 1 roads, 2 flight paths, 3 3D flight paths, 4 rivers, 5 cross sections, 6 backdrops,
    // 7 shorelines (code masked with 0x7F); 0 gives 0, any other asserts.
    int32_t GetCurveCount(int32_t family) const;
    uint32_t UsedSignalTimes() const;
    // Clears the work folder's temporary files.
    static void DeleteTemporaryFiles();
    // Releases the GL names the main view holds of the project's textures.
    void ReleaseTextures();
    // The textures of every category together.
    int32_t TextureCount() const;

    // True while the sun is up; night-only second textures of models show only while it is False.
    bool DayFlag = true;

    // Sun and moon: placed for dateTime, the time zone (GMT plus daylight saving) and the terrain's
    // latitude and longitude; then the daylight flags, the sky's rebuild and the night-lit models.
    struct DateTimePartsType {
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    };
    // False for a value outside the years 1 to 9999.
    static bool DecodeDateTime(double value, DateTimePartsType& parts);
    void UpdateSunAndMoon();
    // The options window's sun and moon panel lines, when it is open.
    std::function<void(const std::string& sunText, const std::string& moonText)> ShowSunAndMoonTexts;

    // Texture categories: scene objects name a texture by its number within one. Numbered 1 to 21;
    // place 0 of the array is not a category.
    static constexpr int TextureCategoryCount = texture_categories::Count;
    static constexpr int CloudsTextureCategory = 1;
    static constexpr int BackdropTextureCategory = 2;
    static constexpr int CockpitTextureCategory = 3;
    static constexpr int FlagTextureCategory = 4;
    static constexpr int ModelTextureCategory = 5;
    static constexpr int BuildingTextureCategory = 6;
    static constexpr int RiverTextureCategory = 7;
    // The categories that receive the textures of cross-sections.
    static constexpr int CarriagewayTextureCategory = 8;
    static constexpr int SurfaceTextureCategory = 9;
    static constexpr int CuttingBankingTextureCategory = 10;
    static constexpr int BridgeTextureCategory = 11;
    static constexpr int TunnelTextureCategory = 12;
    // "\Road\Marking\": a road mark's texture number is its place.
    static constexpr int MarkingTextureCategory = 13;
    static constexpr int SignTextureCategory = 14;
    // "\Terrain\Ground\": texture numbers in the terrain's keys are places in it.
    static constexpr int TerrainGroundTextureCategory = 15;
    static constexpr int TreeLeavesTextureCategory = 16;
    static constexpr int TreeBarkTextureCategory = 17;
    static constexpr int TreeBlossomTextureCategory = 18;
    static constexpr int WavesTextureCategory = 19;
    static constexpr int LightingTextureCategory = 20;
    static constexpr int ObstructionTextureCategory = 21;
    std::array<TextureListType, TextureCategoryCount + 1> TextureCategories;
    // Category k, 1 to 21; any other k is a range error.
    TextureListType& TextureCategory(int k);
    // Every category emptied (its textures freed) to its first index, with its folder and upload mode.
    void InitTextureCategories();
    // Drops the tree types and category textures that hold no image and numbers the rest by place.
    // Objects bound before may still point to a dropped one: it is kept aside until the project goes.
    void RenumberTextures();
    std::vector<std::unique_ptr<TextureClass>> droppedTextures;
    std::vector<std::unique_ptr<DBObjectClass>> droppedTreeTypes;
    // Rivers and backdrops: their default texture (the category's texture of that file name, else its
    // first, else a new empty one), textures made for them (kept until the project goes), the panels.
    TextureClass* DefaultSceneryTexture(int category, const std::string& fileName);
    TextureClass* KeepSceneryTexture(std::unique_ptr<TextureClass> texture);
    std::vector<std::unique_ptr<TextureClass>> sceneryTextures;
    void BuildBackdrops();
    // A river whose stored model is damaged is built anew.
    void BuildRiversFromStoredData(TZvOpenGL* view);
    // The render passes' parts for rivers and backdrops.
    void CullRivers(TZvOpenGL& view);
    void CullBackdrops(TZvOpenGL& view);
    // renderMode: the context's render mode, asked by the caller.
    void DrawRivers(TZvOpenGL& view, int32_t renderMode);
    void DrawBackdrops(TZvOpenGL& view);
    void AnimateBackdrops(bool environmentOn, double milliseconds);
    // Adds the picture files of category k's folders (0: the tree types) that it does not hold yet, and
    // loads those it holds without an image.
    void ScanTextureFolder(int k);
    // The place of the first tree type whose texture has number n and an image; n itself when none has.
    int32_t FindTreeTypeByTextureNumber(int32_t n) const;
    // From place from on, the texture with candidate's file-name part (any letter case), image size and
    // checksum; nullptr when there is none.
    static TextureClass* FindEqualTexture(const TextureListType& category, size_t from,
                                          const TextureClass& candidate);

    // The ground ("terrain"); nullptr until a scene gives one.
    std::unique_ptr<TerrainClass> terrain;
    // The terrain patches ("groundPatchs"); nullptr until a scene gives them.
    std::unique_ptr<TerrainPatchsClass> groundPatchs;
    // The scene carries a stored road build ("importRoadBuildData").
    bool importRoadBuildData = false;
    // Something of the scene changed since it was opened (an intersection marked for a new make).
    bool Changed = false;
    // The shared "No Texture Applied" placeholder, made once per process.
    static TextureClass* EnsureNoTextureTexture();
    // The shared "Unknown.jpg" question mark of signs without a picture, made once per process and
    // marked used in the main view.
    static TextureClass* EnsureUnknownTexture();
    // The placeholder when it was made, else nullptr: nothing can refer to it before.
    static TextureClass* NoTextureIfMade();

    // Sizes of the project's lists read from scene files above this are refused.
    static constexpr int32_t MaxListSize = 1 << 20;
    // The roads in scene order ("road"), owned, 1-based.
    DBObjectListClass roads;
    // The cross-sections by number ("sectionList"), owned, 1-based; places may be empty.
    std::vector<std::unique_ptr<SectionClass>> sectionList;
    // The road marks in scene order ("roadMark"), owned, 1-based.
    DBObjectArray roadMarks{nullptr};
    // A road model was built since the road chunks were last rebuilt.
    bool roadsRebuildPending = false;

    int32_t GetRoadCount() const { return roads.Count(); }
    int32_t GetRoadCount() override { return roads.Count(); }
    // Road i, 1-based; any other index is a range error.
    RoadClass* GetRoad(int32_t i) const;
    // Section number i, or nullptr for an empty place; an index outside the list is a range error.
    SectionClass* Sections(int32_t i) const;
    // The highest display order of the roads; 0 without roads.
    int32_t GetMaxRoadDisplayOrder() const;
    // The intersections of crossing roads ("intersection", "intersections"), owned.
    std::unique_ptr<IntersectionTycoonClass> intersections;
    int32_t GetIntersectionCount() const;
    // Intersection i, 1-based; any other index is a range error.
    IntersectionBaseClass* GetIntersection(int32_t i) const;
    // Whether an intersection of the project holds that end of the road.
    bool IsRoadEndInIntersection(const RoadClass* road, bool atStart) const;
    // Offer the station where a road's stretch inside an intersection begins (ends) to the intersections.
    bool SetFirstRoadSection(const RoadClass* road, int32_t station, double distance);
    bool SetFinalRoadSection(const RoadClass* road, int32_t station, double distance);
    // Makes every intersection that is not ignored; one that fails keeps its faults in its make log,
    // which is logged. True when one is ignored after its make.
    bool MakeIntersections(IZvProgress* progress);
    // The intersections that were made and are not ignored cut into the ground and their ground
    // tessellated, the count running on towards the sum of their ground points. False when there was
    // nothing to cut.
    bool CutIntersectionsIntoTerrain(IZvProgress* progress);
    // The covered flags of the ground's faces after a cut. The last row and column of cells are left
    // as they are.
    void UpdateGroundVisibility(IZvProgress* progress);
    // The ground cut anew: every cell's faces freed, the outlines of the roads and of the intersections
    // that were made cut in, the intersections' ground tessellated, and every covered face flagged.
    void RecutGround(IZvProgress* progress);

    // Step 4 of a generation: the intersections taken out for recycling, found again from the roads'
    // crossings together with the road making until no ramp moves (at most MaxRampPasses times), made, and
    // recycled so that those read from the file keep their settings; then every lane linked and the
    // waypoints hung on them. Flags as Generate's. True when roads or intersections were cut into the ground.
    bool GenerateRoadsAndIntersections(IZvProgress* progress, uint8_t flags);
    static constexpr int32_t MaxRampPasses = 8;
    bool IntersectionsMustBeFound(uint8_t flags) const;
    // The roads of new, moved or rebuilt intersections are to be built again.
    void MarkRoadsOfChangedIntersections(const std::vector<std::unique_ptr<IntersectionClass>>& recycled,
                                         int32_t count);
    // Makes the intersections that are not ignored (the roads built again when a make left one ignored)
    // and recycles the old ones; with _gfGround cuts them into the ground. True when they were cut.
    // recycled is emptied.
    bool GenerateIntersections(IZvProgress* progress, uint8_t flags,
                               std::vector<std::unique_ptr<IntersectionClass>>& recycled);
    void LinkTrafficLanes();

    // Scene generation: turns the scene's definitions into drawable and drivable geometry.
    // Set for the whole of Generate: the paint handler draws nothing meanwhile.
    bool Generating = false;
    // flags: _gfModels, _gfGround, _gfDisplay. progress must be given. A road, river or intersection
    // whose build throws is logged and left out; the rest is generated all the same.
    void Generate(uint8_t flags, IZvProgress* progress);
    // Builds the river models not built yet (_gfModels) and cuts the rivers into the ground (_gfGround);
    // true when a river was cut.
    bool GenerateRivers(IZvProgress* progress, uint8_t flags);
    void DetachForeignPathfinders();
    // Every waypoint that stands on a road hung on that road's lanes.
    void AttachWaypoints();
    // Road-bound objects placed on their roads: position, height and heading from the road at their
    // distance. The view calls PlaceRoadModelInstances again after a model was dragged.
    void PlaceSignInstances();
    void PlaceRoadModelInstances();
    void PlaceRoadTreeInstances();
    // The signals: every signalled intersection's controller started after a scene is read, and advanced
    // by a simulation step (milliseconds) on the traffic worker.
    void ResetSignals();
    void AdvanceSignalControllers(double milliseconds);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    // The set-up at the project's "end": the terrain's texture rules resolved into the
    // terrain-ground category, the grid built, and the stored triangle textures given;
    // unnamed roads named, sections given a carriageway with lanes.
    virtual void FinishLoading();
    // The street-map grid ("streetMapGrid"), 1-based; each tile's map is owned in streetMaps at the
    // same place.
    std::vector<MapGridType> MapGridArray;
    std::vector<std::unique_ptr<StreetMapClass>> streetMaps;
    // The background colour of street-map plans (StreetmapBackgroundColourOfScene).
    uint32_t StreetmapBackgroundColour() const { return StreetmapBackgroundColourOfScene; }
    // The user's setting "StreetmapBackgroundColour" of "Display" (white by default).
    static uint32_t StreetmapBackgroundColourSetting();
    // Draws every tile's map into the box, whose world window covers the terrain; with within, only
    // the tiles that overlap that window.
    void DrawStreetMaps(TZvPaintBox& box, const WorldWindowType* within = nullptr);
    // The street maps as the ground's overlay: one texture over the mapped area, or with
    // useQualityStreetMap a texture per tile of 10 x 10 cells (patch cells take their patch's own);
    // a quality build that fails falls back to the single texture. The box is left 4 x 4 and empty.
    void BuildStreetMapTexture(TZvPaintBox& box, IZvProgress* progress);
    void FreeStreetMapTextures();
    // The cell's corner lies in a grid tile that has a map.
    bool CellInStreetMap(int32_t i, int32_t j) const;
    static constexpr int32_t TileGridSize = 41;
    // "streetMapTileResolution" (1 2048 pixels, 2 1024, 3 512, else 256) and "useQualityStreetMap".
    uint8_t streetMapTileResolution = 0;
    bool useQualityStreetMap = false;
    // The mapped area relative to the terrain's origin, as the last build found it.
    double streetMapMinX = 0, streetMapMaxX = 0, streetMapMinY = 0, streetMapMaxY = 0;
    std::unique_ptr<TextureClass> streetMapTexture;
    std::array<std::array<std::unique_ptr<TextureClass>, TileGridSize>, TileGridSize> streetMapTiles;
    // A new scene's ground: a 200 x 200 grid with the default georeference and elevation data.
    void CreateNewTerrain();
    // "54° 18' 12.5" N, 137° 42' E": the seconds only when they are not 0.
    static std::string FormatDMSText(const TDMSRecord& latitude, const TDMSRecord& longitude);
    // Run when a scene is opened: the patches triangulated (corrupt ones removed), put into the
    // terrain, the grid draped on them and their triangles textured.
    void PrepareTerrainPatches(IZvProgress* progress);
    // Every road without a name gets "Road <place>".
    void NameUnnamedRoads();
    // Resolves what the project's objects hold as indices, once the whole scene is read.
    void AfterLoad() override;
    // Gives the roads and intersections their places as indices, so that copies can refer to them.
    void Renumber() override;
    // A section without a carriageway gets its middle point as one; carriageways without lanes get one.
    static void FixSectionCarriageways(SectionClass& section);
    // The road making of the scene generation: every road's ramps attached, then with flags bit 1
    // every road not built gets its model, the others their footprint. A road whose build fails is
    // logged and left without a model; the next road is built all the same. moved reports a ramp end
    // that moved: the caller makes the roads again, and the roads are cut into the ground (with bit 2;
    // the result is then True) and their lanes linked only by a pass in which nothing moved.
    bool GenerateRoads(IZvProgress* progress, uint8_t flags, bool& moved);
    // One pass of the road making; True when it started the progress panel.
    bool MakeRoadsOnce(IZvProgress* progress, uint8_t flags, bool& moved);
    // The stored road build ("importRoadBuildData") is used only when the scene was written by this
    // very version of the program.
    bool KeepsStoredForms() const;
    // The ground's stored cut and every road's stored model, in road order, then the lanes linked and
    // the waypoints hung on them. A road whose stored model is damaged is built anew; a damaged ground
    // cut is cut anew from the roads.
    void BuildFromStoredData(TZvOpenGL* view);
    // The stored build discarded, once the scene has been made either way.
    void ClearStoredData();
    // What opening a scene builds: the stored build when the scene keeps one of this version, else a
    // generation with every flag. True when the stored build was used.
    bool BuildOpenedScene(IZvProgress* progress, TZvOpenGL* view);
    // The steps that follow reading and setting up an opened scene: the roads' alignments computed, the
    // terrain patches triangulated, then the scene built. The control, the tools and the tests share it.
    bool PrepareOpenedScene(IZvProgress* progress, TZvOpenGL* view);
    // The roads without a model, whatever left them out, each as `Road <n> "<name>": <why>`, in road
    // order: what an opening tells the user.
    std::vector<std::string> RoadsLeftOut() const;
    // The intersections whose make failed, neither drawn nor linked to traffic, each as
    // `Intersection <n>: <its first fault>`, in list order; those the scene switches off are not among them.
    std::vector<std::string> IntersectionsLeftOut() const;
    // Every road drops the pathfinders other roads left on its lanes, then links its lanes to its ramps
    // again and sets its traffic generators.
    void RelinkRoadLanes();
    // Every road's outlines on the ground cut into the terrain, the count running on from road to road
    // towards total (the roads' crossing points).
    void CutRoadsIntoTerrain(IZvProgress* progress, int32_t total);

    // What the placed objects ask of the project. Signal models show the lamps their crossing's phases
    // light: nothing in the program switches this off, and a signal whose lamps never light shows nothing.
    bool ShowSignalStates = true;
    bool NightSwitch = false;
    // The sun's altitude in degrees, as the environment last computed it.
    double SunAltitude = 45;
    // Curves by attachment kind (1 road .. 7 shoreline), each family 1-based; not owned.
    std::array<std::vector<CurveBasicsClass*>, 8> CurveFamilies;
    // Curve number of a family; nullptr for a number out of range. An unknown kind is an assertion.
    CurveBasicsClass* GetCurve(int32_t kind, int32_t number) const;
    // A family number (0 for none), else the assertion that the family is unknown: a scene's number
    // is checked where it is read.
    static int32_t KnownCurveFamily(int32_t kind);
    // Placed objects by kind ("sign", "model", "tree", "roadTree", "roadModel", "tree3D", "flag"),
    // 1-based, owned by the project.
    DBObjectArray SignInstances{nullptr};
    DBObjectArray ModelInstances{nullptr};
    DBObjectArray TreeInstances{nullptr};
    DBObjectArray RoadTreeInstances{nullptr};
    DBObjectArray RoadModelInstances{nullptr};
    DBObjectArray Tree3DInstances{nullptr};
    DBObjectArray FlagInstances{nullptr};
    // A destroyed placed object takes itself out: the later places move down one, the last place
    // becomes empty and the array keeps its length.
    static void RemoveFromArray(DBObjectArray& array, DBObjectClass* object);
    // The placed instance at a place of the array named by class name (letter case counts): nullptr for
    // an empty place, a range error outside the array, an assertion for any other name.
    DBObjectClass* GetObjectInstance(const std::string& className, int32_t index) const;

    // The "No Texture Applied" placeholder, 58 x 58; the bitmap must exist.
    static void DrawNoTextureThumbnail(TBitmap* bitmap);
    static void DrawNoTextureThumbnail(TBitmap& bitmap) { DrawNoTextureThumbnail(&bitmap); }

    // Reads a section list file (".RSC" files are expanded first) into the current project's texture
    // categories; the file's root object must be a section list.
    static std::unique_ptr<SectionListClass> ReadSectionList(const std::string& fileName);

    // Section lists and section groups.
    // Merges a section list into the sections, each under a name no section has yet ("<name> (<n>)"):
    // from a file (".RSC": compressed) into a new group "Loaded" ("Loaded_<n>" when taken), or from a
    // stream into group 0. Exactly one of the two is given. A list that cannot be read, or a root object
    // that is no section list, changes nothing and shows no message.
    void ImportSectionList(const std::string& fileName, TStream* stream,
                           const std::function<void(double percent)>& progress = {});
    // The section's texture numbers resolved in the road categories (number n is place n + 1); a
    // place the category lacks counts in badTextureCount and leaves that texture empty.
    void ResolveSectionTextures(SectionClass* section);
    bool SectionGroupNameTaken(const std::string& name) const;
    bool SectionNameTaken(const std::string& name) const;

    // Country packages and default objects.
    // The package of the project's country from the program's folder; false, with no module, when the
    // file is missing or no readable archive.
    bool LoadCountryPackage(std::unique_ptr<ResourceModuleClass>& module) const;
    // A picture resource (".JPG" or ".BMP" file name, any other asserts) as the first texture of category
    // k, named fileName; nothing when the category holds an equal texture already.
    void AddResourceTexture(const ResourceModuleClass& module, const std::string& resourceName,
                            const std::string& fileName, int k);
    // The country package's car and plane cockpit pictures into the Cockpit category, for k 0 or 3.
    void AddDefaultCockpitTextures(int k);
    // Section group 0 alone, no sections, then the country package's four default section lists.
    void CreateDefaultSections();
    // A section-list resource merged into group 0; one that cannot be read adds nothing.
    void AddResourceSectionList(const ResourceModuleClass& module, const std::string& resourceName);
    // One model read from the stream with fresh IDs, appended to modelList, its textures moved into
    // the model categories; a root object that is no model is an invalid cast.
    ThreeDeeStudioClass* AddModelFromStream(TStream& stream);
    ThreeDeeStudioClass* AddResourceModel(const ResourceModuleClass& module, const std::string& resourceName,
                                          const std::string& modelName);
    void ResolveResourceModelTextures(ThreeDeeStudioClass& model);
    // The moving objects freed; the program's own "Small Car" and a traffic profile for it.
    void AddDefaultCar();
    // One profile of the first model whose name holds "Car" (else model 1; the "Small Car" when there is
    // no model at all).
    void AddDefaultTrafficProfile();
    // The empty project of a new scene: categories, cockpit pictures, terrain and default sections.
    void InitNewProject(bool loadDefaultTerrain);

    // The binding of loaded objects to what they name by number; run at the project's "end".
    // Billboard and road trees: the texture of the tree type of their texture number.
    void BindTreeTextures();
    // Signs: Sign place n (none for 0); older files' board offsets and pole colours fixed up.
    void BindSignTextures();
    // Model groups: texture n is place n + 1 of Model\Building (simple models) or Model\3DS, the second
    // texture of Model\Lighting; a missing place counts in badTextureCount.
    void BindModelTextures();
    // Placed and road models bound to their model by ID or name; the models' display lists reset.
    void BindPlacedModels();
    // A texture that the main view draws with, when there is one.
    static void MarkUsed(TextureClass* texture);
    // The models of modelList as models, place 0 empty.
    std::vector<ThreeDeeStudioClass*> Models() const;

    // Frame update and render passes. mode is the view's render mode (GL_RENDER or GL_SELECT);
    // selected is the object drawn highlighted (nullptr for none). Every frame hands out pick names
    // from pickNameBase on; an object that is not drawn gets 0.
    struct FrameStateType {
        uint32_t mode = 0x1C00; // GL_RENDER
        bool trafficOn = false;
        bool environmentOn = false;
        const DBObjectClass* selected = nullptr;
        // A full texture upload first (the form asked for a reload).
        bool reloadTextures = false;
        // The form's own parts of the frame: its 2D flight paths after the occlusion queue, and its
        // overlays after the transparent pass.
        std::function<void()> drawFormPaths;
        std::function<void()> drawOverlays;
        // The form's shadow renderer; the frame is shadowed through it when the switches allow.
        ShadowClass* shadow = nullptr;
    };
    // One frame in the paint handler's order: uploads, lights, the scene passes, the overlays.
    void DrawFrame(TZvOpenGL& view, const FrameStateType& state);
    // The scene passes of a frame, from the visibility pass to the 3D flight paths.
    void DrawScene(TZvOpenGL& view, const FrameStateType& state);
    // Its opaque part, shared with the shadow renderer's unshadowed pass: visibility, sky, ground,
    // roads, models, scenery, signs, the occlusion queue, the form's paths and the transparent ground.
    void DrawOpaqueScene(TZvOpenGL& view, const FrameStateType& state);
    // Shadowed frames: whether this one is, and the scene drawn for one pass of the shadow renderer.
    bool ShadowedFrame(const FrameStateType& state) const;
    void DrawShadowPass(TZvOpenGL& view, uint8_t kind, const double* projection, const double* modelView);
    void DrawShadowedFrame(TZvOpenGL& view, const FrameStateType& state);
    void DrawFrameOverlays(TZvOpenGL& view, const FrameStateType& state);
    const FrameStateType* shadowFrame = nullptr;
    bool shadowLightPass = false;
    void UpdateFrame(bool trafficOn, bool environmentOn, TZvOpenGL& view, double dt);
    void UploadTextures(TZvOpenGL& view, bool full);
    // The textures of the visible road chunks and ground cells, which no category pass marks used.
    void UploadDrawnTextures(TZvOpenGL& view);
    // A chunk found with its textures up is not checked again until a texture takes or gives up a
    // name or another context draws: the context and name count of the last check, and their number.
    uint64_t drawnTexturesContext = 0, drawnTexturesNames = 0, drawnTexturesGeneration = 1;
    // Chunks whose textures the last frame checked.
    int32_t drawnTexturesChecked = 0;
    void ShareOffscreenTextures(TZvOpenGL& view);
    void ClearAndSetLights(TZvOpenGL& view);
    // Stamps a new frame, builds pending road chunks, and culls every list against the frustum.
    void UpdateVisibility(TZvOpenGL& view);
    // The road chunks built again when a road model changed since they were last built.
    void BuildPendingRoadChunks();
    // Every road's chunks built anew; a road whose chunks fail is left without any, with a log line.
    void BuildAllRoadChunks();
    void DrawSkySunAndMoon(uint32_t mode, TZvOpenGL& view);
    // The sky's share of the clear and lights pass, and the fog of the scene passes.
    void ClearSkyBackground(double altitude, double f);
    void ApplyFog();
    void DrawStars(TZvOpenGL& view);
    void DrawTerrainRoadsAndModels(uint32_t mode, bool trafficOn, TZvOpenGL& view,
                                   const DBObjectClass* selected, bool environmentOn);
    void DrawIntersections(const DBObjectClass* selected, TZvOpenGL& view);
    // Off, every intersection is drawn whatever the view: tests compare the pictures.
    static inline bool cullIntersections = true;
    // Off, the sky is drawn first and the scene over it: tests compare the pictures.
    static inline bool skyBehindScene = true;
    void DrawSkyBehindScene(TZvOpenGL& view, const double* projection, const double* modelView,
                            const int32_t* viewport);
    void DrawSceneryInstances(uint32_t mode, const DBObjectClass* selected, TZvOpenGL& view);
    void DrawSignInstances(const DBObjectClass* selected, TZvOpenGL& view);
    void DrawOcclusionQueue(TZvOpenGL& view, const DBObjectClass* selected);
    void DrawRoadAlphaTestedQuads(TZvOpenGL& view);
    void DrawShorelines(int32_t passValue, TZvOpenGL& view);
    // Shorelines and power lines: the movement states of the frame being drawn, which a shoreline's
    // reflection draws with; the passes it mirrors (ground to transparent triangles, pick names kept);
    // the power lines freed with a pole (last first) and rebuilt from their poles.
    bool frameTrafficOn = false;
    bool frameEnvironmentOn = false;
    void DrawReflectedScene(TZvOpenGL& view, int32_t passValue);
    void RemovePowerLinesOf(const ObjectInstanceClass* instance);
    void UpdatePowerLines();
    void DrawFlightPaths3D(TZvOpenGL& view);
    void DrawCloudsAndWeather(TZvOpenGL& view);
    void DrawCockpit(TZvOpenGL& view, bool flying);
    // Estimated bytes of the textures used in the view, logged.
    int64_t GetTextureMemory(TZvOpenGL& view);
    // Halves whole groups of used textures, in a fixed order, until they fit the budget.
    void LimitTextureMemory(TZvOpenGL& view);
    static constexpr int64_t TextureMemoryBudget = 1000000000;
    // The transparent triangles of the visible models (and moving objects), owner's pick names.
    void CollectTransparentPolygons(TransparentPolygonArrayType& list, bool withMovingObjects);
    int32_t nextPickName = 1;
    int32_t pickNameBase = 1;
    // Instances waiting for their occlusion test this frame, 1-based, with their eye distances.
    std::vector<ObjectInstanceClass*> occlusionQueue{nullptr};
    int32_t occlusionQueueCount = 0;
    // Environment movement of the frame being drawn, as the main pass was told it: cloth flags step by it.
    bool environmentDrawn = false;
    struct StarType {
        double x = 0, y = 0, z = 0, size = 0;
    };
    std::vector<StarType> stars;
    std::unique_ptr<TextureClass> starTexture;
    int32_t textureReductionLevel = 0;
    // The scene's textures are to be uploaded again (after loading or a visual-options change).
    bool textureReloadPending = false;
    // The car the camera rides in, which the main pass never draws, and whether it is in a tunnel
    // (no rain falls there); the form sets both before each frame.
    const MovingObjectInstanceClass* drivenCar = nullptr;
    bool cameraInTunnel = false;
    // The transparent triangles of the frame being drawn.
    TransparentPolygonArrayType frameTransparentPolygons{1};
    // The form's texture-loading panel, shown before an upload and hidden after the pass.
    static std::function<void()> BeforeTextureUpload;
    static std::function<void()> HideLoadingTexturesPanel;

    // The scene's country ("trafficCountry"; 255 for a name that is no country's, refused after
    // loading) and the rules object made for it.
    TrafficControlCountryType trafficCountry = TrafficControlCountryType::_Japan;
    std::unique_ptr<TrafficRulesClass> trafficRules;
    TrafficRulesClass* TrafficRules() const { return trafficRules.get(); }
    // New rules of the country; a code outside 0 to 3 asserts with "bad country code!!!!".
    [[nodiscard]] std::unique_ptr<TrafficRulesClass> CreateTrafficRules(TrafficControlCountryType country);
    // The country and its new rules; a bad code changes neither.
    void SetTrafficCountry(TrafficControlCountryType country);
    // The driving side of the scene's country.
    virtual bool DrivesOnRight() const;
    // A placed model that is going away stops being a signal model of every intersection.
    void ForgetSignalModel(ObjectInstanceClass* instance);

    // The simulation step: the chain of cars that drive (newest first, linked through each car's
    // Next and Previous) and the chain of finished cars (through Next). movingObjectLock guards the
    // first and its count, removedObjectLock the second; the second is never held while the first is
    // requested.
    MovingObjectInstanceClass* movingObjectHead = nullptr;
    int32_t movingObjectCount = 0;
    MovingObjectInstanceClass* removedObjectHead = nullptr;
    mutable std::recursive_mutex movingObjectLock;
    mutable std::recursive_mutex removedObjectLock;
    // One step of ms milliseconds: cars moved (finished ones unlinked), generators stepped, signal
    // controllers advanced.
    void StepSimulation(double ms);
    void AddMovingObject(MovingObjectInstanceClass* car);
    void RemoveMovingObject(MovingObjectInstanceClass* object);
    // Frees every car that drives, clears the traffic of every road and intersection, and puts every
    // signal back to the start of its cycle.
    void ResetTraffic();
    // ResetTraffic without the signals: what the project's end needs, when the signals' rules may be gone.
    void RemoveTraffic();
    // Before the lanes, crossings or obstructions are made again: every car with a driver model leaves
    // its queues and route for the finished chain, freed after the next frame as a finished car is (a
    // ride in it ends first), and the generators start new ones. Signals keep their state.
    void TakeTrafficOffTheLanes();
    // Frees the finished cars (the user-interface thread, after a painted frame); answers how many.
    // beforeFree sees each car first (the form ends drive mode when the user drives it); the car is
    // freed even when it throws.
    int32_t FreeRemovedObjects(const std::function<void(MovingObjectInstanceClass&)>& beforeFree = {});
    // Runs the commands of the waypoints on the curve that an object passed in its last step.
    void FireWaypoints(CurveBasicsClass* curve, double lane, double position, double step, bool forward,
                       IZvInstance* instance, bool includeLookAtMe);
    // The same for a receiver of waypoint commands that is no placed instance (the user's car).
    void FireWaypoints(CurveBasicsClass* curve, double lane, double position, double step, bool forward,
                       ISupportWaypointCommands* receiver, bool includeLookAtMe);
    // Waypoint commands for placed instances: waypoints fire on the traffic worker, the instances
    // belong to the user-interface thread, so the commands wait for the next frame (UpdateFrame).
    struct QueuedInstanceCommandType {
        int32_t instanceID = 0;
        std::string command;
        double argument = 0;
        bool start = true;
    };
    void QueueInstanceCommand(int32_t instanceID, const std::string& command, double argument, bool start);
    // Runs and empties the queue; an ID no instance has is skipped.
    void RunQueuedInstanceCommands();
    std::vector<QueuedInstanceCommandType> queuedInstanceCommands;
    mutable std::mutex queuedInstanceCommandLock;
    int32_t GetTrafficProfileCount() const;
    TrafficProfileClass* GetTrafficProfile(int32_t i) const;
    bool IsTrafficProfileNameFree(const std::string& profileName, const TrafficProfileClass* profile) const;
    // The traffic worker's wait: code that changes what a step walks (resetting traffic, generation,
    // rebuilding obstructions, deleting roads, freeing the project) calls WaitStepIdle() first. The
    // worker that steps the projects installs the wait; owner tells whose hook a clear removes.
    static void SetStepIdleHook(const void* owner, std::function<void()> wait);
    static void ClearStepIdleHook(const void* owner);
    static void WaitStepIdle();

    // Set-up after loading.
    void ResolveInstanceLinks();
    // Korea and China drive on the right: the driving side of the country the scene names.
    bool LoadedCountryDrivesOnRight() const;
    // What opening a scene runs once the reader is done: references resolved, signals started.
    void CompleteLoading();
    // Reads a scene file into a project and completes it; a file whose root is no project, or a scene
    // without terrain, fails like a failed read (EImportError).
    static std::unique_ptr<ProjectClass> OpenScene(TStream& stream, const ImportMemoryBudget& budget = {});
    // The local date and time as days since 30 December 1899.
    static double NowAsDateTime();
    // The version of the file being read, as xyyzz.
    static int32_t FileVersion();

    // Signal default times (signalDefaultTimes) by kind (SignalTimeType): the phase-part times that
    // neither a phase nor its controller overrides.
    float GetSignalDefaultTime(uint8_t kind) const;
    void SetSignalDefaultTime(uint8_t kind, float seconds);
    // Green, yellow and red as far as the country uses them.
    float GetSignalCycleLength() const;
    // The project never overrides: asking it to is a fault of the caller.
    [[noreturn]] void SetSignalTimeOverridden(uint8_t kind, bool overridden);
    // IZvSignalTiming
    float GetPartTime(SignalTimeType kind) override { return GetSignalDefaultTime(uint8_t(kind)); }
    bool IsPartTimeOverridden(SignalTimeType) override { return false; }
    float GetCycleLength() override { return GetSignalCycleLength(); }
    float GetOwnPartTime(SignalTimeType kind) override { return GetSignalDefaultTime(uint8_t(kind)); }
    void SetPartTimeOverridden(SignalTimeType kind, bool overridden) override {
        SetSignalTimeOverridden(uint8_t(kind), overridden);
    }
    void SetPartTime(SignalTimeType kind, float seconds) override {
        SetSignalDefaultTime(uint8_t(kind), seconds);
    }

    // Plug-in query state.
    // Selection: an instance is selected while its select number equals the mark.
    int32_t SelectionMark = 1;
    int32_t SelectedCount = 0, SelectedModelCount = 0, SelectedTreeCount = 0, SelectedFlagCount = 0,
            SelectedTree3DCount = 0;
    // The scriptable instances plug-ins walk, 1-based; filled by BuildInstanceList.
    std::vector<IZvInstance*> PlugInInstances{nullptr};

    // Queries (IZvProject and the project's own).
    void GetTexture(int32_t category, int32_t i, IZvTexture*& texture) override;
    int32_t GetTextureHighIndex(int32_t category) override;
    int32_t GetVisibilityGroupHighIndex() override;
    void GetVisibilityGroupName(int32_t i, std::string& name) override;
    void GetRoad(int32_t i, IZvRoad*& road) override;
    int32_t GetSignCount() override;
    void GetSign(int32_t i, IZvSignInstance*& sign) override;
    int32_t GetFlightPath3DCount() override { return GetCurveCount(3); }
    void GetFlightPath3D(int32_t i, IZvInstance*& path) override;
    int32_t GetCameraPositionCount() override { return int32_t(cameraPositions.size()) - 1; }
    void GetCameraPositionName(int32_t i, std::string& name) override;
    int32_t FindCameraPosition(const std::string& name) const;
    int32_t GetScriptMessageCount() override { return int32_t(scriptMessageList.size()) - 1; }
    void GetScriptMessage(int32_t i, ScriptMessageType& message) override;
    void ClearScriptMessages() override { scriptMessageList.resize(1); }
    void AddScriptMessage(const ScriptMessageType& message) override { scriptMessageList.push_back(message); }
    int32_t GetScriptCount() override { return int32_t(scriptList.size()) - 1; }
    void GetScript(int32_t i, IZvScript*& script) override;
    int32_t GetShorelineCount() override { return GetCurveCount(7); }
    void GetShoreline(int32_t i, IInterface*& shoreline) override;
    int32_t GetBackdropCount() const { return GetCurveCount(6); }
    int32_t GetVisibilityVariantHighIndex() override { return 19; }
    void GetVisibilityVariantName(int32_t i, std::string& name) override;
    TrafficControlCountryType GetTrafficCountry() override { return trafficCountry; }
    void AddSign(IZvSignInstance*& sign) override;
    void ToLatLong(const ZvPointType& point, double& latitude, double& longitude) override;
    void FormatLatLong(std::string& text, double latitude, double longitude) override;
    void FormatDMS(const TDMSRecord& latitude, const TDMSRecord& longitude, std::string& text) override;
    void GetNextReplaceModel(ThreeDeeStudioClass*& model) override;
    void GetNextScriptableInstance(IZvInstance* instance, IZvInstance*& next) override;
    void GetCommandNames(TStringList& names) override;
    void GetInstanceList(uint8_t modelGroup, InstancePropertySetType required,
                         InstancePropertySetType excluded, IZvEnumerator*& list) override;
    void GetInstancesInRect(uint8_t modelGroup, const PlanRectType& rect, IZvEnumerator*& list) override;
    uint8_t UsedSignalTimes() override;
    // The first placed model, else road model, of that ID; nullptr when none.
    ObjectInstanceClass* FindInstanceByID(int32_t id) const;
    bool IsRoadStartInIntersection(const RoadClass* road) const {
        return IsRoadEndInIntersection(road, true);
    }
    bool IsRoadEndInIntersection(const RoadClass* road) const { return IsRoadEndInIntersection(road, false); }
    // After the wire-frame or display switches change: roads, models, intersections and ground drawn anew.
    void InvalidateDisplayLists();
    // After the visibility variant changes: each road shows the obstructions of the variant.
    void RefreshRoadObstructions();
    // Category 1 to 21; any other is a range error.
    TextureArrayType& CategoryTextures(int32_t category);
    void BuildInstanceList();
    // Before each script run: stored rain-or-snow actions become snow actions, and the actions aimed at
    // placed instances find them by ID in the plug-in instance list.
    void PrepareScriptActions();
    // Script actions that name the curve forget it; the curve is about to go.
    void ClearScriptReferences(const DBObjectClass* curve);
    // Frees the selected placed objects of kind 0 (all), 1 models, 2 trees, 3 flags, 4 3D trees.
    void DeleteSelectedInstances(int32_t kind);
    // Placed models, trees, flags and 3D trees not kept level stand on the ground under them.
    void DropInstancesToGround();
    // Selected terrain vertices (but the last row and column) raised by value, or set to it; then the
    // patches, normals and ground textures follow and placed objects drop onto the ground.
    void RaiseTerrain(bool add, double value);
    // By file name without folder, letter case counting; nullptr when none.
    TextureClass* FindTextureInCategory(int32_t category, const std::string& fileName);
    TextureClass* FindTextureByInterface(IZvTexture* texture, int32_t category);
    // A model's texture into the model, building or lighting category: the equal texture held there, or
    // the candidate taken and numbered; the caller frees a candidate not taken.
    TextureClass* AddModelTexture(bool building, bool lighting, std::unique_ptr<TextureClass>& candidate);
    // Cockpits the scene does not give: "Heli001.bmp" and "Car001.bmp" of the cockpit category.
    void ResolveCockpitTextures();
    // Placed models, road models and moving objects that name a sound file load and start it.
    void LoadInstanceSounds();
    // Light 1 of the main view (0, 0, 0, 0 without one).
    void GetSunLightPosition(float position[4]) const;

    // List editing: curves by family (1 roads, 2 flight paths, 3 3D flight paths, 4 rivers, 5 cross
    // sections, 6 backdrops, 7 shorelines) named and deleted with what hangs on them.
    // Curve i of a family; 0 gives nullptr, an unknown family asserts.
    CurveBasicsClass* GetFamilyCurve(int32_t family, int32_t i) const;
    // A name no other curve of the family bears; message tells why not.
    bool IsCurveNameFree(int32_t family, const std::string& name, std::string& message,
                         const CurveBasicsClass* curve) const;
    void DeleteCurve(int32_t family, CurveBasicsClass* curve);
    // False when the curve had too few vertices left and was deleted.
    bool DeleteCurveVertex(int32_t family, CurveBasicsClass* curve, int32_t vertex);
    // The road, its intersections, the links of other roads to it, and what stands along it.
    void DeleteRoad(RoadClass* road);
    void DeleteFlightPath(CurveBasicsClass* path);
    void Delete3DFlightPath(CurveBasicsClass* path);
    void DeleteRiver(CurveBasicsClass* river);
    void DeleteCrossSection(CurveBasicsClass* crossSection);
    void DeleteBackdrop(CurveBasicsClass* backdrop);
    void DeleteShoreline(CurveBasicsClass* shoreline);
    // The name format ("Backdrop %d") with a place.
    static std::string NumberedName(const char* format, int32_t place);
    // A new 3D flight path (3), backdrop (6) or shoreline (7), appended under a free numbered name.
    CurveBasicsClass* AddCurve(int32_t family);
    // Frees the waypoints on the curve, last first.
    void RemoveWaypointsOf(const CurveBasicsClass* curve);
    // Frees the scene's moving objects attached to the curve, last first.
    void RemoveMovingObjectsOn(const CurveBasicsClass* curve);
    // Takes the character out of the project's characters and frees it.
    void RemoveCharacterInstance(ObjectInstanceClass* character);
    // Frees the characters that walk the 3D flight path, last first.
    void RemoveCharactersOn(const CurveBasicsClass* path);
    // False when an obstruction of any road other than the given one bears exactly the name.
    bool IsObstructionNameFree(const RoadObstructionClass* obstruction, const std::string& name) const;
    // Curve updates of the 3D flight paths, backdrops and shorelines on or off; loading keeps them
    // off until every curve is read.
    void SuspendCurveUpdates(bool on);
    // Takes the curve out of the numbers that instances resolve it by.
    void ForgetCurve(int32_t family, const CurveBasicsClass* curve);
    // Takes the curve out of its list and its family's numbers, and frees it.
    void DeleteFromList(int32_t family, ObjectListClass& list, CurveBasicsClass* curve);
    // Signs, road models, road trees and road marks of the road, freed last first.
    void RemoveInstancesOnRoad(const RoadClass* road);

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    // The sky looks for its box in the texture folders.
    friend class SkyClass;
    // The program's folder: its "Textures" folder and the country packages are found there.
    virtual std::string HostProgramFolder() const;
    // The program's "Textures" folder, then the network texture folder when it is switched on.
    std::vector<std::string> TextureFolderRoots() const;
    void ScanCategoryFolder(int k, const std::string& folder);
    // The category's folders under the program's and the network texture folders.
    void ScanCategoryFolders(int k);
    // An empty 3D-tree category (leaves, bark, blossom) takes the pictures of its folders, else (with a
    // line naming the folders) a plain picture the program draws itself.
    void EnsureTreeTextures(int k);
    void ScanTreeFolder(const std::string& folder);
    // Tree folders are scanned once per project.
    std::set<std::string> scannedTreeFolders;
    void FillStreetMapWindow(TZvPaintBox& box, const WorldWindowType& window, bool onlyOverlapping,
                             uint32_t background);
    void BuildStandardStreetMap(TZvPaintBox& box);
    void BuildQualityStreetMap(TZvPaintBox& box, IZvProgress* progress);
    bool ImportIntersectionField(const std::string& name, const ImportIndexList& indices,
                                 ImportVariantClass& value);
    bool ImportSettingField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value);
    bool ImportListField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value);
    bool ImportTextureField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value);
    bool ImportMessageField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value);
    bool ImportEmbeddedFileField(const std::string& name, const ImportIndexList& indices,
                                 ImportVariantClass& value);
    void ImportEnd();
    void WriteEmbeddedFile(const std::string& folderName, const ImportBytes& block);
    // The current category of the newer texture layout ("textureList.list").
    int32_t currentTextureCategory = 0;
    bool ImportStreetMapGridField(const std::string& name, const ImportIndexList& indices,
                                  ImportVariantClass& value);
    void* GetInterface(const TGUID& iid) override;
};

namespace project_class {
// Frees the objects of an owned array from the last place to the first, each taken out before it goes;
// the places stay, emptied.
void FreeArrayBackwards(DBObjectArray& array);
} // namespace project_class

// The open scene's project, or nullptr.
extern ProjectClass* CurrentProject;
// The view set the user chose on the main form; 0 shows objects of every set.
extern int32_t CurrentViewSet;
