#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "intersections/IntersectionContours.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/SurfaceTriangles.h"

class IntersectionMakeLogClass;
class IZvProgress;
class ModelInstanceClass;
class TextureClass;
class TZvPaintBox;
class TZvOpenGL;

// Where the roadway texture lies, as last drawn.
struct TextureStateType {
    bool Textured = false;
    uint32_t TextureName = 0;
    std::array<float, 4> Colour{0, 0, 0, 1};
    float Scale = 1;
    double OriginX = 0, OriginZ = 0;
};

struct TRotateHandle {
    TPoint2D Point{0, 0};
    TPoint2D Direction{0, 0};
};

struct TTextureRotateInfo {
    // One per median contour, 1-based.
    std::vector<TRotateHandle> RotateHandles{TRotateHandle{}};
    float Rotation = 0;
    float RotationCopy = 0;
    bool AutoCalculateRotation = true;
    TextureStateType RoadwayTextureState;
};

// Three points of the global vertex tree.
struct IntersectionGroundTriangleType {
    std::array<const TPoint2D*, 3> Points{nullptr, nullptr, nullptr};
};

// The crossing of a road that an intersection is made for.
struct IntersectionCrossingEntryType {
    RoadClass* Road = nullptr;
    double Distance = 0;
    double Elevation = 0;
};

// The shape of an intersection: its contours, textures, surface and make log. Subclasses supply the
// roads that meet and the traffic network.
class IntersectionBaseClass : public DBObjectClass {
    ZV_DECLARE_CLASS(IntersectionBaseClass)
public:
    explicit IntersectionBaseClass(TObject* owner);
    ~IntersectionBaseClass() override;

    bool NeedsMake = true;
    bool DisplayListStale = true;
    // The box around every point the surface drew when it was last built; valid only while its list
    // is, so that a culled intersection is one whose drawing would have been clipped whole.
    ZvPointType DrawnLow{0, 0, 0, 1};
    ZvPointType DrawnHigh{0, 0, 0, 1};
    bool DrawnBoxValid = false;
    bool RebuildRequested = false;
    std::unique_ptr<TextureClass> RoadwayTexture;
    int32_t RoadwayTextureSize = 0;
    int32_t PickName = 0;
    // Each intersection compiles its own list: a clone starts without one.
    int32_t DisplayList = 0;
    // The context the list was made in; it is called and freed only there.
    uint64_t ListContext = 0;
    bool Loaded = false;
    ZvPointType MinCorner{0, 0, 0, 1};
    ZvPointType MaxCorner{0, 0, 0, 1};
    std::vector<IntersectionGroundTriangleType> GroundTriangles{IntersectionGroundTriangleType{}};
    // The box around GroundTriangles, so that most points skip the triangle tests; it holds for the
    // count of triangles it was taken of, and triangles added since make covering try them all.
    TPoint2D GroundLow{1, 1};
    TPoint2D GroundHigh{0, 0};
    size_t GroundBoxCount = 1;
    std::unique_ptr<ModelInstanceClass> ReplacementModel;
    int32_t intersectionExtent = 50;
    // Scene files hold it to this many metres.
    static constexpr int32_t MaxIntersectionExtent = 10000;
    std::unique_ptr<IntersectionContoursClass> CarriagewayContours;
    std::unique_ptr<IntersectionContoursClass> GroundContours;
    std::unique_ptr<IntersectionContoursClass> SidewalkContours;
    std::unique_ptr<IntersectionContoursClass> MedianContours;
    TTextureRotateInfo TextureRotateInfo;
    // Each intersection keeps the textures it read or cloned.
    std::unique_ptr<TextureClass> SidewalkTexture;
    int32_t SidewalkTextureScale = 50;
    int32_t SidewalkTextureRotate = 0;
    std::unique_ptr<TextureClass> BankingTexture;
    int32_t BankingTextureScale = 50;
    int32_t BankingTextureRotate = 0;
    uint8_t ExportKind = 0;
    int32_t ExportMaterial = 0;
    std::unique_ptr<IntersectionMakeLogClass> MakeLog;

