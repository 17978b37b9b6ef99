// What a settings file asks of the letters K and R, run against the recording
// stand-ins through the real start-up: its records, the pace and the look it
// sets, the polite restarts (a memory ceiling, a daily minute), the alive
// records, one keeper per program, and a copy that runs already.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/warnbox.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/limits.h"
#include "watchdog/startup.h"

namespace {

using List = std::vector<std::string>;

const std::string kDate = "12/16/2026 1:19:05 PM";
const std::string kBox = "box vandrel Watch Dog v1.0.5: ";
const std::string kPlayer = "start kept c:\\kiosk\\player.exe | /fullscreen";
constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
constexpr std::uint64_t kMiB = 1024 * 1024;

List Logs() { return Stub::CallsStartingWith("log"); }

std::string Resume(const char* process, const char* window) {
    return "log Watchdog resume " + kDate + " --> Process handle: " + process + ", Window handle: " + window;
}

std::string SettingsRecord(const std::string& settings) { return "log Watchdog settings " + kDate + " --> " + settings; }

const std::string kDefaultSettings =
    "RestartLimit=5, RestartMinutes=10, FirstWaitSeconds=60, LongestWaitMinutes=30, WindowSeconds=30, "
    "MemoryLimitMB=0, DailyRestart=, CloseSeconds=10, LogFolder=, AliveHours=0, DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0";

// The watchdog "c:\kiosk\Zorvadog.exe" with `letters` keeping c:\kiosk\player.exe running.
int RunKeepRunning(const Stub::Script& script, const char* letters = "/LR") {
    Stub::Reset(script);
    return Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", letters, "3", "c:\\kiosk\\player.exe", "/fullscreen"});
}

Stub::Script WithSettings(const std::map<std::string, std::string>& defaults,
                          const std::map<std::string, std::string>& program = {}) {
    Stub::Script script;
    script.iniExists = true;
    script.iniDefaults = defaults;
    script.iniProgram = program;
    return script;
}

TEST(KeepSettings, WhatIsInForceIsRecordedAfterTheStartAndABadValueIsNotUsed) {
    Stub::Script script = WithSettings({{"MemoryLimitMB", "lots"}, {"RestartLimit", "2"}}, {{"DailyRestart", "3:30"}});
    script.answers = std::vector<bool>(5, true);
    script.stopAtMs = 3000;
    RunKeepRunning(script);
    EXPECT_EQ(Stub::CallsStartingWith("ini"), List{"ini c:\\kiosk\\Zorvadog.ini [player.exe]"});
    const List logs = Logs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0].rfind("log Watchdog start ", 0), 0u);
    EXPECT_EQ(logs[1], "log Watchdog fail " + kDate + " --> Setting ignored: [Defaults] MemoryLimitMB=lots");
    EXPECT_EQ(logs[2], SettingsRecord("RestartLimit=2, RestartMinutes=10, FirstWaitSeconds=60, "
                                      "LongestWaitMinutes=30, WindowSeconds=30, MemoryLimitMB=0, DailyRestart=03:30, "
                                      "CloseSeconds=10, LogFolder=, AliveHours=0, DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0"));
    EXPECT_EQ(logs[3], Resume("000000F00", "00000B00"));

    // Without the file: not a word of it.
    script.iniExists = false;
    RunKeepRunning(script);
    EXPECT_EQ(Logs().size(), 2u);
}

// Without K and R a watchdog takes the log's keys from the file and nothing
// else: no other key, no log folder, and no record of what is in force.
TEST(KeepSettings, WithoutKOrRTheLogsKeysAloneCount) {
    Stub::Script script =
        WithSettings({{"LogMaxMB", "10"}, {"LogFiles", "3"}, {"LogFolder", "c:\\evidence"}, {"RestartLimit", "lots"}},
                     {{"LogFiles", "7"}});
    script.windowGoneAfterPolls = 1;
    Stub::Reset(script);
    Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/L", "00ef5", "001a0", "3", "c:\\kiosk\\player.exe"});
    EXPECT_EQ(Stub::CallsStartingWith("ini"), List{"ini c:\\kiosk\\Zorvadog.ini [player.exe]"});
    EXPECT_EQ(Stub::LastLogLimit().maxBytes, 10u * kMiB);
    EXPECT_EQ(Stub::LastLogLimit().files, 7);
    const List logs = Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].rfind("log Watchdog start ", 0), 0u) << logs[0];
    EXPECT_EQ(logs[1].rfind("log Watchdog close ", 0), 0u) << logs[1];

    // Without the file, no limit.
    script.iniExists = false;
    Stub::Reset(script);
    Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/L", "00ef5", "001a0", "3", "c:\\kiosk\\player.exe"});
    EXPECT_EQ(Stub::LastLogLimit().maxBytes, 0u);
}

