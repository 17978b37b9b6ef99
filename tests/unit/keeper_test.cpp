// Keeping a program guarded (letters K and R), run against the recording
// stand-ins: restarts after hangs and ends, re-made and passed-over windows,
// failures without boxes, the pace of restarts, and the polite stops.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/warnbox.h"
#include "watchdog/config.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/keeper.h"
#include "watchdog/limits.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace {

using List = std::vector<std::string>;

const std::string kDate = "12/16/2026 1:19:05 PM";
const std::string kCaption = "vandrel Watch Dog v1.0.5";
const std::string kBox = "box " + kCaption + ": ";
const std::string kCrash = "log Crash! " + kDate +
                           ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 1, Process handle: 000000EF5";
const std::string kStart = "start kept c:\\program.exe | /s";
const std::string kClose = "log Watchdog close " + kDate + " No handle";

std::string Resume(const char* process, const char* window) {
    return "log Watchdog resume " + kDate + " --> Process handle: " + process + ", Window handle: " + window;
}

WatchdogConfig KeepConfig(bool show = false) {
    WatchdogConfig c;
    c.ProcessId = 0xEF5;
    c.WindowHandle = 0x1A0;
    c.Timeout = 1;
    c.MissLimit = 0;
    c.ProgramPath = "c:\\program.exe";
    c.Parameters = c.RestartParameters = "/s";
    c.KeepGuarding = true;
    c.LogEnabled = true;
    c.ShowMessages = show;
    return c;
}

int RunKeeper(const Stub::Script& script, const WatchdogConfig& config, const Settings::KeepSettings& settings = {}) {
    Stub::Reset(script);
    Warn::SetWarnCaption(kCaption);
    Records::Begin();
    return Keeper::KeepGuarding(config, settings);
}

List Logs() { return Stub::CallsStartingWith("log"); }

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

// With R, through the real start-up.
const std::string kPlayer = "start kept c:\\kiosk\\player.exe | /fullscreen";
const std::string kPlayerName = Limits::ProgramKeeperName("C:\\KIOSK\\PLAYER.EXE");
List RunKeepRunning(const Stub::Script& script, const char* letters, int* exitCode = nullptr) {
    Stub::Reset(script);
    const int code = Startup::RunWatchdog({"dog.exe", letters, "3", "c:\\kiosk\\player.exe", "/fullscreen"});
    if (exitCode) *exitCode = code;
    return Logs();
}

TEST(KeepRunning, StartsTheProgramItselfAndGuardsItsMainWindow) {
    Stub::Script script;
    script.answers = std::vector<bool>(5, true);
    script.stopAtMs = 5000;  // a polite stop ends it
    int exitCode = -1;
    const List logs = RunKeepRunning(script, "/LR", &exitCode);
    EXPECT_EQ(exitCode, 0);
    // No settings file; the program claimed for this watchdog, no copy of it
    // running (none that another watchdog guards, none to guard), the new one
    // claimed under its id.
    EXPECT_EQ(List(Stub::Calls().begin(), Stub::Calls().begin() + 16),
              (List{"priority idle", "ini Zorvadog.ini [player.exe]", "claim program " + kPlayerName,
                    "look for C:\\KIOSK\\PLAYER.EXE", "session window", "watch player.exe.hold",
                    "log Watchdog start " + kDate + " --> /LR 3 c:\\kiosk\\player.exe /fullscreen     ",
                    "look for C:\\KIOSK\\PLAYER.EXE", "priority normal", kPlayer, "priority idle",
                    "claim process Local\\Zorvadog.Process.00000F00", "idle F00", "probe B00 answered",
                    Resume("000000F00", "00000B00"), "popup close"}));
    EXPECT_EQ(logs.size(), 2u) << "the stop's record is the hidden window's";
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
}

