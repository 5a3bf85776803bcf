#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/SignalInterfaces.h"
#include "project/ProjectInterfaces.h"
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
class RoadClass;
class SectionClass;
class SectionListClass;
class TerrainClass;
class TerrainPatchsClass;
struct MapGridType;
class StreetMapClass;
class TZvPaintBox;
struct WorldWindowType;

// One texture category: its folder under the texture folders, the upload
// mode of its textures and the textures (1-based, owned by the project).
struct TextureListType {
    std::string FolderName;
    int32_t UploadMode = umPlain;
    TextureArrayType Textures{nullptr};
};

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
    explicit ProjectClass(TObject* owner);
    ~ProjectClass() override;

    // True while the sun is up; night-only second textures of models show only while it is False.
    bool DayFlag = true;

    static constexpr int TextureCategoryCount = 21;
    static constexpr int ModelTextureCategory = 5;
    static constexpr int BuildingTextureCategory = 6;
    static constexpr int LightingTextureCategory = 20;
    // The categories that receive the textures of cross-sections.
    static constexpr int CarriagewayTextureCategory = 0;
    static constexpr int SurfaceTextureCategory = 1;
    static constexpr int CuttingBankingTextureCategory = 2;
    static constexpr int BridgeTextureCategory = 3;
    static constexpr int TunnelTextureCategory = 4;
    // "\Terrain\Ground\": texture numbers in the terrain's keys are places in it.
    static constexpr int TerrainGroundTextureCategory = 15;
    std::array<TextureListType, TextureCategoryCount> TextureCategories;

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
    // "\Road\Marking\": a road mark's texture number is its place.
    static constexpr int MarkingTextureCategory = 13;
    // A road model was built since the road chunks were last rebuilt.
    bool roadsRebuildPending = false;

    int32_t GetRoadCount() const { return roads.Count(); }
    int32_t GetRoadCount() override { return roads.Count(); }
    // Road i, 1-based; any other index is a range error.
    RoadClass* GetRoad(int32_t i) const;
    // Section number i, or nullptr for an empty place; an index outside the list is a range error.
    SectionClass* Sections(int32_t i) const;
    // The highest display order of the roads; 0 without roads.
    int32_t MaxRoadDisplayOrder() const;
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
    // Makes every intersection that is not ignored; one that fails keeps its faults in its make log.
    void MakeIntersections(IZvProgress* progress);
    // The ground under roads and intersections: every cell's faces freed, the outlines of the roads and
    // of the intersections that were made cut in, the intersections' ground tessellated, and the faces
    // under any of them flagged covered.
    void UpdateGroundVisibility(IZvProgress* progress);

    // Intersections in a generation: taken out for recycling, found again from the roads' crossings
    // together with the road making until no ramp moves, made, and recycled so that those read from the
    // file keep their settings; then every lane linked. flags bit 1 makes the roads that are not built,
    // bit 2 finds the intersections in any case and cuts the ground. True when the ground was cut.
    bool GenerateRoadsAndIntersections(IZvProgress* progress, uint8_t flags);
    bool IntersectionsMustBeFound(uint8_t flags) const;
    // The roads of new, moved or rebuilt intersections are to be built again.
    void MarkRoadsOfChangedIntersections(const std::vector<std::unique_ptr<IntersectionClass>>& recycled,
                                         int32_t count);
    void GenerateIntersections(IZvProgress* progress,
                               std::vector<std::unique_ptr<IntersectionClass>>& recycled);
    void LinkTrafficLanes();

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
    // The background colour of street-map plans (setting "StreetmapBackgroundColour" of "Display").
    uint32_t StreetmapBackgroundColour() const;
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
    // The road making of the scene generation: with flags bit 1 every road not built gets its model,
    // the others their footprint. A road whose build fails is logged and left without a model; the
    // next road is built all the same. moved reports a ramp end that moved (none move yet).
    bool GenerateRoads(IZvProgress* progress, uint8_t flags, bool& moved);
    // Every road drops the pathfinders other roads left on its lanes, then links its lanes to its ramps
    // again and sets its traffic generators.
    void RelinkRoadLanes();
    // Every road's outlines on the ground cut into the terrain, the count running on from road to road.
    void CutRoadsIntoTerrain(IZvProgress* progress);

    // What the placed objects ask of the project.
    // Culling of small instances: skipped when they subtend no more than VisibilityAngle (radians).
    bool PerformanceSwitch = false;
    double VisibilityAngle = 0;
    bool ShowSignalStates = false;
    bool NightSwitch = false;
    // The sun's altitude in degrees, as the environment last computed it.
    double SunAltitude = 45;
    // Curves by attachment kind (1 road .. 7 shoreline), each family 1-based; not owned.
    std::array<std::vector<CurveBasicsClass*>, 8> CurveFamilies;
    // Curve number of a family; nullptr for an unknown kind or a number out of range.
    CurveBasicsClass* GetCurve(int32_t kind, int32_t number) const;
    // Placed objects by kind, 1-based; not owned. A destroyed instance takes itself out.
    DBObjectArray SignInstances{nullptr};
    DBObjectArray ModelInstances{nullptr};
    DBObjectArray TreeInstances{nullptr};
    DBObjectArray RoadTreeInstances{nullptr};
    // Empty until their classes are part of the program; references to them already resolve here.
    DBObjectArray RoadModelInstances{nullptr};
    DBObjectArray Tree3DInstances{nullptr};
    DBObjectArray FlagInstances{nullptr};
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

    // Drawing. The visibility pass stamps a new frame, rebuilds the road chunks when a road model
    // changed, and collects the visible chunks and ground cells.
    void UpdateVisibility(TZvOpenGL& view);
    // The road chunks built again when a road model changed since they were last built.
    void BuildPendingRoadChunks();
    // Uploads into the view's context the textures that the frame draws with.
    void UploadFrameTextures(TZvOpenGL& view);
    // The main opaque pass: the ground (unless it is drawn transparent) and the visible road chunks.
    void DrawTerrainRoadsAndModels(TZvOpenGL& view);
    // Every intersection that was made and is not ignored, each under its own pick name.
    void DrawIntersections(TZvOpenGL& view);
    void DrawAlphaTestedRoadQuads(TZvOpenGL& view);
    // One frame of everything the project can draw, at the view's current camera.
    void DrawFrame(TZvOpenGL& view);
    // The running pick-name counter of the frame.
    int32_t nextPickName = 1;

    // The scene's country ("trafficCountry") and the rules object made for it.
    TrafficControlCountryType TrafficControlCountry = TrafficControlCountryType::_Japan;
    std::unique_ptr<TrafficRulesClass> trafficRules;
    TrafficRulesClass* TrafficRules() const { return trafficRules.get(); }
    void CreateTrafficRules(TrafficControlCountryType country);
    // The driving side of the scene's country.
    virtual bool DrivesOnRight() const;
    // A placed model that is going away stops being a signal model of every intersection.
    void ForgetSignalModel(ObjectInstanceClass* instance);

    // Signal default times: the phase-part times that neither a phase nor its controller overrides,
    // seconds, by kind (SignalTimeType). Taken from the rules of the country the project was made with.
    std::array<float, 5> signalDefaultTimes{};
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
    std::vector<CameraPositionType> cameraPositions{1};
    std::vector<ScriptMessageType> scriptMessageList{1};
    // The display variants ("Now", "Before", "After", then free).
    std::array<std::string, 20> visibilitySelectionList{"Now", "Before", "After"};
    // Selection: an instance is selected while its select number equals the mark.
    int32_t SelectionMark = 1;
    int32_t SelectedCount = 0, SelectedModelCount = 0, SelectedTreeCount = 0, SelectedFlagCount = 0,
            SelectedTree3DCount = 0;
    // The scriptable instances plug-ins walk, 1-based; filled by BuildInstanceList.
    std::vector<IZvInstance*> PlugInInstances{nullptr};
    // Lists whose item classes come with their own subsystems; the queries reach items through
    // their interfaces.
    DBObjectListClass flightPaths3D, backdrops, shorelines;
    DBObjectArray scriptList{nullptr};
    DBObjectArray visibilityGroups{nullptr};
    DBObjectArray modelList{nullptr};

    // Queries (IZvProject and the project's own).
    void GetTexture(int32_t category, int32_t i, IZvTexture*& texture) override;
    int32_t GetTextureHighIndex(int32_t category) override;
    int32_t GetVisibilityGroupHighIndex() override;
    void GetVisibilityGroupName(int32_t i, std::string& name) override;
    void GetRoad(int32_t i, IZvRoad*& road) override;
    int32_t GetSignCount() override;
    void GetSign(int32_t i, IZvSignInstance*& sign) override;
    int32_t GetFlightPath3DCount() override { return flightPaths3D.Count(); }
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
    int32_t GetShorelineCount() override { return shorelines.Count(); }
    void GetShoreline(int32_t i, IInterface*& shoreline) override;
    int32_t GetBackdropCount() const { return backdrops.Count(); }
    int32_t GetVisibilityVariantHighIndex() override { return 19; }
    void GetVisibilityVariantName(int32_t i, std::string& name) override;
    TrafficControlCountryType GetTrafficCountry() override { return TrafficControlCountry; }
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
    // Frees the selected placed objects of kind 0 (all), 1 models, 2 trees, 3 flags, 4 3D trees.
    void DeleteSelectedInstances(int32_t kind);
    // Placed models, trees, flags and 3D trees not kept level stand on the ground under them.
    void DropInstancesToGround();

    // List editing: curves by family (1 roads, 2 flight paths, 3 3D flight paths, 4 rivers, 5 cross
    // sections, 6 backdrops, 7 shorelines) counted, named and deleted with what hangs on them.
    int32_t GetCurveCount(int32_t family) const;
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
    void Delete3DFlightPath(CurveBasicsClass* path);
    void DeleteBackdrop(CurveBasicsClass* backdrop);
    void DeleteShoreline(CurveBasicsClass* shoreline);
    // Signs, road models, road trees and road marks of the road, freed last first.
    void RemoveInstancesOnRoad(const RoadClass* road);

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void FillStreetMapWindow(TZvPaintBox& box, const WorldWindowType& window, bool onlyOverlapping,
                             uint32_t background);
    void BuildStandardStreetMap(TZvPaintBox& box);
    void BuildQualityStreetMap(TZvPaintBox& box, IZvProgress* progress);
    bool ImportIntersectionField(const std::string& name, const ImportIndexList& indices,
                                 ImportVariantClass& value);
    bool ImportStreetMapGridField(const std::string& name, const ImportIndexList& indices,
                                  ImportVariantClass& value);
    void* GetInterface(const TGUID& iid) override;
};

// The open scene's project, or nullptr.
extern ProjectClass* CurrentProject;
// The view set the user chose on the main form; 0 shows objects of every set.
extern int32_t CurrentViewSet;
