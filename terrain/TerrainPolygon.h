#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/ClassInfo.h"
#include "foundation/objectmodel/ZvPoint.h"

class TextureClass;
class PolygonClass;
class TZvOpenGL;

// One vertex of the terrain grid or of a terrain patch. Triangles hold references to these
// records, so a height edit or a summed normal reaches every triangle that meets there.
struct VertexType {
    ZvPointType position;
    ZvPointType normal;
    int32_t normalCount = 0;
    // Greater than 0 while the user has the vertex selected.
    int32_t selection = 0;
    uint8_t marker = 0;
};
// 1-based; place 0 stays empty.
using VertexArrayType = std::vector<VertexType>;

// A sub-triangle of a terrain triangle in the plan, made when roads, rivers and intersections
// cut the ground. Its corners are records of the program's vertex tree, so that neighbouring
// faces share their edge points exactly; it keeps the cyclic order, hence the winding, of its owner.
class FaceClass : public TObject {
    ZV_DECLARE_CLASS(FaceClass)
public:
    FaceClass(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, PolygonClass* owner);
    // Without corners yet: ReadStored gives them.
    explicit FaceClass(PolygonClass* owner) : owner(owner) {}
    static std::unique_ptr<FaceClass> CreateFromCorners(const ZvPointType& c0, const ZvPointType& c1,
                                                        const ZvPointType& c2, PolygonClass* owner);

    PolygonClass* owner;
    std::array<TPoint2D*, 3> corners{};
    // The owner's plane height at each corner.
    std::array<double, 3> heights{};
    TPoint2D centroid;
    // Lies under a road, an intersection or a river.
    bool covered = false;

    void UpdateCentroid();
    void UpdateCentroidAndHeights();
    // Some corner lies within 0.01 of p in x and in z.
    bool HasVertexAt(const TPoint2D& p) const;
    // The same within 0.25.
    bool IsNearVertex(const TPoint2D& p) const;
    // Corner numbers are 1, 2, 3 and wrap.
    void SplitEdgeAt(const TPoint2D& x, int32_t k);
    void SplitAtPoint(const TPoint2D& p);
    void CutByLine(const TPoint2D& a, const TPoint2D& b);
    // Covered by the first road, intersection or river of the project that holds the centroid.
    void UpdateCovered();
    // Ten values: three corners (x, z), three heights, covered (0 or 1).
    void WriteStored(SingleArray& values) const;
    // From place position on; the caller has checked that ten values are there.
    void ReadStored(const SingleArray& values, size_t& position);

private:
    void SetCorners(TPoint2D* a, TPoint2D* b, TPoint2D* c);
    bool IsNearCorner(const TPoint2D& p, double tolerance) const;
};

// A terrain triangle: one of the two base triangles of a grid cell, or a triangle of a terrain patch.
class PolygonClass : public TObject {
    ZV_DECLARE_CLASS(PolygonClass)
public:
    explicit PolygonClass(int32_t pickId);
    ~PolygonClass() override;
    PolygonClass(const PolygonClass&) = delete;
    PolygonClass& operator=(const PolygonClass&) = delete;

    // What height queries read comes first, so that it shares a cache line.
    // Unit normal of the triangle's plane.
    ZvPointType plane{0, 1, 0, 1};
    std::array<VertexType*, 3> corners{};
    // Link of the cell list the triangle is in.
    PolygonClass* next = nullptr;
    // 1-based once the triangle is cut (place 0 stays empty); empty before.
    std::vector<std::unique_ptr<FaceClass>> faces;
    bool highlighted = false;
    // Selection name while drawn: 0 for base triangles, the patch's id for patch triangles.
    int32_t pickId;
    TextureClass* texture = nullptr;
    bool hasOverlay = false;
    TextureClass* overlayTexture = nullptr;
    bool hasCoveredFaces = false;
    double eyeDistance = 0;

