/*
 * Tests view-frustum culling over trees of bounding spheres. SetFrustumMatrices turns a projection
 * and a model-view matrix into six planes, and CullAndMark compares each sphere with them to mark
 * a whole subtree, drop it or go down into its children. The walk relies on the stored sphere, so
 * UpdateBounds has to run after children change. Planes and FrameNumber are globals that outlast a
 * test, which is why each culling test sets its frustum first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/objectmodel/Visible.h"
#include "platform/ZvAssert.h"

namespace {

// A leaf that records being marked.
class SphereLeaf : public VisibleClass {
public:
    SphereLeaf(float x, float y, float z, double r) : VisibleClass(nullptr) {
        Centre = {x, y, z, 1};
        Radius = r;
    }
    // Replaces the base method, which asserts on a node without children. The context is not used,
    // so the tests can pass null.
    void MarkVisible(TZvOpenGL*) override {
        IsVisible = true;
        LastVisibleFrame = FrameNumber;
    }
};

// Adds nothing of its own, so these nodes show the behaviour of VisibleClass itself.
class SphereNode : public VisibleClass {
public:
    SphereNode() : VisibleClass(nullptr) {}
};

// The box -10..10 on every axis, seen straight on: identity model-view and an orthographic projection.
void SetBoxFrustum() {
    // The factor 0.1 maps -10..10 to -1..1. The minus sign on z puts the near plane at z = 10 and
    // the far plane at z = -10.
    const double ortho[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 1};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetFrustumMatrices(ortho, identity);
}

} // namespace

TEST(Frustum, PlanesOfAnOrthographicBox) {
    SetBoxFrustum();
    // right, left, bottom, top, far, near: each plane 10 from the centre, facing in.
    const double expected[6][4] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, 1, 0, 10},
                                   {0, -1, 0, 10}, {0, 0, 1, 10}, {0, 0, -1, 10}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(FrustumPlanes[i].a, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(FrustumPlanes[i].b, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(FrustumPlanes[i].c, expected[i][2], 1e-12) << i;
        EXPECT_NEAR(FrustumPlanes[i].d, expected[i][3], 1e-12) << i;
    }
    EXPECT_NEAR(FrustumPointDistance({0, 0, 0, 1}), 10, 1e-12) << "distance from the near plane";
    // The right plane is -x + 10, which gives 0 at x = 10. A result of 0 stands for every point
    // not strictly inside, so it is no distance to a plane behind.
    EXPECT_EQ(FrustumPointDistance({10, 0, 0, 1}), 0) << "on a plane counts as outside";
    EXPECT_EQ(FrustumPointDistance({0, 0, 11, 1}), 0);
}

TEST(Frustum, EyePointOfAPerspectiveViewIsOutside) {
    // gluPerspective(90, 1, 1, 100) looking down -z from the origin.
    const double f = 1.0, n = 1, fa = 100;
    // Written column by column, as OpenGL stores it. The -1 at index 11 puts -z into w, which
    // makes the division by depth.
    const double proj[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetFrustumMatrices(proj, identity);
    EXPECT_EQ(FrustumPointDistance({0, 0, 0, 1}), 0);
    // The near plane lies at z = -1, so a point at z = -50 is 49 behind it.
    EXPECT_NEAR(FrustumPointDistance({0, 0, -50, 1}), 49, 1e-9);
    EXPECT_EQ(FrustumPointDistance({0, 0, 50, 1}), 0);
    EXPECT_EQ(FrustumProjectionMatrix[11], -1);
}

TEST(Culling, LeavesInsideAreMarkedAndTouchingFromOutsideIsCulled) {
    SetBoxFrustum();
    struct Case {
        float x;
        double r;
        bool visible;
    };
    // The right plane is at x = 10. A centre of 10.5 with radius 1 reaches in to 9.5 and is seen,
    // while 11 with radius 1 just touches 10 and is culled. The last sphere crosses the plane, but
    // a leaf has no children to split into and is marked whole.
    const Case cases[] = {
        {0, 1, true}, {10.5f, 1, true}, {11, 1, false}, {-11, 1, false}, {9, 5, true},
    };
    for (const auto& c : cases) {
        SphereLeaf leaf(c.x, 0, 0, c.r);
        leaf.CullAndMark(nullptr);
        EXPECT_EQ(leaf.IsVisible, c.visible) << c.x << " r " << c.r;
    }
}

TEST(Culling, WholeSubtreeMarkedWhenTheParentIsInsideAllPlanes) {
    SetBoxFrustum();
    SphereNode parent;
    SphereLeaf inside(0, 0, 0, 1), outside(50, 0, 0, 1);
    parent.Children = {nullptr, &inside, nullptr, &outside};
    parent.Centre = {0, 0, 0, 1};
    parent.Radius = 2; // claims to be small: the walk trusts it
    // A new number tells a mark made by this walk from a value left over from before.
    ++FrameNumber;
    parent.CullAndMark(nullptr);
    EXPECT_TRUE(inside.IsVisible);
    EXPECT_TRUE(outside.IsVisible);
    EXPECT_EQ(outside.LastVisibleFrame, FrameNumber);

    // A sphere that crosses a plane is split into its children.
    inside.IsVisible = outside.IsVisible = false;
    // The true sphere has its centre at 25 and a radius of 26. It crosses the plane at x = 10, so
    // the children are tested one by one and the leaf at 50 drops out.
    parent.UpdateBounds();
    parent.CullAndMark(nullptr);
    EXPECT_TRUE(inside.IsVisible);
    EXPECT_FALSE(outside.IsVisible);
}

TEST(Culling, NodeWithOnlyNilChildrenRecursesIntoNothing) {
    SetBoxFrustum();
    SphereNode parent;
    parent.Children = {nullptr, nullptr};
    parent.Radius = 20; // crosses every plane
    EXPECT_NO_THROW(parent.CullAndMark(nullptr));
    parent.Radius = 1; // inside all planes: marks, and a node with children marks its (nil) children
    EXPECT_NO_THROW(parent.CullAndMark(nullptr));
    parent.UpdateBounds();
    EXPECT_EQ(parent.Centre.x, 0);
    EXPECT_LT(parent.Radius, 0) << "no child contributes";

    // An empty child list is not the same as a list of nulls: marking the first asserts, marking
    // the second does nothing.
    SphereNode bare;
    EXPECT_THROW(bare.MarkVisible(nullptr), EAssertionFailed) << "a node without children must override MarkVisible";
}

// Scene objects are many and most have no children: theirs allocate nothing until the first comes, which
// brings the empty place 0 with it.
TEST(Culling, TheFirstChildBringsTheEmptyPlace) {
    SetBoxFrustum();
    SphereNode parent;
    SphereLeaf child(0, 0, 0, 1);
    EXPECT_EQ(parent.Children.capacity(), 0u);
    EXPECT_FALSE(parent.HasChildren());
    EXPECT_NO_THROW(parent.UpdateBounds());
    parent.AddChild(&child);
    // A null child is stored as a place like any other. Only the first call put the extra null at
    // the front.
    parent.AddChild(nullptr);
    EXPECT_EQ(parent.Children, (std::vector<VisibleClass*>{nullptr, &child, nullptr}));
    EXPECT_TRUE(parent.HasChildren());
    parent.UpdateBounds();
    parent.CullAndMark(nullptr);
    EXPECT_TRUE(child.IsVisible);
}

TEST(Bounds, SphereAroundChildren) {
    SphereNode parent;
    SphereLeaf a(0, 0, 0, 1), b(10, 0, 0, 3);
    parent.Children = {nullptr, &a, &b};
    // An unusual w shows that UpdateBounds writes only x, y and z.
    parent.Centre.w = 7;
    parent.UpdateBounds();
    // The centre is midway between the child centres, not between their outer edges, which would
    // give 6. The radius is the largest distance plus child radius: 5 + 1 against 5 + 3, so 8.
    EXPECT_FLOAT_EQ(parent.Centre.x, 5);
    EXPECT_FLOAT_EQ(parent.Centre.y, 0);
    EXPECT_FLOAT_EQ(parent.Centre.z, 0);
    EXPECT_EQ(parent.Centre.w, 7);
    EXPECT_DOUBLE_EQ(parent.Radius, 8);

    // Nested: the inner node is updated first.
    SphereNode inner, outer;
    inner.Children = {nullptr, &a};
    SphereLeaf far(0, 20, 0, 2);
    outer.Children = {nullptr, &inner, &far};
    // The one call on the outer node also updates the inner one. The centres at y = 0 and y = 20
    // give 10, and the radius is the larger of 10 + 1 and 10 + 2.
    outer.UpdateBounds();
    EXPECT_FLOAT_EQ(inner.Centre.x, 0);
    EXPECT_DOUBLE_EQ(inner.Radius, 1);
    EXPECT_FLOAT_EQ(outer.Centre.y, 10);
    EXPECT_DOUBLE_EQ(outer.Radius, 12);

    SphereNode leafless;
    leafless.Centre = {1, 2, 3, 1};
    leafless.Radius = 4;
    // Without children the sphere stays as it was set by hand, which leaves depend on.
    leafless.UpdateBounds();
    EXPECT_EQ(leafless.Centre.x, 1);
    EXPECT_EQ(leafless.Radius, 4);
}

TEST(Occlusion, PixelCountThreshold) {
    SphereNode n;
    n.IsVisible = true;
    // Ten pixels are the fewest that keep an object visible. The count can only clear the flag.
    n.ApplyOcclusionPixelCount(10);
    EXPECT_TRUE(n.IsVisible);
    n.ApplyOcclusionPixelCount(9);
    EXPECT_FALSE(n.IsVisible);
    n.ApplyOcclusionPixelCount(100);
    EXPECT_FALSE(n.IsVisible) << "a later count never shows it again";
}
