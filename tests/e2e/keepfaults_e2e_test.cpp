// The real watchdog with K and R where an unattended machine could lose its
// program or run it twice: a question of the session's end that nothing
// follows, a slow starter, a stop in the middle of a recovery, no program to
// start, and a command line without one.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::Keeper;
using GuardedApp::kHangNow;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;
// A stop ends the watchdog within this, counted from taskkill's own end.
constexpr DWORD kStopMs = 2000;

// A watchdog of the test's own with `letters`, keeping the test application
// (with `appOptions`) running.
Keeper StartKeeper(const std::string& name, const std::string& letters, const std::string& appOptions) {
    Keeper keeper = Guarded::PrepareKeeper(name);
    Guarded::StartKeeping(keeper, letters, appOptions);
    return keeper;
}

// Stops the watchdog as taskkill without /f does; returns how long it took to
// end once taskkill had asked it.
DWORD StopAndTime(const Keeper& keeper) {
    const Process taskkill = Start("taskkill.exe /pid " + std::to_string(keeper.dog.id));
    EXPECT_NE(WaitExit(taskkill, kStepMs), STILL_ACTIVE);
    const DWORD asked = GetTickCount();
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    return GetTickCount() - asked;
}

void ExpectStoppedLast(const Keeper& keeper) {
    const std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "Watchdog end") << ReadWholeFile(keeper.log);
    EXPECT_NE(ReadWholeFile(keeper.log).find(" Stopped\r\n"), std::string::npos) << ReadWholeFile(keeper.log);
}

// Any program may ask every top-level window whether the session may end; a
// shutdown refused elsewhere need not be called off to everyone.
TEST(KeepFaults, AQuestionOfTheSessionsEndAloneHoldsARestartBackThirtySecondsAtMost) {
    const Keeper keeper = StartKeeper("query", "/LR 3", "");
    std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    const std::vector<HWND> hidden = TopLevelWindows(keeper.dog.id, "~WatchDog");
    ASSERT_EQ(hidden.size(), 1u);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(hidden[0], WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));

    const HANDLE app = OpenProcess(PROCESS_TERMINATE, FALSE, resumed[0].processId);
    ASSERT_TRUE(app && TerminateProcess(app, 1));
    CloseHandle(app);
    const DWORD ended = GetTickCount();
    ASSERT_EQ((resumed = WaitForResumed(keeper.log, 2, 60000)).size(), 2u) << ReadWholeFile(keeper.log);
    const DWORD held = GetTickCount() - ended;
    EXPECT_GE(held, 20000u) << "the question held nothing back";
    EXPECT_LE(held, 45000u);
    EXPECT_EQ(Kinds(ReadLines(keeper.log)), (std::vector<std::string>{"Watchdog start", "Watchdog resume",
                                                                       "Program end", "Watchdog wait",
                                                                       "Watchdog resume"}));
    EXPECT_NE(ReadWholeFile(keeper.log).find(" --> End of session asked\r\n"), std::string::npos);
}

// Ready for input after 20 s, its window 12 s later: the look for the main
// window counts from readiness, so it is guarded, not killed.
TEST(KeepFaults, ASlowStarterIsGuardedNotKilled) {
    const Keeper keeper = StartKeeper("slow", "/LR 3", "--busy-start 20000 --window-after 12000");
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, 70000);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(Guarded::ReadReports(keeper.report).size(), 1u);
    EXPECT_TRUE(IsRunning(resumed[0].processId));
    EXPECT_EQ(Kinds(ReadLines(keeper.log)), (std::vector<std::string>{"Watchdog start", "Watchdog resume"}));
    StopAndTime(keeper);
}

TEST(KeepFaults, AStopDuringAHangDumpKillsNothingAndIsTheLastRecord) {
    // 300 modules: a dump that Wine takes longer than its limit to write.
    const Keeper keeper = StartKeeper("dumpstop", "/LMR 2", "--modules 300");
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    PostMessageA(AsWindow(resumed[0].window), kHangNow, 0, 0);
    // The dump is being written.
    const auto partial = [&] {
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((keeper.folder + "*.dmp.part").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    };
    ASSERT_TRUE(WaitUntil(partial, kStepMs));
    EXPECT_LE(StopAndTime(keeper), kStopMs);
    EXPECT_TRUE(IsRunning(resumed[0].processId)) << "killed after the stop";
    ExpectStoppedLast(keeper);
    EXPECT_EQ(Count(Kinds(ReadLines(keeper.log)), "Crash!"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !partial(); }, 5000)) << "the partial dump is left";
}

TEST(KeepFaults, AStopWhileANewCopyGetsReadyEndsTheWatchdogAtOnce) {
    const Keeper keeper = StartKeeper("readystop", "/LR 3", "--busy-start 20000 --window-after 500");
    ASSERT_EQ(WaitForLines(keeper.log, 1, kStepMs).size(), 1u);
    Sleep(3000);  // the watchdog waits for the program to be ready
    EXPECT_LE(StopAndTime(keeper), kStopMs);
    ExpectStoppedLast(keeper);
    EXPECT_EQ(Count(Kinds(ReadLines(keeper.log)), "Watchdog resume"), 0u);
    // The program runs on, and gets ready by itself.
    EXPECT_EQ(Guarded::WaitForReports(keeper.report, 1, kStepMs).size(), 1u);
}

// With K and nothing to start, nobody is asked to press OK: the kill, its
// record, and the end.
TEST(KeepFaults, KWithoutAProgramOnlyKillsAndEndsWithOne) {
    const std::string folder = FreshDir("noprogram");
    const std::string report = folder + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --show");
    const Process dog = Start(Quote(CopyOfWatchdog(folder)) + " /LK " + Guarded::Target(app, 2));
    ASSERT_EQ(WaitForLines(folder + "WatchDog.log", 1, kStepMs).size(), 1u);
    PostMessageA(AsWindow(app.window), kHangNow, 0, 0);
    EXPECT_EQ(WaitExit(dog, kStepMs), 1u);
    Box box;
    EXPECT_FALSE(WaitForBox(dog.id, 0, &box));
    EXPECT_FALSE(IsRunning(app.processId));
    EXPECT_EQ(Kinds(ReadLines(folder + "WatchDog.log")), (std::vector<std::string>{"Watchdog start", "Crash!"}));
}

TEST(KeepFaults, RWithoutAProgramEndsWithTwoWithoutABox) {
    const std::string folder = FreshDir("usage");
    const Process dog = Start(Quote(CopyOfWatchdog(folder)) + " /LR 10");
    EXPECT_EQ(WaitExit(dog, kStepMs), 2u);
    const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Watchdog fail ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(" --> Usage: /LR 10"), std::string::npos) << log[0];
}

}  // namespace
