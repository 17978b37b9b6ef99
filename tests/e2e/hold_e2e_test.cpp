// The real watchdog with R and a hold file beside it: the program closed and
// held while the file is there, a stop during the hold, a hold from the
// start, the release; and a program that updates itself (UpdaterWaitSeconds),
// and a copy started during a back-off's wait.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::AppCommand;
using Guarded::Keeper;
using Guarded::PrepareKeeper;
using Guarded::StartKeeping;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;
// Without a hold, R starts a program again within a moment of its end (a
// poll's 1.4 s at most): this much longer without a start shows the hold.
constexpr DWORD kNothingStartedMs = 5000;

// The hold file of a keeper's program.
std::string HoldFile(const Keeper& keeper) { return keeper.folder + "guarded_app.exe.hold"; }

bool WaitForKind(const std::string& log, const std::string& kind, std::size_t count) {
    return WaitUntil([&] { return Count(Kinds(ReadLines(log)), kind) >= count; }, kStepMs);
}

// One program through a whole update: held while it runs, the watchdog
// stopped during the hold, a new watchdog that finds the file at its start,
// and the release.
TEST(Hold, TheFileHoldsTheProgramFromAnyStartUntilItIsDeleted) {
    Keeper keeper = PrepareKeeper("hold");
    StartKeeping(keeper, "/LR 3");
    const std::vector<WatchdogLog::Guarding> first = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(first.size(), 1u) << ReadWholeFile(keeper.log);

    // Made while the program runs (UTF-8 with its mark, two lines): the
    // program is asked to close, soon.
    const DWORD madeAt = GetTickCount();
    WriteWholeFile(HoldFile(keeper), "\xEF\xBB\xBFPlayer update by IT\r\nsecond line\r\n");
    ASSERT_TRUE(WaitUntil([&] { return LinesStartingWith(ReadLines(keeper.report), "close ") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    EXPECT_LE(GetTickCount() - madeAt, 2000u) << "the hold was noticed late";
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog hold", 1)) << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(ReadLines(keeper.log), "Watchdog hold")
                  .find(" --> Player update by IT, Process handle: " + Guarded::PaddedHex(first[0].processId, 9)),
              std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_FALSE(IsRunning(first[0].processId));

    // Stopped during the hold, as at any time.
    const Process stop = Start("taskkill.exe /pid " + std::to_string(keeper.dog.id));
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    WaitExit(stop, kStepMs);
    EXPECT_EQ(Kinds(ReadLines(keeper.log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Watchdog hold", "Watchdog end"}))
        << ReadWholeFile(keeper.log);

    // A watchdog started while the file is there holds from its start.
    StartKeeping(keeper, "/LR 3");
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog hold", 2)) << ReadWholeFile(keeper.log);
    EXPECT_FALSE(
        WaitUntil([&] { return LinesStartingWith(ReadLines(keeper.report), "ready ") > 1; }, kNothingStartedMs))
        << "a program was started during the hold";
    std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Count(Kinds(lines), "Watchdog resume"), 1u) << ReadWholeFile(keeper.log);
    EXPECT_NE(lines.back().find(" --> Player update by IT, Process handle: none"), std::string::npos) << lines.back();

    // Deleted: the release, a new copy, the resume.
    ASSERT_TRUE(DeleteFileA(HoldFile(keeper).c_str()));
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 2, kStepMs);
    ASSERT_EQ(resumed.size(), 2u) << ReadWholeFile(keeper.log);
    const std::vector<Guarded::Report> copies = Guarded::ReadReports(keeper.report);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(resumed[1].processId, copies[1].processId);
    EXPECT_TRUE(IsRunning(resumed[1].processId));
    std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
    kinds.erase(kinds.begin(), kinds.begin() + 4);  // the first watchdog's
    EXPECT_EQ(kinds, (std::vector<std::string>{"Watchdog start", "Watchdog hold", "Watchdog release", "Watchdog resume"}))
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(ReadLines(keeper.log), "Watchdog release").find(" --> Held 0 minutes"),
              std::string::npos)
        << ReadWholeFile(keeper.log);
}

// A program that downloads its update, starts its updater and ends with 0;
// the updater starts it again 3 s later. With UpdaterWaitSeconds the
// watchdog waits for that copy and guards it; without, it starts one at once,
// and the updater's makes two (as before the setting).
TEST(UpdaterWait, TheUpdatersCopyIsGuardedInsteadOfASecond) {
    const std::string updater = " --update-after 2 --updater " + Quote(BuildDir() + "updater.exe");
    Keeper waiting = PrepareKeeper("updater-wait", "[Defaults]\r\nUpdaterWaitSeconds=20\r\n");
    Keeper plain = PrepareKeeper("updater-none");
    StartKeeping(waiting, "/LR 3", updater + " --first-only " + waiting.folder + "first.txt");
    StartKeeping(plain, "/LR 3", updater + " --first-only " + plain.folder + "first.txt");

    // Waited for: the updater's copy is guarded, and it is the only one.
    const std::vector<WatchdogLog::Guarding> adopted = WaitForResumed(waiting.log, 2, kStepMs);
    ASSERT_EQ(adopted.size(), 2u) << ReadWholeFile(waiting.log);
    // A copy of the watchdog's own would have come first, and the updater's
    // 3 s after the end beside it.
    EXPECT_FALSE(WaitUntil([&] { return Guarded::ReadReports(waiting.report).size() > 2; }, kNothingStartedMs))
        << "the watchdog started a copy of its own";
    std::vector<Guarded::Report> copies = Guarded::ReadReports(waiting.report);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(adopted[1].processId, copies[1].processId);
    EXPECT_FALSE(IsRunning(copies[0].processId));
    EXPECT_TRUE(IsRunning(copies[1].processId));
    EXPECT_EQ(Kinds(ReadLines(waiting.log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume", "Program end",
                                        "Watchdog resume"}))
        << ReadWholeFile(waiting.log);

    // Not waited for: the watchdog's own copy at once, then the updater's beside it.
    const std::vector<WatchdogLog::Guarding> restarted = WaitForResumed(plain.log, 2, kStepMs);
    ASSERT_EQ(restarted.size(), 2u) << ReadWholeFile(plain.log);
    copies = Guarded::WaitForReports(plain.report, 3, kStepMs);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(restarted[1].processId, copies[1].processId) << "the watchdog's copy came after the updater's";
    EXPECT_TRUE(IsRunning(copies[1].processId));
    EXPECT_TRUE(IsRunning(copies[2].processId));
}

// A program that keeps failing: during the back-off's wait someone starts it
// by hand, and when the wait ends the watchdog guards that copy.
TEST(UpdaterWait, ACopyStartedDuringABackOffWaitIsGuarded) {
    Keeper keeper = PrepareKeeper("backoff", "[Defaults]\r\nRestartLimit=1\r\nFirstWaitSeconds=5\r\n");
    StartKeeping(keeper, "/LR 3", "--exit-after 1 --exit-code 3");
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog wait", 1)) << ReadWholeFile(keeper.log);
    Start(AppCommand(keeper, ""));
    ASSERT_EQ(Guarded::WaitForReports(keeper.report, 3, kStepMs).size(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return WatchdogLog::Resumed(keeper.log).size() == 3; }, kStepMs))
        << ReadWholeFile(keeper.log);
    const std::vector<Guarded::Report> copies = Guarded::ReadReports(keeper.report);
    EXPECT_EQ(WatchdogLog::Resumed(keeper.log)[2].processId, copies[2].processId);
    // The hand's copy runs and is guarded; no fourth was started.
    EXPECT_FALSE(WaitUntil([&] { return Guarded::ReadReports(keeper.report).size() > 3; }, kNothingStartedMs));
    EXPECT_TRUE(IsRunning(copies[2].processId));
}

}  // namespace
