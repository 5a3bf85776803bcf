#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/curves/Path.h"
#include "foundation/helpers/ZvHelpers.h"
#include "roads/RoadChunk.h"
#include "roads/RoadGeometry.h"

class IZvProgress;
class PolygonClass;
class TextureClass;
class TZvOpenGL;

// One cross row of a river: its distance along the path and its edge points (0 and 1 when built).
struct RiverModelType {
    double distance = 0;
    GLPointArray points;
};
// 1-based; place 0 stays empty.
using RiverModelArrayType = std::vector<RiverModelType>;

// A textured water ribbon of constant width along an alignment, draped on the ground at its edges.
class RiverClass : public PathClass {
    ZV_DECLARE_CLASS(RiverClass)
public:
    explicit RiverClass(TObject* owner);
    ~RiverClass() override;

    RiverModelArrayType rows{1};
    bool built = false;
    // One pair of lists per stretch (1-based), each list 1-based: where the edges meet the ground.
    ArrayOfZvPointArraysType edgePoints0{1};
    ArrayOfZvPointArraysType edgePoints1{1};
    int32_t currentStretch = 0;
    int32_t storedRowCount = 0;
    SingleArray storedModel{0.0f};
    double width = 50.0;
    TextureClass* texture = nullptr;
    // Texture number in the River category, resolved after loading.
    int32_t textureIndex = 0;
    ImportPlace texturePlace;
    std::vector<std::unique_ptr<RoadChunkClass>> chunks{1};

    int32_t RowCount() const { return int32_t(rows.size()) - 1; }
    int32_t ChunkCount() const { return int32_t(chunks.size()) - 1; }

    void BuildModel(IZvProgress* progress, int32_t index, int32_t count);
    void BuildTriangles();
    int32_t CountEdgePoints() const;
    int32_t CutTerrain(IZvProgress* progress, int32_t total, int32_t done);
    void BuildChunks(TZvOpenGL* view);
    // Rows from the stored model, then the chunks. A stored model that does not hold the rows it
    // announces raises ERangeError and leaves the river as it was.
    void BuildFromStoredModel(TZvOpenGL* view);
    void ClearStoredModel();
    bool ContainsPoint(const TPoint2D& point) const;

    void DrawPlan(TZvPaintBox& box, TurningPointClass* selected) override;
    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    struct EdgePolygons {
        PolygonClass* edge[2] = {nullptr, nullptr};
    };
    // Appends a row with two edge points; added[j] tells whether edge j's point list grew.
    void AppendRow(double d, const TPoint2D& centre, double angle, EdgePolygons& polygons, bool (&added)[2]);
};

// Signed plan direction angle of v in (-pi, pi], read through the fast arc cosine.
double RiverPlanAngle(const TPoint2D& v);