TEST(KeepSettings, SectionsNeverReadAreRecordedFirstAndAByteOrderMarkChangesNothing) {
    Stub::Script script;
    script.iniText = "\xEF\xBB\xBF[Defaults]\r\nRestartLimit=2\r\n"
                     "[C:\\kiosk\\player.exe]\r\nMemoryLimitMB=600\r\n"
                     "[player.exe]\r\nCloseSeconds=20\r\nAliveHours=lots\r\n"
                     "[PLAYER.EXE]\r\nCloseSeconds=30\r\n";
    script.answers = std::vector<bool>(5, true);
    script.stopAtMs = 3000;
    RunKeepRunning(script);
    const List logs = Logs();
    ASSERT_EQ(logs.size(), 6u);
    EXPECT_EQ(logs[1], "log Watchdog fail " + kDate + " --> Setting ignored: [C:\\kiosk\\player.exe]");
    EXPECT_EQ(logs[2], "log Watchdog fail " + kDate + " --> Setting ignored: [PLAYER.EXE]");
    EXPECT_EQ(logs[3], "log Watchdog fail " + kDate + " --> Setting ignored: [player.exe] AliveHours=lots");
    EXPECT_EQ(logs[4], SettingsRecord("RestartLimit=2, RestartMinutes=10, FirstWaitSeconds=60, LongestWaitMinutes=30, "
                                      "WindowSeconds=30, MemoryLimitMB=0, DailyRestart=, CloseSeconds=20, LogFolder=, "
                                      "AliveHours=0, DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0"));
}

TEST(KeepSettings, ALogFolderTakesEveryRecordAndTheDumps) {
    Stub::Script script = WithSettings({{"LogFolder", "%TEMP%\\zorva-evidence"}});
    script.answers = {true, true};  // then it hangs
    script.stopAtMs = 8000;
    RunKeepRunning(script, "/LMR");
    const List logs = Logs();
    ASSERT_GE(logs.size(), 4u);
    for (const std::string& line : logs) EXPECT_EQ(line.rfind("log in %TEMP%\\zorva-evidence\\ ", 0), 0u) << line;
    EXPECT_NE(logs[1].find("LogFolder=%TEMP%\\zorva-evidence, AliveHours=0"), std::string::npos) << logs[1];
    EXPECT_EQ(Stub::CallsStartingWith("dump").front(), "dump F00 in %TEMP%\\zorva-evidence\\");

    // A folder that cannot be made is not used: the records stay beside the watchdog.
    script.logFolderFails = true;
    RunKeepRunning(script, "/LMR");
    ASSERT_GE(Logs().size(), 3u);
    EXPECT_EQ(Logs()[1], "log Watchdog fail " + kDate + " --> Setting ignored: [Defaults] LogFolder=%TEMP%\\zorva-evidence");
    EXPECT_EQ(Logs()[2], SettingsRecord(kDefaultSettings));
    EXPECT_EQ(Stub::CallsStartingWith("dump").front(), "dump F00");
}

