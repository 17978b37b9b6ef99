// The real watchdog with the letter N guarding a program that knows nothing of
// the heartbeat: healthy while its window takes messages, recovered when it
// takes none (its threads suspended from outside, as a real hang looks).
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::Target;

const char kPopupClass[] = "~InfoWin";
constexpr DWORD kExitWaitMs = 30000;

Process StartWatchdog(const std::string& arguments) {
    return Start(Quote(Guarded::WatchdogPath()) + " " + arguments);
}

// The polls the application has taken (its "beat" lines).
std::size_t Polls(const std::string& beats) {
    std::size_t count = 0;
    for (const std::string& line : ReadLines(beats))
        if (line.rfind("beat ", 0) == 0) ++count;
    return count;
}

HWND Popup(DWORD watchdog) {
    const std::vector<HWND> popups = TopLevelWindows(watchdog, kPopupClass);
    return popups.empty() ? nullptr : popups.front();
}

std::string Text(HWND window) { return CaptionOf(window); }

TEST(NoEcho, AHealthyProgramThatNeverEchoesIsKilledWithoutNAndLeftAloneWithN) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report killed = Guarded::Start(report, "--report " + report + " --mode ordinary");
    EXPECT_EQ(WaitExit(StartWatchdog(Target(killed, 2)), kExitWaitMs), 1u) << "no echo is a miss without N";
    EXPECT_FALSE(IsRunning(killed.processId));

    const std::string beats = FreshDir("beats") + "beats.txt";
    const std::string kept = FreshDir("kept") + "report.txt";
    const Guarded::Report app = Guarded::Start(kept, "--report " + kept + " --beats " + beats + " --mode ordinary");
    const Process watchdog = StartWatchdog("/N " + Target(app, 2) + " " + Quote(Guarded::AppPath()));
    // Three times as many polls as the timeout allows misses.
    EXPECT_TRUE(WaitUntil([&] { return Polls(beats) >= 6; }, 20000)) << Polls(beats) << " polls";
    EXPECT_EQ(WaitExit(watchdog, 0), STILL_ACTIVE);
    EXPECT_TRUE(IsRunning(app.processId));
    // The user closes the window; the watchdog ends quietly and starts nothing.
    PostMessageA(AsWindow(app.window), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 0u);
    EXPECT_EQ(Guarded::ReadReports(kept).size(), 1u);
}

TEST(NoEcho, AProgramHungFromOutsideIsRecoveredAsAHeartbeatApplication) {
    constexpr int kTimeout = 3;
    const std::string folder = FreshDir("dog");
    const std::string watchdogCopy = Guarded::CopyOfWatchdog(folder);
    const std::string report = FreshDir("app") + "report.txt";
    const std::string beats = FreshDir("beats") + "beats.txt";
    const std::string program = Guarded::AppPath();
    Process appProcess;
    const Guarded::Report app = Guarded::Start(
        report, "--report " + report + " --beats " + beats + " --mode ordinary --title Notes", &appProcess);
    const Process watchdog = Start(Quote(watchdogCopy) + " /LSIN " + Target(app, kTimeout) + " " + Quote(program) +
                                   " --report " + report + " --mode ordinary");
    ASSERT_TRUE(WaitUntil([&] { return Polls(beats) >= 2; }, 20000));
    ASSERT_GT(WinProc::SuspendProcess(app.processId), 0);
    const DWORD hungAt = GetTickCount();

    std::vector<std::string> texts;
    DWORD killedAt = 0;
    Box box;
    const bool boxed = WaitUntil(
        [&] {
            // The box first: what is sampled after it has been seen is what
            // the watchdog had done before it showed the box.
            const bool found = WaitForBox(watchdog.id, 0, &box);
            if (HWND popup = Popup(watchdog.id)) {
                const std::string text = Text(FindWindowExA(popup, nullptr, "Static", nullptr));
                if (text.find(":ERR:") != std::string::npos && (texts.empty() || texts.back() != text))
                    texts.push_back(text);
            }
            if (!killedAt && WaitForSingleObject(appProcess.handle, 0) == WAIT_OBJECT_0) killedAt = GetTickCount();
            return found;
        },
        kExitWaitMs);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(texts, (std::vector<std::string>{"Notes  :ERR:  1", "Notes  :ERR:  0"}));
    EXPECT_EQ(box.text, "No answer in 3 seconds. Program >" + program + "< was restarted...");
    ASSERT_NE(killedAt, 0u) << "killed before the message; the message: " << box.text;
    // The last answer came at most one cycle before the hang, and recovery
    // about timeout x 1.4 s after the last answer.
    const DWORD hangToKill = killedAt - hungAt;
    EXPECT_GE(hangToKill, (kTimeout - 1) * 1400u - 300u);
    EXPECT_LE(hangToKill, kTimeout * 1400u + 1500u);
    Dismiss(box);
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);

    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 2, 20000);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].arguments, (std::vector<std::string>{"--report", report, "--mode", "ordinary"}));
    const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Watchdog start ", 0), 0u);
    EXPECT_EQ(log[1].rfind("Crash! ", 0), 0u);
}

TEST(NoEcho, AHangShorterThanTheTimeoutIsNotRecoveredAndThePopupCloses) {
    const std::string report = FreshDir("app") + "report.txt";
    const std::string beats = FreshDir("beats") + "beats.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --beats " + beats + " --mode ordinary");
    const Process watchdog = StartWatchdog("/IN " + Target(app, 6) + " " + Quote(Guarded::AppPath()));
    ASSERT_TRUE(WaitUntil([&] { return Polls(beats) >= 2; }, 20000));
    ASSERT_GT(WinProc::SuspendProcess(app.processId), 0);
    // The popup comes with the second miss, about 2.3 s into the hang.
    EXPECT_TRUE(WaitUntil([&] { return Popup(watchdog.id) != nullptr; }, 6000));
    WinProc::ResumeProcess(app.processId);
    EXPECT_TRUE(WaitUntil([&] { return Popup(watchdog.id) == nullptr; }, 4000)) << "closes on the next answer";
    // Guarding goes on: more polls are taken, nothing is killed.
    const std::size_t polls = Polls(beats);
    EXPECT_TRUE(WaitUntil([&] { return Polls(beats) >= polls + 2; }, 6000));
    EXPECT_EQ(WaitExit(watchdog, 0), STILL_ACTIVE);
    PostMessageA(AsWindow(app.window), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 0u);
    EXPECT_EQ(Guarded::ReadReports(report).size(), 1u);
}

}  // namespace
