// The real watchdog with K and R, on who the kept program is: a program
// started through a launcher, one program under three spellings of its path,
// another keeper's name that may not be opened, R beside K, and a copy hung
// when it is adopted.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::CopyOf;
using Guarded::CopyOfWatchdog;
using Guarded::PaddedHex;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;

struct Keeper {
    std::string log;
    Process dog;
};

// A watchdog of the test's own (its log in a folder of its own) with `arguments`.
Keeper StartKeeper(const std::string& name, const std::string& arguments) {
    const std::string folder = FreshDir(name);
    return {folder + "WatchDog.log", Start(Quote(CopyOfWatchdog(folder)) + " " + arguments)};
}

// A watchdog that is to end at once, leaving only `Watchdog end … Already kept`.
void ExpectAlreadyKept(const std::string& name, const std::string& arguments) {
    SCOPED_TRACE(name);
    const Keeper keeper = StartKeeper(name, arguments);
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    const std::vector<std::string> log = ReadLines(keeper.log);
    ASSERT_EQ(log.size(), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(Kinds(log)[0], "Watchdog end");
    EXPECT_NE(log[0].find(" Already kept"), std::string::npos) << log[0];
}

// The test application started directly (not through a watchdog) from `path`.
Guarded::Report StartApp(const std::string& path, const std::string& report) {
    Start(Quote(path) + " --report " + report + " --show");
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 1, kStepMs);
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? Guarded::Report() : reports[0];
}

// "launched PID CHILD" lines of the launcher's report: the launchers' ids.
std::vector<DWORD> Launchers(const std::string& path) {
    std::vector<DWORD> launchers;
    for (const std::string& line : ReadLines(path)) {
        unsigned long launcher = 0, child = 0;
        if (std::sscanf(line.c_str(), "launched %lx %lx", &launcher, &child) == 2) launchers.push_back(launcher);
    }
    return launchers;
}

// A launcher that ends at once, and one that lives on without a window until
// its program ends: in both, the program it starts is held, guarded and
// recovered as the program, and the launcher started again after a hang.
// Both run side by side.
TEST(KeepLauncher, TheProgramALauncherStartsIsKeptAsTheProgramNotMultiplied) {
    struct Case {
        const char* name;
        const char* launcherOptions;
        std::string folder = {}, report = {}, launches = {};
        Keeper keeper = {};
    } cases[] = {{"ends", ""}, {"stays", "--stay"}};
    for (Case& c : cases) {
        c.folder = FreshDir(std::string(c.name) + "-app");
        c.report = c.folder + "report.txt";
        c.launches = c.folder + "launches.txt";
        c.keeper = StartKeeper(c.name, "/LR 3 " + Quote(CopyOf(BuildDir() + "launcher.exe", c.folder)) + " " +
                                           c.launcherOptions + " --report " + c.launches + " " +
                                           Quote(CopyOf(Guarded::AppPath(), c.folder)) + " --report " + c.report +
                                           " --show");
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(c.keeper.log, 1, kStepMs);
        ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(c.keeper.log);
        std::vector<Guarded::Report> apps = Guarded::ReadReports(c.report);
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(resumed[0].processId, apps[0].processId);
        EXPECT_EQ(resumed[0].window, apps[0].window);

        // Hung: the program is killed, the launcher started again, and its program guarded.
        PostMessageA(AsWindow(apps[0].window), GuardedApp::kHangNow, 0, 0);
        ASSERT_EQ((resumed = WaitForResumed(c.keeper.log, 2, kStepMs)).size(), 2u) << ReadWholeFile(c.keeper.log);
        apps = Guarded::ReadReports(c.report);
        ASSERT_EQ(apps.size(), 2u);
        EXPECT_EQ(resumed[1].processId, apps[1].processId);
        EXPECT_FALSE(IsRunning(apps[0].processId));
    }
    Sleep(3000);  // a few polls of each second copy: nothing more happens
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaitExit(c.keeper.dog, 0), STILL_ACTIVE);
        const std::vector<Guarded::Report> apps = Guarded::ReadReports(c.report);
        EXPECT_EQ(apps.size(), 2u) << "a copy more";
        const std::vector<std::string> log = ReadLines(c.keeper.log);
        ASSERT_EQ(Kinds(log), (std::vector<std::string>{"Watchdog start", "Watchdog handover", "Watchdog resume",
                                                        "Crash!", "Watchdog handover", "Watchdog resume"}))
            << ReadWholeFile(c.keeper.log);
        const std::vector<DWORD> launchers = Launchers(c.launches);
        ASSERT_EQ(launchers.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string handOver = log[1 + 3 * i];
            EXPECT_NE(handOver.find(" --> Launcher: " + PaddedHex(launchers[i], 9) +
                                    ", Process handle: " + PaddedHex(apps[i].processId, 9)),
                      std::string::npos)
                << handOver;
        }
        EXPECT_NE(log[3].find("Process handle: " + PaddedHex(apps[0].processId, 9)), std::string::npos) << log[3];
        // One that lived on ended with the program it waited for.
        EXPECT_FALSE(IsRunning(launchers[0]));
    }
}