// On an unattended machine a box would wait for nobody, and a success would
// hide the fault from whatever started the watchdog.
TEST(KeepRunning, WithoutAProgramItEndsWithTwoAndABoxOnlyWithS) {
    const struct {
        const char* letters;
        List boxes, logs;
    } cases[] = {
        {"/LR", {}, {"log Watchdog fail " + kDate + " --> Usage: /LR 3"}},
        {"/R", {}, {}},
        {"/LSR", {kBox + Config::UsageText()}, {"log Watchdog fail " + kDate + " --> Usage: /LSR 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        Stub::Reset({});
        EXPECT_EQ(Startup::RunWatchdog({"dog.exe", c.letters, "3"}), 2);
        EXPECT_EQ(Stub::CallsStartingWith("box"), c.boxes);
        EXPECT_EQ(Logs(), c.logs);
        EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("session").size(), 0u);
    }
    // Without R the usage box stays, with exit code 0.
    Stub::Reset({});
    EXPECT_EQ(Startup::RunWatchdog({"dog.exe", "/LK", "3"}), 0);
    EXPECT_EQ(Stub::CallsStartingWith("box"), List{kBox + Config::UsageText()});
    EXPECT_EQ(Logs(), List{});
}

TEST(KeepRunning, AnyEndIsRestartedEvenWithCodeZero) {
    Stub::Script script;
    script.answers = std::vector<bool>(50, true);
    script.startedEndAfterMs = 3000;  // each copy closes three seconds after its start
    script.stopAtMs = 12000;
    RunKeepRunning(script, "/LR");
    const List ends = Stub::CallsStartingWith("log Program end");
    ASSERT_GE(ends.size(), 2u);
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), ends.size() + 1);
    EXPECT_EQ(ends[0], "log Program end " + kDate + " --> Exit code: 00000000, Process handle: 000000F00");
}

TEST(KeepRunning, AMainWindowThatDoesNotComeBackIsRecoveredAsAHang) {
    Stub::Script script;
    script.answers = std::vector<bool>(50, true);
    script.goneAfterPolls = {{0xB00, 1}};  // the first copy loses its window, and runs on
    script.stopAtMs = 40000;
    RunKeepRunning(script, "/LMR");
    const List logs = Logs();
    ASSERT_GE(logs.size(), 5u);
    EXPECT_EQ(logs[2], "log Watchdog fail " + kDate + " --> No window in 30 seconds, Process handle: 000000F00");
    EXPECT_EQ(logs[3], "log Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]");
    EXPECT_EQ(logs[4], Resume("000000F01", "00000B01"));
    // Killed before the next copy starts: never two beside each other.
    const List& calls = Stub::Calls();
    const auto firstStart = std::find(calls.begin(), calls.end(), kPlayer);
    EXPECT_LT(std::find(calls.begin(), calls.end(), "terminate F00"), std::find(firstStart + 1, calls.end(), kPlayer));
    EXPECT_EQ(Stub::CallsStartingWith("dump"), List{"dump F00"});
    EXPECT_EQ(Stub::CallsStartingWith("box").size(), 0u);
}

TEST(KeepRunning, NothingWaitsForAPersonUnlessAsked) {
    const struct {
        const char* letters;
        bool starts, kills;
        List boxes;
        std::string record;
    } cases[] = {
        {"/LR", false, true, {},
         "log Watchdog fail " + kDate + " --> Can not execute program: [c:\\kiosk\\player.exe], Parameters: [/fullscreen]"},
        {"/LSR", false, true, {kBox + "Can not execute program:\nc:\\kiosk\\player.exe\n/fullscreen"},
         "log Watchdog fail " + kDate + " --> Can not execute program: [c:\\kiosk\\player.exe], Parameters: [/fullscreen]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letters) + (c.starts ? " kill fails" : " start fails"));
        Stub::Script script;
        script.startSucceeds = c.starts;
        script.terminateSucceeds = c.kills;
        script.stopAtMs = 10000;
        const List logs = RunKeepRunning(script, c.letters);
        ASSERT_GE(logs.size(), 2u);
        EXPECT_EQ(logs[c.starts ? 2 : 1], c.record);
        const List boxes = Stub::CallsStartingWith("box");
        EXPECT_EQ(List(boxes.begin(), boxes.begin() + std::min(boxes.size(), c.boxes.size())), c.boxes);
        if (c.boxes.empty()) EXPECT_TRUE(boxes.empty());
        // A failed run is tried again.
        EXPECT_GE(Stub::CallsStartingWith("start kept").size(), 2u);
    }
}

TEST(KeepRunning, AProgramThatEndsAtOnceIsStartedAgainAtAWideningPace) {
    Stub::Script script;
    script.startedEndAfterMs = 0;
    script.exitCode = 1;
    script.stopAtMs = 60 * 60 * 1000;
    RunKeepRunning(script, "/LR");
    List waits;
    for (const std::string& line : Stub::CallsStartingWith("log Watchdog wait"))
        waits.push_back(line.substr(line.find("--> ") + 4));
    EXPECT_EQ(waits, (List{"60 seconds", "120 seconds", "240 seconds", "480 seconds", "960 seconds", "1800 seconds"}));
    // Six starts in a row, then one after each wait but the last, which the stop ends.
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 11u);
    const List& calls = Stub::Calls();
    const auto firstWait = std::find_if(calls.begin(), calls.end(),
                                        [](const std::string& call) { return call.rfind("log Watchdog wait", 0) == 0; });
    EXPECT_EQ(std::count(calls.begin(), firstWait, kPlayer), 6);
    EXPECT_EQ(*(firstWait + 1), "pause 60000");
}

