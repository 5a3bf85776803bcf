// The shapes made for roads that meet at different angles: closed, simple outlines that cover the
// meeting point and stay on the roads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

// One road layout and the number of contours expected in each of the four contour lists. The
// number equals the arms that leave the meeting point: a road with length both before and after it
// gives two, a road with 0 before it gives one. A T of {0, 150, 150} and {90, 0, 150} therefore
// has 2 + 1 = 3.
struct ShapeCase {
    const char* name;
    std::vector<ArmSpec> arms;
    int contours; // per level
};

const ShapeCase kShapes[] = {
    {"cross at right angles", {{0, 150, 150}, {90, 150, 150}}, 4},
    {"cross at 60 degrees", {{0, 150, 150}, {60, 150, 150}}, 4},
    {"T", {{0, 150, 150}, {90, 0, 150}}, 3},
    {"Y", {{0, 150, 150}, {40, 0, 150}}, 3},
    // Three centre lines that meet in one point leave the median tracing no way back to its start; roads
    // that merely meet near one point are made.
    {"three roads crossing near one point", {{0, 150, 150}, {60, 150, 150}, {120, 150, 150, 4}}, 6},
    {"three roads, two ending", {{0, 150, 150}, {90, 0, 150}, {-90, 0, 150}}, 4},
};

class IntersectionShapes : public IntersectionTest,
                           public ::testing::WithParamInterface<std::tuple<ShapeCase, int>> {};

TEST_P(IntersectionShapes, OutlinesAreClosedSimpleAndOnTheRoads) {
    const ShapeCase& shape = std::get<0>(GetParam());
    const int lanes = std::get<1>(GetParam());
    // 2.5 for one lane and 5 for two. The area and distance limits below both grow from it.
    const double halfWidth = lanes * 2.5;
    IntersectionClass& x = Build(shape.arms, road_test::DualCarriageway(lanes));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    EXPECT_TRUE(x.IsUpToDate());

    struct Level {
        const char* name;
        IntersectionContoursClass* contours;
    };
    const Level levels[] = {{"carriageway", x.CarriagewayContours.get()},
                            {"sidewalk", x.SidewalkContours.get()},
                            {"ground", x.GroundContours.get()},
                            {"median", x.MedianContours.get()}};
    for (const Level& level : levels)
        EXPECT_EQ(level.contours->GetCount(), shape.contours) << level.name;
    for (const Level& level : levels) {
        // The median is only counted above. The outline checks apply to the other three levels.
        if (level.contours == x.MedianContours.get()) continue;
        const Polygon p = ContourPolygon(*level.contours);
        ASSERT_GE(p.size(), 3u) << level.name;
        // The limit is a square as wide as the carriageway: 25 for one lane, 100 for two. The
        // absolute value lets the outline run either way round.
        EXPECT_GT(std::abs(SignedArea(p)), 4 * halfWidth * halfWidth) << level.name;
        EXPECT_EQ(FirstSelfCrossing(p), "") << level.name;
    }

    const Polygon carriageway = ContourPolygon(*x.CarriagewayContours);
    EXPECT_TRUE(Inside(carriageway, TPoint2D{kEast, kNorth}));
    // Corners are rounded off outside the carriageway edges, never by more than a few metres.
    const double widened = halfWidth + 4.0;
    for (const TPoint2D& q : carriageway) {
        // Near the meeting point a corner can be far from one road and close to another, so the
        // smallest distance to any road decides.
        double nearest = 1e30;
        for (const ArmSpec& arm : shape.arms)
            nearest = std::min(nearest, DistanceToSegment2D(q, Along(arm, -arm.before), Along(arm, arm.after)));
        ASSERT_LE(nearest, widened) << "(" << q.x - kEast << ", " << q.y - kNorth << ")";
    }
}

// Test names may hold only letters, digits and underscores, so the rest is replaced: "cross at 60
// degrees" with 2 lanes becomes "cross_at_60_degrees_2_lanes". The cast matters because
// std::isalnum is undefined for negative char values.
std::string ShapeName(const ::testing::TestParamInfo<std::tuple<ShapeCase, int>>& info) {
    std::string name = std::get<0>(info.param).name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + "_" + std::to_string(std::get<1>(info.param)) + "_lanes";
}

INSTANTIATE_TEST_SUITE_P(Shapes, IntersectionShapes,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Values(1, 2)),
                         ShapeName);

// The name goes into the test name unchanged, so it must already consist of letters, digits and
// underscores. firstLine is compared whole with the first line of the log.
struct ImpossibleCase {
    const char* name;
    std::vector<ArmSpec> arms;
    const char* firstLine;
};

class ImpossibleShapes : public IntersectionTest, public ::testing::WithParamInterface<ImpossibleCase> {};

TEST_P(ImpossibleShapes, EndAsALoggedFaultNotAnException) {
    IntersectionClass* x = nullptr;
    // The assignment sits inside the macro, so x stays null if Build throws and the next check
    // ends the test before x is used.
    EXPECT_NO_THROW(x = &Build(GetParam().arms, road_test::DualCarriageway(1)));
    ASSERT_TRUE(x);
    EXPECT_FALSE(x->MakeSucceeded());
    ASSERT_GE(x->MakeLog->Lines().Count(), 1);
    EXPECT_EQ(x->MakeLog->Lines().Strings[0], GetParam().firstLine) << LogText(*x);
    // A failed make still counts as done: the intersection is up to date although it has no valid
    // shape.
    EXPECT_TRUE(x->IsUpToDate());
}

const ImpossibleCase kImpossible[] = {
    {"at_two_degrees",
     {{0, 150, 150}, {2, 150, 150}},
     "Invalid Intersection (Road=\"road 1\") Troubles processing median crossings: found no crossings"},
    {"three_centre_lines_through_one_point",
     {{0, 150, 150}, {60, 150, 150}, {120, 150, 150}},
     "Invalid Intersection Got confused trying to calculate intersection contour shapes."},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ImpossibleShapes, ::testing::ValuesIn(kImpossible),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace isect_test