// The unix path of a file, which Wine's drive Z: (the unix root) spells a
// second way; "" where there is no such function (not under Wine).
std::string UnixPath(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return "";
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unix = unixFileName(wide);
    if (!unix) return "";
    const std::string found(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return found;
}

// The test application's file in a folder on drive C:, under its long name, its
// 8.3 name, and through a second drive letter (Wine's Z: for the unix root).
TEST(KeepIdentity, OneProgramUnderThreeSpellingsHasOneKeeperAndOneCopy) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string root = std::string(windows, 3) + "zorva-e2e\\";
    CreateDirectoryA(root.c_str(), nullptr);
    const std::string folder = root + "spellings\\";
    WinProc::EmptyFolder(folder);
    const std::string longName = CopyOf(Guarded::AppPath(), folder);
    char shortName[MAX_PATH] = {};
    GetShortPathNameA(longName.c_str(), shortName, MAX_PATH);
    std::string otherDrive = UnixPath(longName);
    if (otherDrive.empty()) GTEST_SKIP() << "no second drive letter to be had";
    for (char& c : otherDrive)
        if (c == '/') c = '\\';
    otherDrive = "Z:" + otherDrive;
    ASSERT_NE(std::string(shortName), longName);
    ASSERT_NE(otherDrive, longName);
    ASSERT_NE(GetFileAttributesA(otherDrive.c_str()), INVALID_FILE_ATTRIBUTES) << otherDrive;

    const std::string report = FreshDir("app") + "report.txt";
    const std::string options = " --report " + report + " --show";
    const Keeper first = StartKeeper("first", "/LR 3 " + Quote(longName) + options);
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(first.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(first.log);
    ExpectAlreadyKept("short", "/LR 3 " + Quote(shortName) + options);
    ExpectAlreadyKept("otherdrive", "/LR 3 " + Quote(otherDrive) + options);

    // Stopped, the first leaves its copy running; one for another spelling
    // takes that copy on.
    const Process taskkill = Start("taskkill.exe /pid " + std::to_string(first.dog.id));
    EXPECT_EQ(WaitExit(first.dog, kStepMs), 0u);
    WaitExit(taskkill, kStepMs);
    const Keeper again = StartKeeper("again", "/LR 3 " + Quote(otherDrive) + options);
    const std::vector<WatchdogLog::Guarding> adopted = WaitForResumed(again.log, 1, kStepMs);
    ASSERT_EQ(adopted.size(), 1u) << ReadWholeFile(again.log);
    EXPECT_EQ(adopted[0].processId, resumed[0].processId);
    EXPECT_EQ(adopted[0].window, resumed[0].window);
    EXPECT_EQ(Guarded::ReadReports(report).size(), 1u) << "a second copy";
}

// R for a program that another keeper holds: one with K guarding its copy,
// and a keeper whose name for the program, or for its copy, may not be opened.
TEST(KeepIdentity, AProgramKeptElsewhereIsNeitherStartedNorTakenOn) {
    const std::string folder = FreshDir("apps");
    const std::string app = CopyOf(Guarded::AppPath(), folder);
    const std::string keep = "/LR 3 " + Quote(app) + " --report " + folder + "kept.txt --show";

    // Nothing runs; another keeper holds the program's name.
    const Process programHolder =
        Start(Quote(BuildDir() + "name_holder.exe") + " --program " + Quote(app) + " --report " + folder + "held.txt");
    ASSERT_EQ(WaitForLines(folder + "held.txt", 1, kStepMs).size(), 1u);
    EXPECT_EQ(ReadLines(folder + "held.txt")[0].rfind("holding Local\\Zorvadog.Program.", 0), 0u);
    ExpectAlreadyKept("programname", keep);
    TerminateProcess(programHolder.handle, 0);
    WaitExit(programHolder, kStepMs);

    // A copy runs, and another keeper holds its name.
    const Guarded::Report copy = StartApp(app, folder + "copy.txt");
    const Process processHolder = Start(Quote(BuildDir() + "name_holder.exe") + " --process " +
                                        Guarded::Hex(copy.processId) + " --report " + folder + "held2.txt");
    ASSERT_EQ(WaitForLines(folder + "held2.txt", 1, kStepMs).size(), 1u);
    ExpectAlreadyKept("processname", keep);
    TerminateProcess(processHolder.handle, 0);
    WaitExit(processHolder, kStepMs);

    // A watchdog with K guards that copy.
    const std::string kFolder = FreshDir("k");
    const Process k = Start(Quote(CopyOfWatchdog(kFolder)) + " /LK " + Guarded::Target(copy, 3) + " " + Quote(app));
    ASSERT_EQ(WaitForLines(kFolder + "WatchDog.log", 1, kStepMs).size(), 1u);
    ExpectAlreadyKept("besidek", keep);
    EXPECT_EQ(WaitExit(k, 0), STILL_ACTIVE);
    EXPECT_TRUE(Guarded::ReadReports(folder + "kept.txt").empty()) << "a copy started";
}

// Hung before a watchdog comes: its windows take no message. The copy is
// recovered as a hang (the crash record; the dump with M is the unit tests'),
// not after the look's 30 s as one without a window.
TEST(KeepAdoption, ACopyHungWhenAdoptedIsRecoveredAsAHang) {
    const std::string folder = FreshDir("app");
    const std::string app = CopyOf(Guarded::AppPath(), folder);
    const std::string report = folder + "report.txt";
    const Guarded::Report hung = StartApp(app, report);
    PostMessageA(AsWindow(hung.window), GuardedApp::kHangNow, 0, 0);
    // A sent message goes before a posted one: WM_NULL may be taken once or
    // twice before the hang.
    ASSERT_TRUE(WaitUntil(
        [&] {
            DWORD_PTR ignored = 0;
            return !SendMessageTimeoutA(AsWindow(hung.window), WM_NULL, 0, 0, SMTO_NORMAL, 500, &ignored);
        },
        kStepMs));

    const Keeper keeper = StartKeeper("dog", "/LR 3 " + Quote(app) + " --report " + report + " --show");
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    const std::vector<std::string> log = ReadLines(keeper.log);
    EXPECT_EQ(Kinds(log), (std::vector<std::string>{"Watchdog start", "Crash!", "Watchdog resume"}))
        << ReadWholeFile(keeper.log);
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[1].find("Process handle: " + PaddedHex(hung.processId, 9)), std::string::npos) << log[1];
    EXPECT_FALSE(IsRunning(hung.processId));
    const std::vector<Guarded::Report> apps = Guarded::ReadReports(report);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(resumed[0].processId, apps[1].processId);
}

}  // namespace
