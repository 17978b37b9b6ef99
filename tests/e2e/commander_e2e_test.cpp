// The real Zorvacmd.exe sending commands to the stand-in shell (standin_shell.exe),
// which records what arrives and when. These tests share the one window class
// "TZorvaWnd" of the whole desktop, so they never run at the same time.
#include <gtest/gtest.h>

#include <cstdio>

#include "commander/switches.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;

const char kCaption[] = "Zorva commander";
constexpr DWORD kWaitMs = 30000;

struct ShellEvent {
    std::string kind;  // ready, command, gone, back, end
    long code = 0;
    unsigned long wParam = 0;
    std::string window;
    double t = 0;  // ms on the clock the shell writes
};

std::string CommanderPath() { return BuildDir() + "Zorvacmd.exe"; }

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::vector<ShellEvent> ReadShellLog(const std::string& path) {
    std::vector<ShellEvent> events;
    for (const std::string& line : ReadLines(path)) {
        ShellEvent event;
        event.kind = line.substr(0, line.find(' '));
        event.code = std::atol(Field(line, "code").c_str());
        event.wParam = std::strtoul(Field(line, "wparam").c_str(), nullptr, 10);
        event.window = Field(line, "window");
        event.t = std::atof(Field(line, "t").c_str());
        events.push_back(event);
    }
    return events;
}

std::vector<ShellEvent> Commands(const std::vector<ShellEvent>& events) {
    std::vector<ShellEvent> commands;
    for (const ShellEvent& event : events)
        if (event.kind == "command") commands.push_back(event);
    return commands;
}

std::vector<long> Codes(const std::vector<ShellEvent>& events) {
    std::vector<long> codes;
    for (const ShellEvent& event : Commands(events)) codes.push_back(event.code);
    return codes;
}

// Starts the stand-in shell and waits until its window exists; returns that window.
std::string StartShell(const std::string& log, const std::string& options = "") {
    Start(Quote(BuildDir() + "standin_shell.exe") + " --log " + Quote(log) + (options.empty() ? "" : " " + options));
    const std::vector<std::string> lines = WaitForLines(log, 1, kWaitMs);
    EXPECT_FALSE(lines.empty()) << "the stand-in shell did not start";
    return lines.empty() ? "" : Field(lines[0], "window");
}

Process StartCommander(const std::string& arguments) {
    return Start(Quote(CommanderPath()) + (arguments.empty() ? "" : " " + arguments));
}

// Reads the commander's next box, presses OK and waits until the box is gone,
// so that the next look-up cannot find it again.
Box TakeBox(const Process& commander) {
    Box box;
    EXPECT_TRUE(WaitForBox(commander.id, kWaitMs, &box)) << "no message box";
    if (!box.window) return box;
    Dismiss(box);
    for (DWORD waited = 0; IsWindow(box.window) && waited < kWaitMs; waited += 20) Sleep(20);
    return box;
}

// A shell of an earlier test may take a moment to go after its job was ended.
bool NoShellWindow() {
    for (DWORD waited = 0; waited < 10000; waited += 50) {
        if (!FindWindowA("TZorvaWnd", nullptr)) return true;
        Sleep(50);
    }
    return false;
}

TEST(CommanderE2E, WithoutArgumentsShowsTheHelpAndSendsNothing) {
    const std::string log = FreshDir("shell") + "shell.log";
    StartShell(log);
    const Process commander = StartCommander("");
    const Box box = TakeBox(commander);
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.text, Commander::HelpText());
    EXPECT_TRUE(box.topmost) << "the box is system-modal";
    EXPECT_EQ(WaitExit(commander, kWaitMs), 0u);
    EXPECT_TRUE(Commands(ReadShellLog(log)).empty());
}

TEST(CommanderE2E, TwoSwitchesAreSentInOrderAbout500MsApart) {
    const std::string log = FreshDir("shell") + "shell.log";
    const std::string window = StartShell(log);
    const double started = NowMs();
    const Process commander = StartCommander("/wtm /skd");
    EXPECT_EQ(WaitExit(commander, kWaitMs), 0u);
    const double ended = NowMs();

    const std::vector<ShellEvent> commands = Commands(ReadShellLog(log));
    ASSERT_EQ(Codes(commands), (std::vector<long>{200, 210}));
    for (const ShellEvent& command : commands) {
        EXPECT_EQ(command.wParam, 220u);
        EXPECT_EQ(command.window, window);
    }
    const double gap = commands[1].t - commands[0].t;
    EXPECT_GE(gap, 400);
    EXPECT_LE(gap, 2500);
    // Two pauses of 500 ms, the last one after the last switch.
    EXPECT_GE(ended - started, 900);
    EXPECT_LE(ended - started, 10000);
    Box box;
    EXPECT_FALSE(WaitForBox(commander.id, 0, &box));
}

TEST(CommanderE2E, ReloadWaitsAbout5SecondsAndFindsTheShellThatCameBack) {
    const std::string log = FreshDir("shell") + "shell.log";
    const std::string first = StartShell(log, "--reload 1000");
    const Process commander = StartCommander("/rld /WTM");
    EXPECT_EQ(WaitExit(commander, kWaitMs), 0u);

    const std::vector<ShellEvent> events = ReadShellLog(log);
    std::vector<std::string> kinds;
    for (const ShellEvent& event : events) kinds.push_back(event.kind);
    ASSERT_EQ(kinds, (std::vector<std::string>{"ready", "command", "gone", "back", "command"}));
    EXPECT_EQ(events[1].code, 254);
    EXPECT_EQ(events[1].window, first);
    const std::string second = events[3].window;
    EXPECT_NE(second, first) << "the reloaded shell has a new window";
    EXPECT_EQ(events[4].code, 200);
    EXPECT_EQ(events[4].window, second);
    // 5000 ms for the reload and 500 ms after the argument.
    const double gap = events[4].t - events[1].t;
    EXPECT_GE(gap, 5300);
    EXPECT_LE(gap, 9000);
}

TEST(CommanderE2E, WithoutTheShellEverySwitchIsReportedNotInMemory) {
    ASSERT_TRUE(NoShellWindow());
    const Process commander = StartCommander("/wtm /Skd");
    for (const std::string switchText : {"/WTM", "/SKD"}) {
        SCOPED_TRACE(switchText);
        const Box box = TakeBox(commander);
        EXPECT_EQ(box.caption, kCaption);
        EXPECT_EQ(box.text, switchText + "\nError: Zorva not in memory!");
    }
    EXPECT_EQ(WaitExit(commander, kWaitMs), 0u);
}

TEST(CommanderE2E, UnknownArgumentsAreReportedAndTheKnownOnesAroundThemSent) {
    const std::string log = FreshDir("shell") + "shell.log";
    StartShell(log);
    const Process commander = StartCommander("/wtm hello /sdt /skd");
    for (const std::string argument : {"HELLO", "/SDT"}) {
        SCOPED_TRACE(argument);
        Box box;
        ASSERT_TRUE(WaitForBox(commander.id, kWaitMs, &box));
        // The box holds the commander up: /skd has not been sent yet.
        EXPECT_EQ(Codes(ReadShellLog(log)), (std::vector<long>{200}));
        EXPECT_EQ(box.caption, kCaption);
        EXPECT_EQ(box.text, argument + "\nParameters is unknown, wrong or missing...");
        TakeBox(commander);
    }
    EXPECT_EQ(WaitExit(commander, kWaitMs), 0u);
    EXPECT_EQ(Codes(ReadShellLog(log)), (std::vector<long>{200, 210}));
}

}  // namespace
