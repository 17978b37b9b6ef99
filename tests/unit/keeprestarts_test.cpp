// The restarts a settings file plans (letters K and R), run against the
// recording stand-ins through the real start-up: over a memory ceiling, at the
// daily minute and after DialogSeconds in a box; their pace, and a stop in
// the middle of one.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/startup.h"

namespace {

using namespace KeepSteps;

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
        RunKiosk(script, "/LMR");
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
    RunKiosk(script);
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
    RunKiosk(script);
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
    RunKiosk(script);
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
    RunKiosk(script, "/LR");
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
    RunKiosk(alive);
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
        int exitCode = RunKiosk(script);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Logs().back(), c.last);
        EXPECT_EQ(Stub::CallsStartingWith(kPlayer).size(), 1u);
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
    }
}

}  // namespace
