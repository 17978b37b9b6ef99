// The shipping i686 Zorvadog.exe and Zorvacmd.exe, run for real: a few cases
// driven by this x86_64 test program and its fixtures. Each case starts one
// 32-bit process, which costs up to a minute of CPU under emulation.
#include <gtest/gtest.h>

#include <regex>

#include "commander/switches.h"
#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::Target;

// A 32-bit start under emulation takes about a minute when it has a core to
// itself; these bounds leave room for a busy machine.
constexpr DWORD kFirstBoxMs = 5 * 60 * 1000;
constexpr DWORD kStepMs = 60 * 1000;
const char kWatchdogCaption[] = "vandrel Watch Dog v1.0.5";
const char kCommanderCaption[] = "Zorva commander";
const char kPopupClass[] = "~InfoWin";

// Starts one of the programs under test and makes sure it runs as a 32-bit process.
Process Start32(const std::string& program, const std::string& arguments) {
    const Process process = Start(Quote(program) + (arguments.empty() ? "" : " " + arguments));
    BOOL wow64 = FALSE;
    EXPECT_TRUE(process.handle && IsWow64Process(process.handle, &wow64) && wow64)
        << program << " does not run as a 32-bit process";
    return process;
}

std::string Text(HWND window) { return CaptionOf(window); }

// An unreadable window handle takes the reading of the command line through
// the conversion error and its handler, which the 32-bit build has its own of.
TEST(Smoke32, WatchdogWithAnUnreadableHandleShowsItsUsageAndEndsWithZero) {
    const Process watchdog = Start32(Guarded::WatchdogPath(), "/l 00ef5 zz 10 c:\\p.exe");
    Box box;
    ASSERT_TRUE(WaitForBox(watchdog.id, kFirstBoxMs, &box)) << "no usage box";
    EXPECT_EQ(box.caption, kWatchdogCaption);
    EXPECT_EQ(box.text.size(), 257u);
    EXPECT_EQ(box.text.rfind("No correct parameters on command line!\nplease use:\n\n", 0), 0u);
    EXPECT_NE(box.text.find("eg: Zorvadog.exe /l 00ef5 001a0 10 \"c:\\program.exe\" /s"), std::string::npos);
    EXPECT_TRUE(box.topmost);
    Dismiss(box);
    EXPECT_EQ(WaitExit(watchdog, kStepMs), 0u);
}

// One 32-bit start covers the whole road of a hang: the popup from the second
// miss on, the kill, the restart, the message, the records and the exit code.
// With M it tries a hang dump too: the test application is a 64-bit program,
// which the 32-bit dbghelp cannot dump, so the dump's failure is recorded and
// nothing of it is left. (Under Wine the 32-bit dbghelp cannot dump a 32-bit
// process either: it fails to take the process in, with error 87.)
TEST(Smoke32, HungApplicationIsKilledAndRestartedWithPopupAndRecords) {
    constexpr int kTimeout = 5;
    // A copy of the watchdog in a folder of the test's own, so its log is ours.
    const std::string folder = FreshDir("log");
    const std::string watchdogPath = Guarded::CopyOfWatchdog(folder);
    const std::string log = folder + "WatchDog.log";
    const std::string report = FreshDir("app") + "report.txt";
    const std::string program = Guarded::AppPath();
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang --title \"Ledger 7\"");
    const Process watchdog = Start32(watchdogPath, "/LSIM " + Target(app, kTimeout) + " " + Quote(program) +
                                                       " --report " + report + " \"with blank\"");

    // The popup's texts in order until the message after the restart.
    std::vector<std::string> texts;
    HWND popup = nullptr;
    Box box;
    const bool boxed = WaitUntil(
        [&] {
            // The box first: the popup's text read after it has been seen is
            // the one the watchdog had set before it showed the box.
            const bool found = WaitForBox(watchdog.id, 0, &box);
            const std::vector<HWND> popups = TopLevelWindows(watchdog.id, kPopupClass);
            if (!popups.empty()) {
                popup = popups.front();
                const std::string text = Text(FindWindowExA(popup, nullptr, "Static", nullptr));
                if (text.find(":ERR:") != std::string::npos && (texts.empty() || texts.back() != text))
                    texts.push_back(text);
            }
            return found;
        },
        kFirstBoxMs);
    ASSERT_TRUE(boxed) << "no message after the recovery";
    // Timeout 5: nothing at the first miss, then 3 misses left at the second
    // one, counting down to 0 at the fifth, which recovers.
    EXPECT_EQ(texts, (std::vector<std::string>{"Ledger 7  :ERR:  3", "Ledger 7  :ERR:  2", "Ledger 7  :ERR:  1",
                                               "Ledger 7  :ERR:  0"}));
    EXPECT_TRUE(IsWindow(popup)) << "the popup stays while the message is shown";
    EXPECT_EQ(Text(popup), "Information!");

    EXPECT_EQ(box.caption, kWatchdogCaption);
    EXPECT_EQ(box.text, "No answer in " + std::to_string(kTimeout) + " seconds. Program >" + program +
                            "< was restarted...");
    EXPECT_FALSE(IsRunning(app.processId)) << "the hung application must be killed before the message";
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 2, kStepMs);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].processId, app.processId);
    EXPECT_EQ(reports[1].arguments, (std::vector<std::string>{"--report", report, "with blank"}));
    EXPECT_EQ(ReadLines(log).size(), 1u) << "the crash record comes after the message";

    Dismiss(box);
    EXPECT_EQ(WaitExit(watchdog, kStepMs), 1u);
    EXPECT_FALSE(IsWindow(popup));

    const std::vector<std::string> lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 3u) << ReadWholeFile(log);
    const std::string& dateTime = Guarded::kLogDateTime;
    const auto literal = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
    };
    const std::string paddedId = Guarded::PaddedHex(app.processId, 9);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Watchdog start " + dateTime + " --> " +
                                                      literal("/LSIM " + Target(app, kTimeout) + " " + program +
                                                              " --report " + report + " with blank "))))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Crash! " + dateTime +
                                                      literal(", Program: [" + program + "], Parameters: [--report " +
                                                              report + " \"with blank\"], Timeout: " +
                                                              std::to_string(kTimeout) + ", Process handle: " +
                                                              paddedId))))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Hang dump " + dateTime + ", Failed, Error: 50"))) << lines[2];
    WIN32_FIND_DATAA found;
    const HANDLE dumps = FindFirstFileA((folder + "*.dmp*").c_str(), &found);
    EXPECT_EQ(dumps, INVALID_HANDLE_VALUE) << "a dump file was left: " << found.cFileName;
    if (dumps != INVALID_HANDLE_VALUE) FindClose(dumps);
}

