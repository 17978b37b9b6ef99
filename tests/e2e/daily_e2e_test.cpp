// The daily restart under a shifted clock: the watchdog started from the Unix
// side under faketime (a start just before a change to summer time skips the
// daily minute; a start within the daily minute), keeping a copy of the test
// application that runs already.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/unixside.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using WatchdogLog::Count;
using WatchdogLog::Kinds;

constexpr DWORD kStepMs = 40000;

struct Shifted {
    std::string log;
    DWORD copy = 0;  // the copy that ran before the watchdog
};

// A watchdog with R and DailyRestart=`daily`, its clock starting at `start`
// (local time in Berlin), keeping a copy of the application started before it.
Shifted StartShifted(const std::string& name, const char* daily, const char* start) {
    Shifted shifted;
    const Guarded::Keeper keeper =
        Guarded::PrepareKeeper(name, std::string("[Defaults]\r\nDailyRestart=") + daily + "\r\n");
    shifted.log = keeper.log;
    shifted.copy = Guarded::StartCopy(keeper).processId;
    if (shifted.copy == 0) return shifted;
    // Wine reads the time and the zone in each process: the watchdog's own are
    // shifted. Its waits are timed by wineserver on the monotonic clock, which
    // must stay as it is, or they would never end.
    EXPECT_EQ(UnixSide::Run({"/usr/bin/env", "TZ=Europe/Berlin", "FAKETIME_DONT_FAKE_MONOTONIC=1", "/usr/bin/faketime",
                             "-f", std::string("@") + start, "/usr/lib/wine/wine64", keeper.watchdog, "/LR", "3",
                             keeper.app, "--report", keeper.report, "--show"},
                            false),
              0);
    EXPECT_NE(Adopt(keeper.watchdog, kStepMs).handle, nullptr) << "the watchdog did not start";
    return shifted;
}

TEST(DailyRestart, AMinuteThatSummerTimeSkipsIsMadeUpAtTheFirstMinuteAfterIt) {
    // 29 March 2026 in Berlin: 02:00 is followed by 03:00, and 02:30 never comes.
    const Shifted shifted = StartShifted("summer", "02:30", "2026-03-29 01:59:45");
    ASSERT_NE(shifted.copy, 0u);
    const std::vector<WatchdogLog::Guarding> resumed = WatchdogLog::WaitForResumed(shifted.log, 2, 60000);
    ASSERT_EQ(resumed.size(), 2u) << ReadWholeFile(shifted.log);
    EXPECT_EQ(resumed[0].processId, shifted.copy);
    const std::vector<std::string> lines = ReadLines(shifted.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                      "Watchdog daily", "Watchdog resume"}));
    const std::string daily = lines[3];
    EXPECT_EQ(daily.rfind("Watchdog daily 3/29/2026 3:00:", 0), 0u) << daily;
    EXPECT_NE(daily.find(" --> 02:30, Process handle: " + Guarded::PaddedHex(shifted.copy, 9)), std::string::npos)
        << daily;
}

TEST(DailyRestart, AWatchdogStartedWithinTheDailyMinuteDoesNotRestartAtOnce) {
    const Shifted shifted = StartShifted("within", "04:00", "2026-12-16 04:00:20");
    ASSERT_NE(shifted.copy, 0u);
    ASSERT_EQ(WatchdogLog::WaitForResumed(shifted.log, 1, kStepMs).size(), 1u) << ReadWholeFile(shifted.log);
    Sleep(8000);
    EXPECT_EQ(Count(Kinds(ReadLines(shifted.log)), "Watchdog daily"), 0u) << ReadWholeFile(shifted.log);
    EXPECT_TRUE(IsRunning(shifted.copy));
    // It was watching all the while: an end is restarted at once.
    const HANDLE copy = OpenProcess(PROCESS_TERMINATE, FALSE, shifted.copy);
    ASSERT_TRUE(copy && TerminateProcess(copy, 1));
    CloseHandle(copy);
    EXPECT_EQ(WatchdogLog::WaitForResumed(shifted.log, 2, kStepMs).size(), 2u) << ReadWholeFile(shifted.log);
}

}  // namespace
