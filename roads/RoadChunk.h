#pragma once
#include <cstdint>

#include "foundation/objectmodel/Visible.h"
#include "roads/RoadGeometry.h"

class RoadClass;
class RoadObstructionClass;
class TZvOpenGL;

// A drawable piece of a road or a river: quads and polygons drawn through one display list where
// that is allowed.
class RoadChunkClass : public VisibleClass {
    ZV_DECLARE_CLASS(RoadChunkClass)
public:
    explicit RoadChunkClass(TObject* owner);
    ~RoadChunkClass() override;

    // 0 none yet; negative: stale, recompiled into the absolute value at the next ordinary draw.
    int32_t displayList = 0;
    // The context the list was made in; a list is called only there.
    uint64_t listContext = 0;
    ZvPointType startPoint;
    ZvPointType endPoint;
    bool visible = false;
    bool hasMovingTextures = false;
    QuadArrayType quads{1};
    QuadArrayType decals{1};
    TessellateArrayType polygons{1};
    int32_t pickName = 0;
    RoadClass* road = nullptr; // nullptr for river chunks
    int32_t firstModel = 0;
    int32_t lastModel = 0;
    // The generation of the project's texture check in which every texture of the chunk was up.
    uint64_t texturesUpIn = 0;

    void MarkVisible(TZvOpenGL* view) override;
    // mode: the context's render mode, which the caller asks once for all the chunks it draws (a query
    // may cost the renderer a flush).
    void Draw(TZvOpenGL& view, int32_t mode);
    void DrawAlphaTestedQuads(TZvOpenGL& view);
    void InvalidateDisplayList();
    void ScrollTextures(bool enabled, double seconds);

    // Whether the chunk may use its display list now (render mode, reflection, offscreen, pass).
    bool MayUseDisplayList(const TZvOpenGL& view, int32_t mode) const;
    // The obstruction of the chunk's road that overrides the quad, or nullptr.
    RoadObstructionClass* OverridingObstruction(const QuadType& quad) const;
    // Brings quads that continue each other next to each other.
    void ReorderQuads();
    // Centre and radius of the box round every quad corner and polygon point.
    void UpdateBoundsFromGeometry();

private:
    struct DrawState;
    void DrawQuadList(TZvOpenGL& view, QuadArrayType& list, bool decalPass, DrawState& state);
    void DrawSplitQuad(const QuadType& quad, RoadObstructionClass& obstruction, DrawState& state);
    void DrawPolygons(TZvOpenGL& view, DrawState& state);
};

// Triangles the chunk holds: two per quad and per decal, n - 2 per polygon of n points.
int64_t ChunkTriangleCount(const RoadChunkClass& chunk);
// Plan area (x, z) of the chunk's carriageway lane strips, in square metres.
double CarriagewayPlanArea(const RoadChunkClass& chunk);
