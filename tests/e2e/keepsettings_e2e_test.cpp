// The real watchdog with a settings file (Zorvadog.ini beside it): the pace
// and the look it sets, a bad value, the log folder, every encoding of the
// file, a copy that runs already, and one keeper per program. The restarts
// the file plans are in keeprestarts_e2e_test.cpp.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/e2e/guarded.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::AppCommand;
using Guarded::CopyOfWatchdog;
using Guarded::Keeper;
using Guarded::PrepareKeeper;
using Guarded::StartCopy;
using Guarded::StartKeeping;
using GuardedApp::kHangNow;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;

TEST(KeepSettings, TheFilesPaceAndABadValueAreRecordedAndUsed) {
    // A program that ends at once: three starts, then the program section's wait.
    Keeper keeper = PrepareKeeper("pace", "[Defaults]\r\nRestartLimit=2\r\nFirstWaitSeconds=5\r\nMemoryLimitMB=lots\r\n"
                                    "[ARGS_PROBE.EXE]\r\nFirstWaitSeconds=7\r\n");
    keeper.dog = Start(Quote(keeper.watchdog) + " /LR 3 " + Quote(Guarded::CopyOf(BuildDir() + "args_probe.exe", keeper.folder)) + " x");
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog wait") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    const std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog fail", "Watchdog settings",
                                                      "Program end", "Program end", "Program end", "Watchdog wait"}));
    EXPECT_NE(LineStartingWith(lines, "Watchdog fail").find(" --> Setting ignored: [Defaults] MemoryLimitMB=lots"),
              std::string::npos);
    EXPECT_NE(LineStartingWith(lines, "Watchdog settings")
                  .find(" --> RestartLimit=2, RestartMinutes=10, FirstWaitSeconds=7, LongestWaitMinutes=30, "
                        "WindowSeconds=30, MemoryLimitMB=0, DailyRestart=, CloseSeconds=10, LogFolder=, AliveHours=0, "
                        "DialogSeconds=0"),
              std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_NE(LineStartingWith(lines, "Watchdog wait").find(" --> 7 seconds"), std::string::npos);
    // Nothing for the wait, then the fourth run.
    Sleep(5000);
    EXPECT_EQ(Count(Kinds(ReadLines(keeper.log)), "Program end"), 3u);
    EXPECT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Program end") == 4; }, kStepMs));
}

TEST(KeepSettings, WithoutARestartLimitKGoesOnPastTheFifthRestart) {
    Keeper keeper = PrepareKeeper("nolimit", "[Defaults]\r\nRestartLimit=0\r\n");
    // Each copy answers one poll (the one that finds it as a main window) and hangs.
    const std::string options = "--answer 1";
    Start(AppCommand(keeper, options));
    const std::vector<Guarded::Report> started = Guarded::WaitForReports(keeper.report, 1, kStepMs);
    ASSERT_EQ(started.size(), 1u);
    const Guarded::Report& first = started[0];
    keeper.dog = Start(Quote(keeper.watchdog) + " /LK " + Guarded::Target(first, 1) + " " + AppCommand(keeper, options));
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Crash!") >= 7; }, 90000))
        << ReadWholeFile(keeper.log);
    EXPECT_EQ(WaitExit(keeper.dog, 0), STILL_ACTIVE);
    EXPECT_EQ(Count(Kinds(ReadLines(keeper.log)), "Watchdog end"), 0u);
}

TEST(KeepSettings, TheLookForAMainWindowLastsWindowSeconds) {
    Keeper keeper = PrepareKeeper("look", "[Defaults]\r\nWindowSeconds=5\r\n");
    // Ready at once, its window a minute later.
    StartKeeping(keeper, "/LR 3", "--window-after 60000");
    ASSERT_TRUE(WaitUntil([&] { return Count(Kinds(ReadLines(keeper.log)), "Watchdog fail") >= 1; }, kStepMs));
    EXPECT_NE(LineStartingWith(ReadLines(keeper.log), "Watchdog fail")
                  .find(" --> No window in 5 seconds, Process handle: "),
              std::string::npos)
        << ReadWholeFile(keeper.log);
}

