// On-screen messages: the list's rules, and the lines drawn over a frame and timed out.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Clock.h"
#include "scenery/MessageClass.h"

using namespace frame_test;

namespace {

// Tests MessageClass as a list of text lines, first on its own and then drawn over a painted
// frame. The plain tests add, replace and remove lines and compare the whole list in order, so
// that a change in place can be told from a removal and a new line at the end. The fake timer
// supplies the interval from which timed lines take their lifetime and records being switched on.
// The last test hangs the list's Draw on the frame's overlay hook and finds the lines again as
// rows of yellow pixels.
struct FakeTimer : MessageTimerClass {
    uint32_t interval = 5000;
    // Counts the calls that switch the timer on: true adds 1 and false adds 0, so switching it off
    // leaves no trace here.
    int enabled = 0;
    uint32_t GetInterval() const override { return interval; }
    void SetEnabled(bool on) override { enabled += on; }
};

// Lines are numbered from 1 up to and including Count(); Line(0) throws ERangeError.
std::vector<std::string> Texts(const MessageClass& m) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= m.Count(); ++i)
        out.push_back(m.Line(i).text);
    return out;
}

using Lines = std::vector<std::string>;

// 2024-03-07 at 9:05 and at 21:45, as days since 30 December 1899.
constexpr double kMorning = 45358 + (9 * 60 + 5) / 1440.0;
// 21:45 is 1305 of 1440 minutes, so the fraction is 0.90625. The divisor must be a floating-point
// number: integer division would give 0, which is midnight.
constexpr double kEvening = 45358 + (21 * 60 + 45) / 1440.0;

} // namespace

TEST(Messages, AddingKeepsOneLinePerTextAndOneSpeedLine) {
    MessageClass m;
    FakeTimer timer;
    m.AddMessage("Paused");
    m.AddMessage("Paused");
    m.AddMessage("Speed: 40 km/h");
    m.AddTimedMessage("Speed: 50 km/h", timer);
    EXPECT_EQ(Texts(m), (Lines{"Paused", "Speed: 50 km/h"}));
    EXPECT_TRUE(m.Line(2).timed) << "restarted with the timer's half interval";
    EXPECT_DOUBLE_EQ(m.Line(2).lifetime, 2500);
    EXPECT_EQ(timer.enabled, 0) << "a replaced speed line does not start the timer";
    m.AddMessage("Speed: 60 km/h");
    EXPECT_FALSE(m.Line(2).timed) << "a permanent speed text makes the line permanent again";
    // A timed text that exists as a permanent line stays permanent, and the timer is not started.
    m.AddTimedMessage("Paused", timer);
    EXPECT_FALSE(m.Line(1).timed);
    EXPECT_EQ(timer.enabled, 0);
    m.AddTimedMessage("Soundfile Not Found: a.wav", timer);
    EXPECT_EQ(timer.enabled, 1);
    EXPECT_TRUE(m.Line(3).timed);
    EXPECT_DOUBLE_EQ(m.Line(3).lifetime, 2500);
    EXPECT_TRUE(m.HasMessage("Paused"));
    EXPECT_FALSE(m.HasMessage("paused")) << "case counts";
    // A speed line is in the list at this point, so the refusal comes from the text given and not
    // from a lack of a line to replace.
    EXPECT_FALSE(m.ReplaceSpeedLine("Speed", 0)) << "not a speed text";
    EXPECT_THROW(m.Line(4), ERangeError);
    EXPECT_THROW(m.Line(0), ERangeError);
}

TEST(Messages, RemovalsKeepTheOrderOfTheRest) {
    MessageClass m;
    for (const char* t : {"Travelled 1", "Paused", "Travelled 2", "Time: 9:05", "Date: x", "Paused!"})
        m.AddMessage(t);
    m.RemoveMessagesStartingWith("Travelled");
    EXPECT_EQ(Texts(m), (Lines{"Paused", "Time: 9:05", "Date: x", "Paused!"}));
    // This removal compares whole texts, so "Paused!" stays; only RemoveMessagesStartingWith goes
    // by the beginning.
    m.RemoveMessage("Paused");
    EXPECT_EQ(Texts(m), (Lines{"Time: 9:05", "Date: x", "Paused!"}));
    m.RemoveDateTimeLines();
    EXPECT_EQ(Texts(m), (Lines{"Paused!"}));
    m.RemoveMessage("nothing");
    EXPECT_EQ(m.Count(), 1);
}

