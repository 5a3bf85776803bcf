#include "terrain/TerrainGrid.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPolygon.h"

ZV_DEFINE_ABSTRACT_CLASS(TerrainGridClass, VisibleClass)

TerrainGridClass::TerrainGridClass(TerrainClass* terrain, int32_t column, int32_t row)
    : VisibleClass(terrain), column(column), row(row) {}

TerrainGridClass::~TerrainGridClass() {
    while (baseTriangles) {
        PolygonClass* rest = baseTriangles->next;
        delete baseTriangles;
        baseTriangles = rest;
    }
    patchTriangles = nullptr;
}

void TerrainGridClass::UpdateBounds() {
    PolygonClass* list = patchTriangles ? patchTriangles : baseTriangles;
    ZvPointType low{2147483648.0f, 2147483648.0f, 2147483648.0f, 0};
    ZvPointType high{-2147483648.0f, -2147483648.0f, -2147483648.0f, 0};
    for (PolygonClass* t = list; t; t = t->next)
        for (const VertexType* v : t->corners)
            ExtendBounds(low, high, v->position);
    Centre.x = low.x + (high.x - low.x) / 2;
    Centre.y = low.y + (high.y - low.y) / 2;
    Centre.z = low.z + (high.z - low.z) / 2;
    double radius = -2147483647.0;
    for (PolygonClass* t = list; t; t = t->next)
        for (const VertexType* v : t->corners)
            radius = std::max(radius, double(VectorDistance(Centre, v->position)));
    Radius = radius;
}

void TerrainGridClass::AddPolygon(int32_t kind, PolygonClass* polygon) {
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
    const double fx = qx - (std::trunc(qx) + 1);
    const double fz = qz - (std::trunc(qz) + 1);
    return fz > fx;
}

PolygonClass* TerrainGridClass::BaseTriangleByPosition(double x, double z) const {
    if (LeansToFirstBaseTriangle(x, z) || !baseTriangles) return baseTriangles;
    return baseTriangles->next;
}

bool TerrainGridClass::IntersectSegment(const ZvPointType& p0, const ZvPointType& p1, PolygonClass*& triangle,
                                        ZvPointType& hit, const ZvPointType& p2) const {
    for (PolygonClass* t = ActiveTriangles(); t; t = t->next) {
        const ZvPointType& a = t->corners[0]->position;
        const ZvPointType& b = t->corners[1]->position;
        const ZvPointType& c = t->corners[2]->position;
        if (SegmentTriangleIntersection(p0, p1, a, b, c, hit) ||
            SegmentTriangleIntersection(p0, p2, a, b, c, hit)) {
            triangle = t;
            return true;
        }
    }
    triangle = nullptr;
    return false;
}
