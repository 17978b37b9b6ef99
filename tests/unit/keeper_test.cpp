// Keeping a program guarded with K, run against the recording stand-ins: the
// restart after a hang or an end, re-made and passed-over windows, the end of
// the guarding, the loop of recoveries, and a kill that fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/monitor.h"

namespace {

using namespace KeepSteps;

const std::string kCrash = "log Crash! " + kDate +
                           ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 1, Process handle: 000000EF5";
const std::string kStart = "start kept c:\\program.exe | /s";
const std::string kClose = "log Watchdog close " + kDate + " No handle";

TEST(KeepGuarding, GuardsTheRestartedProgramUntilItsWindowGoes) {
    Stub::Script script;
    script.answers = {false, true, true};
    script.windowGoneAfterPolls = 3;
    EXPECT_EQ(RunKeeper(script, KeepConfig(true)), 0);
    const List& calls = Stub::Calls();
    const auto kill = std::find(calls.begin(), calls.end(), "terminate EF5");
    ASSERT_NE(kill, calls.end());
    // The popup closes when recovery begins; the restart waits for the killed
    // process's end, is told, and the restarted program's main window is guarded
    // with a fresh title, at idle priority again.
    EXPECT_EQ(List(kill - 1, kill + 13),
              (List{"popup close", "terminate EF5", "await end 5000", kCrash, "priority normal", kStart,
                    "priority idle", "claim process Local\\Zorvadog.Process.00000F00",
                    kBox + "No answer in 1 seconds. Program >c:\\program.exe< was restarted...", "idle F00",
                    "probe B00 answered", Resume("000000F00", "00000B00"), "popup close", "title"}));
    // Its window gone while its process runs on without another: guarding ends.
    EXPECT_EQ(Logs(), (List{kCrash, Resume("000000F00", "00000B00"), kClose}));
    EXPECT_GE(Stub::Clock(), 30000u);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 1u);
}

TEST(KeepGuarding, AWindowThatDoesNotAnswerThePollIsNotTakenForTheMainWindow) {
    for (bool noEcho : {false, true}) {
        SCOPED_TRACE(noEcho ? "N" : "heartbeat");
        Stub::Script script;
        script.answers = {false, true};
        script.windowGoneAfterPolls = 2;
        // A splash screen shows first and never echoes the heartbeat.
        script.windowsBeforeMain = {0xC00};
        script.silentWindows = {0xC00};
        WatchdogConfig config = KeepConfig();
        config.NoEcho = noEcho;
        EXPECT_EQ(RunKeeper(script, config), 0);
        const List probes = Stub::CallsStartingWith("probe");
        ASSERT_GE(probes.size(), 2u);
        EXPECT_EQ(probes.front(), "probe C00 missed");
        EXPECT_EQ(probes.back(), "probe B00 answered");
        EXPECT_EQ(Logs(), (List{kCrash, Resume("000000F00", "00000B00"), kClose}));
    }
}

TEST(KeepGuarding, AWindowThatGoesWhileItsProcessRunsIsFollowedToItsNewWindow) {
    Stub::Script script;
    script.answers = {true, true, true, true};
    script.goneAfterPolls = {{0x1A0, 2}};
    script.remadeWindow = 0x2A0;  // a switch to full screen, say
    script.processEndsAfterPolls = 4;
    EXPECT_EQ(RunKeeper(script, KeepConfig()), 0);
    EXPECT_EQ(Logs(), (List{Resume("000000EF5", "000002A0"), kClose}));
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 4u);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
}

