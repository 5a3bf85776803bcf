// A river's model: rows across the path every 0.1 m, kept where the ground under an edge changes,
// its footprint and its cut into the ground.
#include "scenery/RiverClass.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
// A river takes its default texture and its ground from the current project.
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/TerrainProbe.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "terrain/TerrainPolygon.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(RiverClass, PathClass)

namespace {

constexpr double Step = 0.1;

// Points within 1e-5 on both axes count as one, since the vector between them is too short to give
// a direction.
bool SamePlanPoint(const TPoint2D& a, const TPoint2D& b) {
    return std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5;
}

} // namespace

// The arc cosine against the x axis gives 0 to pi and loses the side, so the sign of y puts it
// back: (0, -1) comes out near -pi/2.
double RiverPlanAngle(const TPoint2D& v) {
    const TPoint2D u = VectorNormalise2D(v);
    const double a = FastArcCos(VectorDot2D(TPoint2D{1, 0}, u));
    return u.y < 0 ? -a : a;
}

RiverClass::RiverClass(TObject* owner) : PathClass(owner) {
    footprint.clear();
    if (CurrentProject)
        texture = CurrentProject->DefaultSceneryTexture(ProjectClass::RiverTextureCategory, "River001.jpg");
}

RiverClass::~RiverClass() = default;

// The edges lie width / 2 to either side, at right angles to angle: at angle 0 and width 50, edge
// 0 is at z - 25 and edge 1 at z + 25. An edge that finds no ground still gets a point in the row,
// at height 0, while polygons keeps what the caller put there.
void RiverClass::AppendRow(double d, const TPoint2D& centre, double angle, EdgePolygons& polygons,
                           bool (&added)[2]) {
    RiverModelType row;
    row.distance = d;
    row.points.resize(2);
    for (int j = 0; j < 2; ++j) {
        added[j] = false;
        const double h = j == 0 ? -width / 2 : width / 2;
        const TPoint2D e{centre.x - h * std::sin(angle), centre.y + h * std::cos(angle)};
        const ZvPointType q{float(e.x), 0, float(e.y), 0};
        const ZvPointType below{q.x, -10000, q.z, 0}, above{q.x, 10000, q.z, 0};
        PolygonClass* polygon = nullptr;
        ZvPointType hit;
        if (!ProbeTerrainAround(q, below, above, polygon, hit)) {
            row.points[size_t(j)] = ZvPointType{q.x, 0, q.z, 0};
            continue;
        }
        // A centre outside the ground or over a hole has no polygon to hide; the edge still counts.
        if (PolygonClass* under = TerrainPolygonAt(centre.x, centre.y)) under->hasCoveredFaces = true;
        polygon->hasCoveredFaces = true;
        if (CurrentProject && CurrentProject->terrain) CurrentProject->terrain->NoteGroundChanged();
        ZvPointArrayType& list =
            j == 0 ? edgePoints0[size_t(currentStretch)] : edgePoints1[size_t(currentStretch)];
        list.push_back(TPoint2D{hit.x, hit.z});
        added[j] = true;
        polygons.edge[j] = polygon;
        row.points[size_t(j)] = ZvPointType{hit.x, hit.y, hit.z, 0};
    }
    rows.push_back(std::move(row));
}