    // The terrain mirrors its cells' own pairs' planes: it calls this for them (BuildGrid,
    // RecalculateNormals) and copies the result.
    void ComputePlane();
    void AccumulateNormals();
    void ComputePlaneAndNormals();
    // Height of the triangle's plane (extended beyond the triangle) over the plan position.
    double HeightAt(double x, double z) const;
    // The same from a plane and one corner, for callers that keep them apart from the triangle.
    static double PlaneHeightAt(const ZvPointType& plane, const ZvPointType& corner, double x, double z);
    // The plane's offset through the corner, and the height from it and the plane's x, y and z: the
    // same sums, for callers that keep the offset.
    static double PlaneOffset(const ZvPointType& plane, const ZvPointType& corner);
    static double PlaneHeightAt(const float* xyz, double offset, double x, double z);
    double HeightAt(const TPoint2D& p) const { return HeightAt(p.x, p.y); }
    bool ContainsPlanPoint(const TPoint2D& p) const;
    // The same test for the plan positions (x, z) of three corners.
    static bool PlanContains(const ZvPointType& a, const ZvPointType& b, const ZvPointType& c,
                             const TPoint2D& p);
    // 1 when the test surely holds, -1 when it surely fails, 0 when only the test itself can tell.
    static int32_t PlanSide(const ZvPointType& a, const ZvPointType& b, const ZvPointType& c,
                            const TPoint2D& p);
    ZvPointType Centre() const;
    double MaxHeight() const;
    int32_t FaceCount() const { return faces.empty() ? 0 : static_cast<int32_t>(faces.size()) - 1; }

    // Drawing: the whole triangle or its uncovered faces (a line loop each in wireframe).
    void Draw(TZvOpenGL& view, bool overlay);
    void DrawWhole(TZvOpenGL& view, bool overlay);
    void DrawFace(TZvOpenGL& view, const FaceClass& face, bool overlay);
    void DrawOutline(TZvOpenGL& view);
    struct DrawVertexType {
        ZvPointType position;
        ZvPointType normal;
    };
    // Texture coordinates of three records as the overlay rules give them.
    void TextureCoords(const DrawVertexType (&r)[3], bool overlay, float (&u)[3], float (&v)[3]) const;
    void EmitTriangle(TZvOpenGL& view, const DrawVertexType& r1, const DrawVertexType& r2, bool overlay,
                      const DrawVertexType& r3);

    void InitFaces();
    void AddFace(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c);
    void CutByLine(const TPoint2D& a, const TPoint2D& b);
    void FreeFaces();
    void UpdateCoveredFlags();
    // The triangle's part of the stored cut data: its face count, then each face's ten values.
    void WriteStoredFaces(SingleArray& values) const;
    // Replaces the faces from the stored data at position; data that run out, a count that is no
    // whole number in range, or a value that is not finite raise ERangeError before anything changes.
    void ReadStoredFaces(const SingleArray& values, size_t& position);
};

// Height queries call these once per point; defined here so that they inline.
inline double PolygonClass::PlaneOffset(const ZvPointType& plane, const ZvPointType& c) {
    return double(plane.x) * c.x + double(plane.y) * c.y + double(plane.z) * c.z;
}

inline double PolygonClass::PlaneHeightAt(const float* xyz, double offset, double x, double z) {
    return (offset - double(xyz[0]) * x - double(xyz[2]) * z) / double(xyz[1]);
}

inline double PolygonClass::PlaneHeightAt(const ZvPointType& plane, const ZvPointType& c, double x,
                                          double z) {
    const float xyz[3] = {plane.x, plane.y, plane.z};
    return PlaneHeightAt(xyz, PlaneOffset(plane, c), x, z);
}

inline double PolygonClass::HeightAt(double x, double z) const {
    return PlaneHeightAt(plane, corners[0]->position, x, z);
}

inline int32_t PolygonClass::PlanSide(const ZvPointType& pa, const ZvPointType& pb, const ZvPointType& pc,
                                      const TPoint2D& p) {
    // The angle-sum test is the rule; it costs three arc cosines. A point clearly inside or
    // clearly outside (farther than 1e-4 of the triangle's height from every edge line) gets the
    // same answer from the signs of its edge areas, so only points near an edge take it. Written
    // without branches, so that queries on many points overlap their memory loads.
    const double ax = pa.x, ay = pa.z, bx = pb.x, by = pb.z, cx = pc.x, cy = pc.z;
    const int32_t inBox = int32_t(p.x >= std::min({ax, bx, cx})) & int32_t(p.x <= std::max({ax, bx, cx})) &
                          int32_t(p.y >= std::min({ay, by, cy})) & int32_t(p.y <= std::max({ay, by, cy}));
    const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    const double sign = area > 0 ? 1 : -1;
    const double e0 = sign * ((bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax));
    const double e1 = sign * ((cx - bx) * (p.y - by) - (cy - by) * (p.x - bx));
    const double e2 = sign * ((ax - cx) * (p.y - cy) - (ay - cy) * (p.x - cx));
    const double margin = 1e-4 * std::fabs(area);
    const int32_t inside = inBox & int32_t(e0 > margin) & int32_t(e1 > margin) & int32_t(e2 > margin);
    const int32_t outside =
        (1 - inBox) | int32_t(e0 < -margin) | int32_t(e1 < -margin) | int32_t(e2 < -margin);
    return inside - outside;
}
