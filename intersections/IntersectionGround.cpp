// The ground of an intersection: its outline tessellated, the points it covers, its cut into the
// terrain, and the roadway's triangles for the drive paths.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvHelpers.h"
#include "intersections/IntersectionBase.h"
#include "intersections/IntersectionContours.h"
#include "models/instances/ModelInstance.h"
#include "models/store/MeshStore.h"
#include "models/store/ThreeDSWriter.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "view/controls/ZvProgressState.h"

// Joins the contours' points, in contour order, into one plan outline, with world z stored as the
// plan's y. Element 0 of a contour's points is left out, so a contour of 5 points adds 4. With no
// contours the result is empty, which callers have to allow for.
std::vector<TPoint2D> IntersectionBaseClass::GroundOutline() {
    std::vector<TPoint2D> outline;
    for (int32_t i = 1; i <= GroundContours->GetCount(); ++i) {
        const GLPointArray points = ContourDrawpoints(GroundContours->Item(i));
        for (size_t k = 1; k < points.size(); ++k)
            outline.push_back(TPoint2D{points[k].x, points[k].z});
    }
    return outline;
}

// Adds up the contours' own counts without building the outline; a null entry adds nothing.
int32_t IntersectionBaseClass::GroundDrawPointCount() {
    int32_t count = 0;
    for (int32_t i = 1; i <= GroundContours->GetCount(); ++i)
        if (IntersectionContourClass* contour = GroundContours->Item(i)) count += contour->DrawpointCount();
    return count;
}

namespace {

using TessCorner = std::array<double, 3>;

// The triangles the tessellator makes of a closed polygon, each as its three corners.
void TessellateTriangles(
    const std::vector<ZvPointType>& points,
    const std::function<void(const TessCorner&, const TessCorner&, const TessCorner&)>& add) {
    // Vertices are copied in by value, so nothing here relies on the tessellator's pointers once
    // its callback has returned. How they form triangles depends on kind, so the split waits until
    // the run is complete.
    struct Primitive {
        uint32_t kind;
        std::vector<TessCorner> vertices;
    };
    std::vector<Primitive> primitives;
    TTessellationSink sink;
    sink.begin = [&](uint32_t kind) {
        // The split below treats whatever is neither separate triangles nor a fan as a strip, so
        // another kind must not get past this point.
        ZV_ASSERT(kind == GL_TRIANGLES || kind == GL_TRIANGLE_STRIP || kind == GL_TRIANGLE_FAN,
                  "Assertion failure");
        primitives.push_back(Primitive{kind, {}});
    };
    sink.vertex = [&](const double* xyz) {
        // A vertex that arrives before any begin has no primitive to join and is dropped.
        if (!primitives.empty()) primitives.back().vertices.push_back(TessCorner{xyz[0], xyz[1], xyz[2]});
    };
    // Nothing needs closing, because the next begin opens a new primitive.
    sink.end = [] {};
    TessellatePolygonTo(points, sink);
    for (const Primitive& p : primitives) {
        const std::vector<TessCorner>& v = p.vertices;
        ZV_ASSERT(v.size() >= 3, "Assertion failure");
        if (p.kind == GL_TRIANGLES) {
            // With a multiple of three, j = 2, 5, 8 lands on the last corner of successive
            // triangles and no vertex is left over.
            ZV_ASSERT(v.size() % 3 == 0, "Assertion failure");
            for (size_t j = 2; j < v.size(); j += 3)
                add(v[j - 2], v[j - 1], v[j]);
        } else if (p.kind == GL_TRIANGLE_FAN) {
            // Vertex 0 belongs to the whole fan: vertices 0 to 4 give 0-1-2, 0-2-3 and 0-3-4. As a
            // strip, 0 to 3 would give 0-1-2 and then 2-1-3, the swap keeping the winding the
            // same.
            for (size_t j = 2; j < v.size(); ++j)
                add(v[0], v[j - 1], v[j]);
        } else {
            // j counts from 1 in the strip's own numbering: odd keeps the order, even swaps.
            for (size_t j = 2; j < v.size(); ++j)
                if (j % 2 == 0)
                    add(v[j - 2], v[j - 1], v[j]);
                else
                    add(v[j - 1], v[j - 2], v[j]);
        }
    }
}

} // namespace

void IntersectionBaseClass::TessellateGround() {
    // Slot 0 is a placeholder and real triangles start at 1, so a size below 2 means there is no
    // ground.
    GroundTriangles.assign(1, IntersectionGroundTriangleType{});
    const std::vector<TPoint2D> outline = GroundOutline();
    // The plan is tessellated in the tessellator's x-y plane.
    std::vector<ZvPointType> points;
    points.reserve(outline.size());
    for (const TPoint2D& p : outline)
        points.push_back(ZvPointType{float(p.x), float(p.y), 0, 1});
    VertexTreeClass& tree = GlobalVertexTree();
    TessellateTriangles(points, [&](const TessCorner& a, const TessCorner& b, const TessCorner& c) {
        IntersectionGroundTriangleType t;
        // The triangles hold pointers to the tree's vertices, not coordinates of their own, so
        // those vertices must outlive GroundTriangles. The third coordinate is dropped because the
        // plan was fed in with 0 there.
        t.Points = {tree.AddVertex({a[0], a[1]}), tree.AddVertex({b[0], b[1]}), tree.AddVertex({c[0], c[1]})};
        GroundTriangles.push_back(t);
    });
    UpdateGroundBox();
}