// Appends a trial row at each step and takes it back unless it is due or an edge has come onto
// another ground polygon. Directions are measured backwards, from the current point to the one
// before, so pi is added to face along the path. progress may be null; index counts from 1.
void RiverClass::BuildModel(IZvProgress* progress, int32_t index, int32_t count) {
    MaxWidth = 0;
    currentStretch = 1;
    edgePoints0.assign(2, ZvPointArrayType{TPoint2D{}});
    edgePoints1.assign(2, ZvPointArrayType{TPoint2D{}});
    rows.assign(1, RiverModelType{});
    TPoint2D e = PlanPointAtDistance(-Step);
    double a0 = RiverPlanAngle(VectorSubtract2D(PlanPointAtDistance(-2 * Step), e));
    double d = 0;
    TPoint2D c = PlanPointAtDistance(0);
    int32_t k = 0;
    EdgePolygons previous;
    double r = 0;
    int32_t lastPercent = -1;
    const int32_t n = TurningPointCount();
    while (d <= Length) {
        bool inCurve = false;
        for (int32_t i = 2; i <= n - 1 && !inCurve; ++i)
            inCurve = TurningPoints(i)->ContainsDistance(d);
        // When the path has not moved since the last step, the next point stands in, which keeps
        // the direction backward.
        const TPoint2D q = SamePlanPoint(e, c) ? PlanPointAtDistance(d + Step) : c;
        const double a1 = RiverPlanAngle(VectorSubtract2D(e, q));
        // Averaging across the +-pi seam would turn the row round: only angles of one sign are averaged.
        if ((a0 < 1e-5 && a1 > -1e-5) || (a1 < 1e-5 && a0 > -1e-5))
            r = a1;
        else
            r = (a0 + a1) / 2;
        // A copy, so that an edge that misses the ground keeps its last polygon and does not count
        // as a change.
        EdgePolygons current = previous;
        bool added[2];
        AppendRow(d, c, r + std::numbers::pi, current, added);
        ++k;
        const int32_t every = inCurve ? 40 : 100;
        // k restarts at each polygon change. From there steps 1, 101, 201 are kept on straights,
        // 10 m apart, and 1, 41, 81 in curves, 4 m apart.
        if (k % every != 1) {
            if (current.edge[0] == previous.edge[0] && current.edge[1] == previous.edge[1]) {
                rows.pop_back();
                // A missed edge added no point, so popping its list would drop one that belongs to
                // an earlier row.
                if (added[0]) edgePoints0[size_t(currentStretch)].pop_back();
                if (added[1]) edgePoints1[size_t(currentStretch)].pop_back();
            } else {
                k = 1;
            }
        }
        previous = current;
        a0 = a1;
        e = c;
        d += Step;
        c = PlanPointAtDistance(d);
        const GLPointArray& last = rows.back().points;
        MaxWidth = std::max<double>(MaxWidth, VectorDistance(last[0], last[1]));
        if (progress && count > 0 && Length > 0) {
            // At index 2 of 4 and halfway along, 0.25 + 0.125 gives 37 after truncation.
            const int32_t percent =
                int32_t(std::trunc((double(index - 1) / count + d / Length / count) * 100));
            if (percent != lastPercent) {
                progress->SetPercent(percent);
                lastPercent = percent;
            }
        }
    }
    // The steps need not land on Length, so a last row closes the river there with the last
    // direction found.
    c = PlanPointAtDistance(Length);
    EdgePolygons ignored = previous;
    bool added[2];
    AppendRow(Length, c, r + std::numbers::pi, ignored, added);
    BuildTriangles();
}

// Two neighbouring rows make two triangles, split along the line from a0 to b1. Row 0 is the empty
// filler, so the first pair is rows 1 and 2.
void RiverClass::BuildTriangles() {
    footprint.clear();
    VertexTreeClass& tree = GlobalVertexTree();
    for (size_t i = 2; i < rows.size(); ++i) {
        const GLPointArray& a = rows[i - 1].points;
        const GLPointArray& b = rows[i].points;
        if (a.size() < 2 || b.size() < 2) continue;
        TPoint2D* a0 = tree.AddPoint(a[0]);
        TPoint2D* a1 = tree.AddPoint(a[1]);
        TPoint2D* b0 = tree.AddPoint(b[0]);
        TPoint2D* b1 = tree.AddPoint(b[1]);
        footprint.push_back({{a0, b1, b0}});
        footprint.push_back({{a0, a1, b1}});
    }
    BuildFootprintBatches();
}