TEST(KeepSettings, TheRestartLimitAndTheWaitsAreThoseOfTheFile) {
    const struct {
        const char* name;
        std::map<std::string, std::string> defaults, program;
        std::string wait;
    } cases[] = {
        {"Defaults", {{"RestartLimit", "2"}, {"FirstWaitSeconds", "5"}}, {}, "5 seconds"},
        // The program's own section wins.
        {"ProgramSection", {{"RestartLimit", "2"}, {"FirstWaitSeconds", "5"}}, {{"FirstWaitSeconds", "7"}}, "7 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script = WithSettings(c.defaults, c.program);
        script.startedEndAfterMs = 0;  // every copy ends at once
        script.exitCode = 1;
        script.stopAtMs = 2 * kSecond;
        RunKeepRunning(script);
        // Three starts, then the first wait.
        const List& calls = Stub::Calls();
        const auto wait = std::find_if(calls.begin(), calls.end(),
                                       [](const std::string& call) { return call.rfind("log Watchdog wait", 0) == 0; });
        ASSERT_NE(wait, calls.end());
        EXPECT_EQ(*wait, "log Watchdog wait " + kDate + " --> " + c.wait);
        EXPECT_EQ(std::count(calls.begin(), wait, kPlayer), 3);
    }
}

TEST(KeepSettings, WithoutARestartLimitKGuardsPastTheFifthRecovery) {
    Stub::Script script = WithSettings({{"RestartLimit", "0"}});
    script.stopAtMs = kMinute;  // every copy hangs at once, until the stand-in stops it
    Stub::Reset(script);
    EXPECT_EQ(Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/LK", "00ef5", "001a0", "2", "c:\\program.exe"}), 0);
    EXPECT_GT(Stub::CallsStartingWith("terminate").size(), 20u);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog end").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog wait").size(), 0u);
}

TEST(KeepSettings, TheLookForAMainWindowLastsWindowSeconds) {
    Stub::Script script = WithSettings({{"WindowSeconds", "5"}});
    script.mainWindowComes = false;
    script.stopAtMs = 6 * kSecond;
    RunKeepRunning(script);
    const List fails = Stub::CallsStartingWith("log Watchdog fail");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0], "log Watchdog fail " + kDate + " --> No window in 5 seconds, Process handle: 000000F00");
}

// A restart that is planned, not a recovery: the program is asked to close.
TEST(KeepSettings, OverTheMemoryLimitTheProgramIsRestartedPolitely) {
    const struct {
        const char* name;
        const char* closeSeconds;
        std::uint64_t closeEndsAfterMs;
        List records;  // between the limit's record and the new copy's resume
        std::size_t closes, kills;
    } cases[] = {
        {"ItCloses", "10", 3 * kSecond, {}, 1, 0},
        {"ItIgnoresTheClose", "10", Stub::kNever,
         {"log Watchdog fail " + kDate + " --> No close in 10 seconds, Process handle: 000000F00"}, 1, 1},
        // 0: killed without asking, and without a warning for a deliberate setting.
        {"CloseSecondsZero", "0", 3 * kSecond, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script =
            WithSettings({{"MemoryLimitMB", "100"}, {"FirstWaitSeconds", "5"}, {"CloseSeconds", c.closeSeconds}});
        script.answers = std::vector<bool>(100, true);
        script.privateBytes = {{0xF00, 200 * kMiB}};
        script.closeEndsAfterMs = c.closeEndsAfterMs;
        script.stopAtMs = 40 * kSecond;
        RunKeepRunning(script, "/LMR");
        List expected{"log Watchdog limit " + kDate + " --> Memory: 200 MB, Limit: 100 MB, Process handle: 000000F00"};
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        expected.push_back(Resume("000000F01", "00000B01"));
        const List logs = Logs();
        ASSERT_GE(logs.size(), 3 + expected.size());
        EXPECT_EQ(List(logs.begin() + 3, logs.begin() + 3 + static_cast<std::ptrdiff_t>(expected.size())), expected);
        EXPECT_EQ(Stub::CallsStartingWith("close").size(), c.closes);
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), c.kills);
        // No recovery after a hang: no end, crash or dump record, no dump, no box.
        EXPECT_EQ(Stub::CallsStartingWith("log Program end").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log Crash!").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("dump").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("box").size(), 0u);
    }
}

