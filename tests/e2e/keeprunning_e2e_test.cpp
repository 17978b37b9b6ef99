// The real watchdog with R: it starts the program itself and keeps it running
// through hangs, crashes and closes; it stops politely, restarts nothing at
// the session's end, and restarts a program that fails at a widening pace.
// Tested with Wine's own notepad and with the test application.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;
using Guarded::CopyOfWatchdog;
using WatchdogLog::Count;
using WatchdogLog::Guarding;

constexpr DWORD kStepMs = 40000;

std::string ImageName(DWORD processId) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    char path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!process) return "";
    const bool known = QueryFullProcessImageNameA(process, 0, path, &length);
    CloseHandle(process);
    if (!known) return "";
    const std::string image(path, length);
    return image.substr(image.find_last_of('\\') + 1);
}

struct Keeper {
    std::string log;
    Process dog;
};

// A watchdog of the test's own (its log in a folder of its own), started with `arguments`.
Keeper StartKeeper(const std::string& arguments, const std::string& name = "dog") {
    const std::string folder = FreshDir(name);
    return {folder + "WatchDog.log", Start(Quote(CopyOfWatchdog(folder)) + " " + arguments)};
}

TEST(KeepRunning, NotepadIsKeptThroughAHangACrashAndACloseUntilStopped) {
    const Keeper keeper = StartKeeper("/LNR 3 notepad.exe");
    // Started and guarded: the process named is notepad.
    std::vector<Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(ImageName(resumed[0].processId), "notepad.exe");

    // Hung from outside: killed and started again.
    ASSERT_GT(WinProc::SuspendProcess(resumed[0].processId), 0);
    ASSERT_EQ((resumed = WaitForResumed(keeper.log, 2, kStepMs)).size(), 2u) << ReadWholeFile(keeper.log);
    EXPECT_FALSE(IsRunning(resumed[0].processId));
    // Ended from outside with an exception code: started again.
    const HANDLE second = OpenProcess(PROCESS_TERMINATE, FALSE, resumed[1].processId);
    ASSERT_TRUE(second && TerminateProcess(second, 0xC0000005));
    CloseHandle(second);
    ASSERT_EQ((resumed = WaitForResumed(keeper.log, 3, kStepMs)).size(), 3u) << ReadWholeFile(keeper.log);
    // Closed by its user: started again too.
    PostMessageA(AsWindow(resumed[2].window), WM_CLOSE, 0, 0);
    ASSERT_EQ((resumed = WaitForResumed(keeper.log, 4, kStepMs)).size(), 4u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(ImageName(resumed[3].processId), "notepad.exe");

    // Stopped politely (taskkill without /f): the program runs on.
    const Process taskkill = Start("taskkill.exe /pid " + std::to_string(keeper.dog.id));
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    WaitExit(taskkill, kStepMs);
    EXPECT_TRUE(IsRunning(resumed[3].processId));
    EXPECT_EQ(Kinds(ReadLines(keeper.log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Crash!", "Watchdog resume",
                                        "Program end", "Watchdog resume", "Program end", "Watchdog resume",
                                        "Watchdog end"}));
    const std::string records = ReadWholeFile(keeper.log);
    EXPECT_NE(records.find(" --> Exit code: C0000005, Process handle: "), std::string::npos) << records;
    EXPECT_NE(records.find(" --> Exit code: 00000000, Process handle: "), std::string::npos) << records;
    EXPECT_NE(records.find(" Stopped\r\n"), std::string::npos) << records;
}

// These two reach every watchdog (or every program) of the Wine session: no
// other test runs beside them.
TEST(KeepRunningAlone, TaskkillByNameStopsItAndLeavesTheProgramRunning) {
    const Keeper keeper = StartKeeper("/LR 3 " + Quote(Guarded::CopyOf(Guarded::AppPath(), FreshDir("app"))) + " --show");
    const std::vector<Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    const Process taskkill = Start("taskkill.exe /im Zorvadog.exe");
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    WaitExit(taskkill, kStepMs);
    EXPECT_TRUE(IsRunning(resumed[0].processId));
    EXPECT_EQ(Kinds(ReadLines(keeper.log)), (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Watchdog end"}));
    EXPECT_NE(ReadWholeFile(keeper.log).find(" Stopped\r\n"), std::string::npos);
}

TEST(KeepRunningAlone, TheSessionsEndRestartsNothing) {
    const Keeper keeper = StartKeeper("/LNR 3 notepad.exe");
    ASSERT_EQ(WaitForResumed(keeper.log, 1, kStepMs).size(), 1u) << ReadWholeFile(keeper.log);
    const Process endSession = Start("wineboot.exe --end-session");
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    EXPECT_NE(WaitExit(endSession, kStepMs), STILL_ACTIVE) << "the session's end was held up";
    const std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
    EXPECT_EQ(Count(kinds, "Watchdog resume"), 1u) << ReadWholeFile(keeper.log);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "Watchdog end");
    EXPECT_NE(ReadWholeFile(keeper.log).find(" End of session\r\n"), std::string::npos) << ReadWholeFile(keeper.log);
}

// A program that ends at once, and one that cannot be started: each is started
// six times in a row, then not again for a minute. Both run side by side.
TEST(KeepRunningPace, FailingProgramsAreStartedAgainAfterAMinute) {
    const Keeper ending =
        StartKeeper("/LR 3 " + Quote(Guarded::CopyOf(BuildDir() + "args_probe.exe", FreshDir("probe"))) + " x", "ending");
    const Keeper missing = StartKeeper("/LR 3 " + Quote(BuildDir() + "no such program.exe") + " /x", "missing");
    const struct {
        const Keeper& keeper;
        std::string failure;  // the record of each failed run
    } cases[] = {{ending, "Program end"}, {missing, "Watchdog fail"}};

    std::vector<DWORD> waitSeenAt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(c.keeper.log)), "Watchdog wait") == 1; }, kStepMs))
            << ReadWholeFile(c.keeper.log);
        waitSeenAt.push_back(GetTickCount());
        const std::vector<std::string> kinds = Kinds(ReadLines(c.keeper.log));
        EXPECT_EQ(Count(kinds, c.failure), 6u) << ReadWholeFile(c.keeper.log);
        EXPECT_NE(ReadWholeFile(c.keeper.log).find(" --> 60 seconds\r\n"), std::string::npos);
    }
    // Nothing for a minute, then the seventh run.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].failure);
        const Keeper& keeper = cases[i].keeper;
        ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), cases[i].failure) == 7; }, 90000))
            << ReadWholeFile(keeper.log);
        EXPECT_GE(GetTickCount() - waitSeenAt[i], 58000u) << cases[i].failure;
    }
    // Without S nothing waits for a person: no box, ever.
    Box box;
    EXPECT_FALSE(WaitForBox(ending.dog.id, 0, &box));
    EXPECT_FALSE(WaitForBox(missing.dog.id, 0, &box));
    EXPECT_NE(ReadWholeFile(missing.log).find(" --> Can not execute program: [" + BuildDir() +
                                              "no such program.exe], Parameters: [/x]\r\n"),
              std::string::npos)
        << ReadWholeFile(missing.log);
}

}  // namespace
