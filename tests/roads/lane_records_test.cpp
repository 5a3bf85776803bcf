// Station lane records: offsets of the lane centres, paired across transitions that add or drop lanes.
#include <gtest/gtest.h>

#include <cmath>

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

// Checks the lane centre offsets that a road's stations store, in metres from the centre line.
// Lanes describes a section, Transition generates a road that changes from one section to another
// and returns the stations around the change, and Offsets reads one carriageway of one station.
// Where lane counts differ, the smaller side repeats a lane so that both ends of the run list
// equally many offsets, and the stations between blend them pairwise. The last test sets its
// stations by hand and calls BuildLaneRecords itself.
std::vector<float> Offsets(const RoadModelType& m, bool left) {
    const CarriagewayLaneInfoArray& lanes = m.carriageways[left ? 1 : 2].lanes;
    std::vector<float> offsets;
    for (size_t l = 1; l < lanes.size(); ++l)
        offsets.push_back(lanes[l].offset);
    return offsets;
}

// Two carriageways with the given lane counts, lanes 2.5 m wide.
SectionSpec Lanes(int left, int right, std::string name) {
    // The points are the left edge, the centre line at 0 and the right edge: Lanes(2, 3) puts them
    // at -5, 0 and 7.5.
    return SectionSpec{
        std::move(name), {{-2.5 * left, 0, left}, {0, 0, right}, {2.5 * right, 0}}, left, right, 2.5, ""};
}

class LaneRecords : public RoadTest {
protected:
    // A transition from 100 m to 200 m between the two sections; the indices of the stations that bracket it.
    RoadClass& Transition(const SectionSpec& from, const SectionSpec& to, bool mergeRight, int32_t& a,
                          int32_t& b) {
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.things = {ThingSpec{},
                       ThingSpec{2, 100, 0, 0, mergeRight ? "    thing.mergeRight[i] = 1\n" : ""},
                       ThingSpec{2, 200, 0, 2, ""}};
        Generate(SceneSpec{{from, to}, {road}});
        RoadClass& r = Road();
        // Both stay 0 when no station is flagged, and b is one past ModelCount when the run
        // reaches the last station; the lane-pairing test asserts against both before it indexes.
        a = b = 0;
        for (int32_t i = 1; i <= r.ModelCount(); ++i)
            if (r.models[size_t(i)].flags & _rmTransition) {
                if (!a) a = i - 1;
                b = i + 1;
            }
        return r;
    }
};

TEST_F(LaneRecords, WithoutTransitionsEachStationHasItsSectionsLanes) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
    road.things = {ThingSpec{}, ThingSpec{2, 150, 0, 2, ""}};
    Generate(SceneSpec{{Lanes(2, 3, "a"), Lanes(1, 2, "b")}, {road}});
    const RoadClass& r = Road();
    for (int32_t i = 1; i <= r.ModelCount(); ++i) {
        const RoadModelType& m = r.models[size_t(i)];
        const bool first = m.section == project->Sections(1);
        // Lane k is centred at (k - 0.5) * 2.5, so at 1.25, 3.75 and 6.25. Floats hold these
        // values exactly, which lets the test compare for equality.
        EXPECT_EQ(Offsets(m, true), first ? (std::vector<float>{1.25f, 3.75f}) : (std::vector<float>{1.25f}));
        EXPECT_EQ(Offsets(m, false),
                  first ? (std::vector<float>{1.25f, 3.75f, 6.25f}) : (std::vector<float>{1.25f, 3.75f}));
        EXPECT_NE(m.carriageways[1].lanes[1].laneCurve, nullptr);
    }
}