// With R the watchdog starts the program itself, guards it from a thread and a
// hidden window of its own, and stops politely when taskkill asks: the 32-bit
// build's window and thread procedures, run for real.
TEST(Smoke32, KeepsAProgramRunningUntilStoppedPolitely) {
    const std::string folder = FreshDir("log");
    const std::string log = folder + "WatchDog.log";
    // With R the watchdog watches its own folder for a hold file. Under
    // qemu-user, a 32-bit Wine process with more than one thread crashes once
    // such a watch has seen a change (a small program doing only that does
    // too), so the log that changes the folder is made beforehand: the
    // watchdog then only appends to it.
    const HANDLE made = CreateFileA(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << log;
    CloseHandle(made);
    const std::string report = FreshDir("app") + "report.txt";
    const Process watchdog = Start32(Guarded::CopyOfWatchdog(folder),
                                     "/LR 3 " + Quote(Guarded::AppPath()) + " --report " + report + " --show");
    const std::vector<WatchdogLog::Guarding> resumed = WatchdogLog::WaitForResumed(log, 1, kFirstBoxMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(log);
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 1, kStepMs);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(resumed[0].processId, reports[0].processId);
    EXPECT_EQ(resumed[0].window, reports[0].window);
    Sleep(3000);  // a few polls
    Start("taskkill.exe /pid " + std::to_string(watchdog.id));
    EXPECT_EQ(WaitExit(watchdog, kStepMs), 0u);
    EXPECT_TRUE(IsRunning(reports[0].processId));
    EXPECT_EQ(WatchdogLog::Kinds(ReadLines(log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Watchdog end"}));
    EXPECT_NE(ReadWholeFile(log).find(" Stopped\r\n"), std::string::npos);
}

// The stand-in shell's log: the commands it received, as "code/wparam/window".
std::vector<std::string> ShellCommands(const std::string& log) {
    std::vector<std::string> commands;
    const std::regex command(R"(command code=(\d+) wparam=(\d+) window=([0-9A-Fa-f]+) .*)");
    for (const std::string& line : ReadLines(log)) {
        std::smatch match;
        if (std::regex_match(line, match, command))
            commands.push_back(match[1].str() + "/" + match[2].str() + "/" + match[3].str());
    }
    return commands;
}

// Starts the stand-in shell and waits until its window exists; returns that window.
std::string StartShell(const std::string& log) {
    Start(Quote(BuildDir() + "standin_shell.exe") + " --log " + Quote(log));
    const std::vector<std::string> lines = WaitForLines(log, 1, kStepMs);
    std::smatch match;
    const std::regex ready(R"(ready pid=[0-9A-Fa-f]+ window=([0-9A-Fa-f]+) .*)");
    EXPECT_TRUE(!lines.empty() && std::regex_match(lines[0], match, ready)) << "the stand-in shell did not start";
    return match.empty() ? "" : match[1].str();
}

TEST(Smoke32, CommanderWithoutArgumentsShowsItsHelpAndSendsNothing) {
    const std::string log = FreshDir("shell") + "shell.log";
    StartShell(log);
    const Process commander = Start32(ProgramDir() + "Zorvacmd.exe", "");
    Box box;
    ASSERT_TRUE(WaitForBox(commander.id, kFirstBoxMs, &box)) << "no help box";
    EXPECT_EQ(box.caption, kCommanderCaption);
    EXPECT_EQ(box.text, Commander::HelpText());
    EXPECT_TRUE(box.topmost);
    Dismiss(box);
    EXPECT_EQ(WaitExit(commander, kStepMs), 0u);
    EXPECT_TRUE(ShellCommands(log).empty());
}

TEST(Smoke32, CommanderSendsTheShellTheCodeOfItsSwitch) {
    const std::string log = FreshDir("shell") + "shell.log";
    const std::string window = StartShell(log);
    const Process commander = Start32(ProgramDir() + "Zorvacmd.exe", "/wtm");
    EXPECT_EQ(WaitExit(commander, kFirstBoxMs), 0u);
    EXPECT_EQ(ShellCommands(log), (std::vector<std::string>{"200/220/" + window}));
    Box box;
    EXPECT_FALSE(WaitForBox(commander.id, 0, &box));
}

}  // namespace
