// Who the kept program is (letters K and R), run against the recording
// stand-ins: a program started through a launcher, a copy hung when it is
// adopted, and a program whose every copy another watchdog guards.
#include <gtest/gtest.h>

#include "common/warnbox.h"
#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/keeper.h"
#include "watchdog/limits.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace {

using KeepSteps::kBox;
using KeepSteps::kCaption;
using KeepSteps::kDate;
using KeepSteps::kSecond;
using KeepSteps::List;
using KeepSteps::Logs;
using KeepSteps::Resume;

std::string HandOver(const char* launcher, const char* process) {
    return "log Watchdog handover " + kDate + " --> Launcher: " + launcher + ", Process handle: " + process;
}

std::string Crash(const char* process) {
    return "log Crash! " + kDate + ", Program: [c:\\kiosk\\launcher.exe], Parameters: [/x], Timeout: 3, Process handle: " +
           process;
}

// With R, through the real start-up.
int RunKeepRunning(const Stub::Script& script, const char* letters = "/LR") {
    Stub::Reset(script);
    return Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", letters, "3", "c:\\kiosk\\launcher.exe", "/x"});
}

// With K, guarding EF5 (window 1A0).
int RunKeepGuarding(const Stub::Script& script) {
    WatchdogConfig c = KeepSteps::KeepConfig();
    c.Timeout = 3;
    c.MissLimit = 2;
    c.ProgramPath = "c:\\kiosk\\launcher.exe";
    c.Parameters = c.RestartParameters = "/x";
    Stub::Reset(script);
    Warn::SetWarnCaption(kCaption);
    Records::Begin();
    return Keeper::KeepGuarding(c, {});
}

// The launcher's child shows the main window: the child is the program, held
// and claimed under its id, and after its hang the launcher is started again
// and followed again. The launcher's own end (code 0 here) is no end of the
// program, whether it comes at once or never; one that never gets ready for
// input (it waits for its program) holds nothing back.
TEST(KeepLauncher, ItsChildIsTheProgramFromTheHandOverOn) {
    const struct {
        const char* name;
        std::uint64_t launcherEndsAfterMs, idleTakesMs;
    } cases[] = {
        {"TheLauncherEnds", 200, 0},
        {"TheLauncherLivesOn", Stub::kNever, 0},
        {"TheLauncherLivesOnNeverReady", Stub::kNever, Stub::kNever / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.launcher = true;
        script.launcherEndsAfterMs = c.launcherEndsAfterMs;
        script.idleTakesMs = c.idleTakesMs;
        // The first child answers three polls and hangs; the second answers.
        script.answers = {true, true, true, false, false, false};
        script.answers.insert(script.answers.end(), 100, true);
        script.stopAtMs = 30 * kSecond;
        EXPECT_EQ(RunKeepRunning(script), 0);
        const List logs = Logs();
        EXPECT_EQ(List(logs.begin() + 1, logs.end()),
                  (List{HandOver("000000F00", "000000C00"), Resume("000000C00", "00000700"), Crash("000000C00"),
                        HandOver("000000F01", "000000C01"), Resume("000000C01", "00000701")}));
        EXPECT_EQ(Stub::CallsStartingWith("take over"), (List{"take over C00", "take over C01"}));
        EXPECT_EQ(Stub::CallsStartingWith("terminate"), List{"terminate C00"});
        EXPECT_EQ(Stub::CallsStartingWith("claim process"),
                  (List{"claim process Local\\Zorvadog.Process.00000F00", "claim process Local\\Zorvadog.Process.00000C00",
                        "claim process Local\\Zorvadog.Process.00000F01", "claim process Local\\Zorvadog.Process.00000C01"}));
    }
}

TEST(KeepLauncher, WithKTheRestartedLaunchersChildIsGuarded) {
    Stub::Script script;
    script.launcher = true;
    script.answers = {false, false, false};
    script.answers.insert(script.answers.end(), 100, true);
    script.stopAtMs = 20 * kSecond;
    EXPECT_EQ(RunKeepGuarding(script), 0);
    EXPECT_EQ(Logs(), (List{Crash("000000EF5"), HandOver("000000F00", "000000C00"), Resume("000000C00", "00000700")}));
}

// A launcher that ends with 0 and leaves no descendant with a window (its
// child lives on without one) is a program end as before, after the look's
// time: with R started again, with K the end of the guarding.
TEST(KeepLauncher, OneThatEndsWithoutADescendantsWindowIsAProgramEnd) {
    Stub::Script script;
    script.launcher = true;
    script.launcherEndsAfterMs = 200;
    script.childShowsWindow = false;
    script.stopAtMs = 70 * kSecond;
    RunKeepRunning(script);
    const List logs = Logs();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[1], "log Program end " + kDate + " --> Exit code: 00000000, Process handle: 000000F00");
    EXPECT_EQ(logs[2], "log Program end " + kDate + " --> Exit code: 00000000, Process handle: 000000F01");
    EXPECT_EQ(Stub::CallsStartingWith("take over").size(), 0u);

    script.answers = {false, false, false};
    EXPECT_EQ(RunKeepGuarding(script), 0);
    EXPECT_EQ(Logs(), (List{Crash("000000EF5"), "log Watchdog close " + kDate + " No handle"}));
    EXPECT_GE(Stub::Clock(), 30 * kSecond) << "the look's time is the descendants' too";
}

// A copy whose windows take no message when it is adopted is hung: recovered
// as a hang, with its dump, after as many looks as the timeout's polls.
TEST(KeepAdoption, ACopyHungWhenAdoptedIsRecoveredAsAHang) {
    Stub::Script script;
    script.runningCopies = {0xD00};
    script.silentWindows = {0xA00};
    script.answers = std::vector<bool>(100, true);
    script.stopAtMs = 20 * kSecond;
    RunKeepRunning(script, "/LMR");
    const List logs = Logs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[1], Crash("000000D00"));
    EXPECT_EQ(logs[2], "log Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]");
    EXPECT_EQ(logs[3], Resume("000000F00", "00000B00"));
    EXPECT_EQ(Stub::CallsStartingWith("probe A00"), List(3, "probe A00 missed")) << "one probe a look, three looks";
    EXPECT_EQ(Stub::CallsStartingWith("dump"), List{"dump D00"});
    EXPECT_LT(Stub::Clock(), 30 * kSecond) << "not the look's 30 s";
}

// With R, the program runs already and another watchdog guards each copy (one
// with K, say): it ends before its start record, as when the program's name is
// held, and starts nothing.
TEST(KeepAdoption, ProgramWhoseEveryCopyAnotherWatchdogGuardsIsAlreadyKept) {
    const struct {
        const char* letters;
        List boxes;
    } cases[] = {
        {"/LR", {}},
        {"/LSR", {kBox + "Program >c:\\kiosk\\launcher.exe< is kept running by another watchdog already."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        Stub::Script script;
        script.runningCopies = {0xD00, 0xD01};
        script.namesHeldElsewhere = {Limits::ProcessKeeperName(0xD00), Limits::ProcessKeeperName(0xD01)};
        EXPECT_EQ(RunKeepRunning(script, c.letters), 0);
        EXPECT_EQ(Logs(), List{"log Watchdog end " + kDate + " Already kept"});
        EXPECT_EQ(Stub::CallsStartingWith("box"), c.boxes);
        EXPECT_EQ(Stub::CallsStartingWith("start").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("hold").size(), 0u);
    }
}

}  // namespace
