/*
 * Derives the view frustum's planes from the GL matrices and culls a tree of bounding spheres
 * against them. SetFrustumMatrices fills the shared FrustumPlanes, so it has to run before
 * FrustumPointDistance or the one-argument CullAndMark. UpdateBounds works from the leaves up so
 * that a parent's sphere covers its children; CullAndMark relies on this when it drops or accepts
 * a whole branch from the top down.
 */
#include "foundation/objectmodel/Visible.h"

#include <cmath>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(VisibleClass, InterfacedObjectClass)

int32_t FrameNumber = 0;
std::array<FrustumPlaneType, 6> FrustumPlanes{};
std::array<double, 16> FrustumProjectionMatrix{};
std::array<double, 16> FrustumModelViewMatrix{};

void SetFrustumMatrices(const double projection[16], const double modelView[16]) {
    for (int i = 0; i < 16; ++i) {
        FrustumProjectionMatrix[i] = projection[i];
        FrustumModelViewMatrix[i] = modelView[i];
    }
    // clip = projection x model-view, both stored column by column.
    double clip[4][4]; // [row][column]
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += projection[k * 4 + r] * modelView[c * 4 + k];
            clip[r][c] = s;
        }
    // From -w <= x <= w, the right plane is row 3 minus row 0 and the left is row 3 plus row 0.
    auto plane = [&](int row, double sign) {
        FrustumPlaneType p;
        p.a = clip[3][0] + sign * clip[row][0];
        p.b = clip[3][1] + sign * clip[row][1];
        p.c = clip[3][2] + sign * clip[row][2];
        p.d = clip[3][3] + sign * clip[row][3];
        double len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        // Unit normals make plane values real distances, comparable with a sphere's radius; a zero
        // normal is left unscaled.
        if (len != 0) {
            p.a /= len;
            p.b /= len;
            p.c /= len;
            p.d /= len;
        }
        return p;
    };
    FrustumPlanes[0] = plane(0, -1); // right
    FrustumPlanes[1] = plane(0, +1); // left
    FrustumPlanes[2] = plane(1, +1); // bottom
    FrustumPlanes[3] = plane(1, -1); // top
    FrustumPlanes[4] = plane(2, -1); // far
    FrustumPlanes[5] = plane(2, +1); // near
}

static double PlaneValue(const FrustumPlaneType& p, const ZvPointType& pt) {
    return p.a * pt.x + p.b * pt.y + p.c * pt.z + p.d;
}

// The loop ends on the near plane, so a point inside all six gets its distance from that one;
// reordering the planes would change the result.
double FrustumPointDistance(const ZvPointType& point) {
    double d = 0;
    for (const auto& p : FrustumPlanes) {
        d = PlaneValue(p, point);
        if (!(d > 0)) return 0;
    }
    return d;
}

VisibleClass::VisibleClass(TObject* owner) : InterfacedObjectClass(owner) {}

// Childless classes have to override this, since CullAndMark calls it on leaves too.
void VisibleClass::MarkVisible(TZvOpenGL* view) {
    ZV_ASSERT(HasChildren(), "MarkVisible on a node without children");
    for (size_t i = 1; i < Children.size(); ++i)
        if (Children[i]) Children[i]->MarkVisible(view);
}

void VisibleClass::UpdateBounds() {
    if (!HasChildren()) return;
    float minX = 2147483648.0f, minY = 2147483648.0f, minZ = 2147483648.0f;
    float maxX = -2147483648.0f, maxY = -2147483648.0f, maxZ = -2147483648.0f;
    double maxRadius = -2147483647.0;
    for (size_t i = 1; i < Children.size(); ++i) {
        VisibleClass* child = Children[i];
        if (!child) continue;
        child->UpdateBounds();
        minX = std::min(minX, child->Centre.x);
        minY = std::min(minY, child->Centre.y);
        minZ = std::min(minZ, child->Centre.z);
        maxX = std::max(maxX, child->Centre.x);
        maxY = std::max(maxY, child->Centre.y);
        maxZ = std::max(maxZ, child->Centre.z);
        maxRadius = std::max(maxRadius, child->Radius);
    }
    Centre.x = minX + (maxX - minX) / 2;
    Centre.y = minY + (maxY - minY) / 2;
    Centre.z = minZ + (maxZ - minZ) / 2;
    double maxDistance = -2147483647.0;
    for (size_t i = 1; i < Children.size(); ++i) {
        VisibleClass* child = Children[i];
        if (!child) continue;
        double dx = double(child->Centre.x) - Centre.x, dy = double(child->Centre.y) - Centre.y,
               dz = double(child->Centre.z) - Centre.z;
        maxDistance = std::max(maxDistance, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // Children at x 0 and 10 with radii 1 and 3 give centre 5 and radius 5 + 3 = 8, covering -3 to
    // 13.
    Radius = maxDistance + maxRadius;
}

// With radius 2, a distance of -2 is outside, 2 is across and 2.5 is inside.
int32_t FrustumSide(const FrustumType& planes, const ZvPointType& centre, double radius) {
    int inside = 0;
    for (const auto& p : planes) {
        double d = PlaneValue(p, centre);
        if (d <= -radius) return -1;
        if (d > radius) ++inside;
    }
    return inside == 6 ? 1 : 0;
}

void VisibleClass::CullAndMark(TZvOpenGL* view) {
    CullAndMark(view, FrustumPlanes);
}

void VisibleClass::CullAndMark(TZvOpenGL* view, const FrustumType& planes) {
    const int32_t side = FrustumSide(planes, Centre, Radius);
    if (side < 0) return;
    // Nothing below a sphere wholly inside needs testing; a leaf across a plane is marked as well.
    if (side > 0 || !HasChildren()) {
        MarkVisible(view);
        return;
    }
    for (size_t i = 1; i < Children.size(); ++i)
        if (Children[i]) Children[i]->CullAndMark(view, planes);
}

void VisibleClass::ApplyOcclusionPixelCount(uint32_t pixels) {
    // Only clears the flag: 9 pixels hide the object, 10 leave it as it was.
    if (pixels < 10) IsVisible = false;
}
