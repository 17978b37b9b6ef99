// Sleep and resume as Wine can make them: the Wine processes of the watchdog
// and of its program stopped (SIGSTOP) and continued (SIGCONT) by their Unix
// process ids, found by the program each runs. No clock shows such a sleep;
// the watchdog's waits that overran do.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/unixside.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using UnixSide::SignalWine;
using UnixSide::Thaw;

constexpr DWORD kStepMs = 40000;
// Longer than the overrun that the watchdog takes for a sleep (10 s).
constexpr DWORD kAsleepMs = 12000;

// The program and the watchdog asleep; the watchdog wakes first and the
// program answers only 8 s later (every program is thawed at once after a
// sleep, and some answer late). Without the grace it was killed 4 s after
// the wake.
TEST(Sleep, AProgramThatAnswersLateAfterASleepIsNotKilledAndRTellsTheSleep) {
    Guarded::Keeper keeper = Guarded::PrepareKeeper("late");
    Guarded::StartKeeping(keeper, "/LR 3");
    const std::vector<WatchdogLog::Guarding> resumed = WatchdogLog::WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    Thaw thaw{{keeper.watchdog, keeper.app}};
    ASSERT_EQ(SignalWine("STOP", {keeper.watchdog, keeper.app}), 2);
    Sleep(kAsleepMs);
    ASSERT_EQ(SignalWine("CONT", {keeper.watchdog}), 1);
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog woke") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    Sleep(8000);
    ASSERT_EQ(SignalWine("CONT", {keeper.app}), 1);
    Sleep(5000);
    const std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Watchdog woke"}));
    const std::string woke = lines.back();
    EXPECT_NE(woke.find(" --> Asleep "), std::string::npos) << woke;
    EXPECT_NE(woke.find(" seconds, Process handle: " + Guarded::PaddedHex(resumed[0].processId, 9)), std::string::npos)
        << woke;
    // About as long as it was stopped: more than the overrun taken for a sleep.
    const long asleep = std::atol(woke.c_str() + woke.find(" --> Asleep ") + 12);
    EXPECT_GT(asleep, 10);
    EXPECT_LT(asleep, 60);
    EXPECT_TRUE(IsRunning(resumed[0].processId));
    EXPECT_EQ(WaitExit(keeper.dog, 0), STILL_ACTIVE);
}

// Without the letters: the log is as it always was, and a program still hung
// after the grace is recovered as before, only not within the grace.
TEST(Sleep, WithoutLettersAProgramStillHungAfterTheGraceIsRecovered) {
    const std::string folder = FreshDir("hung");
    const std::string log = folder + "WatchDog.log", report = folder + "report.txt";
    const std::string app = Guarded::CopyOf(Guarded::AppPath(), folder);
    const std::string watchdog = Guarded::CopyOfWatchdog(folder);
    // A copy of its own: the signals go to this test's program only.
    Start(Quote(app) + " --report " + report + " --show");
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 1, kStepMs);
    ASSERT_EQ(reports.size(), 1u);
    const Guarded::Report& started = reports[0];
    const Process dog = Start(Quote(watchdog) + " /L " + Guarded::Target(started, 3));
    ASSERT_EQ(WaitForLines(log, 1, kStepMs).size(), 1u);
    Thaw thaw{{watchdog, app}};
    // Hung just before the sleep: no more than a miss or two before it.
    PostMessageA(AsWindow(started.window), GuardedApp::kHangNow, 0, 0);
    ASSERT_EQ(SignalWine("STOP", {watchdog, app}), 2);
    Sleep(kAsleepMs);
    ASSERT_EQ(SignalWine("CONT", {watchdog, app}), 2);
    // Three misses take about 4 s; the grace holds them off for 30 s.
    Sleep(20000);
    EXPECT_EQ(Kinds(ReadLines(log)), std::vector<std::string>{"Watchdog start"});
    EXPECT_EQ(WaitExit(dog, kStepMs), 1u);
    EXPECT_EQ(Kinds(ReadLines(log)), (std::vector<std::string>{"Watchdog start", "Crash!"}));
    EXPECT_FALSE(IsRunning(started.processId));
}

}  // namespace