    // Object model
    void UpdateBounds() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // What subclasses supply
    // The pictures of the roadway, footway and banking of another intersection, with their scales and
    // turns: a template passes them on to the one made in its place (a one-road intersection is made
    // anew from its old self every time its road is rebuilt).
    void TakeLookOf(IntersectionBaseClass& templ);
    virtual void InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                  const std::vector<IntersectionCrossingEntryType>& entries);
    virtual IntersectionRoadsClass& Roads() = 0;
    virtual bool RoadHeightsMatch() = 0;
    virtual void SetReplacementModel(std::unique_ptr<ModelInstanceClass> instance);
    virtual void SetRebuildRequested(bool value) { RebuildRequested = value; }
    virtual void FinishLoad();
    virtual void BuildDrivepaths(IntersectionMakeLogClass* log) = 0;
    virtual void MarkForRemake();
    // Plan drawing: markers of the centre points, the reach, and the carriageway, each registered as
    // click regions in the list PlanClickKind with the owner PlanClickOwner.
    virtual void DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) = 0;
    virtual void DrawPlanExtent(TZvPaintBox& box, int32_t subTag);
    virtual int32_t PlanClickKind() const = 0;
    virtual DBObjectClass* PlanClickOwner() = 0;
    void DrawPlanCarriageway(TZvPaintBox& box, int32_t subTag);
    void DrawPlanMarker(TZvPaintBox& box, int32_t subTag, const TPoint2D& point);
    // The view's picture centred on the box; with render, one frame is rendered for it first and the
    // view's painting stays suspended afterwards.
    void RenderViewToPaintBox(TZvPaintBox* box, TZvOpenGL* view, bool render);
    // Makes the shape from the roads; trouble ends as faults in the make log, never as an exception.
    virtual void Make(IZvProgress* progress, int32_t index, int32_t count);

    bool MakeSucceeded() const;
    bool IsIgnored() const;
    bool IsUpToDate() const { return !NeedsMake && !RebuildRequested; }
    void SetIgnored(bool value);
    void InvalidateDisplayList() { DisplayListStale = true; }
    void Invalidate(bool displayOnly);
    bool HasGroundHeights() const;
    int32_t ContourCount() const { return CarriagewayContours->GetCount(); }
    void AdoptContourHeights(IntersectionBaseClass& other);
    // Takes copies of the other's four contour lists, its box and, when the rotation is worked out from
    // the contours, its rotation.
    void TakeOutlineOf(IntersectionBaseClass& other);
    // Whether the roadway's surface triangles can be made from the contours as they stand.
    bool SurfaceBuilds();
    bool ContainsCrossingPoint(const TPoint2D& point) const;

    // The make's own steps, open to tests.
    static bool TrimEdges(IntersectionPointsListsType& lists, IntersectionMakeLogClass* log, int level,
                          int32_t extent, IntersectionRoadsClass& parts);
    static bool TestIntersection(const std::array<IntersectionTestInfoArray, 4>& infos,
                                 IntersectionMakeLogClass* log);
    static void CalculateRotateHandles(IntersectionContoursClass& median,
                                       std::vector<TRotateHandle>& handles);
    void ComputeAutoRotation(TTextureRotateInfo& info);
    static void SetHeightsFromTerrain(IntersectionContourClass& contour);
    static void ExtendStart(TIntersectionPointsForOneCurve& list, double x);
    static void ExtendEnd(TIntersectionPointsForOneCurve& list, double x);

    // The surface in 3D: the replacement model, or roadway, kerbs, sidewalks and banking from the
    // contours, compiled into the display list outside shadow passes and offscreen renders.
    virtual void Draw(TZvOpenGL& view, bool selected);
    // Whether the surface drawn last lies wholly outside the view frustum of the culling planes; false
    // when it is to be built again or a replacement model stands for it.
    bool OutsideView() const;
    void DrawRoadway(TZvOpenGL& view);
    void DrawMedianPolygon(const TPoint2D& centre, double angle);
    void DrawSidewalks(TZvOpenGL& view, const std::vector<GLPointArray>& sidewalkTops,
                       const std::vector<GLPointArray>& kerbTops);
    void DrawBanking(TZvOpenGL& view);
    void DrawSelectionBox();
    void BeginTexture(TextureStateType& state, TZvOpenGL& view, double angle, TextureClass* texture,
                      uint32_t colour);
    void TextureExtents(double angle, TextureStateType& state) const;
    // 1-based lists of contour draw points, one per contour, and the kerb and sidewalk tops raised
    // from them.
    static void RaiseKerbs(IntersectionContoursClass& carriageways, IntersectionContoursClass& sidewalks,
                           std::vector<GLPointArray>& kerbTops, std::vector<GLPointArray>& sidewalkTops);
    // Index pairs (1-based) that join the points of A to their nearest points of B, from (1, 1) to the
    // two last points.
    static std::vector<std::pair<int32_t, int32_t>> SyncPoints(const GLPointArray& A, const GLPointArray& B);
    static void DrawBand(const GLPointArray& A, const GLPointArray& B, const TextureStateType& state,
                         uint32_t primitive);
    // The draw points of every contour of a list rotated about the plan centre, 1-based.
    std::vector<GLPointArray> RotatedDrawpoints(IntersectionContoursClass& contours, double angle);
    TPoint2D PlanCentre() const { return TPoint2D{Centre.x, Centre.z}; }
    // A contour's draw points, 1-based; only the empty place 0 for no contour.
    static GLPointArray ContourDrawpoints(IntersectionContourClass* contour);

    // The ground: the outline of the ground contours split into triangles of the vertex tree, whether a
    // plan point lies on them, and the outline cut into the terrain.
    void TessellateGround();
    // Call after GroundTriangles change outside TessellateGround.
    void UpdateGroundBox();
    bool CoversPoint(const TPoint2D& point) const;
    int32_t GroundDrawPointCount();
    std::vector<TPoint2D> GroundOutline();
    int32_t CutIntoTerrain(IZvProgress* progress, int32_t total, int32_t counter);
    // The roadway as world triangles (the replacement model's when there is one), appended from place 1.
    void GetSurfaceTriangles(TTrianglesArray& triangles);

protected:
    void ReportMakeProgress(int step);
    void TakeDrawnBox(const std::vector<GLPointArray>& kerbTops,
                      const std::vector<GLPointArray>& sidewalkTops);
    void FreeDisplayList();

private:
    void MakeSteps(IntersectionPointsListsType& lists, std::array<IntersectionTestInfoArray, 4>& infos);

    IZvProgress* makeProgress_ = nullptr;
    int32_t makeIndex_ = 0, makeCount_ = 0;
};
