// Roads drawn in the plan view, read back as pixels and click regions, and the mirrored lane flags of
// right-hand roads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "RoadTestSupport.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Canvas.h"
#include "roads/RightRoadClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

using namespace road_test;

namespace {

constexpr RoadModelFlagsType kLaneFlags =
    _rmLeftLanesBegin | _rmLeftLanesEnd | _rmRightLanesBegin | _rmRightLanesEnd;

// The scene with its roads written as another road class.
std::string WithClass(std::string text, const std::string& className) {
    for (size_t at = 0; (at = text.find("RoadClass", at)) != std::string::npos; at += className.size())
        text.replace(at, 9, className);
    return text;
}

class RoadPlan : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        TerrainPlanDepth = 0;
    }
    // A box of 2 pixels a metre, centred on the scene point (x, z).
    void Frame(double x, double z, int32_t width = 720, int32_t height = 400, double pixelsPerMetre = 2) {
        box.SetSize(width, height);
        const TPoint2D c = FlipToPlan(TPoint2D{x, z});
        box.SetWorldWindow(
            WorldWindowType{c.y + height / 2.0 / pixelsPerMetre, c.x - width / 2.0 / pixelsPerMetre,
                            c.y - height / 2.0 / pixelsPerMetre, c.x + width / 2.0 / pixelsPerMetre});
        box.Color = clWhite;
        box.ClearDrawing(true);
        box.GetCanvas().Brush.Color = clWhite;
        box.GetCanvas().Pen.Color = clBlack;
    }
    TPoint Pixel(const TPoint2D& scene) const { return box.PointToPixel(FlipToPlan(scene)); }
    uint32_t At(const TPoint2D& scene) const {
        const TPoint p = Pixel(scene);
        return box.ControlSurface().Pixel(p.x, p.y);
    }
    static uint32_t Argb(TColor c) { return ColorToArgb(c); }
    TZvPaintBox box;
};

TEST_F(RoadPlan, CarriagewaysCentreLineAndTurningPointsWithTheirClickRegions) {
    RoadSpec road;
    road.points = {{kEast, kNorth}, {kEast + 150, kNorth}, {kEast + 300, kNorth + 100}};
    Generate(SceneSpec{{DualCarriageway(2, 3.0)}, {road}});
    RoadClass& r = Road();
    ASSERT_GT(r.ModelCount(), 4);
    Frame(kEast + 150, kNorth + 40);
    r.DrawPlan(box, r.TurningPoints(2));

    // The strips are grey beside the centre line, the footprint's diagonals red beyond them.
    EXPECT_EQ(At({kEast + 40, kNorth + 3.5}), Argb(clGray));
    EXPECT_EQ(At({kEast + 40, kNorth - 3.5}), Argb(clGray));
    EXPECT_EQ(At({kEast + 40, kNorth + 12}), Argb(clWhite)) << "nothing beyond the road";

    // Each centre-line segment is coloured by the element of its first point and clickable with its
    // index; every kind of element is met on this road.
    ClickListClass* line = box.ClickList(RoadClass::CentreLineClickList);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->Count(), int32_t(r.drawpoints.size()) - 2);
    const std::array<TColor, 4> kindColours{clBlack, clRed, clGreen, clBlue};
    std::array<int, 4> checked{};
    for (size_t i = 2; i < r.drawpoints.size(); ++i) {
        const TPoint2D a = r.drawpoints[i - 1].position, b = r.drawpoints[i].position;
        const TPoint2D mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const TPoint pm = Pixel(mid);
        const int32_t found = line->Find(pm.x, pm.y);
        ASSERT_GT(found, 0) << "segment " << i - 1;
        ClickClass* click = line->GetClick(found);
        EXPECT_EQ(click->Owner, &r);
        // Neighbouring segments share their ends: the first hit is this one or the one before.
        EXPECT_TRUE(click->Tag == int32_t(i - 1) || click->Tag == int32_t(i - 2)) << click->Tag << " " << i;
        const uint8_t kind = r.drawpoints[i - 1].kind;
        bool nearMarker = false;
        for (int32_t t = 1; t <= r.TurningPointCount(); ++t) {
            const TPoint pt = Pixel(r.TurningPoints(t)->position);
            nearMarker |= std::abs(pt.x - pm.x) < 8 && std::abs(pt.y - pm.y) < 8;
        }
        if (kind > 3 || nearMarker || std::hypot(b.x - a.x, b.y - a.y) < 3) continue;
        EXPECT_EQ(box.ControlSurface().Pixel(pm.x, pm.y), Argb(kindColours[kind])) << "segment " << i - 1;
        ++checked[kind];
    }
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_GT(checked[kind], 0) << "no segment of element kind " << kind;

    // The tangent polygon in black, from the first turning point on, where the curve has turned away.
    EXPECT_EQ(At({kEast + 135, kNorth}), Argb(clBlack));

    // The turning points' markers, the given one selected (filled red).
    ClickListClass* points = box.ClickList(RoadClass::TurningPointClickList);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->Count(), 3);
    EXPECT_EQ(At(r.TurningPoints(2)->position), Argb(clRed));
    EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite);
    EXPECT_EQ(box.GetCanvas().Pen.Width, 0);
}