TEST(KeepRunning, AStopOrTheSessionsEndRestartsNothing) {
    const struct {
        const char* name;
        std::uint64_t endingAt, stopAt;
        std::size_t starts;
    } cases[] = {
        // Asked to stop while guarding: the program is left running.
        {"StopWhileGuarding", Stub::kNever, 5000, 1},
        // The session ends before the program is started: nothing is started,
        // and the watchdog waits for its end.
        {"SessionEndingBeforeTheStart", 0, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.answers = std::vector<bool>(50, true);
        script.sessionEndingAtMs = c.endingAt;
        script.stopAtMs = c.stopAt;
        int exitCode = -1;
        RunKeepRunning(script, "/LR", &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), c.starts);
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
        EXPECT_EQ(Stub::Clock(), c.stopAt);
    }
}

}  // namespace

namespace {

// The pauses noted between the first call that starts with `from` and the
// next one after it that starts with `to`, in milliseconds.
std::uint64_t PausedBetween(const std::string& from, const std::string& to) {
    const List& calls = Stub::Calls();
    auto at = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(from, 0) == 0; });
    std::uint64_t paused = 0;
    for (++at; at < calls.end() && at->rfind(to, 0) != 0; ++at)
        if (at->rfind("pause ", 0) == 0) paused += std::stoull(at->substr(6));
    return paused;
}

TEST(KeepRunning, AKillThatFailsIsTriedAgainAndNeverJoinedByASecondCopy) {
    Stub::Script script;  // the first copy hangs at once
    script.terminateSucceeds = false;
    script.stopAtMs = 15 * 60 * 1000;
    int exitCode = -1;
    const List logs = RunKeepRunning(script, "/LMR", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 1u);
    const List kills = Stub::CallsStartingWith("terminate");
    EXPECT_GE(kills.size(), 8u);
    EXPECT_EQ(kills, List(kills.size(), "terminate F00")) << "the held process is kept";
    const std::string failed = "log Watchdog fail " + kDate + " --> Can not terminate process: 00000F00";
    EXPECT_EQ(Stub::CallsStartingWith(failed).size(), kills.size());
    // Six tries in a row, then after the back-off's waits.
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog wait").front(), "log Watchdog wait " + kDate + " --> 60 seconds");
    EXPECT_EQ(Stub::CallsStartingWith("log Crash!").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("dump").size(), 1u);
    EXPECT_EQ(Stub::CallsStartingWith("box").size(), 0u);

    // A kill that works at the third try: the crash and dump records, then the new copy.
    script.terminateSucceeds = true;
    script.failedKills = 2;
    script.stopAtMs = 5000;
    RunKeepRunning(script, "/LMR");
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 3u);
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 2u);
    const List after = Logs();
    ASSERT_GE(after.size(), 7u);
    EXPECT_EQ(List(after.begin() + 2, after.begin() + 7),
              (List{failed, failed, "log Crash! " + kDate +
                                        ", Program: [c:\\kiosk\\player.exe], Parameters: [/fullscreen], Timeout: 3, "
                                        "Process handle: 000000F00",
                    "log Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]",
                    Resume("000000F01", "00000B01")}));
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

