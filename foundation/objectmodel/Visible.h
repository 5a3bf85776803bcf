#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"

class TZvOpenGL;

// Frame counter of the visibility pass; stamps compare against it.
extern int32_t FrameNumber;

struct FrustumPlaneType {
    double a = 0, b = 0, c = 0, d = 0;
};
// Right, left, bottom, top, far, near; positive on the inner side.
extern std::array<FrustumPlaneType, 6> FrustumPlanes;
// The matrices the planes were made from, in GL column order.
extern std::array<double, 16> FrustumProjectionMatrix;
extern std::array<double, 16> FrustumModelViewMatrix;

void SetFrustumMatrices(const double projection[16], const double modelView[16]);
double FrustumPointDistance(const ZvPointType& point);
using FrustumType = std::array<FrustumPlaneType, 6>;
// Where a bounding sphere lies against the planes: -1 wholly outside one of them, 1 wholly inside
// all six, 0 across.
int32_t FrustumSide(const FrustumType& planes, const ZvPointType& centre, double radius);

// Colour and depth writes off before occlusion tests, and on again.
void DisableColourDepthWrites();
void EnableColourDepthWrites();

// Node of the bounding-sphere hierarchy used to cull against the view frustum.
class VisibleClass : public InterfacedObjectClass {
    ZV_DECLARE_CLASS(VisibleClass)
public:
    explicit VisibleClass(TObject* owner);

    int32_t LastVisibleFrame = 0;
    uint32_t OcclusionQuery = 0;
    ZvPointType Centre;
    double Radius = 0;
    // Place 0 stays empty, made with the first child (most objects have none, and pay no allocation for
    // it); the node does not own its children through this array.
    std::vector<VisibleClass*> Children;
    bool IsVisible = false;
    double CameraDistance = 0;
    int32_t NextOcclusionTestFrame = 0;

    virtual void MarkVisible(TZvOpenGL* view);
    virtual void UpdateBounds();
    virtual void TestOcclusion() {}
    virtual void QueryOcclusion() {}

    bool HasChildren() const { return Children.size() > 1; }
    void AddChild(VisibleClass* child) {
        if (Children.empty()) Children.push_back(nullptr);
        Children.push_back(child);
    }
    // The axis-aligned box between two corners as one batch of quads, outward
    // faces counter-clockwise when cornerA is the lower corner.
    static void DrawBoundingBox(const ZvPointType& cornerA, const ZvPointType& cornerB);
    // Whether any pixel of the box passes the depth test, into IsVisible.
    // Drivers without the HP test use the ARB occlusion query.
    void TestOcclusionHP(const ZvPointType& cornerA, const ZvPointType& cornerB);
    // Pixel count of the box through the object's own query (made on first
    // use); fewer than 10 clear IsVisible. Drivers without the NV query use the ARB one.
    void QueryOcclusionNV(const ZvPointType& cornerA, const ZvPointType& cornerB);
    void CullAndMark(TZvOpenGL* view);
    // The same against planes kept from an earlier moment of the frame.
    void CullAndMark(TZvOpenGL* view, const FrustumType& planes);
    // Turns an occlusion query's pixel count into the visibility flag: fewer than 10 hide the object.
    void ApplyOcclusionPixelCount(uint32_t pixels);
};
