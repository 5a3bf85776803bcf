/*
 * Keeps a ground cell's triangles in two linked lists, base and patch, and answers point and
 * segment queries by walking them. Adding a polygon pushes it at the head of its list and
 * recomputes the bounding sphere. Bounds and polygon walks prefer the patch list, segment tests
 * also respect hideBase, and point lookups use the base list alone. A walk keeps its place in one
 * shared cursor, so it must reach its null end before another begins.
 */
#include "terrain/TerrainGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPolygon.h"
#include "view/opengl/ContextLists.h"

ZV_DEFINE_ABSTRACT_CLASS(TerrainGridClass, VisibleClass)

TerrainGridClass::TerrainGridClass(TerrainClass* terrain, int32_t column, int32_t row)
    : VisibleClass(terrain), column(column), row(row) {}

TerrainGridClass::~TerrainGridClass() {
    while (baseTriangles) {
        // The link is read before the delete, which destroys it.
        PolygonClass* rest = baseTriangles->next;
        delete baseTriangles;
        baseTriangles = rest;
    }
    patchTriangles = nullptr;
    // The sign of displayList is dropped, so a negative number frees the same list as its positive
    // counterpart.
    DeleteMainViewLists(uint32_t(std::abs(displayList)), 1, listContext);
}

void TerrainGridClass::NoteChanged() const {
    if (auto* terrain = dynamic_cast<TerrainClass*>(Owner())) terrain->NoteGroundChanged();
}

void TerrainGridClass::UpdateBounds() {
    PolygonClass* list = patchTriangles ? patchTriangles : baseTriangles;
    // The limits start inverted so that the first corner replaces them. With no triangles they
    // stay so, which puts the centre at 0 and leaves the radius at -2147483647.
    ZvPointType low{2147483648.0f, 2147483648.0f, 2147483648.0f, 0};
    ZvPointType high{-2147483648.0f, -2147483648.0f, -2147483648.0f, 0};
    for (PolygonClass* t = list; t; t = t->next)
        for (const VertexType* v : t->corners)
            ExtendBounds(low, high, v->position);
    Centre.x = low.x + (high.x - low.x) / 2;
    Centre.y = low.y + (high.y - low.y) / 2;
    Centre.z = low.z + (high.z - low.z) / 2;
    // A second pass is needed because the distances are measured from the finished centre of the
    // box.
    double radius = -2147483647.0;
    for (PolygonClass* t = list; t; t = t->next)
        for (const VertexType* v : t->corners)
            radius = std::max(radius, double(VectorDistance(Centre, v->position)));
    Radius = radius;
}

// Pushing at the head reverses the order of adding: for triangle B to come first, as
// BaseTriangleByPosition expects, A must be added before B. The polygon takes the cell's overlay
// texture even when kind links it nowhere.
void TerrainGridClass::AddPolygon(int32_t kind, PolygonClass* polygon) {
    NoteChanged();
    if (kind == 0) {
        polygon->next = baseTriangles;
        baseTriangles = polygon;
        if (auto* terrain = ZvAs<TerrainClass>(Owner())) terrain->NoteBaseListChanged();
    } else if (kind == 1) {
        polygon->next = patchTriangles;
        patchTriangles = polygon;
    }
    polygon->overlayTexture = overlayTexture;
    UpdateBounds();
}

PolygonClass* TerrainGridClass::FirstPolygon() {
    // Leaving a walk early keeps cursor set and makes the next FirstPolygon fail here.
    ZV_ASSERT(!cursor, "Assertion failure");
    cursor = patchTriangles ? patchTriangles : baseTriangles;
    return cursor;
}

PolygonClass* TerrainGridClass::NextPolygon() {
    ZV_ASSERT(cursor, "Assertion failure");
    cursor = cursor->next;
    return cursor;
}

PolygonClass* TerrainGridClass::ActiveTriangles() const {
    if (patchTriangles) return patchTriangles;
    return hideBase ? nullptr : baseTriangles;
}

PolygonClass* TerrainGridClass::PolygonAt(double x, double z) const {
    for (PolygonClass* t = baseTriangles; t; t = t->next)
        if (t->ContainsPlanPoint(TPoint2D{x, z})) return t;
    return BaseTriangleByPosition(x, z);
}

bool TerrainGridClass::LeansToFirstBaseTriangle(double x, double z) {
    const double qx = x / gridDeltaX, qz = z / gridDeltaZ;
    // Both fractions are lowered by the same 1, so comparing them is unaffected. With spacings of
    // 10, the point (12, 17) gives fx = -0.8 and fz = -0.3, hence the first triangle. A point
    // exactly on the diagonal goes to the second.
    const double fx = qx - (std::trunc(qx) + 1);
    const double fz = qz - (std::trunc(qz) + 1);
    return fz > fx;
}

PolygonClass* TerrainGridClass::BaseTriangleByPosition(double x, double z) const {
    // An empty list gives nullptr here, before next is read.
    if (LeansToFirstBaseTriangle(x, z) || !baseTriangles) return baseTriangles;
    return baseTriangles->next;
}

// Triangles are tried in list order, not by distance, and both segments are tried on one before
// moving on. An earlier triangle met by p0-p2 therefore wins over a later one met by p0-p1.
// Passing p2 equal to p1 tests a single segment.
bool TerrainGridClass::IntersectSegment(const ZvPointType& p0, const ZvPointType& p1, PolygonClass*& triangle,
                                        ZvPointType& hit, const ZvPointType& p2) const {
    triangle = nullptr;
    PolygonClass* const first = ActiveTriangles();
    if (!first) return false;
    // A second segment equal to the first would only repeat its answer.
    const bool twice = std::memcmp(&p1, &p2, sizeof p1) != 0;
    // Most probes pass most cells by: one test of the whole cell's box first.
    ZvPointType lo = first->corners[0]->position, hi = lo;
    for (PolygonClass* t = first; t; t = t->next)
        for (const VertexType* v : t->corners) {
            lo = {std::min(lo.x, v->position.x), std::min(lo.y, v->position.y), std::min(lo.z, v->position.z),
                  1};
            hi = {std::max(hi.x, v->position.x), std::max(hi.y, v->position.y), std::max(hi.z, v->position.z),
                  1};
        }
    // The box test can only rule the cell out; passing it still leaves every triangle to be
    // tested.
    if (!SegmentMayMeetBox(p0, p1, lo, hi) && !(twice && SegmentMayMeetBox(p0, p2, lo, hi))) return false;
    for (PolygonClass* t = first; t; t = t->next) {
        const ZvPointType& a = t->corners[0]->position;
        const ZvPointType& b = t->corners[1]->position;
        const ZvPointType& c = t->corners[2]->position;
        if ((SegmentMayMeetTriangle(p0, p1, a, b, c) && SegmentTriangleIntersection(p0, p1, a, b, c, hit)) ||
            (twice && SegmentMayMeetTriangle(p0, p2, a, b, c) &&
             SegmentTriangleIntersection(p0, p2, a, b, c, hit))) {
            triangle = t;
            return true;
        }
    }
    return false;
}
