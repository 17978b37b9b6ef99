// What a settings file asks of the letters K and R, run against the recording
// stand-ins through the real start-up: its records, the log's keys, the pace
// and the look it sets, the alive records, one keeper per program, and a copy
// that runs already. Its planned restarts are in keeprestarts_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/limits.h"
#include "watchdog/startup.h"

namespace {

using namespace KeepSteps;

std::string SettingsRecord(const std::string& settings) { return "log Watchdog settings " + kDate + " --> " + settings; }

const std::string kDefaultSettings =
    "RestartLimit=5, RestartMinutes=10, FirstWaitSeconds=60, LongestWaitMinutes=30, WindowSeconds=30, "
    "MemoryLimitMB=0, DailyRestart=, CloseSeconds=10, LogFolder=, AliveHours=0, DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0";

TEST(KeepSettings, WhatIsInForceIsRecordedAfterTheStartAndABadValueIsNotUsed) {
    Stub::Script script = WithSettings({{"MemoryLimitMB", "lots"}, {"RestartLimit", "2"}}, {{"DailyRestart", "3:30"}});
    script.answers = std::vector<bool>(5, true);
    script.stopAtMs = 3000;
    RunKiosk(script);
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
    RunKiosk(script);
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

    // A log's key that is not used is said, after the start; the other keys stay unread.
    script = WithSettings({{"LogMaxMB", "lots"}, {"LogFiles", "3"}, {"RestartLimit", "lots"}}, {{"LogFiles", "0"}});
    script.windowGoneAfterPolls = 1;
    Stub::Reset(script);
    Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", "/L", "00ef5", "001a0", "3", "c:\\kiosk\\player.exe"});
    EXPECT_EQ(Stub::LastLogLimit().maxBytes, 0u);
    EXPECT_EQ(Stub::LastLogLimit().files, 3);
    const List told = Logs();
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[1], "log Watchdog fail " + kDate + " --> Setting ignored: [Defaults] LogMaxMB=lots");
    EXPECT_EQ(told[2], "log Watchdog fail " + kDate + " --> Setting ignored: [player.exe] LogFiles=0");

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
    RunKiosk(script);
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
    RunKiosk(script, "/LMR");
    const List logs = Logs();
    ASSERT_GE(logs.size(), 4u);
    for (const std::string& line : logs) EXPECT_EQ(line.rfind("log in %TEMP%\\zorva-evidence\\ ", 0), 0u) << line;
    EXPECT_NE(logs[1].find("LogFolder=%TEMP%\\zorva-evidence, AliveHours=0"), std::string::npos) << logs[1];
    EXPECT_EQ(Stub::CallsStartingWith("dump").front(), "dump F00 in %TEMP%\\zorva-evidence\\");

    // A folder that cannot be made is not used: the records stay beside the watchdog.
    script.logFolderFails = true;
    RunKiosk(script, "/LMR");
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
        RunKiosk(script);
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
    RunKiosk(script);
    const List fails = Stub::CallsStartingWith("log Watchdog fail");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0], "log Watchdog fail " + kDate + " --> No window in 5 seconds, Process handle: 000000F00");
}

TEST(KeepSettings, AliveRecordsSayWhatIsGuardedAndHowManyRecoveriesTheDayHad) {
    Stub::Script script = WithSettings({{"AliveHours", "1"}});
    // Hangs after 100 polls (about two minutes), then every copy runs on.
    script.answers = std::vector<bool>(100, true);
    script.answers.insert(script.answers.end(), 3, false);
    script.answers.insert(script.answers.end(), 9000, true);
    script.stopAtMs = 2 * kHour + 10 * kMinute;
    RunKiosk(script);
    const List alive = Stub::CallsStartingWith("log Watchdog alive");
    EXPECT_EQ(alive, (List{"log Watchdog alive " + kDate + " --> Up 1 hour, Recoveries: 1 in 24 hours, Process handle: 000000F01",
                           "log Watchdog alive " + kDate + " --> Up 2 hours, Recoveries: 1 in 24 hours, Process handle: 000000F01"}));

    // During a back-off wait nothing is guarded.
    Stub::Script failing = WithSettings(
        {{"AliveHours", "1"}, {"RestartLimit", "1"}, {"FirstWaitSeconds", "86400"}, {"LongestWaitMinutes", "1440"}});
    failing.startedEndAfterMs = 0;
    failing.exitCode = 1;
    failing.stopAtMs = kHour + kMinute;
    RunKiosk(failing);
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
    RunKiosk(script);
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
        EXPECT_EQ(RunKiosk(script, c.letters), 0);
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