TEST(KeepGuarding, TheEndOfTheProcessDecidesByItsExitCode) {
    const struct {
        const char* name;
        std::vector<bool> answers;
        std::uint32_t exitCode;
        List logs, boxes;
    } cases[] = {
        {"ClosedOnPurpose", {true}, 0, {kClose}, {}},
        {"Crashed", {true, true}, 0xC0000005,
         {"log Program end " + kDate + " --> Exit code: C0000005, Process handle: 000000EF5",
          Resume("000000F00", "00000B00"), kClose},
         {kBox + "Program >c:\\program.exe< ended with code C0000005 and was restarted..."}},
        // It ended on the deciding poll: an end, not a hang, and no failed kill.
        {"EndedOnTheDecidingPoll", {false, true}, 1,
         {"log Program end " + kDate + " --> Exit code: 00000001, Process handle: 000000EF5",
          Resume("000000F00", "00000B00"), kClose},
         {kBox + "Program >c:\\program.exe< ended with code 00000001 and was restarted..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.answers = c.answers;
        script.processEndsAfterPolls = 1;
        script.exitCode = c.exitCode;
        // The restarted program's window goes after its first poll; the process runs on.
        script.goneAfterPolls = {{0xB00, 2}};
        EXPECT_EQ(RunKeeper(script, KeepConfig(true)), 0);
        EXPECT_EQ(Logs(), c.logs);
        EXPECT_EQ(Stub::CallsStartingWith("box"), c.boxes);
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("dump").size(), 0u);
    }
}

TEST(KeepGuarding, GuardingEndsWhenTheRestartedProgramCannotBeGuarded) {
    const struct {
        const char* name;
        bool startGivesProcess, mainWindowComes;
        std::string message, record;
    } cases[] = {
        // The shell handed the file to a program already running: said at once.
        {"NoProcess", false, true, "Program >c:\\program.exe< was opened by a program already running. Guarding ends...",
         "log Watchdog end " + kDate + " No process"},
        {"NoWindow", true, false, "Program >c:\\program.exe< shows no window in 30 seconds. Guarding ends...",
         "log Watchdog end " + kDate + " No window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.startGivesProcess = c.startGivesProcess;
        script.mainWindowComes = c.mainWindowComes;
        EXPECT_EQ(RunKeeper(script, KeepConfig(true)), 1);
        const List& calls = Stub::Calls();
        EXPECT_EQ(List(calls.end() - 2, calls.end()), (List{kBox + c.message, c.record}));
        // No wait for a window that cannot come.
        EXPECT_EQ(Stub::Clock() >= 30000u, c.startGivesProcess);
    }
}

TEST(KeepGuarding, GivesUpOnTheFifthRecoveryWithinTenMinutes) {
    EXPECT_EQ(RunKeeper({}, KeepConfig(true)), 1);
    // Each restarted instance is the one killed next; the fifth is left running.
    EXPECT_EQ(Stub::CallsStartingWith("terminate"),
              (List{"terminate EF5", "terminate F00", "terminate F01", "terminate F02", "terminate F03"}));
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 5u);
    EXPECT_EQ(Stub::CallsStartingWith("idle").size(), 4u);
    const List& calls = Stub::Calls();
    EXPECT_EQ(List(calls.end() - 2, calls.end()),
              (List{kBox + "Program >c:\\program.exe< was restarted 5 times in 10 minutes. Guarding ends...",
                    "log Watchdog end " + kDate + " Too many restarts"}));
}

TEST(KeepGuarding, RecoveriesFurtherApartThanTheLoopGoOnForEver) {
    // Each instance answers 200 polls (three minutes) and then hangs.
    Stub::Script script;
    for (int i = 0; i < 6; ++i) {
        script.answers.insert(script.answers.end(), 200, true);
        script.answers.push_back(false);
    }
    script.answers.push_back(true);
    script.windowGoneAfterPolls = static_cast<int>(script.answers.size());
    EXPECT_EQ(RunKeeper(script, KeepConfig()), 0);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 6u);
}

TEST(KeepGuarding, AKillThatFailsEndsTheGuardingAfterItsRecord) {
    Stub::Script script;
    script.terminateSucceeds = false;
    WatchdogConfig config = KeepConfig();
    config.HangDumps = true;
    EXPECT_EQ(RunKeeper(script, config), 1);
    EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("box"), List{kBox + "Can not terminate process: 00000EF5"});
    EXPECT_EQ(Logs(), (List{"log Watchdog fail " + kDate + " --> Can not terminate process: 00000EF5",
                            "log Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]"}));
}

TEST(KeepGuarding, WithoutAProgramOnlyTheKillAndItsRecordsThenTheEnd) {
    const struct {
        const char* name;
        std::vector<bool> answers;
        int processEndsAfterPolls;
        std::uint32_t exitCode;
        List logs;
    } cases[] = {
        {"Hung", {}, -1, 0,
         {"log Crash! " + kDate + ", Program: [], Parameters: [], Timeout: 1, Process handle: 000000EF5"}},
        {"Crashed", {true}, 1, 0xC0000005,
         {"log Program end " + kDate + " --> Exit code: C0000005, Process handle: 000000EF5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.answers = c.answers;
        script.processEndsAfterPolls = c.processEndsAfterPolls;
        script.exitCode = c.exitCode;
        WatchdogConfig config = KeepConfig(true);
        config.ProgramPath.clear();
        config.Parameters.clear();
        config.RestartParameters.clear();
        EXPECT_EQ(RunKeeper(script, config), 1);
        EXPECT_EQ(Logs(), c.logs);
        EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("box").size(), 0u) << "nobody is asked to press OK";
    }
}

// A main window made again just as a poll goes to it: with one miss to
// decide, the failed poll found the window gone, and the watchdog killed a
// healthy program. With K it follows the window; without K the old rule holds.
TEST(KeepGuarding, AWindowGoneOnTheDecidingPollIsFollowedNotKilled) {
    Stub::Script script;
    script.answers = std::vector<bool>(10, true);
    script.goneAtPoll = 3;
    script.remadeWindow = 0x2A0;
    script.processEndsAfterPolls = 6;
    EXPECT_EQ(RunKeeper(script, KeepConfig()), 0);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
    EXPECT_EQ(Logs(), (List{Resume("000000EF5", "000002A0"), kClose}));

    WatchdogConfig plain = KeepConfig();
    plain.KeepGuarding = false;
    Stub::Reset(script);
    EXPECT_EQ(Monitor::RunMonitor(plain), 1);
    EXPECT_EQ(Stub::CallsStartingWith("terminate"), List{"terminate EF5"});
}

}  // namespace