TEST_F(RoadPlan, StripsLeaveIntersectionsOutAndShowBridgesAndTunnels) {
    Generate(SceneSpec{{DualCarriageway(2, 3.0)}, {Straight(kEast, kNorth, kEast + 300, kNorth)}});
    RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 6);
    // Three stretches of stations: inside an intersection, on a bridge, in a tunnel.
    const std::array<RoadModelFlagsType, 3> kinds{_rmIntersection, _rmBridge, _rmTunnel};
    const std::array<uint32_t, 3> expected{Argb(clWhite), Argb(clAqua), Argb(clYellow)};
    const int32_t n = r.ModelCount();
    std::array<int32_t, 3> stations{2, n / 2, n - 2};
    for (size_t k = 0; k < kinds.size(); ++k)
        r.models[size_t(stations[k])].flags |= kinds[k];
    Frame(kEast + 150, kNorth);
    r.DrawPlanCarriageways(box, clGray);
    for (size_t k = 0; k < kinds.size(); ++k) {
        const int32_t i = stations[k];
        const double d = (r.models[size_t(i)].distance + r.models[size_t(i + 1)].distance) / 2;
        for (double offset : {-3.5, 3.5}) {
            const TPoint2D p{kEast + d, kNorth + offset};
            EXPECT_EQ(At(p), expected[k]) << "station " << i << " offset " << offset;
        }
    }
    // Without strips the footprint's diagonals show in red: first to third corner of the odd
    // triangles, second to third of the even ones.
    for (int32_t i = 1; i <= n; ++i)
        r.models[size_t(i)].flags |= _rmIntersection;
    Frame(kEast + 150, kNorth);
    r.DrawPlanCarriageways(box, clGray);
    ASSERT_GE(r.footprint.size(), 4u);
    for (size_t k = 1; k <= 4; ++k) {
        const PathFootprintTriangle& t = r.footprint[k - 1];
        const TPoint2D& a = *(k % 2 == 1 ? t.corners[0] : t.corners[1]);
        const TPoint2D& b = *t.corners[2];
        EXPECT_EQ(At({(a.x + b.x) / 2, (a.y + b.y) / 2}), Argb(clRed)) << "triangle " << k;
    }
    for (int32_t i = 1; i <= n; ++i)
        r.models[size_t(i)].flags &= ~_rmIntersection;
    Frame(kEast + 150, kNorth);
    r.DrawPlanCarriageways(box, clGray);
    // A station just run to its end leaves no strip either; the others are grey.
    const double dGrey = (r.models[3].distance + r.models[4].distance) / 2;
    EXPECT_EQ(At({kEast + dGrey, kNorth + 3.5}), Argb(clGray));
    EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite);
}

TEST_F(RoadPlan, ARoadOfOneTurningPointDrawsNothing) {
    RoadSpec road;
    road.points = {{kEast, kNorth}};
    Read(SceneSpec{{DualCarriageway()}, {road}});
    Frame(kEast, kNorth, 100, 100);
    Road().DrawPlan(box, nullptr);
    Road().DrawPlanCarriageways(box, clGray);
    for (int y = 1; y < 99; y += 3)
        for (int x = 1; x < 99; x += 3)
            ASSERT_EQ(box.ControlSurface().Pixel(x, y), Argb(clWhite)) << x << " " << y;
    EXPECT_EQ(box.ClickListCount(), 0);
}

