/*
 * Exercises FlashSequencerClass, which holds a list of signal steps and moves round it while
 * active. The helpers pack the three out-parameters of CurrentStep and NextStep into a Step, so a
 * test compares a whole step at once. Steps are added first, then the sequence is activated, which
 * takes at least two of them, and then it is stepped. Clear drops the steps and the position but
 * leaves the active flag.
 */
#include <gtest/gtest.h>

#include "intersections/FlashSequencer.h"
#include "platform/ZvAssert.h"

using enum SignalDirectionType;
using enum SignalCommandType;

namespace flashtest {
struct Step {
    SignalDirectionArrayType directions;
    SignalCommandArrayType commands;
    // No step used here lasts -1, so a call that leaves the duration unwritten cannot match an
    // expected step.
    float duration = -1;
    bool operator==(const Step&) const = default;
};
const Step Off{{_sdMainLight}, {_scOff}, 0};
const Step Yellow{{_sdMainLight}, {_scYellowOn}, 2.0f};
const Step Dark{{_sdMainLight, _sdStraight}, {_scOff, _scRedFlashing}, 1.5f};

void Add(FlashSequencerClass& s, const Step& step) {
    s.AddStep(step.directions, step.commands, step.duration);
}
Step Current(const FlashSequencerClass& s) {
    Step out;
    s.CurrentStep(out.directions, out.commands, out.duration);
    return out;
}
Step Next(FlashSequencerClass& s) {
    Step out;
    s.NextStep(out.directions, out.commands, out.duration);
    return out;
}
} // namespace flashtest
using namespace flashtest;

TEST(FlashSequencer, PlaysItsStepsRoundAndRound) {
    FlashSequencerClass s(nullptr);
    // Added and cleared again, so that a leftover would show up as the current step in place of
    // Yellow.
    Add(s, Dark);
    s.Clear();
    Add(s, Yellow);
    Add(s, Dark);
    s.SetActive(true);
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(Current(s), Yellow);
    EXPECT_EQ(Next(s), Dark);
    EXPECT_EQ(Current(s), Dark);
    EXPECT_EQ(Next(s), Yellow);
    EXPECT_EQ(Next(s), Dark);
    EXPECT_EQ(Next(s), Yellow);

    // Three steps wrap after the third.
    Step third{{_sdRightTurn}, {_scGreenOn}, 0.5f};
    // The sequence stands on Yellow, its first step. Adding while active appends at the end and
    // leaves the position alone, so Dark still comes next.
    Add(s, third);
    EXPECT_EQ(Next(s), Dark);
    EXPECT_EQ(Next(s), third);
    EXPECT_EQ(Next(s), Yellow);
}

TEST(FlashSequencer, MainLightOffWithoutACurrentStep) {
    FlashSequencerClass empty(nullptr);
    EXPECT_EQ(Current(empty), Off);

    FlashSequencerClass idle(nullptr);
    Add(idle, Yellow);
    Add(idle, Dark);
    EXPECT_EQ(Current(idle), Off) << "never activated";

    idle.SetActive(true);
    // Moves to the second step, so that Clear has a position to reset.
    Next(idle);
    idle.Clear();
    EXPECT_EQ(idle.CurrentIndex(), -1);
    EXPECT_EQ(Current(idle), Off);
    EXPECT_TRUE(idle.Active()) << "clearing keeps the flag";
    // Too few steps to move: off, and nothing moves.
    Add(idle, Yellow);
    EXPECT_EQ(Next(idle), Off);
    EXPECT_EQ(idle.CurrentIndex(), -1);
    Add(idle, Dark);
    EXPECT_EQ(Next(idle), Yellow) << "from no step the next is the first";
}

TEST(FlashSequencer, StepsAreCopies) {
    FlashSequencerClass s(nullptr);
    SignalDirectionArrayType d{_sdMainLight};
    SignalCommandArrayType c{_scYellowOn};
    s.AddStep(d, c, 2.0f);
    d[0] = _sdLeftTurn;
    c[0] = _scGreenOn;
    // Activation needs two steps, and this one carries the changed arrays, so the first must still
    // read as Yellow.
    s.AddStep(d, c, 2.0f);
    s.SetActive(true);
    EXPECT_EQ(Current(s), Yellow);
}

TEST(FlashSequencer, Assertions) {
    FlashSequencerClass s(nullptr);
    try {
        s.AddStep({_sdMainLight, _sdLeftTurn}, {_scOff}, 1.0f);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Invalid array parameters");
    }
    EXPECT_EQ(s.StepCount(), 0) << "nothing added";

    Add(s, Yellow);
    try {
        s.SetActive(true);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Insufficient items in sequence list for flashing");
    }
    EXPECT_FALSE(s.Active());

    Add(s, Dark);
    try {
        // Two steps are now present, so the missing activation alone causes the assertion.
        Next(s);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Invalid request: not active");
    }
    EXPECT_EQ(s.CurrentIndex(), -1);

    // Switching off needs no steps, and an inactive sequence cannot be stepped.
    s.SetActive(true);
    // Leaves an active sequence with no steps, the state in which switching off must still work.
    s.Clear();
    EXPECT_NO_THROW(s.SetActive(false));
    EXPECT_THROW(Next(s), EAssertionFailed);
}
