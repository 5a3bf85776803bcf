#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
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
struct DegreesMinutesSecondsType;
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

// The scene root. One current project exists while a scene is open.
class ProjectClass : public DBObjectClass, public IZvProject {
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
    static void FormatLatLong(const DegreesMinutesSecondsType& latitude,
                              const DegreesMinutesSecondsType& longitude, std::string& text);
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
    // that moved: the caller makes the roads again (at most MaxRampPasses times in all), and the roads
    // are cut into the ground and their lanes linked only by a pass in which nothing moved.
    bool GenerateRoads(IZvProgress* progress, uint8_t flags, bool& moved);
    static constexpr int32_t MaxRampPasses = 8;
    void MakeRoadsOnce(IZvProgress* progress, uint8_t flags, bool& moved);
    // The stored road build ("importRoadBuildData") is used only when the scene was written by this
    // very version of the program.
    bool KeepsStoredForms() const;
    // The ground's stored cut and every road's stored model, in road order. A road whose stored model
    // is damaged is built anew; a damaged ground cut is cut anew from the roads.
    void LoadStoredForms(TZvOpenGL* view);
    // The stored forms discarded, once the scene has been made either way.
    void ClearStoredForms();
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

    // IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(DBObjectClass)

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