// The right-hand road flags lane begins and ends mirrored: the same road as the left-hand case of the
// road class's own test (2 lanes each way, then 3 left and 1 right from 100 m, then back from 200 m).
TEST_F(RoadPlan, RightHandRoadsMirrorTheirLaneFlags) {
    SectionSpec wide{"wide", {{-9, 0, 3}, {0, 0, 1}, {3, 0}}, 3, 1, 3, ""};
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
    road.things = {ThingSpec{}, ThingSpec{2, 100, 0, 2, ""}, ThingSpec{2, 200, 0, 1, ""}};
    road.extra = "    leftOffRamp = 1\n    rightOnRamp = 1\n";
    Read(WithClass(SceneText(SceneSpec{{DualCarriageway(2, 3.0), wide}, {road}}), "RightRoadClass"));
    ASSERT_EQ(Road().ClassType(), &RightRoadClass::Class);
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    const RoadClass& r = Road();
    EXPECT_FALSE(r.leftOffRamp || r.rightOnRamp);
    auto flagsAt = [&](double distance, bool first) {
        RoadModelFlagsType flags = 0;
        for (int32_t i = 1; i <= r.ModelCount(); ++i)
            if (r.models[size_t(i)].distance == distance) {
                flags = r.models[size_t(i)].flags;
                if (first) break;
            }
        return flags & kLaneFlags;
    };
    EXPECT_EQ(r.models[1].flags & kLaneFlags, _rmRightLanesBegin | _rmLeftLanesEnd);
    EXPECT_EQ(r.models[size_t(r.ModelCount())].flags & kLaneFlags, _rmRightLanesEnd | _rmLeftLanesBegin);
    EXPECT_EQ(flagsAt(100, true), _rmRightLanesEnd);
    EXPECT_EQ(flagsAt(100, false), _rmLeftLanesEnd);
    EXPECT_EQ(flagsAt(200, true), _rmLeftLanesBegin);
    EXPECT_EQ(flagsAt(200, false), _rmRightLanesBegin);
}

TEST_F(RoadPlan, RampRoadsFlagOnlyTheirFreeEnd) {
    for (const char* cls : {"RoadClass", "RightRoadClass"}) {
        SCOPED_TRACE(cls);
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        Read(WithClass(SceneText(SceneSpec{{DualCarriageway(2, 3.0)}, {road}}), cls));
        RoadClass& r = Road();
        bool moved = false;
        project->GenerateRoads(nullptr, 7, moved);
        for (int32_t i = 1; i <= r.ModelCount(); ++i)
            r.models[size_t(i)].flags &= ~kLaneFlags;
        r.offRamp = true;
        r.MarkLaneChanges();
        EXPECT_EQ(r.models[1].flags & kLaneFlags, 0u);
        EXPECT_NE(r.models[size_t(r.ModelCount())].flags & kLaneFlags, 0u);
        r.offRamp = false;
        r.onRamp = true;
        r.models[size_t(r.ModelCount())].flags &= ~kLaneFlags;
        r.MarkLaneChanges();
        EXPECT_NE(r.models[1].flags & kLaneFlags, 0u);
        EXPECT_EQ(r.models[size_t(r.ModelCount())].flags & kLaneFlags, 0u);
    }
}

// Lane-end markers: a triangle on its base from a at the station to b, its apex half the base's
// length to one side; yellow and clickable when free, green and not clickable where a ramp meets.
struct MarkerCase {
    const char* cls;
    bool rightHand;
};

