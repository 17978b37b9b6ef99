// Keeping a program running with R, through the real start-up against the
// recording stand-ins: the start and its main window, no program, restarts
// after any end, a window that does not come back, failures without boxes,
// the pace of restarts, and a kill that fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/limits.h"
#include "watchdog/startup.h"

namespace {

using namespace KeepSteps;

const std::string kPlayerName = Limits::ProgramKeeperName("C:\\KIOSK\\PLAYER.EXE");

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
