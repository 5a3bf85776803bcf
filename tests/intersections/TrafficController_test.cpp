#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "tests/intersections/SignalTestSupport.h"

namespace signal_test {

namespace {

// Two phases: phase 1 green on road 1 (approaches 1 and 2), phase 2 on road 2 (approaches 3 and 4).
struct TwoPhases {
    PhaseScene scene;
    std::unique_ptr<TrafficControllerClass> controller;
    TrafficPhaseClass* first = nullptr;
    TrafficPhaseClass* second = nullptr;

    explicit TwoPhases(TrafficControlCountryType country = TrafficControlCountryType::_Japan)
        : scene(country), controller(scene.Controller()) {
        first = controller->AddPhase();
        second = controller->AddPhase();
        GreenAt(*first, {1, 2});
        GreenAt(*second, {3, 4});
        first->RebuildDrivepaths();
        second->RebuildDrivepaths();
    }
};

constexpr Cmd G = Cmd::_scGreenOn, Y = Cmd::_scYellowOn, R = Cmd::_scRedOn, RY = Cmd::_scRedAndYellowOn,
              O = Cmd::_scOff;

// What the main lights of approach 1 (phase 1's road) and approach 3 (phase 2's road) show from one time
// to the next, in seconds after the reset.
struct Row {
    double from, to;
    Cmd approach1, approach3;
};

// Green 10 s, yellow 3 s, red 2 s per phase: a cycle of 30 s.
const std::vector<Row> kPlainTimeline{
    {0, 10, G, R},  {10, 13, Y, R}, {13, 15, R, R}, {15, 25, R, G}, {25, 28, R, Y}, {28, 30, R, R},
    {30, 40, G, R}, {40, 43, Y, R}, {43, 45, R, R}, {45, 55, R, G}, {55, 58, R, Y}, {58, 60, R, R},
};

// China adds 2 s of red-and-amber before a phase turns green, shown on every call in the last 2 s of the
// running phase (the step to red in the same call overrides it once), and flashes the last 2 s of green
// in half seconds; after the reset the flash flag is still off, so the first window starts with a full
// second lit.
const std::vector<Row> kChinaTimeline{
    {0, 9, G, R},       {9, 9.5, O, R},     {9.5, 10, G, R},   {10, 13, Y, R},     {13, 13.25, R, R},
    {13.25, 15, R, RY}, {15, 23, R, G},     {23, 23.5, R, O},  {23.5, 24, R, G},   {24, 24.5, R, O},
    {24.5, 25, R, G},   {25, 28, R, Y},     {28, 28.25, R, R}, {28.25, 30, RY, R}, {30, 38, G, R},
    {38, 38.5, O, R},   {38.5, 39, G, R},   {39, 39.5, O, R},  {39.5, 40, G, R},   {40, 43, Y, R},
    {43, 43.25, R, R},  {43.25, 45, R, RY}, {45, 53, R, G},    {53, 53.5, R, O},   {53.5, 54, R, G},
    {54, 54.5, R, O},   {54.5, 55, R, G},   {55, 58, R, Y},    {58, 58.25, R, R},  {58.25, 60, RY, R},
};

SignalTimeType PhaseOneState(double t) {
    const double c = std::fmod(t, 30);
    return c < 10 ? SignalTimeType::_stGreen : c < 13 ? SignalTimeType::_stYellow : SignalTimeType::_stRed;
}

} // namespace

TEST(TrafficController, TimelineOfTwoCyclesFollowsEachCountrysDefaults) {
    struct Case {
        TrafficControlCountryType country;
        const std::vector<Row>* timeline;
    };
    for (const Case& c : {Case{TrafficControlCountryType::_Japan, &kPlainTimeline},
                          Case{TrafficControlCountryType::_NewZealand, &kPlainTimeline},
                          Case{TrafficControlCountryType::_Korea, &kPlainTimeline},
                          Case{TrafficControlCountryType::_China, &kChinaTimeline}}) {
        SCOPED_TRACE(int(c.country));
        TwoPhases s(c.country);
        EXPECT_FLOAT_EQ(s.controller->CycleLength(), 30);
        EXPECT_FLOAT_EQ(s.controller->CycleTime(), 15);
        s.controller->Reset();
        IntersectionDrivepathClass& road1 = s.scene.Path(1, PathDir::_straightThru);
        IntersectionDrivepathClass& road2 = s.scene.Path(3, PathDir::_straightThru);
        // Samples half way between the quarter seconds, so that no sample falls on a change.
        double t = 0.125;
        s.controller->Advance(125);
        for (; t < 60; t += 0.25, s.controller->Advance(250)) {
            const Row* row = nullptr;
            for (const Row& r : *c.timeline)
                if (t >= r.from && t < r.to) row = &r;
            ASSERT_NE(row, nullptr) << t;
            ASSERT_EQ(s.scene.Model(1).Main(), row->approach1) << "t = " << t;
            ASSERT_EQ(s.scene.Model(3).Main(), row->approach3) << "t = " << t;
            ASSERT_EQ(s.scene.Model(2).Main(), s.scene.Model(1).Main()) << "t = " << t;
            ASSERT_EQ(s.first->State(), PhaseOneState(t)) << "t = " << t;
            ASSERT_EQ(road1.SignalState.load(), uint8_t(PhaseOneState(t))) << "t = " << t;
            ASSERT_EQ(road2.SignalState.load(), uint8_t(PhaseOneState(t + 15))) << "t = " << t;
        }
    }
}

TEST(TrafficController, WithoutPhasesTheMainLightsFlashYellowEveryTwoSeconds) {
    PhaseScene scene;
    auto controller = scene.Controller();
    controller->Advance(5000);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_TRUE(scene.Model(k).received.empty()) << "never reset: nothing runs";
    controller->Reset();
    EXPECT_EQ(controller->CurrentPhaseIndex(), 0);
    for (int32_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(scene.Model(k).shown, (std::array<Cmd, 4>{Y, O, O, O})) << k;
        scene.Model(k).shown[1] = G;
    }
    const std::vector<std::pair<double, Cmd>> steps{{1999, Y}, {2, O},    {1999, O},
                                                    {2, Y},    {4000, Y}, {2000, O}};
    for (const auto& [dt, main] : steps) {
        controller->Advance(dt);
        for (int32_t k = 1; k <= 4; ++k) {
            EXPECT_EQ(scene.Model(k).Main(), main) << k << " after " << dt;
            // The steps after the first leave the arrows alone.
            EXPECT_EQ(scene.Model(k).shown[1], G) << k;
        }
    }
    // A phase added in flash mode waits for the next reset.
    TrafficPhaseClass* p = controller->AddPhase();
    GreenAt(*p, {1});
    controller->Advance(2000);
    EXPECT_NE(scene.Model(1).Main(), G);
    controller->Reset();
    EXPECT_EQ(scene.Model(1).Main(), G);
}

TEST(TrafficController, OffsetsAreReducedByWholeCyclesAndBadOnesIgnored) {
    struct Case {
        float offset;
        double stateTimer;
        int32_t phase;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases{
        {0, 10000, 1},
        {40, 5000, 2},
        {30, 10000, 1},
        {10, 5000, 2},
        {-5, 10000, 1},
        {inf, 10000, 1},
        {std::nanf(""), 10000, 1},
        {3e9f + 40, 0, 0},
    };
    size_t resetCommands = 0;
    for (const Case& c : cases) {
        TwoPhases s;
        s.controller->SetOffsetTime(c.offset);
        s.controller->Reset();
        // An offset that comes to nothing commands no lamp beyond the reset's.
        const size_t commands = s.scene.Model(1).received.size();
        if (c.offset == 0) resetCommands = commands;
        if (c.phase == 1) {
            EXPECT_EQ(commands, resetCommands) << c.offset;
        }
        if (c.phase == 0) {
            // Far beyond single precision's whole seconds: only that it ends, inside the cycle.
            EXPECT_GE(s.controller->PhaseTimer(), 0) << c.offset;
            EXPECT_LE(s.controller->PhaseTimer(), 15000) << c.offset;
            continue;
        }
        EXPECT_EQ(s.controller->CurrentPhaseIndex(), c.phase) << c.offset;
        EXPECT_DOUBLE_EQ(s.controller->StateTimer(), c.stateTimer) << c.offset;
    }
    // With every phase disabled there is no cycle to reduce by.
    TwoPhases s;
    s.first->SetEnabled(false);
    s.second->SetEnabled(false);
    EXPECT_FLOAT_EQ(s.controller->CycleLength(), 0);
    s.controller->SetOffsetTime(12);
    s.controller->Reset();
    EXPECT_EQ(s.controller->CurrentPhaseIndex(), 1);
    EXPECT_DOUBLE_EQ(s.controller->StateTimer(), 10000);
}

TEST(TrafficController, ZeroYellowAndRedGoStraightToTheNextGreen) {
    TwoPhases s;
    s.controller->SetOverride(SignalTimeType::_stYellow, true);
    s.controller->SetOverride(SignalTimeType::_stRed, true);
    s.controller->Reset();
    s.controller->Advance(10001);
    EXPECT_EQ(s.controller->CurrentPhaseIndex(), 2);
    EXPECT_EQ(s.first->State(), SignalTimeType::_stRed);
    EXPECT_EQ(s.second->State(), SignalTimeType::_stGreen);
    EXPECT_EQ(s.scene.Model(3).Main(), G);
    EXPECT_EQ(s.scene.Model(1).Main(), R);
}

TEST(TrafficController, APhaseOfNoLengthIsPassedThroughInTheSameCall) {
    TwoPhases s;
    for (SignalTimeType part : {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed})
        s.second->SetOverride(part, true);
    s.controller->Reset();
    s.controller->Advance(15250);
    EXPECT_EQ(s.controller->CurrentPhaseIndex(), 1);
    EXPECT_DOUBLE_EQ(s.controller->StateTimer(), 9750);
    EXPECT_EQ(s.second->State(), SignalTimeType::_stRed);
    EXPECT_EQ(s.scene.Model(1).Main(), G);
}

// One phase of no green and no yellow: the end of its red and the green of no length that follows are
// passed through within one step, up to the next red.
TEST(TrafficController, ASinglePhaseWithoutGreenRunsFromRedToRedInOneStep) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* only = controller->AddPhase();
    GreenAt(*only, {1, 2});
    only->RebuildDrivepaths();
    for (SignalTimeType part :
         {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed}) {
        controller->SetOverride(part, true);
        controller->SetPartTime(part, part == SignalTimeType::_stRed ? 2 : 0);
    }
    controller->Reset();
    controller->Advance(5000);
    EXPECT_EQ(only->State(), SignalTimeType::_stRed);
    EXPECT_DOUBLE_EQ(controller->StateTimer(), 1000);
}

TEST(TrafficController, TimesOfZeroOrBelowEndTheStepInsteadOfLoopingForEver) {
    for (float green : {0.0f, -1.0f, -1e30f}) {
        TwoPhases s;
        for (SignalTimeType part :
             {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed}) {
            s.controller->SetOverride(part, true);
            s.controller->SetPartTime(part, part == SignalTimeType::_stGreen ? green : 0);
        }
        s.controller->SetOffsetTime(7);
        s.controller->Reset();
        s.controller->Advance(200);
        EXPECT_LT(s.controller->StateTimer(), 1) << green;
    }
    // A step that is not a number of milliseconds is no step.
    TwoPhases s;
    s.controller->Reset();
    s.controller->Advance(std::numeric_limits<double>::infinity());
    s.controller->Advance(std::nan(""));
    EXPECT_DOUBLE_EQ(s.controller->StateTimer(), 10000);
    s.controller->Advance(10500);
    EXPECT_EQ(s.first->State(), SignalTimeType::_stYellow);
}

// Times far below a step's length: each call still changes a bounded number of states, and the cycle goes
// on from where the last call left it.
TEST(TrafficController, TinyTimesChangeABoundedNumberOfStatesPerCall) {
    for (float time : {1e-6f, 1e-9f}) {
        SCOPED_TRACE(time);
        TwoPhases s;
        for (SignalTimeType part :
             {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed}) {
            s.controller->SetOverride(part, true);
            s.controller->SetPartTime(part, time);
        }
        s.controller->Reset();
        for (int call = 0; call < 3; ++call) {
            const size_t before = s.scene.Model(1).received.size();
            s.controller->Advance(200);
            const size_t commands = s.scene.Model(1).received.size() - before;
            EXPECT_GT(commands, 0u) << call;
            EXPECT_LT(commands, 1000u) << call;
            EXPECT_GE(s.controller->StateTimer(), 0) << call;
        }
    }
}

// A step of many cycles ends the call after a few of them; the controller then runs on in step with its
// times, as after any state change.
TEST(TrafficController, AStepOfManyCyclesLeavesARunningCycle) {
    TwoPhases s;
    s.controller->Reset();
    s.controller->Advance(30000.0 * 1000 + 125);
    const double state = s.controller->StateTimer(), phase = s.controller->PhaseTimer();
    EXPECT_GE(state, 0);
    EXPECT_LE(state, 10000);
    EXPECT_GE(phase, state);
    TrafficPhaseClass* current = s.controller->CurrentPhase();
    ASSERT_NE(current, nullptr);
    const SignalTimeType was = current->State();
    s.controller->Advance(state + 1);
    EXPECT_TRUE(s.controller->CurrentPhase() != current || current->State() != was);
}

// A green-flashing time beyond every integer (set through the interface: the reader refuses it) flashes
// the whole green without overflowing the half-second count.
TEST(TrafficController, HugeFlashingTimesCountInRange) {
    for (float flashing : {1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(flashing);
        TwoPhases s;
        s.controller->SetOverride(SignalTimeType::_stGreenFlashing, true);
        s.controller->SetPartTime(SignalTimeType::_stGreenFlashing, flashing);
        s.controller->Reset();
        for (int k = 0; k < 44; ++k)
            s.controller->Advance(250);
        EXPECT_EQ(s.first->State(), SignalTimeType::_stYellow);
    }
}

TEST(TrafficController, OneLargeStepEndsWhereSmallStepsEnd) {
    TwoPhases big(TrafficControlCountryType::_China), small(TrafficControlCountryType::_China);
    big.controller->Reset();
    small.controller->Reset();
    big.controller->Advance(71250);
    for (int k = 0; k < 285; ++k)
        small.controller->Advance(250);
    EXPECT_EQ(big.controller->CurrentPhaseIndex(), small.controller->CurrentPhaseIndex());
    EXPECT_EQ(big.first->State(), small.first->State());
    EXPECT_EQ(big.second->State(), small.second->State());
    EXPECT_DOUBLE_EQ(big.controller->StateTimer(), small.controller->StateTimer());
    EXPECT_DOUBLE_EQ(big.controller->PhaseTimer(), small.controller->PhaseTimer());
    // 71.25 s: the third cycle's phase 1 in its yellow.
    EXPECT_EQ(big.controller->CurrentPhaseIndex(), 1);
    EXPECT_EQ(big.first->State(), SignalTimeType::_stYellow);
    EXPECT_EQ(big.scene.Model(1).Main(), Y);
    EXPECT_EQ(big.scene.Model(3).Main(), small.scene.Model(3).Main());
}

TEST(TrafficController, ADeletedCurrentPhaseLeavesTheControllerIdleUntilReset) {
    TwoPhases s;
    s.controller->Reset();
    s.controller->Advance(16000);
    ASSERT_EQ(s.controller->CurrentPhaseIndex(), 2);
    IZvTrafficPhase* handle = s.second;
    s.controller->DeletePhase(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(s.controller->CurrentPhase(), nullptr);
    s.controller->Advance(60000);
    EXPECT_EQ(s.controller->CurrentPhaseIndex(), 2);
    s.controller->Reset();
    EXPECT_EQ(s.controller->CurrentPhaseIndex(), 1);
    EXPECT_EQ(s.controller->PhaseCount(), 1);
}

// Paths released anew while the cycle runs get the states that stepping gave the old ones, a path the
// next phase shares included.
TEST(TrafficController, StatesShownOnNewPathsAreThoseOfTheRunningCycle) {
    TwoPhases s;
    s.second->Setting(1)->SetCommand(Dir::_sdStraight, Cmd::_scGreenOn);
    s.second->RebuildDrivepaths();
    ASSERT_TRUE(s.second->ContainsDrivepath(&s.scene.Path(1, PathDir::_straightThru)));
    s.controller->Reset();
    double now = 0;
    for (double t : {5.0, 11.0, 14.0, 20.0, 26.0, 29.0, 31.0}) {
        s.controller->Advance((t - now) * 1000);
        now = t;
        auto& paths = *s.scene.x->intersectionDrivepaths;
        const int32_t count = s.scene.x->DrivepathCount();
        std::vector<uint8_t> stepped;
        for (int32_t i = 1; i <= count; ++i) {
            stepped.push_back(paths.Item(i)->SignalState.load());
            paths.Item(i)->SignalState.store(7);
        }
        s.controller->ShowStatesOnDrivepaths();
        for (int32_t i = 1; i <= count; ++i)
            EXPECT_EQ(paths.Item(i)->SignalState.load(), stepped[size_t(i - 1)])
                << "path " << i << " at " << t;
    }
}

// Signal times are seconds from 0 to a day: anything else read from a scene ends the reading with an error
// that names the key, for the controller's and a phase's own times and for the project's defaults.
TEST(TrafficController, SignalTimesOutsideZeroToADayAreRefusedWhenRead) {
    TwoPhases s;
    TrafficControllerClass controller(s.scene.x);
    TrafficPhaseClass phase(&controller);
    using Reader = std::function<bool(const std::string&, ImportVariantClass&)>;
    const std::vector<std::pair<std::string, Reader>> readers{
        {"greenFlashingTime",
         [&](const std::string& key, ImportVariantClass& v) { return controller.ImportField(key, {}, v); }},
        {"yellowTime",
         [&](const std::string& key, ImportVariantClass& v) { return phase.ImportField(key, {}, v); }},
        {"trafficSignalDefaultRedTime",
         [&](const std::string& key, ImportVariantClass& v) {
             return s.scene.project.ImportField(key, {}, v);
         }},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const auto& [key, read] : readers) {
        for (double bad : {nan, inf, -inf, -1.0, -1e-9, 86400.5, 1e30}) {
            ImportVariantClass v;
            v.SetNumber(bad);
            try {
                read(key, v);
                ADD_FAILURE() << key << " = " << bad << " was taken";
            } catch (const ERangeError& e) {
                EXPECT_NE(std::string(e.what()).find("\"" + key + "\""), std::string::npos) << e.what();
            }
        }
        for (double good : {0.0, 1e-9, 2.5, 86400.0}) {
            ImportVariantClass v;
            v.SetNumber(good);
            EXPECT_TRUE(read(key, v)) << key << " = " << good;
        }
    }
    EXPECT_FLOAT_EQ(controller.OwnPartTime(SignalTimeType::_stGreenFlashing), 86400);
    EXPECT_FLOAT_EQ(phase.OwnPartTime(SignalTimeType::_stYellow), 86400);
    EXPECT_FLOAT_EQ(s.scene.project.signalDefaultTimes[2], 86400);
}

TEST(TrafficController, SceneKeysExportAndCopy) {
    TwoPhases s;
    s.controller->SetOffsetTime(12.5f);
    s.controller->SetOverride(SignalTimeType::_stRed, true);
    s.controller->SetPartTime(SignalTimeType::_stRed, 4);
    s.scene.x->Renumber();
    TMemoryStream out;
    ExportClass e(out);
    s.controller->Export(e);
    const std::string text = out.AsString();
    for (const char* line : {"offsetTime = 12.5", "overrideRedTime = 1", "redTime = 4",
                             "phase = TrafficPhaseClass", "name = \"Phase 2\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    TrafficControllerClass read(s.scene.x);
    struct Key {
        const char* name;
        double value;
    };
    for (const Key& k : {Key{"offsetTime", 40}, Key{"overrideGreenTime", 1}, Key{"greenTime", 20}}) {
        ImportVariantClass v;
        v.SetNumber(k.value);
        EXPECT_TRUE(read.ImportField(k.name, {}, v)) << k.name;
    }
    ImportVariantClass phase;
    phase.SetObject(s.first->Clone(nullptr, true, nullptr));
    EXPECT_TRUE(read.ImportField("phase", {}, phase));
    ImportVariantClass wrong;
    wrong.SetObject(std::make_unique<TrafficPhaseSignalSettingClass>(nullptr));
    EXPECT_ANY_THROW(read.ImportField("phase", {}, wrong));
    read.AfterLoad();
    EXPECT_EQ(read.PhaseCount(), 1);
    EXPECT_FLOAT_EQ(read.OffsetTime(), 40);
    EXPECT_FLOAT_EQ(read.Phase(1)->PartTime(SignalTimeType::_stGreen), 20);
    EXPECT_EQ(read.Phase(1)->DrivepathCount(), 6);

    auto copy = s.controller->Clone(s.scene.x, false, nullptr);
    auto* c = static_cast<TrafficControllerClass*>(copy.get());
    EXPECT_EQ(c->PhaseCount(), 2);
    EXPECT_FLOAT_EQ(c->OffsetTime(), 12.5f);
    EXPECT_FLOAT_EQ(c->Phase(2)->PartTime(SignalTimeType::_stRed), 4);
    EXPECT_EQ(c->Phase(2)->DrivepathCount(), 6);
    IZvTrafficController* iface = nullptr;
    ASSERT_EQ(c->QueryInterface(IZvTrafficController::IID, reinterpret_cast<void**>(&iface)), S_OK);
    iface->ExchangePhases(1, 2);
    EXPECT_EQ(c->Phase(1)->GetName(), "Phase 2");
    EXPECT_FLOAT_EQ(iface->EnabledPartTimeSum(SignalTimeType::_stRed), 8);
}

} // namespace signal_test