TEST(Messages, DateAndTimeLines) {
    MessageClass m;
    m.ShowDateTime(kMorning);
    ASSERT_EQ(m.Count(), 2);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for the prefix.
    EXPECT_EQ(m.Line(1).text.rfind("Date: ", 0), 0u) << "the date first on an empty list";
    EXPECT_GT(m.Line(1).text.size(), 6u);
    EXPECT_EQ(m.Line(2).text, "Time:  9:05") << "hour padded to two, minute with its zero";
    m.AddMessage("Paused");
    m.ShowDateTime(kEvening);
    EXPECT_EQ(m.Count(), 3) << "lines replaced in place";
    EXPECT_EQ(m.Line(2).text, "Time: 21:45");
    m.ShowUndefinedDateTime();
    EXPECT_EQ(Texts(m), (Lines{"Date: Undefined", "Time: Undefined", "Paused"}));
    MessageClass fresh;
    fresh.ShowUndefinedDateTime();
    EXPECT_EQ(Texts(fresh), (Lines{"Date: Undefined", "Time: Undefined"}));
    // A date line without a time line: the time line is added, the date line is not doubled.
    MessageClass dateOnly;
    dateOnly.AddMessage("Date: old");
    dateOnly.ShowDateTime(kMorning);
    ASSERT_EQ(dateOnly.Count(), 2);
    EXPECT_EQ(dateOnly.Line(2).text, "Time:  9:05");
}

TEST(Messages, ATimedLineExpiresAfterItsLifetime) {
    OpenGLMessageClass line("Paused");
    EXPECT_FALSE(line.IsExpired());
    line.start -= 1e9;
    EXPECT_FALSE(line.IsExpired()) << "a permanent line never expires";
    line.Restart("Speed: 1", 100);
    EXPECT_TRUE(line.timed);
    EXPECT_FALSE(line.IsExpired());
    // 101 ms against a lifetime of 100 is past the limit whether or not the limit itself counts,
    // and the running clock can only add to it.
    line.start = platform::TickCount() - 101.0;
    EXPECT_TRUE(line.IsExpired());
    // A lifetime of 0 means permanent, not expired at once.
    line.Restart("Speed: 1", 0);
    EXPECT_FALSE(line.timed);
}

TEST_F(FrameTest, MessagesAreDrawnInYellowLineByLineAndExpiredOnesGoAfterTheFrame) {
    ASSERT_TRUE(view->MakeCurrent(true));
    view->Build2DFont("DejaVu Sans");
    MessageClass messages;
    FakeTimer timer;
    // A timed line that lives a day: only the test makes it expire, however slow the machine.
    timer.interval = 2 * 86400000u;
    messages.AddMessage("MMMMMMMM");
    messages.AddTimedMessage("WWWWWWWW", timer);
    // The hook refers to the local list, so no frame may be painted with this state once the test
    // body has ended.
    state.drawOverlays = [&] { messages.Draw(*view); };
    // Collects the rows holding at least one yellow pixel, each row once and from the top down, so
    // front() is the top edge of the text and size() grows with the number of lines.
    auto yellowRows = [&] {
        std::vector<int> rows;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Rgb c = At(x, y);
                if (c.r > 150 && c.g > 150 && c.b < 60) {
                    rows.push_back(y);
                    break;
                }
            }
        return rows;
    };
    Paint();
    const std::vector<int> both = yellowRows();
    ASSERT_FALSE(both.empty());
    EXPECT_LT(both.front(), H / 4) << "line 1 near the top (rows count from the top)";
    ASSERT_EQ(messages.Count(), 2);
    // Two lifetimes back is two days, as half the interval set above is one day.
    messages.Line(2).start -= 2 * messages.Line(2).lifetime;
    Paint();
    EXPECT_EQ(messages.Count(), 1) << "drawn once more, then removed";
    // The frame that removed the line still shows it, so a further one is needed before the pixels
    // are read.
    Paint();
    const std::vector<int> one = yellowRows();
    ASSERT_FALSE(one.empty());
    EXPECT_LT(one.size(), both.size()) << "the second line is gone";
    EXPECT_EQ(one.front(), both.front()) << "the first line stays where it was";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
