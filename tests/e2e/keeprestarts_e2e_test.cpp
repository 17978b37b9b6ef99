// The real watchdog with the restarts a settings file plans (polite ones: the
// program asked to close first): above the memory ceiling, one that cannot be
// watched, one below the fresh size at the pace, the daily minute, and a stop
// while the program is asked to close.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::Keeper;
using Guarded::PrepareKeeper;
using Guarded::StartCopy;
using Guarded::StartKeeping;
using GuardedApp::kGrowNow;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;

// A leaking player: restarted politely above its ceiling, asked to close
// first, killed only when it does not.
TEST(KeepSettings, AboveTheMemoryCeilingTheProgramIsRestartedPolitely) {
    const struct {
        const char* name;
        const char* options;
        std::vector<std::string> kinds;  // from the limit on
    } cases[] = {
        {"ItCloses", "--close-delay 1000", {"Watchdog limit", "Watchdog resume"}},
        {"ItIgnoresTheClose", "--ignore-close", {"Watchdog limit", "Watchdog fail", "Watchdog resume"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keeper keeper = PrepareKeeper(std::string("memory-") + c.name, "[guarded_app.exe]\r\nMemoryLimitMB=100\r\nCloseSeconds=3\r\nFirstWaitSeconds=1\r\n");
        StartKeeping(keeper, "/LMR 3", c.options);
        std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
        ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
        SendMessageA(AsWindow(resumed[0].window), kGrowNow, 200, 0);
        ASSERT_EQ((resumed = WaitForResumed(keeper.log, 2, kStepMs)).size(), 2u) << ReadWholeFile(keeper.log);
        EXPECT_FALSE(IsRunning(resumed[0].processId));
        EXPECT_TRUE(IsRunning(resumed[1].processId));
        EXPECT_EQ(LinesStartingWith(ReadLines(keeper.report), "close "), 1u) << "WM_CLOSE was not received";
        std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
        kinds.erase(kinds.begin(), kinds.begin() + 3);  // start, settings, resume
        EXPECT_EQ(kinds, c.kinds) << ReadWholeFile(keeper.log);
        const std::string limit = LineStartingWith(ReadLines(keeper.log), "Watchdog limit");
        EXPECT_NE(limit.find(" --> Memory: "), std::string::npos) << limit;
        EXPECT_NE(limit.find(" MB, Limit: 100 MB, Process handle: " + Guarded::PaddedHex(resumed[0].processId, 9)),
                  std::string::npos)
            << limit;
        if (kinds.size() == 3) {
            EXPECT_NE(ReadWholeFile(keeper.log).find(" --> No close in 3 seconds, Process handle: "), std::string::npos);
        }
    }
}

// A program whose memory the watchdog may not read: the ceiling cannot be
// watched, and the log says so; the program is kept as before.
TEST(KeepSettings, ACeilingThatCannotBeWatchedIsRecorded) {
    Keeper keeper = PrepareKeeper("memory-unread", "[guarded_app.exe]\r\nMemoryLimitMB=100\r\nFirstWaitSeconds=1\r\n");
    StartKeeping(keeper, "/LR 3", "--deny-memory-read");
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog fail") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(ReadLines(keeper.log), "Watchdog fail")
                  .find(" --> Setting ignored: MemoryLimitMB=100 can not be watched (Error: 5), Process handle: " +
                        Guarded::PaddedHex(resumed[0].processId, 9)),
              std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_TRUE(IsRunning(resumed[0].processId));
}

TEST(KeepSettings, TheDailyRestartComesAtItsMinuteOnce) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The next minute, or the one after when this one is nearly over.
    const int ahead = now.wSecond < 50 ? 1 : 2;
    const int minuteOfDay = (now.wHour * 60 + now.wMinute + ahead) % (24 * 60);
    char daily[8];
    std::snprintf(daily, sizeof daily, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    Keeper keeper = PrepareKeeper("daily", std::string("[Defaults]\r\nDailyRestart=") + daily + "\r\n");
    // A copy that runs already: one the watchdog started itself would need 12
    // hours of running before its first daily restart.
    const Guarded::Report running = StartCopy(keeper);
    StartKeeping(keeper, "/LR 3", "");
    std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(resumed[0].processId, running.processId);
    ASSERT_EQ((resumed = WaitForResumed(keeper.log, 2, 150000)).size(), 2u) << ReadWholeFile(keeper.log);
    SYSTEMTIME at;
    GetLocalTime(&at);
    EXPECT_EQ(at.wHour * 60 + at.wMinute, minuteOfDay) << "restarted outside its minute";
    // Once only: the rest of the minute passes without another.
    Sleep(static_cast<DWORD>(61 - at.wSecond) * 1000);
    const std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
    EXPECT_EQ(Count(kinds, "Watchdog daily"), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(Count(kinds, "Watchdog resume"), 2u);
    EXPECT_NE(LineStartingWith(ReadLines(keeper.log), "Watchdog daily")
                  .find(std::string(" --> ") + daily + ", Process handle: "),
              std::string::npos);
    EXPECT_EQ(LinesStartingWith(ReadLines(keeper.report), "close "), 1u);
}

// A ceiling below the program's fresh size: restarted a FirstWaitSeconds
// after each start, as restarts are, at the pace (the wait from the third on).
TEST(KeepSettings, ACeilingBelowTheFreshSizeRestartsAtThePace) {
    Keeper keeper = PrepareKeeper("ceiling", "[guarded_app.exe]\r\nMemoryLimitMB=1\r\nFirstWaitSeconds=2\r\nRestartLimit=2\r\n");
    StartKeeping(keeper, "/LR 3", "");
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog wait") == 1; }, 60000))
        << ReadWholeFile(keeper.log);
    const std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                      "Watchdog limit", "Watchdog resume", "Watchdog limit",
                                                      "Watchdog resume", "Watchdog limit", "Watchdog wait"}))
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(lines, "Watchdog wait").find(" --> 2 seconds"), std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(lines, "Watchdog limit").find(" MB, Limit: 1 MB, Process handle: "), std::string::npos);
    // After the wait, the fourth copy.
    EXPECT_EQ(WaitForResumed(keeper.log, 4, kStepMs).size(), 4u) << ReadWholeFile(keeper.log);
}

// A stop while the program is asked to close: nothing is started again, and
// the log says that the program ended before the stop's own record.
TEST(KeepSettings, AStopDuringAPoliteRestartLeavesTheProgramClosedAndSaysSo) {
    Keeper keeper = PrepareKeeper("stop-polite", "[guarded_app.exe]\r\nMemoryLimitMB=1\r\nFirstWaitSeconds=1\r\nCloseSeconds=20\r\n");
    StartKeeping(keeper, "/LR 3", "--close-delay 1500");
    std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog limit") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    const std::vector<HWND> hidden = TopLevelWindows(keeper.dog.id, "~WatchDog");
    ASSERT_EQ(hidden.size(), 1u);
    PostMessageA(hidden[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    const std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                      "Watchdog limit", "Program end", "Watchdog end"}))
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(lines, "Program end").find(" --> Exit code: 00000000, Process handle: " +
                                              Guarded::PaddedHex(resumed[0].processId, 9)),
              std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_NE(lines.back().find(" Stopped"), std::string::npos) << lines.back();
    EXPECT_FALSE(IsRunning(resumed[0].processId));
    EXPECT_EQ(Guarded::ReadReports(keeper.report).size(), 1u) << "started again after the stop";
}

}  // namespace