// DialogSeconds: a program that answers but stays in a box is recovered as
// after a hang (the dump, the kill, the restart), without a crash record; a
// box that goes, or a hang, is not the box's to recover.
TEST(KeepSettings, AProgramInABoxForDialogSecondsIsRecovered) {
    const std::string limit =
        "log Watchdog limit " + kDate + " --> Dialog: \"Runtime Error!\" for 5 seconds, Process handle: 000000EF5";
    const std::string dump = "log Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]";
    const struct {
        const char* name;
        std::map<std::string, std::string> settings;
        std::uint64_t boxUntilMs;
        std::size_t answered;  // polls, then it hangs
        List records;          // after the settings record
        List boxes;
    } cases[] = {
        {"AtTheLimit", {{"DialogSeconds", "5"}}, Stub::kNever, 100,
         {limit, dump, Resume("000000F00", "00000B00")},
         {kBox + "Program >c:\\kiosk\\player.exe< stayed in a box for 5 seconds and was restarted..."}},
        // Counted toward the restart limit as any recovery: with K alone the last one.
        {"TheLimitthRecovery", {{"DialogSeconds", "5"}, {"RestartLimit", "1"}}, Stub::kNever, 100,
         {limit, dump, "log Watchdog end " + kDate + " Too many restarts"},
         {kBox + "Program >c:\\kiosk\\player.exe< stayed in a box for 5 seconds and was restarted...",
          kBox + "Program >c:\\kiosk\\player.exe< was restarted 1 times in 10 minutes. Guarding ends..."}},
        {"ClosedAfterThreeSeconds", {{"DialogSeconds", "5"}}, 5 * kSecond, 100, {}, {}},
        {"Off", {}, Stub::kNever, 100, {}, {}},
        {"AHangWhileTheBoxIsUp", {{"DialogSeconds", "5"}}, Stub::kNever, 4,
         {"log Crash! " + kDate + ", Program: [c:\\kiosk\\player.exe], Parameters: [], Timeout: 10, Process handle: 000000EF5",
          dump, Resume("000000F00", "00000B00")},
         {kBox + "No answer in 10 seconds. Program >c:\\kiosk\\player.exe< was restarted..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script = WithSettings(c.settings);
        script.answers = std::vector<bool>(c.answered, true);
        script.answers.insert(script.answers.end(), 10, false);
        script.answers.insert(script.answers.end(), 100, true);  // the copy started again
        script.boxFromMs = 2 * kSecond;
        script.boxUntilMs = c.boxUntilMs;
        script.stopAtMs = 40 * kSecond;
        Stub::Reset(script);
        Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/LSMK", "00ef5", "001a0", "10", "c:\\kiosk\\player.exe"});
        const List logs = Logs();
        ASSERT_GE(logs.size(), 2u);
        EXPECT_EQ(List(logs.begin() + 2, logs.end()), c.records);
        EXPECT_EQ(Stub::CallsStartingWith("box"), c.boxes);
        EXPECT_EQ(Stub::CallsStartingWith("dump").size(), c.records.empty() ? 0u : 1u);
    }
}

TEST(KeepSettings, AMemoryCeilingThatCannotBeWatchedIsRecordedOnce) {
    Stub::Script script = WithSettings({{"MemoryLimitMB", "100"}});
    script.answers = std::vector<bool>(100, true);
    script.privateBytesError = 5;
    script.stopAtMs = 90 * kSecond;  // first looked at a minute (FirstWaitSeconds) after the start, then every 10 s
    RunKeepRunning(script);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog fail"),
              List{"log Watchdog fail " + kDate +
                   " --> Setting ignored: MemoryLimitMB=100 can not be watched (Error: 5), Process handle: 000000F00"});
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog limit").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("close").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith(kPlayer).size(), 1u);
}

TEST(KeepSettings, TheDailyRestartComesAtItsMinuteOnceADay) {
    Stub::Script script = WithSettings({{"DailyRestart", "13:20"}});
    script.answers = std::vector<bool>(2000, true);
    script.closeEndsAfterMs = 2 * kSecond;
    script.localStartSecond = 13 * 3600 + 19 * 60 + 30;  // half a minute before it
    // A copy running already, started when nobody knows: the minute restarts it.
    script.runningCopies = {0xD00};
    script.stopAtMs = 10 * kMinute;
    RunKeepRunning(script);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog daily"),
              List{"log Watchdog daily " + kDate + " --> 13:20, Process handle: 000000D00"});
    EXPECT_EQ(Stub::CallsStartingWith("close"), List{"close A00"});
    EXPECT_EQ(Stub::CallsStartingWith(kPlayer).size(), 1u);
    // Asked to close within the minute (30 s after the start), not before it:
    // about 30 s of polls come first.
    const List& calls = Stub::Calls();
    const auto close = std::find(calls.begin(), calls.end(), "close A00");
    const auto polls = std::count(calls.begin(), close, "poll answered");
    EXPECT_GE(polls, 25);
    EXPECT_LE(polls, 35);

    // The program started by the watchdog half a minute before: its start is
    // as good as a daily restart.
    script.runningCopies.clear();
    RunKeepRunning(script);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog daily").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("close").size(), 0u);
}