void IntersectionBaseClass::UpdateGroundBox() {
    // Low above high marks an empty box, which stays in place when there are no triangles.
    GroundLow = TPoint2D{1, 1};
    GroundHigh = TPoint2D{0, 0};
    // CoversPoint compares this count with the current one to see whether the box still applies. A
    // change that moves corners but keeps the count goes unnoticed there, so it has to be followed
    // by a call to this method.
    GroundBoxCount = GroundTriangles.size();
    if (GroundTriangles.size() < 2) return;
    GroundLow = GroundHigh = *GroundTriangles[1].Points[0];
    for (size_t i = 1; i < GroundTriangles.size(); ++i)
        for (const TPoint2D* p : GroundTriangles[i].Points) {
            GroundLow = TPoint2D{std::min(GroundLow.x, p->x), std::min(GroundLow.y, p->y)};
            GroundHigh = TPoint2D{std::max(GroundHigh.x, p->x), std::max(GroundHigh.y, p->y)};
        }
}

bool IntersectionBaseClass::CoversPoint(const TPoint2D& point) const {
    // The same bounds the triangle test starts with, so the answer does not change.
    const double t = TriangleEdgeTolerance;
    // The box is a quick way out, widened by the tolerance so that points on an edge are not lost.
    // If the triangle count has changed since the box was made, it is ignored and the triangles
    // alone decide.
    if (GroundBoxCount == GroundTriangles.size() &&
        (point.x < GroundLow.x - t || point.x > GroundHigh.x + t || point.y < GroundLow.y - t ||
         point.y > GroundHigh.y + t))
        return false;
    for (size_t i = 1; i < GroundTriangles.size(); ++i) {
        const IntersectionGroundTriangleType& t = GroundTriangles[i];
        if (PointInOrOnTriangle2D(point, *t.Points[0], *t.Points[1], *t.Points[2])) return true;
    }
    return false;
}

// The counter goes up by one per cut, and there is one cut more than the outline has points: from
// 10, a four-point outline returns 15. The total must be counted on the same basis for the
// percentage to fit. Without an outline or a terrain the counter comes back unchanged.
int32_t IntersectionBaseClass::CutIntoTerrain(IZvProgress* progress, int32_t total, int32_t counter) {
    const std::vector<TPoint2D> p = GroundOutline();
    TerrainClass* terrain = CurrentProject ? CurrentProject->terrain.get() : nullptr;
    // Without an outline there is nothing to close.
    if (p.empty() || !terrain) return counter;
    TPoint2D previous = p.back();
    auto step = [&](const TPoint2D& to) {
        terrain->CutLine(previous, to, 4);
        // Reported before the counter goes up and cut to a whole number: counter 3 of 8 shows 37.
        // A total of 0 would divide by zero, so it reports nothing.
        if (progress && total != 0) progress->SetPercent(std::trunc(double(counter) / total * 100));
        ++counter;
    };
    for (const TPoint2D& q : p)
        step(q);
    step(p.front());
    return counter;
}

