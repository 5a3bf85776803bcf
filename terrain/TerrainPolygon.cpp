/*
 * Cuts ground triangles into smaller plan faces along given lines, and works out their planes,
 * corner normals and plan tests. A polygon makes its first face on the first cut; a face that is
 * split keeps one part and passes the others to its polygon, which drops degenerate ones and cuts
 * the rest later in the same walk. Face corners come from the global vertex tree, and faces are
 * stored from index 1.
 */
#include "terrain/TerrainPolygon.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_ABSTRACT_CLASS(FaceClass, TObject)
ZV_DEFINE_ABSTRACT_CLASS(PolygonClass, TObject)

namespace terrain_polygon {

// Corners count from 1 here, so 1, 2, 3 lead to 2, 3, 1.
int32_t NextCorner(int32_t k) {
    return k % 3 + 1;
}

// The tolerance applies to each axis, a square and not a circle: points 0.2 apart in both x and y
// pass at 0.25 although their distance is about 0.28.
bool WithinBox(const TPoint2D& a, const TPoint2D& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

} // namespace terrain_polygon

// FaceClass

FaceClass::FaceClass(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, PolygonClass* owner)
    : owner(owner) {
    VertexTreeClass& tree = GlobalVertexTree();
    // The owner is already set by the initialiser list, which this needs, since SetCorners asks it
    // for heights.
    SetCorners(tree.AddVertex(a), tree.AddVertex(b), tree.AddVertex(c));
}

std::unique_ptr<FaceClass> FaceClass::CreateFromCorners(const ZvPointType& c0, const ZvPointType& c1,
                                                        const ZvPointType& c2, PolygonClass* owner) {
    VertexTreeClass& tree = GlobalVertexTree();
    return std::make_unique<FaceClass>(*tree.AddPoint(c0), *tree.AddPoint(c1), *tree.AddPoint(c2), owner);
}

// Corner changes go through here so that centroid and heights always match the corners.
void FaceClass::SetCorners(TPoint2D* a, TPoint2D* b, TPoint2D* c) {
    corners = {a, b, c};
    UpdateCentroidAndHeights();
}

void FaceClass::UpdateCentroid() {
    centroid = TPoint2D{(corners[0]->x + corners[1]->x + corners[2]->x) / 3,
                        (corners[0]->y + corners[1]->y + corners[2]->y) / 3};
}

void FaceClass::UpdateCentroidAndHeights() {
    UpdateCentroid();
    for (size_t k = 0; k < 3; ++k)
        heights[k] = owner->HeightAt(*corners[k]);
}

bool FaceClass::IsNearCorner(const TPoint2D& p, double tolerance) const {
    for (const TPoint2D* c : corners)
        if (terrain_polygon::WithinBox(*c, p, tolerance)) return true;
    return false;
}

bool FaceClass::HasVertexAt(const TPoint2D& p) const {
    return IsNearCorner(p, 0.01);
}

bool FaceClass::IsNearVertex(const TPoint2D& p) const {
    return IsNearCorner(p, 0.25);
}

// Splits the edge from corner k to the next one. For k = 3 that is corner 3 to corner 1, with
// corner 2 opposite. This face keeps p, x, r and the new one gets x, q, r, so both keep the
// winding.
void FaceClass::SplitEdgeAt(const TPoint2D& x, int32_t k) {
    using terrain_polygon::NextCorner;
    ZV_ASSERT(k >= 1 && k <= 3, "Assertion failure");
    TPoint2D* p = corners[size_t(k - 1)];
    TPoint2D* q = corners[size_t(NextCorner(k) - 1)];
    TPoint2D* r = corners[size_t(NextCorner(NextCorner(k)) - 1)];
    // Squared distance, so this means closer than 0.001. CutByLine has already ruled out crossings
    // within 0.01 of a corner, so its loop does not get stuck on this return.
    if (VectorDistanceSquared2D(x, *p) < 1e-6 || VectorDistanceSquared2D(x, *q) < 1e-6) return;
    TPoint2D* shared = GlobalVertexTree().AddVertex(x);
    SetCorners(p, shared, r);
    owner->AddFace(*shared, *q, *r);
}

void FaceClass::SplitAtPoint(const TPoint2D& point) {
    TPoint2D* p = GlobalVertexTree().AddVertex(point);
    TPoint2D* c1 = corners[0];
    TPoint2D* c2 = corners[1];
    TPoint2D* c3 = corners[2];
    // A point on the first edge needs its own case, because this face would become the flat c1,
    // c2, p and nothing would remove it. On the other two edges the flat part goes through
    // AddFace, which drops it.
    if (ArePointsCollinear(*c1, *c2, point)) {
        SetCorners(c1, p, c3);
        owner->AddFace(*c2, *c3, *p);
    } else {
        SetCorners(c1, c2, p);
        owner->AddFace(*c2, *c3, *p);
        owner->AddFace(*c3, *c1, *p);
    }
}

void FaceClass::CutByLine(const TPoint2D& a, const TPoint2D& b) {
    using terrain_polygon::NextCorner;
    // A cut passes most faces of a cell far off. Outside the face's box neither an edge test nor the
    // inner-point test below can succeed: they start with the same comparisons.
    const TPoint2D &c0 = *corners[0], &c1 = *corners[1], &c2 = *corners[2];
    if (std::max(a.x, b.x) < std::min({c0.x, c1.x, c2.x}) ||
        std::max({c0.x, c1.x, c2.x}) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min({c0.y, c1.y, c2.y}) ||
        std::max({c0.y, c1.y, c2.y}) < std::min(a.y, b.y))
        return;
    // Starts again after each split, since the corners have changed. A crossing becomes a corner
    // and HasVertexAt then rejects it, which lets the loop end.
    for (;;) {
        bool split = false;
        for (int32_t k = 1; k <= 3 && !split; ++k) {
            TPoint2D crossing;
            if (SegmentIntersectionPoints2D(a, b, *corners[size_t(k - 1)],
                                            *corners[size_t(NextCorner(k) - 1)], crossing) &&
                !HasVertexAt(crossing)) {
                SplitEdgeAt(crossing, k);
                split = true;
            }
        }
        if (split) continue;
        // Only the segment's second end becomes an inner corner: a cut given as consecutive
        // segments inserts each of its points once.
        if (!PointInTriangle2D(b, *corners[0], *corners[1], *corners[2]) || IsNearVertex(b)) return;
        // The point is a corner of this face afterwards, so IsNearVertex stops it from being
        // inserted again.
        SplitAtPoint(b);
    }
}

// PolygonClass

PolygonClass::PolygonClass(int32_t pickId) : pickId(pickId) {}

PolygonClass::~PolygonClass() = default;

void PolygonClass::ComputePlane() {
    plane = TriangleNormal(corners[0]->position, corners[1]->position, corners[2]->position);
}

// Adds to vertices shared with neighbouring triangles, so it must run once per triangle; a second
// run would weight this one double.
void PolygonClass::AccumulateNormals() {
    for (VertexType* v : corners) {
        v->normalCount += 1;
        v->normal.x += plane.x;
        v->normal.y += plane.y;
        v->normal.z += plane.z;
    }
}

void PolygonClass::ComputePlaneAndNormals() {
    ComputePlane();
    AccumulateNormals();
}

bool PolygonClass::ContainsPlanPoint(const TPoint2D& p) const {
    return PlanContains(corners[0]->position, corners[1]->position, corners[2]->position, p);
}

bool PolygonClass::PlanContains(const ZvPointType& a, const ZvPointType& b, const ZvPointType& c,
                                const TPoint2D& p) {
    // A nonzero side settles the matter by its sign; only 0 falls back to the slower test in the x
    // and z plane.
    const int32_t side = PlanSide(a, b, c, p);
    return side != 0 ? side > 0 : PointInTriangle2D(p, {a.x, a.z}, {b.x, b.z}, {c.x, c.z});
}

ZvPointType PolygonClass::Centre() const {
    ZvPointType s{0, 0, 0, 1};
    for (const VertexType* v : corners) {
        s.x += v->position.x;
        s.y += v->position.y;
        s.z += v->position.z;
    }
    return ZvPointType{s.x / 3, s.y / 3, s.z / 3, 1};
}

double PolygonClass::MaxHeight() const {
    return std::max({corners[0]->position.y, corners[1]->position.y, corners[2]->position.y});
}

void PolygonClass::InitFaces() {
    auto same = [](const ZvPointType& u, const ZvPointType& v) {
        return std::fabs(u.x - v.x) <= 0.01 && std::fabs(u.y - v.y) <= 0.01 && std::fabs(u.z - v.z) <= 0.01;
    };
    const ZvPointType& c0 = corners[0]->position;
    const ZvPointType& c1 = corners[1]->position;
    const ZvPointType& c2 = corners[2]->position;
    // With two corners in the same place no face is made. The list stays empty and CutByLine has
    // nothing to walk.
    if (same(c0, c1) || same(c1, c2) || same(c2, c0)) return;
    if (faces.empty()) faces.resize(1);
    faces.push_back(FaceClass::CreateFromCorners(c0, c1, c2, this));
}

// Parts with coinciding or collinear corners are dropped without notice; they cover no area worth
// keeping.
void PolygonClass::AddFace(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c) {
    using terrain_polygon::WithinBox;
    if (WithinBox(a, b, 0.01) || WithinBox(b, c, 0.01) || WithinBox(c, a, 0.01)) return;
    if (ArePointsCollinear(a, b, c)) return;
    if (faces.empty()) faces.resize(1);
    faces.push_back(std::make_unique<FaceClass>(a, b, c, this));
}

// Faces are held by pointer, so the list may grow through AddFace while one of them is still being
// cut.
void PolygonClass::CutByLine(const TPoint2D& a, const TPoint2D& b) {
    if (faces.size() <= 1) InitFaces();
    // Faces appended while walking are cut as well.
    for (size_t k = 1; k < faces.size(); ++k)
        faces[k]->CutByLine(a, b);
}

// Slot 0 goes too, which is why InitFaces and AddFace restore it. The next cut starts from the
// whole triangle again.
void PolygonClass::FreeFaces() {
    faces.clear();
    hasCoveredFaces = false;
}