TEST(KeepSettings, ALogFolderTakesTheLogAndTheDumps) {
    char temp[MAX_PATH];
    ExpandEnvironmentStringsA("%TEMP%\\zorva-evidence\\", temp, MAX_PATH);
    const std::string evidence = temp;
    WinProc::EmptyFolder(evidence);
    Keeper keeper = PrepareKeeper("logfolder", "[Defaults]\r\nLogFolder=%TEMP%\\zorva-evidence\r\n");
    StartKeeping(keeper, "/LMR 2", "");
    std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(evidence + "WatchDog.log", 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(evidence + "WatchDog.log");
    PostMessageA(AsWindow(resumed[0].window), kHangNow, 0, 0);
    ASSERT_EQ(WaitForResumed(evidence + "WatchDog.log", 2, 60000).size(), 2u) << ReadWholeFile(evidence + "WatchDog.log");
    const std::vector<std::string> kinds = Kinds(ReadLines(evidence + "WatchDog.log"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume", "Crash!",
                                               "Hang dump", "Watchdog resume"}));
    const std::string dump = LineStartingWith(ReadLines(evidence + "WatchDog.log"), "Hang dump");
    const std::size_t name = dump.find("File: [");
    ASSERT_NE(name, std::string::npos) << dump;
    const std::string file = dump.substr(name + 7, dump.size() - name - 8);
    EXPECT_NE(GetFileAttributesA((evidence + file).c_str()), INVALID_FILE_ATTRIBUTES) << evidence + file;
    // Nothing beside the watchdog.
    EXPECT_EQ(GetFileAttributesA(keeper.log.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((keeper.folder + file).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A log folder is placed once its variables are expanded; one with a '%'
// that no second one closes is not used, wherever the watchdog was started.
TEST(KeepSettings, ALogFolderIsPlacedAfterItsVariablesAndAStrayPercentIsIgnored) {
    SetEnvironmentVariableA("ZORVA_TEST_LOGS", "evidence");
    Keeper relative = PrepareKeeper("relative-folder", "[Defaults]\r\nLogFolder=%ZORVA_TEST_LOGS%\\sub\r\n");
    Keeper stray = PrepareKeeper("stray-percent", "[Defaults]\r\nLogFolder=%ZorvaStray\\Zorva\r\n");
    const std::string elsewhere = FreshDir("stray-percent-current");
    relative.dog = Start(Quote(relative.watchdog) + " /LR 3 " + AppCommand(relative, ""), elsewhere);
    stray.dog = Start(Quote(stray.watchdog) + " /LR 3 " + AppCommand(stray, ""), elsewhere);

    const std::string moved = relative.folder + "evidence\\sub\\WatchDog.log";
    ASSERT_EQ(WaitForResumed(moved, 1, kStepMs).size(), 1u) << ReadWholeFile(moved);
    EXPECT_NE(LineStartingWith(ReadLines(moved), "Watchdog settings").find(", LogFolder=%ZORVA_TEST_LOGS%\\sub, "),
              std::string::npos);
    EXPECT_EQ(GetFileAttributesA((elsewhere + "evidence").c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_EQ(WaitForResumed(stray.log, 1, kStepMs).size(), 1u) << ReadWholeFile(stray.log);
    const std::vector<std::string> lines = ReadLines(stray.log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog fail", "Watchdog settings",
                                                      "Watchdog resume"}));
    EXPECT_NE(LineStartingWith(lines, "Watchdog fail").find(" --> Setting ignored: [Defaults] LogFolder=%ZorvaStray\\Zorva"),
              std::string::npos)
        << ReadWholeFile(stray.log);
    EXPECT_NE(LineStartingWith(lines, "Watchdog settings").find(", LogFolder=, "), std::string::npos);
    EXPECT_EQ(GetFileAttributesA((elsewhere + "%ZorvaStray").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((stray.folder + "%ZorvaStray").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The same file in each encoding that a Windows editor saves: in the ANSI
// code page, and with the byte-order mark of UTF-8 (Windows PowerShell 5.1,
// older Notepad) or of UTF-16. Every one is read alike, its first section
// and a folder's name outside ASCII too, and the sections that are never
// read are recorded as written.
TEST(KeepSettings, EveryEncodingOfTheFileReadsTheSame) {
    const std::wstring text = L"[Defaults]\r\nRestartLimit=2\r\nLogFolder=\u00E9vidence\r\n"
                              L"[C:\\kiosk\\guarded_app.exe]\r\nRestartLimit=7\r\n"
                              L"[guarded_app.exe]\r\nCloseSeconds=20\r\n[GUARDED_APP.EXE]\r\nCloseSeconds=30\r\n";
    const auto bytes = [](UINT codePage, const std::wstring& wide) {
        std::string out(static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                                                     nullptr, 0, nullptr, nullptr)),
                        '\0');
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0], static_cast<int>(out.size()),
                            nullptr, nullptr);
        return out;
    };
    std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    for (const wchar_t c : text) {
        utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        utf16be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"ansi", bytes(CP_ACP, text)},
        {"utf8-mark", "\xEF\xBB\xBF" + bytes(CP_UTF8, text)},
        {"utf16le-mark", utf16le},
        {"utf16be-mark", utf16be},
    };
    std::vector<Keeper> keepers;
    for (const auto& c : cases) {
        keepers.push_back(PrepareKeeper(std::string("encoding-") + c.name, ""));
        WriteWholeFile(keepers.back().folder + "Zorvadog.ini", c.file);
        StartKeeping(keepers.back(), "/LR 3", "");
    }
    const std::string folder = bytes(CP_ACP, L"\u00E9vidence");
    for (std::size_t i = 0; i < keepers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string log = keepers[i].folder + folder + "\\WatchDog.log";
        ASSERT_EQ(WaitForResumed(log, 1, kStepMs).size(), 1u) << ReadWholeFile(keepers[i].log);
        const std::vector<std::string> lines = ReadLines(log);
        ASSERT_EQ(lines.size(), 5u) << ReadWholeFile(log);
        EXPECT_NE(lines[1].find(" --> Setting ignored: [C:\\kiosk\\guarded_app.exe]"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(" --> Setting ignored: [GUARDED_APP.EXE]"), std::string::npos) << lines[2];
        EXPECT_NE(lines[3].find(" --> RestartLimit=2, RestartMinutes=10, FirstWaitSeconds=60, LongestWaitMinutes=30, "
                                "WindowSeconds=30, MemoryLimitMB=0, DailyRestart=, CloseSeconds=20, LogFolder=" +
                                folder + ", AliveHours=0"),
                  std::string::npos)
            << lines[3];
    }
}

TEST(KeepSettings, ACopyThatRunsAlreadyIsGuardedInsteadOfASecondOne) {
    Keeper keeper = PrepareKeeper("adopt", "");
    const Guarded::Report running = StartCopy(keeper);
    StartKeeping(keeper, "/LR 3", "");
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(keeper.log);
    EXPECT_EQ(resumed[0].processId, running.processId);
    EXPECT_EQ(resumed[0].window, running.window);
    Sleep(2000);
    EXPECT_EQ(Guarded::ReadReports(keeper.report).size(), 1u) << "a second copy was started";
}

TEST(KeepSettings, ASecondWatchdogForWhatOneKeepsEndsAtOnce) {
    Keeper first = PrepareKeeper("first", "");
    StartKeeping(first, "/LR 3", "");
    ASSERT_EQ(WaitForResumed(first.log, 1, kStepMs).size(), 1u) << ReadWholeFile(first.log);
    Keeper second = PrepareKeeper("second", "");
    second.report = first.report;
    second.app = first.app;  // the same program (in another case)
    for (char& c : second.app) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    StartKeeping(second, "/LR 3", "");
    EXPECT_EQ(WaitExit(second.dog, kStepMs), 0u);
    const std::vector<std::string> lines = ReadLines(second.log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Kinds(lines)[0], "Watchdog end");
    EXPECT_NE(lines[0].find(" Already kept"), std::string::npos) << lines[0];
    EXPECT_EQ(Guarded::ReadReports(first.report).size(), 1u);

    // Two for one process id, beside each other: the second says so and ends
    // without a record in the log they share.
    const std::string report = FreshDir("pid") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --show");
    const std::string folder = FreshDir("pid-dogs");
    const std::string watchdog = Quote(CopyOfWatchdog(folder));
    const Process one = Start(watchdog + " /LK " + Guarded::Target(app, 3));
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(folder + "WatchDog.log").size() == 1; }, kStepMs));
    const std::vector<std::string> before = ReadLines(folder + "WatchDog.log");
    ASSERT_EQ(WaitExit(one, 0), STILL_ACTIVE);
    const Process two = Start(watchdog + " /LK " + Guarded::Target(app, 3));
    Box box;
    ASSERT_TRUE(WaitForBox(two.id, kStepMs, &box));
    EXPECT_EQ(box.text, "Process: " + Guarded::PaddedHex(app.processId, 8) + " is guarded by another watchdog.");
    Dismiss(box);
    EXPECT_EQ(WaitExit(two, kStepMs), 0u);
    EXPECT_EQ(WaitExit(one, 0), STILL_ACTIVE);
    EXPECT_EQ(ReadLines(folder + "WatchDog.log"), before) << ReadWholeFile(folder + "WatchDog.log");
}

}  // namespace