// The - 1 leaves out the filler at place 0: lists of size 6 and 5 count 5 + 4 = 9 points.
int32_t RiverClass::CountEdgePoints() const {
    int32_t total = 0;
    for (size_t s = 1; s < edgePoints0.size() && s < edgePoints1.size(); ++s)
        total += int32_t(edgePoints0[s].size() - 1) + int32_t(edgePoints1[s].size() - 1);
    return total;
}

// Relies on the edge points and MaxWidth that BuildModel leaves behind. Returns done raised by
// this river's cuts, so that a caller can go on counting; without a terrain it comes back
// unchanged.
int32_t RiverClass::CutTerrain(IZvProgress* progress, int32_t total, int32_t done) {
    ZV_ASSERT(progress, "Q\\River, line 1034");
    ZV_ASSERT(total >= 1, "Q\\River, line 1035");
    TerrainClass* terrain = CurrentProject ? CurrentProject->terrain.get() : nullptr;
    if (!terrain) return done;
    const double spacing = std::max(gridDeltaX, gridDeltaZ);
    // MaxWidth 50 on a spacing of 25 gives 2 + 1 = 3; a grid without spacing falls back to 1.
    const int32_t radius = spacing > 0 ? RoundHalfEven(MaxWidth / spacing) + 1 : 1;
    auto cutTo = [&](TPoint2D& previous, const TPoint2D& p) {
        terrain->CutLine(previous, p, radius);
        progress->SetPercent(std::trunc(double(done) / total * 100));
        ++done;
    };
    for (size_t s = 1; s < edgePoints0.size() && s < edgePoints1.size(); ++s) {
        const ZvPointArrayType& left = edgePoints0[s];
        const ZvPointArrayType& right = edgePoints1[s];
        if (left.size() < 3 || right.size() < 3) continue;
        // Starting on the second edge makes the first cut cross the river's beginning; the loops
        // then follow the first edge, cross the far end and come back.
        TPoint2D previous = right[1];
        for (size_t k = 1; k < left.size(); ++k)
            cutTo(previous, left[k]);
        for (size_t k = right.size() - 1; k >= 1; --k)
            cutTo(previous, right[k]);
        cutTo(previous, left[1]);
    }
    return done;
}

bool RiverClass::ContainsPoint(const TPoint2D& point) const {
    return FootprintHolds(point);
}

void RiverClass::ClearStoredModel() {
    storedModel.assign(1, 0.0f);
}

bool RiverClass::ImportField(const std::string& name, const ImportIndexList& indices,
                             ImportVariantClass& value) {
    if (name == "width") {
        width = ImportDistance(value);
        return true;
    }
    if (name == "texture") {
        textureIndex = value.AsInteger();
        texturePlace = ImportPlace::Here();
        return true;
    }
    if (name == "p_model.size") {
        storedRowCount = value.AsInteger();
        return true;
    }
    if (name == "p_model.data") {
        const ImportBytes bytes = value.AsBinary();
        // Whole 4-byte floats only: 10 bytes give n = 2 and the last 2 bytes are dropped.
        const size_t n = size_t(bytes.Size) / 4;
        storedModel.assign(n + 1, 0.0f);
        // Copied as bytes, since the buffer need not be aligned for floats, and one place up to
        // stay 1-based.
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&storedModel[i + 1], bytes.Data + 4 * i, 4);
        return true;
    }
    if (name == "end") {
        PathClass::ImportField(name, indices, value);
        return true;
    }
    return PathClass::ImportField(name, indices, value);
}

std::unique_ptr<DBObjectClass> RiverClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                 ClassRef classRef) {
    auto copy = PathClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* river = ZvAs<RiverClass>(copy.get())) {
        river->width = width;
        river->texture = texture;
        river->textureIndex = textureIndex;
        // The rows and edge points are not copied here, so the copy has to be built on its own.
        river->built = false;
    }
    return copy;
}
