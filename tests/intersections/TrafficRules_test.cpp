/*
 * Checks what four countries' traffic rules answer: fixed yes/no properties, default signal times,
 * and the commands a light gets in each phase. The rule objects are built without an owner and
 * hold no state shared between tests. LightCommands returns a list of settings, which AsPairs
 * reduces to direction and command so that a whole answer, its order included, is compared in one
 * expectation. New Zealand and China are held to one rule for lights, Japan and Korea to another
 * for arrows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "intersections/TrafficRules.h"

using enum SignalTimeType;
using enum SignalDirectionType;
using enum SignalCommandType;

namespace trafficrulestest {
using Pairs = std::vector<std::pair<SignalDirectionType, SignalCommandType>>;
// Keeps the order of the settings, so a test that expects two commands also fixes which comes
// first.
Pairs AsPairs(const TrafficRulesSignalSettingsArray& a) {
    Pairs p;
    for (auto& s : a)
        p.push_back({s.direction, s.command});
    return p;
}
} // namespace trafficrulestest
using trafficrulestest::AsPairs;
using trafficrulestest::Pairs;

TEST(TrafficRules, CountryAnswers) {
    TrafficRulesJapanClass japan(nullptr);
    TrafficRulesNewZealandClass nz(nullptr);
    TrafficRulesKoreaClass korea(nullptr);
    TrafficRulesChinaClass china(nullptr);
    // The position in this array is the index into the three answer tables below and is what a
    // failure prints: 0 Japan, 1 New Zealand, 2 Korea, 3 China.
    const TrafficRulesClass* all[] = {&japan, &nz, &korea, &china};
    const bool giveWay[] = {false, false, true, false}, right[] = {false, false, true, true},
               turners[] = {false, true, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->PlanTurnsAwayFromMedianGiveWay(), giveWay[i]) << i;
        EXPECT_EQ(all[i]->DrivesOnRight(), right[i]) << i;
        EXPECT_EQ(all[i]->TurnersGiveWayVariant(), turners[i]) << i;
        SignalTimesType t{};
        all[i]->DefaultTimes(t);
        SignalTimesType expected = i == 3 ? SignalTimesType{10, 3, 2, 2, 2} : SignalTimesType{10, 3, 2, 0, 0};
        EXPECT_EQ(t, expected) << i;
        // One bit per time in use: 0x07 sets three bits for the three non-zero times 10, 3, 2, and
        // 0x1F sets five for China's 10, 3, 2, 2, 2.
        EXPECT_EQ(all[i]->UsedSignalTimes(), i == 3 ? 0x1F : 0x07) << i;
    }
    // The virtual constructor makes the right class.
    std::unique_ptr<InterfacedObjectClass> made(TrafficRulesKoreaClass::Class.Create(nullptr));
    EXPECT_TRUE(made->InheritsFrom(&TrafficRulesClass::Class));
    // The base class has no creator, so only a concrete country's class can be made this way.
    EXPECT_EQ(TrafficRulesClass::Class.Create, nullptr);
}

TEST(TrafficRules, PlainRule) {
    TrafficRulesNewZealandClass nz(nullptr);
    TrafficRulesChinaClass china(nullptr);
    for (const TrafficRulesClass* r :
         {static_cast<const TrafficRulesClass*>(&nz), static_cast<const TrafficRulesClass*>(&china)}) {
        for (SignalDirectionType d : {_sdMainLight, _sdRightTurn}) {
            // A green followed by green skips the yellow; the next check, with red to follow, gets
            // it.
            EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, d, _scGreenOn, _scGreenOn)),
                      (Pairs{{d, _scGreenOn}}));
            EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, d, _scGreenOn, _scRedOn)),
                      (Pairs{{d, _scYellowOn}}));
            EXPECT_EQ(AsPairs(r->LightCommands(_stRed, d, _scGreenOn, _scRedOn)), (Pairs{{d, _scRedOn}}));
            EXPECT_EQ(AsPairs(r->LightCommands(_stRed, d, _scGreenOn, _scGreenOn)), (Pairs{{d, _scGreenOn}}));
            EXPECT_EQ(AsPairs(r->LightCommands(_stGreen, d, _scRedOn, _scOff)), (Pairs{{d, _scRedOn}}));
            EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, d, _scRedFlashing, _scOff)),
                      (Pairs{{d, _scRedFlashing}}));
            // No red-and-amber lead-in is shown under this rule: the phase answers off even before
            // a green.
            EXPECT_EQ(AsPairs(r->LightCommands(_stLeadinRedAmber, d, _scGreenOn, _scOff)),
                      (Pairs{{d, _scOff}}));
        }
    }
}

TEST(TrafficRules, ArrowRule) {
    TrafficRulesJapanClass japan(nullptr);
    TrafficRulesKoreaClass korea(nullptr);
    // An arrow has no yellow of its own: it goes dark and a second command puts the warning on the
    // main light. Japan and Korea differ only in that second command.
    EXPECT_EQ(AsPairs(japan.LightCommands(_stYellow, _sdRightTurn, _scGreenOn, _scOff)),
              (Pairs{{_sdRightTurn, _scOff}, {_sdMainLight, _scYellowOn}}));
    EXPECT_EQ(AsPairs(korea.LightCommands(_stYellow, _sdRightTurn, _scGreenOn, _scOff)),
              (Pairs{{_sdRightTurn, _scOff}, {_sdMainLight, _scRedAndYellowOn}}));
    for (const TrafficRulesClass* r :
         {static_cast<const TrafficRulesClass*>(&japan), static_cast<const TrafficRulesClass*>(&korea)}) {
        // A red arrow is lit during the green phase and dark in yellow and red.
        EXPECT_EQ(AsPairs(r->LightCommands(_stGreen, _sdLeftTurn, _scRedOn, _scOff)),
                  (Pairs{{_sdLeftTurn, _scRedOn}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, _sdLeftTurn, _scRedOn, _scOff)),
                  (Pairs{{_sdLeftTurn, _scOff}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stRed, _sdLeftTurn, _scRedOn, _scOff)),
                  (Pairs{{_sdLeftTurn, _scOff}}));
        // An arrow that is green now and next stays lit through yellow and red; with red to follow
        // it goes dark instead.
        EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, _sdStraight, _scGreenOn, _scGreenOn)),
                  (Pairs{{_sdStraight, _scGreenOn}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stRed, _sdStraight, _scGreenOn, _scGreenOn)),
                  (Pairs{{_sdStraight, _scGreenOn}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stRed, _sdStraight, _scGreenOn, _scRedOn)),
                  (Pairs{{_sdStraight, _scOff}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stGreenFlashing, _sdStraight, _scGreenOn, _scGreenOn)),
                  (Pairs{{_sdStraight, _scOff}}));
        // The main light follows the plain rule.
        EXPECT_EQ(AsPairs(r->LightCommands(_stYellow, _sdMainLight, _scGreenOn, _scRedOn)),
                  (Pairs{{_sdMainLight, _scYellowOn}}));
        EXPECT_EQ(AsPairs(r->LightCommands(_stLeadinRedAmber, _sdMainLight, _scGreenOn, _scRedOn)),
                  (Pairs{{_sdMainLight, _scOff}}));
    }
}
