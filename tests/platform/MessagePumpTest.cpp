#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/MessagePump.h"
#include "platform/QtMessagePump.h"
#include "tests/support/ProgramStart.h"

namespace {

// Runs a real event loop, which waits for events as the program's does.
void RunLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A window that writes "v<id>" into log for every timer message.
struct Recorder : TTimerTarget {
    explicit Recorder(std::vector<std::string>& into) : log(&into) {}
    std::string name = "v";
    std::vector<std::string>* log;
    std::function<void(int)> also;
    void TimerFired(int id) override {
        log->push_back(name + std::to_string(id));
        if (also) also(id);
    }
};

TEST(ManualPump, TimersFireInTimeOrder) {
    TManualPump pump;
    std::vector<std::string> log;
    Recorder view(log);
    pump.SetTimer(&view, 1, 10);
    pump.SetTimer(&view, 2, 25);
    pump.Advance(9);
    EXPECT_TRUE(log.empty());
    pump.Advance(41); // now 50
    // At 50 both are due: the one that waited longer goes first.
    EXPECT_EQ(log, (std::vector<std::string>{"v1", "v1", "v2", "v1", "v1", "v2", "v1"}));
    EXPECT_EQ(pump.Now(), 50u);

    // Setting a running timer again restarts it with the new interval.
    log.clear();
    pump.SetTimer(&view, 1, 30);
    pump.Advance(29);
    EXPECT_EQ(log, (std::vector<std::string>{"v2"}));
    pump.Advance(1);
    EXPECT_EQ(log.back(), "v1");

    EXPECT_TRUE(pump.KillTimer(&view, 2));
    EXPECT_FALSE(pump.KillTimer(&view, 2));
    log.clear();
    pump.Advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"v1", "v1", "v1"}));
}

TEST(ManualPump, IntervalsBelowTheMinimumAndKillsFromAHandler) {
    TManualPump pump;
    std::vector<std::string> log;
    Recorder view(log);
    pump.SetTimer(&view, 1, 1); // the camera's 1 ms runs at the minimum
    EXPECT_EQ(pump.TimerInterval(&view, 1), TMessagePump::MinimumInterval);
    int ticks = 0;
    view.also = [&](int id) {
        if (++ticks == 3) pump.KillTimer(&view, id);
    };
    pump.Advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(pump.IsTimerSet(&view, 1));
}

TEST(ManualPump, IdleHandlerReplacedAndRemovedByToken) {
    TManualPump pump;
    EXPECT_TRUE(pump.RunIdle());
    int first = 0, second = 0;
    uint64_t a = pump.SetIdleHandler([&] { return ++first >= 3; });
    EXPECT_EQ(pump.RunIdleUntilDone(10), 3);
    uint64_t b = pump.SetIdleHandler([&] {
        ++second;
        return false;
    });
    EXPECT_EQ(pump.RunIdleUntilDone(5), 5);
    EXPECT_EQ(first, 3);
    pump.RemoveIdleHandler(a); // no longer installed: nothing happens
    EXPECT_TRUE(pump.HasIdleHandler());
    pump.RemoveIdleHandler(b);
    EXPECT_FALSE(pump.HasIdleHandler());
    EXPECT_TRUE(pump.RunIdle());
}

TEST(ManualPump, TargetsTakeTheirTimersAlong) {
    test_support::ManualPump pump;
    std::vector<std::string> log;
    {
        Recorder view(log);
        pump.SetTimer(&view, 1, 10);
        pump.SetTimer(&view, 2, 10);
    }
    pump.Advance(100);
    EXPECT_TRUE(log.empty());
}

// Nothing would ever run what is set on a program without a pump: that is an error, not a silent no-op.
TEST(NoPump, TimersAndIdleHandlersAreRefused) {
    TMessagePump* installed = TMessagePump::SetCurrent(nullptr);
    std::vector<std::string> log;
    Recorder view(log);
    TMessagePump& none = TMessagePump::Current();
    try {
        none.SetTimer(&view, 2, 10);
        ADD_FAILURE() << "a timer was accepted";
    } catch (const EMessagePump& e) {
        EXPECT_NE(std::string(e.what()).find("no message pump is running: timer 2"), std::string::npos)
            << e.what();
    }
    try {
        none.SetIdleHandler([] { return true; });
        ADD_FAILURE() << "an idle handler was accepted";
    } catch (const EMessagePump& e) {
        EXPECT_NE(std::string(e.what()).find("idle handler"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(none.HasIdleHandler());
    // Taking down what was never set stays harmless (destructors do it).
    EXPECT_FALSE(none.KillTimer(&view, 2));
    none.KillTimers(&view);
    none.ProcessMessages();
    TMessagePump::SetCurrent(installed);
}

// The program's start-up installs the pump on Qt's event loop; a manual one goes over it and away again.
TEST(ProgramPump, StartUpInstallsTheEventLoopsPump) {
    StartProgram();
    TMessagePump& program = TMessagePump::Current();
    ASSERT_NE(dynamic_cast<TQtMessagePump*>(&program), nullptr);
    std::vector<std::string> log;
    Recorder view(log);
    program.SetTimer(&view, 1, 10);
    QEventLoop loop;
    view.also = [&](int) { loop.quit(); };
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    program.KillTimers(&view);
    EXPECT_FALSE(log.empty()) << "the timer fired on the event loop";
    {
        test_support::ManualPump manual;
        EXPECT_EQ(&TMessagePump::Current(), &manual);
    }
    EXPECT_EQ(&TMessagePump::Current(), &program);
}

TEST(QtPump, TimersAndIdleOnTheEventLoop) {
    StartProgram();
    TQtMessagePump pump;
    std::vector<std::string> log;
    Recorder view(log);
    view.also = [&](int id) {
        if (id == 2) pump.KillTimer(&view, 2);
    };
    pump.SetTimer(&view, 1, 10);
    pump.SetTimer(&view, 2, 15);
    RunLoopFor(200);
    int ones = static_cast<int>(std::count(log.begin(), log.end(), "v1"));
    EXPECT_GE(ones, 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "v2"), 1);
    pump.KillTimers(&view);

    // A handler that is not done runs again and again without events.
    int busy = 0;
    pump.SetIdleHandler([&] { return ++busy >= 50; });
    RunLoopFor(300);
    EXPECT_GE(busy, 50);
    // Once done it waits for the next event: a quiet loop calls it only a
    // few times (the loop's own quit timer is an event too).
    int before = busy;
    RunLoopFor(200);
    EXPECT_LE(busy - before, 3);
    before = busy;
    QEventLoop loop;
    for (int i = 1; i <= 5; ++i)
        QTimer::singleShot(20 * i, [] {});
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    // Each event wakes it again; a loaded machine may deliver several late
    // timers in one pass, so only the waking itself is certain.
    EXPECT_GE(busy - before, 1);
}

} // namespace