// A ceiling below the program's fresh size: each copy is over it at its
// first look, FirstWaitSeconds after its start. The restarts are restarts:
// with R they come at the pace (the waits from the RestartLimit-th on), with
// K alone the RestartLimit-th ends the guarding, and the alive records count them.
TEST(KeepSettings, APlannedRestartIsARestartAndKeepsThePace) {
    Stub::Script script = WithSettings({{"MemoryLimitMB", "1"}, {"FirstWaitSeconds", "5"}, {"RestartLimit", "2"}});
    script.answers = std::vector<bool>(1000, true);
    script.closeEndsAfterMs = 0;
    for (std::uint32_t id = 0xF00; id < 0xF20; ++id) script.privateBytes[id] = 3 * kMiB;
    script.privateBytes[0xEF5] = 3 * kMiB;  // the process given to K
    script.stopAtMs = 45 * kSecond;
    RunKeepRunning(script, "/LR");
    List kinds;
    for (const std::string& log : Logs()) kinds.push_back(log.substr(4, log.find(" 12/16") - 4));
    EXPECT_EQ(List(kinds.begin(), kinds.begin() + 11),
              (List{"Watchdog start", "Watchdog settings", "Watchdog resume", "Watchdog limit", "Watchdog resume",
                    "Watchdog limit", "Watchdog resume", "Watchdog limit", "Watchdog wait", "Watchdog resume",
                    "Watchdog limit"}));
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog wait").front(), "log Watchdog wait " + kDate + " --> 5 seconds");
    // Never within 5 s of a start: the ceiling is first looked at then.
    EXPECT_LE(Stub::CallsStartingWith("log Watchdog limit").size(), 6u);

    Stub::Reset(script);
    EXPECT_EQ(Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/LK", "00ef5", "001a0", "3", "c:\\kiosk\\player.exe"}), 1);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog limit").size(), 2u);
    EXPECT_EQ(Logs().back(), "log Watchdog end " + kDate + " Too many restarts");

    // Alive records count them; no limit: a restart every 25 minutes.
    Stub::Script alive = WithSettings(
        {{"MemoryLimitMB", "1"}, {"FirstWaitSeconds", "1500"}, {"RestartLimit", "0"}, {"AliveHours", "1"}});
    alive.answers = std::vector<bool>(5000, true);
    alive.closeEndsAfterMs = 0;
    alive.privateBytes = script.privateBytes;
    alive.stopAtMs = kHour + kMinute;
    RunKeepRunning(alive);
    const List aliveRecords = Stub::CallsStartingWith("log Watchdog alive");
    ASSERT_EQ(aliveRecords.size(), 1u);
    EXPECT_NE(aliveRecords[0].find("Recoveries: 2 in 24 hours"), std::string::npos) << aliveRecords[0];
}

// A stop while the program is asked to close: nothing is started, and the
// log says that the program ended before the stop's own record.
TEST(KeepSettings, AStopDuringAPoliteRestartRecordsTheProgramsEnd) {
    const struct {
        const char* name;
        std::uint64_t closeEndsAfterMs;
        std::string last;
    } cases[] = {
        {"ItClosesAfterTheStop", 2 * kSecond,
         "log Program end " + kDate + " --> Exit code: 00000000, Process handle: 000000F00"},
        // Still closing (a question on its screen, say): left as it is.
        {"ItDoesNotClose", Stub::kNever,
         "log Watchdog limit " + kDate + " --> Memory: 200 MB, Limit: 100 MB, Process handle: 000000F00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script = WithSettings({{"MemoryLimitMB", "100"}, {"FirstWaitSeconds", "5"}, {"CloseSeconds", "20"}});
        script.answers = std::vector<bool>(100, true);
        script.privateBytes = {{0xF00, 200 * kMiB}};
        script.closeEndsAfterMs = c.closeEndsAfterMs;
        script.stopAtMs = 6 * kSecond;  // the limit comes at about 5.5 s
        int exitCode = RunKeepRunning(script);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Logs().back(), c.last);
        EXPECT_EQ(Stub::CallsStartingWith(kPlayer).size(), 1u);
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
    }
}