TEST(KeepRunning, AQuestionOfTheSessionsEndAloneHoldsTheStartBackThirtySecondsAtMost) {
    Stub::Script script;
    script.answers = std::vector<bool>(100, true);
    script.startedEndAfterMs = 3000;  // each copy ends three seconds after its start, with 1
    script.exitCode = 1;
    script.sessionAskedAtMs = 1000;  // and nothing follows the question
    script.stopAtMs = 33000;
    RunKeepRunning(script, "/LR");
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 2u);
    const List logs = Logs();
    ASSERT_GE(logs.size(), 4u);
    EXPECT_EQ(logs[2], "log Program end " + kDate + " --> Exit code: 00000001, Process handle: 000000F00");
    EXPECT_EQ(logs[3], "log Watchdog wait " + kDate + " --> End of session asked");
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog wait").size(), 1u);
    const std::uint64_t held = PausedBetween("log Program end", kPlayer);
    EXPECT_GE(held, 27000u);
    EXPECT_LE(held, 29000u);
}

TEST(KeepRunning, TheLookForTheMainWindowCountsFromReadiness) {
    // Ready for input 20 s after its start, its window 32 s after it.
    Stub::Script script;
    script.answers = std::vector<bool>(100, true);
    script.idleTakesMs = 20000;
    script.mainWindowAfterMs = 32000;
    script.stopAtMs = 40000;
    RunKeepRunning(script, "/LR");
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Logs().back(), Resume("000000F00", "00000B00"));
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
}

TEST(KeepRunning, AStopDuringADumpOrTheWaitForReadinessKillsAndWritesNothing) {
    const struct {
        const char* name;
        std::uint64_t dumpTakesMs, idleTakesMs, stopAtMs;
        std::size_t resumes;
    } cases[] = {
        // The first copy hangs at its third poll; its dump takes 8 s.
        {"DuringTheDump", 8000, 0, 6000, 1},
        // The first copy takes 20 s to be ready.
        {"DuringTheWaitForReadiness", 0, 20000, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.answers = {true, true};
        script.dumpTakesMs = c.dumpTakesMs;
        script.idleTakesMs = c.idleTakesMs;
        script.stopAtMs = c.stopAtMs;
        int exitCode = -1;
        RunKeepRunning(script, "/LMR", &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Stub::Clock(), c.stopAtMs) << "the stop ends the wait";
        EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 1u);
        EXPECT_EQ(Stub::CallsStartingWith("log Watchdog resume").size(), c.resumes);
        EXPECT_EQ(Stub::CallsStartingWith("log Crash!").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log Hang dump").size(), 0u);
    }
}

}  // namespace

namespace {

// A close is seen when it happens, not at the next poll: the restart comes
// before a stop 50 ms after the end, which a whole pause would have missed.
TEST(KeepRunning, AnEndDuringThePauseIsSeenAtOnce) {
    Stub::Script script;
    script.answers = std::vector<bool>(10, true);
    script.startedEndAfterMs = 1300;  // the first copy's window shows at 1000 ms, its first pause ends at 1900
    script.stopAtMs = 1350;
    RunKeepRunning(script, "/LR");
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 2u);
    EXPECT_EQ(Stub::CallsStartingWith("log Program end").size(), 1u);
}

}  // namespace

namespace {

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

namespace {

// A stop during the wait for a killed process's end: the kill happened, and
// its crash and dump records come before the stop's own; nothing is started.
TEST(KeepRunning, AStopDuringTheWaitAfterAKillKeepsTheCrashRecord) {
    Stub::Script script;
    script.answers = {true, true};  // hung from its third poll, at about 2.8 s; killed at about 4.6 s
    script.killedEndsAfterMs = 4000;
    script.stopAtMs = 5500;
    int exitCode = -1;
    const List logs = RunKeepRunning(script, "/LMR", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Stub::CallsStartingWith("terminate"), List{"terminate F00"});
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[logs.size() - 2].rfind("log Crash! ", 0), 0u) << logs[logs.size() - 2];
    EXPECT_EQ(logs.back().rfind("log Hang dump ", 0), 0u) << logs.back();
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 1u);
}

}  // namespace