TEST_F(LaneRecords, AddedAndDroppedLanesPairUp) {
    struct Case {
        int fromRight, toRight;
        bool mergeRight;
        std::vector<float> start, end; // right carriageway offsets at the stations that bracket the run
    };
    // Without mergeRight the lane nearest the centre is doubled, with it the outermost one.
    // Dropping a lane gives the same two lists as adding one, swapped.
    const Case cases[] = {
        {2, 3, false, {1.25f, 1.25f, 3.75f}, {1.25f, 3.75f, 6.25f}}, // lanes 1, 1, 2 -> 1, 2, 3
        {2, 3, true, {1.25f, 3.75f, 3.75f}, {1.25f, 3.75f, 6.25f}},  // lanes 1, 2, 2 -> 1, 2, 3
        {3, 2, false, {1.25f, 3.75f, 6.25f}, {1.25f, 1.25f, 3.75f}}, // lanes 1, 2, 3 -> 1, 1, 2
        {3, 2, true, {1.25f, 3.75f, 6.25f}, {1.25f, 3.75f, 3.75f}},  // lanes 1, 2, 3 -> 1, 2, 2
        {2, 2, false, {1.25f, 3.75f}, {1.25f, 3.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromRight) + " to " + std::to_string(c.toRight) +
                     (c.mergeRight ? " merging right" : ""));
        int32_t a, b;
        RoadClass& r = Transition(Lanes(2, c.fromRight, "a"), Lanes(2, c.toRight, "b"), c.mergeRight, a, b);
        ASSERT_GT(a, 0);
        ASSERT_LE(b, r.ModelCount());
        EXPECT_EQ(Offsets(r.models[size_t(a)], false), c.start);
        // The station that ends the run keeps the larger lane count, whatever its section has.
        EXPECT_EQ(Offsets(r.models[size_t(b)], false), c.end);
        for (int32_t k = a + 1; k < b; ++k) {
            const RoadModelType& m = r.models[size_t(k)];
            const std::vector<float> blended = Offsets(m, false);
            ASSERT_EQ(blended.size(), c.start.size());
            // The weight runs from 0 at the start offsets to 1 at the end offsets: in the first
            // case lane 2 goes from 1.25 to 3.75 and lies at 2.5 when the weight is 0.5.
            const double t = m.rightBlend.weight;
            for (size_t l = 0; l < blended.size(); ++l)
                EXPECT_NEAR(blended[l], c.start[l] + (c.end[l] - c.start[l]) * t, 0.01) << m.distance;
        }
    }
}

TEST_F(LaneRecords, EqualCountsStillBlendTheirWidths) {
    int32_t a, b;
    SectionSpec wide = Lanes(2, 2, "wide");
    // Only laneWidth changes while the section's points stay 5 m out on each side, so the expected
    // 1.75 and 5.25 are 0.5 and 1.5 times 3.5 and do not come from the points.
    wide.laneWidth = 3.5;
    RoadClass& r = Transition(Lanes(2, 2, "narrow"), wide, false, a, b);
    EXPECT_EQ(Offsets(r.models[size_t(a)], true), (std::vector<float>{1.25f, 3.75f}));
    EXPECT_EQ(Offsets(r.models[size_t(b)], true), (std::vector<float>{1.75f, 5.25f}));
    const RoadModelType& middle = r.models[size_t((a + b) / 2)];
    const double t = middle.leftBlend.weight;
    ASSERT_GT(t, 0.2);
    ASSERT_LT(t, 0.8);
    EXPECT_NEAR(Offsets(middle, true)[1], 3.75 + 1.5 * t, 0.01);
}

// Runs made by hand: a single flagged station, and a run that reaches the last station.
TEST_F(LaneRecords, ShortRunsAndRunsToTheEnd) {
    Read(SceneSpec{{Lanes(2, 2, "two"), Lanes(3, 3, "three")},
                   {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& r = Road();
    SectionClass *two = project->Sections(1), *three = project->Sections(2);
    BlendType half;
    SetPlainBlend(half, 0.5);
    half.weight = 0.5;
    auto model = [&](std::vector<std::pair<SectionClass*, RoadModelFlagsType>> stations) {
        // Slot 0 is a placeholder, as stations count from 1; assign also drops the stations of the
        // previous call.
        r.models.assign(1, RoadModelType{});
        for (auto [section, flags] : stations) {
            r.models.emplace_back();
            r.models.back().section = section;
            r.models.back().flags = flags;
            r.models.back().leftBlend = r.models.back().rightBlend = half;
        }
        r.BuildLaneRecords();
    };
    model({{two, 0}, {two, _rmTransition | _rmMergeRight}, {three, 0}, {three, 0}});
    EXPECT_EQ(Offsets(r.models[1], false),
              (std::vector<float>{1.25f, 3.75f, 3.75f})); // merge read from the one
    EXPECT_EQ(Offsets(r.models[3], false), (std::vector<float>{1.25f, 3.75f, 6.25f}));
    // Lane 3 blends from the doubled 3.75 to 6.25 at weight 0.5, which gives 5.0; lanes 1 and 2
    // have the same offset at both ends.
    EXPECT_EQ(Offsets(r.models[2], false), (std::vector<float>{1.25f, 3.75f, 5.0f}));
    EXPECT_EQ(Offsets(r.models[2], true), (std::vector<float>{1.25f, 3.75f, 5.0f}));
    EXPECT_EQ(Offsets(r.models[4], false).size(), 3u);

    model({{three, 0}, {three, 0}, {two, _rmTransition}, {two, _rmTransition}});
    EXPECT_EQ(Offsets(r.models[2], false), (std::vector<float>{1.25f, 3.75f, 6.25f}));
    // Station 4 is flagged itself but, being the last, ends the run, so it holds the paired
    // offsets unblended; a half blend would give 1.25, 2.5 and 5.0.
    EXPECT_EQ(Offsets(r.models[4], false), (std::vector<float>{1.25f, 1.25f, 3.75f}));
    EXPECT_EQ(Offsets(r.models[1], false).size(), 3u);
}

} // namespace