TEST(KeepSettings, AliveRecordsSayWhatIsGuardedAndHowManyRecoveriesTheDayHad) {
    Stub::Script script = WithSettings({{"AliveHours", "1"}});
    // Hangs after 100 polls (about two minutes), then every copy runs on.
    script.answers = std::vector<bool>(100, true);
    script.answers.insert(script.answers.end(), 3, false);
    script.answers.insert(script.answers.end(), 9000, true);
    script.stopAtMs = 2 * kHour + 10 * kMinute;
    RunKeepRunning(script);
    const List alive = Stub::CallsStartingWith("log Watchdog alive");
    EXPECT_EQ(alive, (List{"log Watchdog alive " + kDate + " --> Up 1 hour, Recoveries: 1 in 24 hours, Process handle: 000000F01",
                           "log Watchdog alive " + kDate + " --> Up 2 hours, Recoveries: 1 in 24 hours, Process handle: 000000F01"}));

    // During a back-off wait nothing is guarded.
    Stub::Script failing = WithSettings(
        {{"AliveHours", "1"}, {"RestartLimit", "1"}, {"FirstWaitSeconds", "86400"}, {"LongestWaitMinutes", "1440"}});
    failing.startedEndAfterMs = 0;
    failing.exitCode = 1;
    failing.stopAtMs = kHour + kMinute;
    RunKeepRunning(failing);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog alive"),
              List{"log Watchdog alive " + kDate + " --> Up 1 hour, Recoveries: 2 in 24 hours, Process handle: none"});
}

TEST(KeepSettings, ACopyThatRunsAlreadyIsGuardedAndNoSecondStarted) {
    Stub::Script script;
    script.answers = std::vector<bool>(10, true);
    script.runningCopies = {0xD00, 0xD01};
    // The first is another watchdog's.
    script.namesHeldElsewhere = {Limits::ProcessKeeperName(0xD00)};
    script.stopAtMs = 5 * kSecond;
    RunKeepRunning(script);
    EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("hold"), List{"hold D01"});
    EXPECT_EQ(Logs().back(), Resume("000000D01", "00000A01"));
}

TEST(KeepSettings, ASecondWatchdogForWhatOneKeepsEndsAtOnce) {
    const std::string program = Limits::ProgramKeeperName("C:\\KIOSK\\PLAYER.EXE");
    const struct {
        const char* letters;
        List boxes, logs;
    } cases[] = {
        {"/LR", {}, {"log Watchdog end " + kDate + " Already kept"}},
        {"/LSR", {kBox + "Program >c:\\kiosk\\player.exe< is kept running by another watchdog already."},
         {"log Watchdog end " + kDate + " Already kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        Stub::Script script;
        script.namesHeldElsewhere = {program};
        EXPECT_EQ(RunKeepRunning(script, c.letters), 0);
        EXPECT_EQ(Stub::CallsStartingWith("box"), c.boxes);
        EXPECT_EQ(Logs(), c.logs);
        EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("session").size(), 0u);
    }
    // With a process id.
    Stub::Script script;
    script.namesHeldElsewhere = {Limits::ProcessKeeperName(0xEF5)};
    Stub::Reset(script);
    EXPECT_EQ(Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/LK", "00ef5", "001a0", "3", "c:\\p.exe"}), 0);
    EXPECT_EQ(Stub::CallsStartingWith("box"), List{kBox + "Process: 00000EF5 is guarded by another watchdog."});
    EXPECT_EQ(Logs(), List{});
}

}  // namespace
