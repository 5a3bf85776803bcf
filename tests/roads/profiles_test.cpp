// Transitions and double sections: blended profiles, blend shapes and the fanned copies of extra sections.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "RoadTestSupport.h"
#include "platform/ZvAssert.h"
#include "roads/RoadModelBuilder.h"

using namespace road_test;

namespace {

// One carriageway of two lanes, in six profile points and in ten.
const SectionSpec six{"six", {{-7, 0.2}, {-5, 0.2}, {-5, 0, 2}, {0, 0, 2}, {5, 0}, {7, 0}}, 2, 2, 2.5, ""};
const SectionSpec ten{
    "ten",
    {{-9, 0.2}, {-8, 0.2}, {-7, 0.2}, {-7, 0, 2}, {0, 0, 2}, {7, 0}, {7, 0.2}, {8, 0.2}, {9, 0.2}, {10, 0.2}},
    2,
    2,
    3.5,
    ""};

class RoadProfiles : public RoadTest {
protected:
    // A transition from section 1 to section 2 between 100 m and 200 m of a 300 m road.
    RoadClass& Transition(const SectionSpec& from, const SectionSpec& to, std::string shape = "") {
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.things = {ThingSpec{}, ThingSpec{2, 100, 0, 0, std::move(shape)}, ThingSpec{2, 200, 0, 2, ""}};
        Generate(SceneSpec{{from, to}, {road}});
        return Road();
    }
    // The stations strictly inside the transition.
    static std::vector<const RoadModelType*> Inside(const RoadClass& road, double a = 100, double b = 200) {
        std::vector<const RoadModelType*> in;
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            if (road.models[size_t(i)].distance > a + 1e-6 && road.models[size_t(i)].distance < b - 1e-6)
                in.push_back(&road.models[size_t(i)]);
        return in;
    }
    static const RoadModelType* At(const RoadClass& road, double distance) {
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            if (std::fabs(road.models[size_t(i)].distance - distance) < 1e-6) return &road.models[size_t(i)];
        return nullptr;
    }
};

TEST_F(RoadProfiles, IdenticalSectionsGiveTheSameProfileThroughout) {
    SectionSpec a = DualCarriageway(2, 2.5, "a"), b = DualCarriageway(2, 2.5, "b");
    a.points[0].y = b.points[0].y = 0.3;
    RoadClass& road =
        Transition(a, b, "    thing.mergeInitialShape[i] = 30\n    thing.mergeFinalShape[i] = 70\n");
    const std::vector<const RoadModelType*> in = Inside(road);
    ASSERT_GT(in.size(), 10u);
    for (const RoadModelType* m : in) {
        EXPECT_TRUE(m->flags & _rmTransition);
        ASSERT_EQ(m->summary.points.size(), 4u);
        for (size_t i = 1; i <= 3; ++i) {
            // Blends are singles.
            EXPECT_NEAR(m->summary.points[i].x, a.points[i - 1].x, 1e-6) << m->distance;
            EXPECT_NEAR(m->summary.points[i].y, a.points[i - 1].y, 1e-6) << m->distance;
        }
        EXPECT_EQ(m->leftLaneCount, 2);
    }
}

TEST_F(RoadProfiles, BlendShapeAndSpacing) {
    struct Case {
        const char* shape;
        double at, edge; // the left edge at that distance
        double gap;
    };
    const Case cases[] = {
        {"", 124, -5.96, 4}, // linear in t
        // End slopes 1: u = t, and a quarter of the way the blend has gone 15.625 % of it.
        {"    thing.mergeInitialShape[i] = 50\n    thing.mergeFinalShape[i] = 50\n", 125, -5.625, 1},
        // Either end shaped makes the spacing as fine.
        {"    thing.mergeInitialShape[i] = 50\n", 125, -5.4716, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        RoadClass& road = Transition(DualCarriageway(2, 2.5, "a"), DualCarriageway(2, 4.5, "b"), c.shape);
        const RoadModelType* m = At(road, c.at);
        ASSERT_TRUE(m);
        // The inverse blend stops once its bracket is narrower than 0.001.
        EXPECT_NEAR(m->summary.points[1].x, c.edge, 0.004);
        EXPECT_NEAR(m->leftBlend.weight, (c.at - 100) / 100, 1e-6);
        const std::vector<const RoadModelType*> in = Inside(road, 110, 190);
        for (size_t i = 1; i < in.size(); ++i)
            EXPECT_NEAR(in[i]->distance - in[i - 1]->distance, c.gap, 1e-6);
        // Profiles of as many points: the stations keep the section the transition leaves.
        for (const RoadModelType* s : in)
            EXPECT_EQ(s->section, project->Sections(1)) << s->distance;
    }
}

TEST_F(RoadProfiles, MorePointsTakeOverTheStation) {
    for (bool growing : {true, false}) {
        SCOPED_TRACE(growing);
        RoadClass& road = growing ? Transition(six, ten) : Transition(ten, six);
        const SectionClass* larger = project->Sections(growing ? 2 : 1);
        const std::vector<const RoadModelType*> in = Inside(road);
        ASSERT_GT(in.size(), 5u);
        for (const RoadModelType* m : in) {
            EXPECT_EQ(m->summary.points.size(), 11u);
            EXPECT_EQ(m->points.size(), 12u);
            EXPECT_EQ(m->section, larger);
            EXPECT_EQ(m->summary.firstCarriageway, 4);
            EXPECT_EQ(m->summary.lastCarriageway, 5);
            // The blended profile runs from left to right.
            for (size_t i = 2; i <= 10; ++i)
                EXPECT_LE(m->summary.points[i - 1].x, m->summary.points[i].x + 1e-9);
        }
        // The right end moves from one section's edge (7 or 10) to the other's.
        const RoadModelType* middle = At(road, 152);
        ASSERT_TRUE(middle);
        EXPECT_GT(middle->summary.points[10].x, 7.5);
        EXPECT_LT(middle->summary.points[10].x, 9.5);
    }
}

TEST_F(RoadProfiles, TransitionOfNoLengthTakesTheFromProfile) {
    Read(SceneSpec{{DualCarriageway(2, 2.5, "a"), DualCarriageway(2, 4.5, "b")},
                   {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadModelBuilder builder(Road());
    builder.S.sectionStart = builder.S.sectionEnd = 50;
    builder.S.distance = 50;
    BlendType left, right;
    builder.TransitionBlendPair(_rmTransition, left, right);
    for (const BlendType* b : {&left, &right}) {
        EXPECT_EQ(b->weight, NeutralBlend.weight);
        EXPECT_EQ(b->smoothB, NeutralBlend.smoothB);
        EXPECT_EQ(b->offsetB, NeutralBlend.offsetB);
    }
    SectionSummaryType out;
    BlendProfiles(left, right, project->Sections(1)->points, project->Sections(2)->points, out);
    EXPECT_EQ(out.points[1].x, -5);
    EXPECT_EQ(out.points[3].x, 5);
    // From a profile of fewer points the larger one gives the count and the smaller one every place.
    const SectionSpec wide{
        "c", {{-9, 0.2}, {-7, 0.2}, {-5, 0, 2}, {0, 0, 2}, {5, 0}, {7, 0.2}, {9, 0.2}}, 2, 2, 2.5, ""};
    Read(SceneSpec{{DualCarriageway(2, 2.5, "a"), wide}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    BlendProfiles(left, right, project->Sections(1)->points, project->Sections(2)->points, out);
    ASSERT_EQ(out.points.size(), 8u);
    for (size_t k = 1; k <= 7; ++k) {
        const double x = out.points[k].x;
        EXPECT_TRUE(x == -5 || x == 0 || x == 5) << "point " << k << " at " << x;
    }
    EXPECT_EQ(out.points[1].x, -5);
    EXPECT_EQ(out.points[7].x, 5);
}

// A transition whose end lies where it starts, or less than a centimetre further: the road keeps the
// from-profile up to that place and the next section's from there, whether the sections have as many
// points or not and whether lanes are dropped or added; nothing is shifted and the road is built.
// A transition blends the bridge and tunnel outlines as it blends the road's: the stations inside
// it widen from one section's outline to the other's, those outside keep their section's.
TEST_F(RoadProfiles, TransitionBlendsBridgeAndTunnelOutlines) {
    for (const char* outline : {"bridgePoints", "tunnelPoints"}) {
        SCOPED_TRACE(outline);
        auto with = [&](const char* name, double half) {
            SectionSpec s = DualCarriageway(2, 2.5, name);
            std::ostringstream keys;
            keys << "    " << outline << ".size = 3\n    " << outline << ".point[1][1] = " << -half
                 << "\n    " << outline << ".point[2][2] = 6\n    " << outline << ".point[3][1] = " << half
                 << "\n";
            s.extra = keys.str();
            return s;
        };
        RoadClass& road = Transition(with("narrow", 6), with("wide", 9));
        int32_t inside = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            const GLPointArray& points =
                std::string(outline) == "bridgePoints" ? m.bridgePoints : m.tunnelPoints;
            ASSERT_EQ(points.size(), 5u) << m.distance;
            const double width = std::hypot(points[3].x - points[1].x, points[3].z - points[1].z);
            if (m.distance < 100 - 1e-6) {
                EXPECT_NEAR(width, 12, 1e-3) << m.distance;
            } else if (m.distance > 200 + 1e-6) {
                EXPECT_NEAR(width, 18, 1e-3) << m.distance;
            } else if (m.distance > 140 && m.distance < 160) {
                ++inside;
                EXPECT_GT(width, 13) << m.distance;
                EXPECT_LT(width, 17) << m.distance;
            }
        }
        EXPECT_GT(inside, 0);
    }
}

// So do the lane counts, from two lanes each way to three: in step with the distance along the
// transition, whatever the shape of the profiles' blend.
TEST_F(RoadProfiles, TransitionBlendsLaneCounts) {
    for (const char* shape :
         {"", "    thing.mergeInitialShape[i] = 50\n    thing.mergeFinalShape[i] = 50\n"}) {
        SCOPED_TRACE(shape);
        RoadClass& road = Transition(DualCarriageway(2, 2.5, "two"), DualCarriageway(3, 2.5, "three"), shape);
        int32_t inside = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            double lanes = 2 + (m.distance - 100) / 100;
            if (m.distance < 100 + 1e-6) {
                lanes = 2;
            } else if (m.distance > 200 - 1e-6) {
                lanes = 3;
            } else {
                ++inside;
            }
            EXPECT_NEAR(m.leftLaneCount, lanes, 1e-6) << m.distance;
            EXPECT_NEAR(m.rightLaneCount, lanes, 1e-6) << m.distance;
        }
        EXPECT_GT(inside, 10);
    }
}

TEST_F(RoadProfiles, TransitionWithoutLengthIsAPlainChange) {
    const SectionSpec narrow{
        "one lane", {{-8, 0.2}, {-6, 0.2}, {-6, 0, 1}, {0, 0, 1}, {6, 0}, {8, 0}}, 1, 1, 6, ""};
    const struct {
        const char* what;
        const SectionSpec &from, &to;
    } pairs[] = {{"more points", six, ten},
                 {"fewer points", ten, six},
                 {"as many points, a lane less", six, narrow},
                 {"as many points, a lane more", narrow, six}};
    for (const auto& pair : pairs)
        for (const double gap : {1e-6, 0.005}) {
            SCOPED_TRACE(std::string(pair.what) + ", " + std::to_string(gap));
            RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
            road.things = {ThingSpec{}, ThingSpec{2, 150, 0, 0, ""}, ThingSpec{2, 150 + gap, 0, 2, ""}};
            Generate(SceneSpec{{pair.from, pair.to}, {road}});
            ASSERT_GT(Road().ModelCount(), 2) << "the road is built";
            const SectionClass* from = project->Sections(1);
            const SectionClass* to = project->Sections(2);
            for (int32_t i = 1; i <= Road().ModelCount(); ++i) {
                const RoadModelType& m = Road().models[size_t(i)];
                const SectionClass* expected = m.distance < 150 - 1e-9         ? from
                                               : m.distance > 150 + gap + 1e-9 ? to
                                                                               : nullptr;
                if (!expected) expected = m.section;
                EXPECT_EQ(m.section, expected) << m.distance;
                ASSERT_EQ(m.summary.points.size(), expected->points.size()) << m.distance;
                for (size_t k = 1; k < m.summary.points.size(); ++k)
                    EXPECT_EQ(m.summary.points[k].x, expected->points[k].x) << m.distance << " point " << k;
            }
        }
}

TEST_F(RoadProfiles, TransitionInADoubleSectionBendsEachSideByItsFan) {
    // The extra section is 3 m wider than the one beside it on both sides: the two fans mirror each
    // other, and so do the bends of the blend on either side, whichever way the lead-in runs.
    const SectionSpec extra{"extra", {{-8, 0, 2}, {0, 0, 2}, {8, 0}}, 2, 2, 2.5, ""};
    Read(SceneSpec{{DualCarriageway(), extra}, {Straight(kEast, kNorth, kEast + 300, kNorth)}});
    SectionClass* other = project->Sections(1);
    for (const float leadIn : {20.0f, -20.0f}) {
        SCOPED_TRACE(leadIn);
        RoadModelBuilder builder(Road());
        builder.S.sectionStart = 100;
        builder.S.sectionEnd = 200;
        builder.S.distance = 130;
        builder.S.mergeInitialShape = builder.S.mergeFinalShape = 50;
        builder.S.doubleSection =
            Road().MakeDoubleSectionState(project->Sections(2), other, other, leadIn, 3);
        BlendType left, right;
        builder.TransitionBlendPair(_rmTransition, left, right);
        EXPECT_GT(std::fabs(left.offsetA) + std::fabs(left.offsetB), 0.1f);
        EXPECT_NEAR(left.offsetA, -right.offsetA, 1e-5);
        EXPECT_NEAR(left.offsetB, -right.offsetB, 1e-5);
        EXPECT_EQ(left.smoothA, right.smoothA);
        // Both outermost points spread along their fans.
        const DoubleSectionStateType& d = builder.S.doubleSection;
        EXPECT_NEAR(d.sectionB->points[1].x, -d.sectionB->points[3].x, 1e-4);
        EXPECT_LT(d.sectionB->points[1].x, -8.5);
    }
}

TEST_F(RoadProfiles, ProfileSummaryAndUnpairedProfiles) {
    const SectionSpec kerbed{"k", {{-6, 0.2}, {-5, 0, 1}, {0, 0, 1}, {5, 0}, {6, 0.2}}, 1, 1, 5, ""};
    Read(SceneSpec{{kerbed, DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    SectionSummaryType summary;
    ProfileSummary(project->Sections(1)->points, summary);
    EXPECT_EQ(summary.points.size(), 6u);
    EXPECT_EQ(summary.firstCarriageway, 2);
    EXPECT_EQ(summary.lastCarriageway, 3);
    // A section without a tunnel profile blended with one that has it: the one profile stands alone.
    SectionBitArrayType tunnel(4);
    tunnel[1].x = -6, tunnel[2].x = 0, tunnel[2].y = 6, tunnel[3].x = 6;
    BlendType plain;
    SetPlainBlend(plain, 0.5);
    plain.weight = 0.5;
    BlendProfiles(plain, plain, SectionBitArrayType(1), tunnel, summary);
    ASSERT_EQ(summary.points.size(), 4u);
    EXPECT_EQ(summary.points[2].y, 6);
    BlendProfiles(plain, plain, SectionBitArrayType(1), SectionBitArrayType(1), summary);
    EXPECT_EQ(summary.points.size(), 1u);
    // Different numbers of carriageways cannot be blended.
    EXPECT_THROW(BlendProfiles(plain, plain, project->Sections(1)->points, tunnel, summary),
                 EAssertionFailed);
}

TEST_F(RoadProfiles, DoubleSectionCopiesFanOutOnlyWhereTheExtraIsWider) {
    // The extra section is narrower on the left and wider on the right than the section beside it.
    const SectionSpec extra{"extra", {{-4, 0, 2}, {0, 0, 2}, {5, 0}, {12, 0}}, 2, 2, 2.5, ""};
    Read(SceneSpec{{DualCarriageway(), extra}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    SectionClass* other = project->Sections(1);
    SectionClass* wide = project->Sections(2);
    const DoubleSectionStateType s = Road().MakeDoubleSectionState(wide, other, other, 20, 3);
    ASSERT_EQ(Road().derivedSections.size(), 2u);
    EXPECT_EQ(s.sectionA, Road().derivedSections[0].get());
    EXPECT_EQ(s.sectionB, Road().derivedSections[1].get());
    EXPECT_EQ(s.leftSine, 0);
    EXPECT_EQ(s.leftCosine, 1);
    EXPECT_FLOAT_EQ(s.rightSine, -0.9f);
    for (SectionClass* copy : {s.sectionA, s.sectionB}) {
        for (size_t i = 1; i <= 3; ++i)
            EXPECT_EQ(copy->points[i].x, wide->points[i].x) << i; // not beyond the other section's edges
    }
    EXPECT_NEAR(s.sectionB->points[4].x, 5 + 7 / std::sqrt(1 - 0.81), 1e-4); // spread along the fan
    EXPECT_NE(s.sectionA->points[4].x, 12);
    EXPECT_EQ(wide->points[4].x, 12);
    EXPECT_THROW(Road().MakeDoubleSectionState(nullptr, other, other, 20, 3), EAssertionFailed);
}

// A double section beside the main one from 250 m to 300 m, then a plain transition from 400 m to 500 m.
// The extra section has a lane more on the right.
SceneSpec DoubleThenTransition() {
    const SectionSpec extra{"extra", {{-5, 0, 2}, {0, 0, 3}, {7.5, 0}, {8.5, 0}}, 2, 3, 2.5, ""};
    RoadSpec road = Straight(kEast, kNorth, kEast + 600, kNorth);
    road.things = {
        ThingSpec{},
        ThingSpec{2, 300, 0, 1, "    thing.rampExtraSection[i] = 2\n    thing.bendDistance[i] = 50\n"},
        ThingSpec{2, 400, 0, 0, ""}, ThingSpec{2, 500, 0, 3, ""}};
    return SceneSpec{{DualCarriageway(), extra, DualCarriageway(2, 3.5, "wider")}, {road}};
}

TEST_F(RoadProfiles, DoubleSectionStationsReferToTheRoadsCopies) {
    Generate(DoubleThenTransition());
    RoadClass& road = Road();
    ASSERT_EQ(road.derivedSections.size(), 2u);
    auto derived = [&](const SectionClass* s) {
        return s == road.derivedSections[0].get() || s == road.derivedSections[1].get();
    };
    int doubled = 0;
    for (const RoadModelType* m : Inside(road, 250, 300)) {
        if (!(m->flags & _rmDoubleSection)) continue;
        ++doubled;
        EXPECT_TRUE(derived(m->fromSection) && derived(m->toSection)) << m->distance;
        // The extra section's lanes throughout, the road's own again after it.
        EXPECT_EQ(m->leftLaneCount, 2) << m->distance;
        EXPECT_EQ(m->rightLaneCount, 3) << m->distance;
    }
    EXPECT_GT(doubled, 5);
    // A station every metre along the lead-in, every ten after it.
    const std::vector<const RoadModelType*> lead = Inside(road, 255, 295), after = Inside(road, 305, 395);
    for (const auto* stations : {&lead, &after}) {
        ASSERT_GT(stations->size(), 2u);
        for (size_t i = 1; i < stations->size(); ++i)
            EXPECT_NEAR((*stations)[i]->distance - (*stations)[i - 1]->distance, stations == &lead ? 1 : 10,
                        1e-6)
                << (*stations)[i]->distance;
    }
    for (const RoadModelType* m : Inside(road, 300, 400)) {
        EXPECT_EQ(m->leftLaneCount, 2) << m->distance;
        EXPECT_EQ(m->rightLaneCount, 2) << m->distance;
    }
    // Rebuilding frees the old copies and makes new ones; the stations refer to the new.
    road.BuildModel(nullptr, 1, 1);
    ASSERT_EQ(road.derivedSections.size(), 2u);
    for (const RoadModelType* m : Inside(road, 250, 300))
        if (m->flags & _rmDoubleSection) {
            EXPECT_TRUE(derived(m->toSection));
        }
}

TEST_F(RoadProfiles, PlainTransitionAfterADoubleSectionBlendsItsOwnSections) {
    Generate(DoubleThenTransition());
    const std::vector<const RoadModelType*> in = Inside(Road(), 400, 500);
    ASSERT_GT(in.size(), 10u);
    for (const RoadModelType* m : in) {
        EXPECT_EQ(m->fromSection, project->Sections(1)) << m->distance;
        EXPECT_EQ(m->toSection, project->Sections(3)) << m->distance;
    }
    const RoadModelType* m = At(Road(), 452);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->summary.points[1].x, -6.04, 0.004);
}

} // namespace
