/*
 * Checks the small building blocks of curves: the selection object that reports its changes, the
 * names and kinds looked up from class records, and the values turning points start with, read
 * from scene text and hand to a clone. The cases need no calculated alignment. Scene cases parse a
 * text first and then cast the object that comes back.
 */
#include <gtest/gtest.h>

#include "AlignmentFixtures.h"
#include "platform/ZvAssert.h"

using namespace alignment_test;

TEST(CurveSelectable, CallsBackOnlyOnChange) {
    int calls = 0;
    CurveSelectableClass sel([&](CurveSelectableClass&) { ++calls; });
    EXPECT_EQ(calls, 0) << "not during construction";
    FlightPathClass curve(nullptr);
    sel.Select(2, &curve, 1, 3);
    EXPECT_EQ(calls, 1);
    // The same four values again are no change, so the count stays at 1; a new part index alone, 4
    // for 3, is enough to raise it.
    sel.Select(2, &curve, 1, 3);
    EXPECT_EQ(calls, 1);
    sel.Select(2, &curve, 1, 4);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sel.PartIndex(), 4);
    sel.Clear(0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sel.Curve(), nullptr);
    // Clear accepts 0 here and asserts on 1.
    EXPECT_THROW(sel.Clear(1), EAssertionFailed);
    CurveSelectableClass silent;
    // Without a callback a selection must still work; the test passes if nothing is thrown.
    silent.Select(1, &curve, 0, 0);
}

TEST(CurveKinds, NamesAndAbstractClasses) {
    // Classes of later subsystems are known by name.
    static const ClassInfo flight3D{"FlightPath3DClass", &CurveBasicsClass::Class, nullptr};
    static const ClassInfo drivepath{"IntersectionDrivepathClass", &CurveBasicsClass::Class, nullptr};
    EXPECT_EQ(CurveBasicsClass::CurveKindOf(&flight3D), 3);
    EXPECT_EQ(CurveKindName(&flight3D), "Flightpath");
    EXPECT_EQ(CurveKindNumberedName(&flight3D), "3D Flightpath %d");
    EXPECT_EQ(CurveKindName(&drivepath), "Intersection Drive Path");
    // The abstract classes have no kind of their own, so asking for one raises an error instead of
    // returning a number.
    EXPECT_THROW(CurveBasicsClass::CurveKindOf(&PathClass::Class), EAbstractError);
    EXPECT_THROW(CurveBasicsClass::CurveKindOf(&CurveBasicsClass::Class), EAbstractError);
    FlightPathClass f(nullptr);
    CurveBasicsClass& base = f;
    EXPECT_FALSE(base.IsClosed());
}

TEST(CurveKinds, NameLinesSetTheFriendlyNameLaterWins) {
    auto top = ReadSceneText("project = FlightPathClass\n FriendlyName = \"first\"\n name = \"second\"\n"
                             " CurveID = 4\n indexOf = 2\n id = 9\n turningPoint.size = 1\n"
                             " turningPoint[1] = TurningPointTCTClass\n end TurningPointTCTClass\n"
                             "end FlightPathClass\n");
    // FriendlyName and name write the same field in the order of the lines, so "second" replaces
    // "first".
    EXPECT_EQ(ZvAs<CurveBasicsClass>(top.get())->FriendlyName, "second");
}

TEST(TurningPoint, DefaultsAndDetached) {
    TurningPointTCTClass p(nullptr);
    EXPECT_EQ(p.p_R0, 200);
    EXPECT_EQ(p.p_Lr, 50);
    EXPECT_EQ(p.p_velocity, 50);
    auto d = TurningPointClass::CreateDetached(&TurningPointCTClass::Class);
    EXPECT_EQ(d->ClassType(), &TurningPointCTClass::Class);
    // These defaults depend on the class: the TCT point above starts with 200, 50 and 50, this one
    // with 40, 10 and 40.
    EXPECT_EQ(d->p_R0, 40);
    EXPECT_EQ(d->p_Lr, 10);
    EXPECT_EQ(d->p_velocity, 40);
    EXPECT_EQ(d->Owner(), nullptr);
}

TEST(TurningPoint, SceneFieldsAndClone) {
    auto top =
        ReadSceneText("project = TurningPointTClass\n TPParam = 258\n p_number = 7\n p_point[1] = 41250.5\n"
                      " p_point[2] = -27830.25\n p_velocity = 80\n p_R0 = 1\n p_R1 = 2\n p_R4 = 3\n"
                      " p_Lr = 4\n p_La = 5\n p_Lb = 6\n p_Aa = 7\n p_Ab = 8\n p_locked = 1\n"
                      " p_start = 9\n p_intersection = 10\nend TurningPointTClass\n");
    auto* p = ZvAs<TurningPointClass>(top.get());
    ASSERT_NE(p, nullptr);
    // 258 is 256 + 2 and only the 2 is kept, as in a field of one byte.
    EXPECT_EQ(p->TPParam, 2);
    EXPECT_EQ(p->position.x, 41250.5);
    // The indexes of p_point count from 1: [1] is position.x and [2] is position.y.
    EXPECT_EQ(p->position.y, -27830.25);
    auto copy = p->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<TurningPointTClass>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p_number, 7);
    EXPECT_EQ(c->p_velocity, 80);
    EXPECT_EQ(c->p_Ab, 8);
    EXPECT_TRUE(c->p_locked);
    // A point cloned by itself belongs to no path, so it must not link to a neighbour.
    EXPECT_EQ(c->previous, nullptr);
}
