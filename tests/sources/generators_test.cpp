/*
 * Steps a traffic generator by hand and checks when it tries to put a car on the road. SetRate
 * turns cars per hour into a check interval and a chance per check; Step adds up the time and,
 * once a check is due and its random draw succeeds, calls Spawn. Most step tests replace Spawn
 * with a counter, so they need no road, project or profile. The draws come from one global random
 * state, so a test that depends on them seeds it just before stepping. The last tests make a
 * project current, because profile numbers are looked up there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"

namespace {

// A generator whose cars always find a lane (or never), counting its attempts.
class CountingGenerator : public TrafficGeneratorClass {
public:
    using TrafficGeneratorClass::TrafficGeneratorClass;
    // The return value tells Step whether a car was placed; on false the check stays due. Attempts
    // count refused cars too. The override has to clear spawnNow itself, or a forced spawn would
    // stay requested.
    bool Spawn() override {
        ++attempts;
        spawnNow = false;
        return lanesFree;
    }
    int attempts = 0;
    bool lanesFree = true;
};

// Switched on at a rate, at a usable road end.
struct Running : CountingGenerator {
    // The rate goes in first, but it does not switch the generator on: enabled and usable must
    // both be set before Step does anything.
    explicit Running(int32_t rate) : CountingGenerator(nullptr) {
        SetRate(rate);
        enabled = true;
        usable = true;
    }
};

// The chance is held at 0.1 while the interval stays within 1000 ms: 500 an hour gives 3,600,000 /
// 720 = 5000 checks, a tenth of which succeed. At 100 an hour that would need 3600 ms, so the
// interval stops at 1000 ms and the chance drops to 100 / 3600. At 361 the interval is 997.2 ms,
// cut to 997.
TEST(GeneratorRates, IntervalAndProbabilityFollowTheRate) {
    struct Case {
        int32_t rate;
        int32_t interval;
        double probability;
    } cases[] = {
        {500, 720, 0.1}, {100, 1000, 100 / 3600.0}, {360, 1000, 0.1}, {361, 997, 0.1}, {7200, 50, 0.1},
    };
    for (const Case& c : cases) {
        TrafficGeneratorClass g(nullptr);
        g.SetRate(c.rate);
        EXPECT_EQ(g.checkInterval, c.interval) << c.rate;
        EXPECT_NEAR(g.spawnProbability, c.probability, 1e-12) << c.rate;
    }
}

// The first SetRate(100) gives a chance other than a new generator's 0.1, so the test can tell a
// kept value from a reset one.
TEST(GeneratorRates, RateZeroStopsChecksButKeepsTheProbability) {
    TrafficGeneratorClass g(nullptr);
    g.SetRate(100);
    g.SetRate(0);
    EXPECT_EQ(g.checkInterval, -1);
    EXPECT_NEAR(g.spawnProbability, 100 / 3600.0, 1e-12);
    // Any address that is not null will do, as IsActive only has to find a profile set. It must
    // not be followed: the object behind it is a generator.
    g.profile = reinterpret_cast<TrafficProfileClass*>(&g);
    EXPECT_FALSE(g.IsActive());
    // Rate, speed and profile are each needed in turn. The enabled flag is not: it is still off
    // here while IsActive says true.
    g.SetRate(100);
    EXPECT_TRUE(g.IsActive());
    g.initialSpeed = 0;
    EXPECT_FALSE(g.IsActive());
    g.initialSpeed = 50;
    g.profile = nullptr;
    EXPECT_FALSE(g.IsActive());
}

TEST(GeneratorRates, ANewGeneratorRuns500AnHourAt50KmhButIsOff) {
    TrafficGeneratorClass g(nullptr);
    EXPECT_EQ(g.rate, 500);
    EXPECT_EQ(g.checkInterval, 720);
    EXPECT_EQ(g.initialSpeed, 50);
    EXPECT_FALSE(g.enabled);
    EXPECT_EQ(g.profileNumber, 1);
}

// The digits end at z, so 61 is 000z and 62 carries to 0010. Four digits hold 62^4 = 14,776,336
// names; beyond that the count wraps, and 62^4 + 5 gives 0005 again.
TEST(GeneratorNames, DriverNamesAreFourBase62Digits) {
    for (const auto& [counter, name] : {std::pair<uint32_t, const char*>{1, "0001"},
                                        {62, "0010"},
                                        {61, "000z"},
                                        {62 * 62 * 62 * 62 + 5, "0005"},
                                        {3843, "00zz"}})
        EXPECT_EQ(TrafficGeneratorClass::DriverNameOf(counter), name) << counter;
    const std::string a = TrafficGeneratorClass::MakeDriverName();
    EXPECT_NE(TrafficGeneratorClass::MakeDriverName(), a);
}

// The distance is 5.787 m, rounded to 5.79; the test's name leaves out the decimal point.
TEST(GeneratorSpacing, ACarAt50NeedsMoreThan579Metres) {
    EXPECT_NEAR(TrafficGeneratorClass::MinimumFreeSpace(50), 5.787, 0.001);
    EXPECT_DOUBLE_EQ(TrafficGeneratorClass::MinimumFreeSpace(0), 0);
}

// Even a requested spawn must wait while either flag is off. The unchanged seed proves that no
// draw was made, so an idle generator does not shift the random sequence of the others.
TEST(GeneratorSteps, OffOrUnusableGeneratorsNeitherCountNorDraw) {
    for (auto [enabled, usable] : {std::pair{false, true}, {true, false}}) {
        Running g(7200);
        g.enabled = enabled;
        g.usable = usable;
        g.spawnNow = true;
        zvrandom::SetRandSeed(7);
        g.Step(200);
        EXPECT_EQ(g.attempts, 0);
        EXPECT_EQ(g.elapsedTime, 0);
        EXPECT_EQ(zvrandom::RandSeed(), 7u);
    }
}

// The interval is 50 ms, yet each 200 ms step makes one check and moves the next one on by a
// single interval: after 2000 ms it stands at 500, and the backlog is not caught up within a step.
TEST(GeneratorSteps, AtMostOneCheckAStepWhateverTheRate) {
    Running g(7200);
    g.spawnProbability = 1;
    for (int i = 0; i < 10; ++i)
        g.Step(200);
    EXPECT_EQ(g.attempts, 10);
    EXPECT_DOUBLE_EQ(g.nextCheckTime, 10 * 50);
}

// A refusal leaves the next check at 0, so it is due again at once. Only the accepted car moves it
// to 1000, and the fourth step, still before that time, tries nothing.
TEST(GeneratorSteps, ARefusedCarIsTriedAgainAtTheNextStep) {
    Running g(100);
    g.spawnProbability = 1;
    g.lanesFree = false;
    g.Step(200);
    g.Step(200);
    EXPECT_EQ(g.attempts, 2);
    EXPECT_DOUBLE_EQ(g.nextCheckTime, 0);
    g.lanesFree = true;
    g.Step(200);
    EXPECT_DOUBLE_EQ(g.nextCheckTime, 1000);
    g.Step(200);
    EXPECT_EQ(g.attempts, 3);
}

// A failed draw uses up its check, unlike a refused car: the next one moves to 1000. The forced
// spawn then comes before that time and leaves the seed at 9.
TEST(GeneratorSteps, SpawnNowSkipsTheWaitAndTheDraw) {
    Running g(100);
    g.spawnProbability = 0;
    g.Step(200);
    EXPECT_EQ(g.attempts, 0);
    EXPECT_DOUBLE_EQ(g.nextCheckTime, 1000);
    g.spawnNow = true;
    zvrandom::SetRandSeed(9);
    g.Step(200);
    EXPECT_EQ(g.attempts, 1);
    EXPECT_FALSE(g.spawnNow);
    EXPECT_EQ(zvrandom::RandSeed(), 9u);
}

// Rate 0 sets the interval to -1, which never puts the next check in the future. Stopping such a
// generator therefore takes the enabled flag, not the rate alone.
TEST(GeneratorSteps, AnEnabledGeneratorAtRateZeroChecksEveryStep) {
    Running g(100);
    g.SetRate(0);
    g.spawnProbability = 1;
    for (int i = 0; i < 5; ++i)
        g.Step(200);
    EXPECT_EQ(g.attempts, 5);
}

// Cars in one simulated hour of 200 ms steps. With interval I >= 200 ms a check falls due at 0, I,
// 2I, ... (3,600,000 / I of them), each a car with probability p; below 200 ms a step makes one
// check, 18,000 of them. Three standard deviations of the binomial count.
TEST(GeneratorSteps, CarsInAnHourMatchTheRate) {
    struct Case {
        int32_t rate;
        uint32_t seed;
    } cases[] = {{500, 1}, {100, 2}, {1000, 3}, {7200, 4}};
    for (const Case& c : cases) {
        Running g(c.rate);
        const double interval = g.checkInterval, p = g.spawnProbability;
        // For 500 an hour this is 5000 checks at 0.1: 500 cars expected, a deviation of about 21,
        // so up to about 64 either way passes.
        const double checks = interval >= 200 ? std::ceil(3600000 / interval) : 18000;
        const double expected = checks * p, sd = std::sqrt(checks * p * (1 - p));
        zvrandom::SetRandSeed(c.seed);
        for (int i = 0; i < 18000; ++i)
            g.Step(200);
        EXPECT_NEAR(g.attempts, expected, 3 * sd) << c.rate << " expected " << expected;
        // One check a step caps this rate: 18,000 checks at 0.1 give 1800 cars, a quarter of the
        // 7200 asked for.
        if (c.rate == 7200) {
            EXPECT_NEAR(expected, 1800, 1e-9);
        }
        if (c.rate <= 1000) {
            EXPECT_NEAR(expected, c.rate, 0.5);
        }
    }
}

// The pattern records which steps tried a car, so two runs must agree in timing and not just in
// their totals.
TEST(GeneratorSteps, TheSameSeedGivesTheSameCars) {
    auto run = [](uint32_t seed) {
        Running g(500);
        zvrandom::SetRandSeed(seed);
        std::string pattern;
        for (int i = 0; i < 500; ++i) {
            const int before = g.attempts;
            g.Step(200);
            pattern += g.attempts > before ? '1' : '0';
        }
        return pattern;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

// The global points into the fixture, so it is cleared before the project member is destroyed.
struct GeneratorProject : ::testing::Test {
    ProjectClass project{nullptr};
    void SetUp() override { CurrentProject = &project; }
    void TearDown() override { CurrentProject = nullptr; }
};

// Profile numbers count from 1 in the current project. A new generator takes the first profile;
// AfterLoad replaces it by the one numbered, or by null when the number is past the end.
TEST_F(GeneratorProject, KeysAndProfileNumbersResolveAfterLoading) {
    auto* first = new TrafficProfileClass(&project);
    auto* second = new TrafficProfileClass(&project);
    project.trafficProfiles->Add(first);
    EXPECT_EQ(TrafficGeneratorClass(nullptr).profile, first);
    project.trafficProfiles->Add(second);
    auto generator = std::make_unique<TrafficGeneratorClass>(nullptr);
    TrafficGeneratorClass* g = generator.get();
    auto set = [&](const std::string& key, long double number) {
        ImportVariantClass v;
        v.SetNumber(number);
        return g->ImportField(key, {}, v);
    };
    EXPECT_TRUE(set("enabled", 1) && set("basicRate", 100) && set("basicProfile", 2) &&
                set("initialSpeed", 40));
    EXPECT_FALSE(set("unknownKey", 1));
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->enabled);
    EXPECT_EQ(g->rate, 100);
    EXPECT_EQ(g->checkInterval, 1000);
    EXPECT_EQ(g->initialSpeed, 40);
    g->AfterLoad();
    EXPECT_EQ(g->profile, second);
    g->profileNumber = 3;
    g->AfterLoad();
    EXPECT_EQ(g->profile, nullptr);
}

// A plain clone shares the profile pointer. With asIndices the pointer stays null and only the
// number goes along, since a pointer would lead back into the old project.
TEST_F(GeneratorProject, ACloneCopiesTheSettingsAndAcrossProjectsTheProfileNumber) {
    auto* profile = new TrafficProfileClass(&project);
    project.trafficProfiles->Add(profile);
    TrafficGeneratorClass g(nullptr);
    g.enabled = true;
    g.initialSpeed = 30;
    g.SetRate(100);
    for (bool asIndices : {false, true}) {
        std::unique_ptr<DBObjectClass> copy = g.Clone(nullptr, asIndices, nullptr);
        auto* c = ZvAs<TrafficGeneratorClass>(copy.get());
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->enabled);
        EXPECT_EQ(c->initialSpeed, 30);
        EXPECT_EQ(c->rate, 100);
        EXPECT_EQ(c->checkInterval, 1000);
        EXPECT_EQ(c->profile, asIndices ? nullptr : profile);
        EXPECT_EQ(c->profileNumber, 1);
    }
}

TEST_F(GeneratorProject, EachRoadEndKnowsWhichItIs) {
    RoadClass road(&project);
    EXPECT_FALSE(road.trafficGeneratorStart->IsAtRoadEnd());
    EXPECT_TRUE(road.trafficGeneratorFinish->IsAtRoadEnd());
    EXPECT_EQ(road.trafficGeneratorStart->Road(), &road);
}

} // namespace
