// The real watchdog with the letter K: it guards each restarted program in
// turn, ends when the last one is closed, when a restarted program shows no
// window, or when the restarts become a loop.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using WatchdogLog::Kinds;
using Guarded::PaddedHex;
using Guarded::Target;

constexpr DWORD kStepMs = 30000;

TEST(KeepGuarding, ARestartedProgramIsGuardedUntilItIsClosed) {
    const struct {
        const char* letters;
        const char* appOptions;
    } cases[] = {
        {"/LK", "--show"},                     // an application that echoes the heartbeat
        {"/LNK", "--show --mode ordinary"},  // any program
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        const std::string folder = FreshDir(std::string(c.letters + 1) + "-dog");
        const std::string watchdog = CopyOfWatchdog(folder);
        const std::string report = FreshDir(std::string(c.letters + 1) + "-app") + "report.txt";
        const std::string options = "--report " + report + " " + c.appOptions;
        const Guarded::Report first = Guarded::Start(report, options);
        const Process dog = Start(Quote(watchdog) + " " + c.letters + " " + Target(first, 2) + " " +
                                  Quote(Guarded::AppPath()) + " " + options);

        // Hung from outside twice: each instance is killed and the next one guarded.
        std::vector<Guarded::Report> reports{first};
        for (std::size_t hang = 1; hang <= 2; ++hang) {
            ASSERT_GT(WinProc::SuspendProcess(reports.back().processId), 0);
            reports = Guarded::WaitForReports(report, hang + 1, kStepMs);
            ASSERT_EQ(reports.size(), hang + 1);
            EXPECT_FALSE(IsRunning(reports[hang - 1].processId));
            // Guarding resumes once the new instance's window is found.
            ASSERT_EQ(WaitForLines(folder + "WatchDog.log", 1 + 2 * hang, kStepMs).size(), 1 + 2 * hang);
            EXPECT_EQ(WaitExit(dog, 0), STILL_ACTIVE);
        }
        Sleep(3000);  // a few polls of the third instance
        EXPECT_TRUE(IsRunning(reports[2].processId));
        // Closed by its user: it ends with 0, and so does the guarding.
        PostMessageA(AsWindow(reports[2].window), WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitExit(dog, kStepMs), 0u);
        EXPECT_FALSE(IsRunning(reports[2].processId));

        const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
        EXPECT_EQ(Kinds(log), (std::vector<std::string>{"Watchdog start", "Crash!", "Watchdog resume", "Crash!",
                                                        "Watchdog resume", "Watchdog close"}));
        ASSERT_EQ(log.size(), 6u);
        // Each crash names the instance it killed; each resume the next one and its window.
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string killed = "Process handle: " + PaddedHex(reports[i].processId, 9);
            EXPECT_NE(log[1 + 2 * i].find(killed), std::string::npos) << log[1 + 2 * i];
            EXPECT_NE(log[2 + 2 * i].find(" --> Process handle: " + PaddedHex(reports[i + 1].processId, 9) +
                                          ", Window handle: " + PaddedHex(reports[i + 1].window, 8)),
                      std::string::npos)
                << log[2 + 2 * i];
        }
    }
}

TEST(KeepGuarding, ARestartedProgramWithoutAWindowEndsTheGuarding) {
    const std::string folder = FreshDir("dog");
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
    // Started again, its window stays hidden: no main window within the 30 s.
    const std::string program = Guarded::AppPath();
    const Process dog = Start(Quote(watchdog) + " /LSK " + Target(app, 1) + " " + Quote(program) + " --mode answer");
    Box restarted, noWindow;
    ASSERT_TRUE(WaitForBox(dog.id, kStepMs, &restarted));
    EXPECT_EQ(restarted.text, "No answer in 1 seconds. Program >" + program + "< was restarted...");
    Dismiss(restarted);
    const DWORD dismissedAt = GetTickCount();
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(restarted.window); }, 60000) &&
                WaitForBox(dog.id, 60000, &noWindow));
    const DWORD waited = GetTickCount() - dismissedAt;
    EXPECT_EQ(noWindow.text, "Program >" + program + "< shows no window in 30 seconds. Guarding ends...");
    EXPECT_GE(waited, 29000u);
    EXPECT_LE(waited, 45000u);
    Dismiss(noWindow);
    EXPECT_EQ(WaitExit(dog, kStepMs), 1u);
    EXPECT_EQ(Kinds(ReadLines(folder + "WatchDog.log")),
              (std::vector<std::string>{"Watchdog start", "Crash!", "Watchdog end"}));
    EXPECT_NE(ReadWholeFile(folder + "WatchDog.log").find(" No window\r\n"), std::string::npos);
}

TEST(KeepGuarding, AProgramThatHangsAtEveryStartIsRestartedFiveTimesThenLeftAlone) {
    const std::string folder = FreshDir("dog");
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string report = FreshDir("app") + "report.txt";
    // Each copy answers one poll (the one that finds it as a main window) and hangs.
    const std::string options = "--report " + report + " --show --answer 1";
    const Guarded::Report first = Guarded::Start(report, options);
    const Process dog = Start(Quote(watchdog) + " /LSK " + Target(first, 1) + " " + Quote(Guarded::AppPath()) + " " +
                              options);
    // Every message, dismissed as it comes, until the watchdog ends.
    const std::vector<std::string> messages = DismissBoxesUntilExit(dog, 120000);
    EXPECT_EQ(WaitExit(dog, 0), 1u) << "the restarts must stop";
    const std::string restarted = "No answer in 1 seconds. Program >" + Guarded::AppPath() + "< was restarted...";
    std::vector<std::string> expected(5, restarted);
    expected.push_back("Program >" + Guarded::AppPath() + "< was restarted 5 times in 10 minutes. Guarding ends...");
    EXPECT_EQ(messages, expected);

    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 6, kStepMs);
    ASSERT_EQ(reports.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(IsRunning(reports[i].processId)) << "instance " << i;
    EXPECT_TRUE(IsRunning(reports[5].processId)) << "the last instance is left running";
    std::vector<std::string> kinds{"Watchdog start"};
    for (int i = 0; i < 4; ++i) kinds.insert(kinds.end(), {"Crash!", "Watchdog resume"});
    kinds.insert(kinds.end(), {"Crash!", "Watchdog end"});
    EXPECT_EQ(Kinds(ReadLines(folder + "WatchDog.log")), kinds);
    EXPECT_NE(ReadWholeFile(folder + "WatchDog.log").find(" Too many restarts\r\n"), std::string::npos);
}

}  // namespace