// Appends to what the caller already has. A replacement model supplies its mesh triangles;
// otherwise the bands between median and carriageway contours are triangulated, followed by the
// middle polygon. An empty list first gets the unused slot 0.
void IntersectionBaseClass::GetSurfaceTriangles(TTrianglesArray& triangles) {
    if (triangles.empty()) triangles.resize(1);
    // Marks where this call's triangles begin, so that the shift by Centre below leaves earlier
    // entries alone.
    const size_t first = triangles.size();
    if (ReplacementModel) {
        if (ThreeDeeStudioClass* model = ReplacementModel->Model)
            for (int32_t g = 1; g <= model->GetGroupCount(); ++g) {
                const int32_t mesh = model->Groups[size_t(g)].PolygonIndexOf;
                for (int32_t k = 1; k <= model->GetGroupPolygonCount(g); ++k) {
                    TSurfaceTriangle t;
                    GetMeshTriangle(mesh, k, t.Points[0], t.Points[1], t.Points[2]);
                    triangles.push_back(t);
                }
            }
    } else {
        const double angle = TextureRotateInfo.Rotation;
        const std::vector<GLPointArray> medians = RotatedDrawpoints(*MedianContours, angle);
        const std::vector<GLPointArray> carriageways = RotatedDrawpoints(*CarriagewayContours, angle);
        const TextureStateType& state = TextureRotateInfo.RoadwayTextureState;
        ExportKind = 2;
        const TPoint2D c = PlanCentre();
        const double cs = std::cos(-angle), sn = std::sin(-angle);
        // Turns a rotated contour point back about the plan centre and makes it relative to that
        // centre. With a rotation of 90 degrees, cs is 0 and sn is -1, so an offset of (0, 1)
        // becomes (1, 0).
        auto vertex = [&](const ZvPointType& p) {
            WeldedVertexRecord v;
            const double dx = p.x - c.x, dz = p.z - c.y;
            v.x = dx * cs - dz * sn;
            v.y = double(p.y) - Centre.y;
            v.z = dx * sn + dz * cs;
            if (state.Textured) {
                // Texture coordinates come from the point while it is still rotated, so the
                // texture follows the rotation although the geometry is turned back. With origin
                // 10 and scale 5, x = 20 gives u = 2. Scale must not be 0 here.
                v.u = (p.x - state.OriginX) / state.Scale;
                v.v = -(p.z - state.OriginZ) / state.Scale;
            }
            return v;
        };
        // Each band is welded and triangulated as a mesh object of an exported model; only its
        // triangles are wanted, so no model is built around the objects. The objects live for this
        // call alone: their records come from one arena that every call on this thread reuses, instead
        // of fresh heap each time.
        thread_local std::vector<std::byte> scratch(size_t(1) << 18);
        // The arena must be declared before the bands, so that they are destroyed first. Beyond
        // the 256 KiB of scratch it falls back on the default memory resource.
        std::pmr::monotonic_buffer_resource arena(scratch.data(), scratch.size());
        // A deque keeps its elements in place as it grows, so bands are not moved once created.
        std::deque<NamedObjectClass> bands;
        std::vector<WeldedVertexRecord> polygon, corners;
        for (size_t i = 1; i < medians.size() && i < carriageways.size(); ++i) {
            const GLPointArray& A = medians[i];
            const GLPointArray& B = carriageways[i];
            if (A.size() < 2 || B.size() < 2) continue;
            NamedObjectClass& band = bands.emplace_back(nullptr, state.Textured, &arena);
            // Every corner the band's polygons can take, each worked out once: A's, then B's.
            corners.clear();
            for (const GLPointArray* side : {&A, &B})
                for (const ZvPointType& p : *side)
                    corners.push_back(vertex(p));
            // Decided from the complete corner list, and before the first polygon goes in.
            if (NamedObjectClass::ApartBeyondTolerance(corners)) band.WeldExactly();
            const auto pairs = SyncPoints(A, B);
            for (size_t k = 1; k < pairs.size(); ++k) {
                const auto [a1, b1] = pairs[k - 1];
                const auto [a2, b2] = pairs[k];
                // Runs forward along A and back along B to make one ring. The pairs (0, 0) and (2,
                // 1) give A0, A1, A2, B1, B0; B's corners follow A's, so with 5 points in A, B1 is
                // corners[6].
                polygon.clear();
                for (int32_t a = a1; a <= a2; ++a)
                    polygon.push_back(corners[size_t(a)]);
                for (int32_t b = b2; b >= b1; --b)
                    polygon.push_back(corners[A.size() + size_t(b)]);
                // If neither side advances between two pairs, just two corners remain and there is
                // no area to add.
                if (polygon.size() >= 3) band.AddPolygon(polygon, nullptr);
            }
        }
        ExportKind = 0;
        size_t count = triangles.size();
        for (const NamedObjectClass& band : bands)
            count += size_t(band.GetTriangleCount());
        triangles.reserve(count);
        for (const NamedObjectClass& band : bands) {
            band.ForEachTriangle([&](const TriangleRecord& r) {
                TSurfaceTriangle t;
                for (size_t k = 0; k < 3; ++k) {
                    // Rotated back by -Rotation: the stored vertex is the true position minus the centre.
                    const WeldedVertexRecord& v = *r.Vertex[k];
                    t.Points[k] = ZvPointType{float(v.x), float(v.y), float(v.z), 1};
                }
                triangles.push_back(t);
            });
        }
    }
    // Both branches above leave positions relative to Centre; this puts them back into the world.
    for (size_t i = first; i < triangles.size(); ++i)
        for (ZvPointType& p : triangles[i].Points) {
            p.x += Centre.x;
            p.y += Centre.y;
            p.z += Centre.z;
        }
    if (ReplacementModel) return;
    // The roadway between the centre lines, drawn as one polygon: where roads do not meet in one point
    // the drive paths cross it too.
    std::unique_ptr<PiecewiseBezierCurveClass> middle =
        IntersectionMedianContourClass::CreateCombined(nullptr, 0, *MedianContours);
    if (!middle || !middle->HasDrawpoints()) return;
    GLPointArray points;
    // These points are added after the shift by Centre, so they must already be world positions
    // when they arrive here.
    middle->AppendTransformedDrawpoints(PlanCentre(), 0, points, true, 0);
    if (points.size() < 3) return;
    auto point = [](const TessCorner& c) { return ZvPointType{float(c[0]), float(c[1]), float(c[2]), 1}; };
    TessellateTriangles(points, [&](const TessCorner& a, const TessCorner& b, const TessCorner& c) {
        TSurfaceTriangle t;
        t.Points = {point(a), point(b), point(c)};
        triangles.push_back(t);
    });
}