class RoadPlanMarkers : public RoadPlan, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(RoadPlanMarkers, TrianglesStandOnTheCarriagewayEdges) {
    const MarkerCase c = GetParam();
    Read(WithClass(
        SceneText(SceneSpec{{DualCarriageway(2, 3.0)}, {Straight(kEast, kNorth, kEast + 300, kNorth)}}),
        c.cls));
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    RoadClass& r = Road();
    const int32_t n = r.ModelCount();
    ASSERT_GE(n, 4);
    const std::array<RoadModelFlagsType, 4> flags{_rmLeftLanesBegin, _rmLeftLanesEnd, _rmRightLanesBegin,
                                                  _rmRightLanesEnd};
    // The neighbour each base runs to, for left-hand traffic; right-hand roads mirror it.
    const std::array<int32_t, 4> towards{-1, +1, +1, -1};
    // All four flags at one station at a time (neighbouring markers overlap): at both ends, where a
    // base may run to the same station's other edge, and at inner stations, where it runs to a
    // neighbour. At station 3 a ramp joins on the right.
    for (int32_t i : {1, 2, 3, n}) {
        for (int32_t k = 1; k <= n; ++k)
            r.models[size_t(k)].flags &= ~(kLaneFlags | _rmRampJoinsRight);
        r.models[size_t(i)].flags |= kLaneFlags | (i == 3 ? _rmRampJoinsRight : 0u);
        Frame(kEast + 150, kNorth, 1440, 400, 4);
        box.ClearClickRegions();
        r.DrawPlanLaneEndMarkers(box);
        int32_t expectedRegions = 0;
        for (size_t f = 0; f < 4; ++f) {
            SCOPED_TRACE("station " + std::to_string(i) + " flag " + std::to_string(f));
            TPoint2D ls, le, rs, re;
            r.GetCarriagewayEdges2D(i, ls, le, rs, re);
            const bool left = f < 2;
            const TPoint2D a = left ? ls : re;
            TPoint2D b = left ? le : rs;
            const int32_t j = i + (c.rightHand ? -towards[f] : towards[f]);
            if (j >= 1 && j <= n) {
                TPoint2D nls, nle, nrs, nre;
                r.GetCarriagewayEdges2D(j, nls, nle, nrs, nre);
                b = left ? nls : nre;
            }
            const bool ramp = i == 3 && flags[f] == _rmRightLanesBegin;
            expectedRegions += !ramp;
            const double len = std::hypot(b.x - a.x, b.y - a.y), h = len / 2;
            // The road's last two stations lie at its end alike: a base between them has no length.
            if (len < 1e-6) continue;
            const TPoint2D u{(b.x - a.x) / len, (b.y - a.y) / len};
            const TPoint2D side = c.rightHand ? TPoint2D{-u.y, u.x} : TPoint2D{u.y, -u.x};
            const TPoint2D mid{a.x + h * u.x, a.y + h * u.y};
            // Inside the triangle towards its apex, and the same point mirrored across its base.
            const TPoint2D inside{mid.x + 0.7 * h * side.x, mid.y + 0.7 * h * side.y};
            const TPoint2D mirrored{mid.x - 0.7 * h * side.x, mid.y - 0.7 * h * side.y};
            EXPECT_EQ(At(inside), Argb(ramp ? clGreen : clYellow));
            EXPECT_NE(At(mirrored), Argb(ramp ? clGreen : clYellow));
            ClickListClass* list = box.ClickList(RoadClass::LaneEndClickLists[f]);
            const TPoint p = Pixel(inside);
            const int32_t found = list ? list->Find(p.x, p.y) : 0;
            ClickClass* hit = found ? list->GetClick(found) : nullptr;
            if (ramp) {
                EXPECT_EQ(hit, nullptr) << "a marker where a ramp meets is not clickable";
            } else {
                ASSERT_TRUE(hit);
                EXPECT_EQ(hit->Tag, i);
                EXPECT_EQ(hit->Owner, &r);
            }
        }
        // Every free marker is clickable, also one whose base has no length.
        int32_t regions = 0;
        for (int32_t list : RoadClass::LaneEndClickLists)
            if (box.ClickList(list)) regions += box.ClickList(list)->Count();
        EXPECT_EQ(regions, expectedRegions) << "station " << i;
    }
    EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite);
}

INSTANTIATE_TEST_SUITE_P(Traffic, RoadPlanMarkers,
                         ::testing::Values(MarkerCase{"RoadClass", false},
                                           MarkerCase{"RightRoadClass", true}),
                         [](const auto& info) {
                             return std::string(info.param.rightHand ? "Right" : "Left");
                         });

} // namespace
