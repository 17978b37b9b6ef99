// The hold of a kept program and the updater's copy (letters K and R), run
// against the recording stand-ins: the hold file's coming while the program
// runs, at the start, during a back-off's wait, a stop and the alive records
// during a hold, the release; the wait for an updater's copy after an end
// with 0, and a copy taken on before any start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/warnbox.h"
#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/keeper.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace {

using KeepSteps::kDate;
using KeepSteps::kHour;
using KeepSteps::kMinute;
using KeepSteps::kPlayer;
using KeepSteps::kSecond;
using KeepSteps::List;
using KeepSteps::Resume;
using KeepSteps::RunKiosk;

// "log Watchdog hold ... EF5" and the like, by the words after the date.
std::string Log(const std::string& kind, const std::string& rest) { return "log " + kind + " " + kDate + rest; }
std::string Held(const char* process) {
    return Log("Watchdog hold", std::string(" --> Player update by IT, Process handle: ") + process);
}
std::string Released(const char* minutes) { return Log("Watchdog release", std::string(" --> Held ") + minutes + " minutes"); }
std::string Ended(const char* process) {
    return Log("Program end", std::string(" --> Exit code: 00000000, Process handle: ") + process);
}

// The records after the start record (and the settings record, when there is a file).
List LogsAfterStart() {
    List logs = Stub::CallsStartingWith("log");
    const auto first = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
        return line.rfind("log Watchdog start", 0) != 0 && line.rfind("log Watchdog settings", 0) != 0;
    });
    return List(first, logs.end());
}

// Where the last call `what` stands among all calls, or -1.
long IndexOf(const std::string& what) {
    const List& calls = Stub::Calls();
    const auto found = std::find(calls.rbegin(), calls.rend(), what);
    return found == calls.rend() ? -1 : static_cast<long>(calls.rend() - found) - 1;
}

Stub::Script Answering(std::map<std::string, std::string> ini = {}) {
    Stub::Script script;
    script.answers = std::vector<bool>(20000, true);
    script.iniExists = !ini.empty();
    script.iniDefaults = std::move(ini);
    return script;
}

TEST(KeepHold, TheHoldFileHoldsTheProgramUntilItIsDeleted) {
    const struct {
        const char* name;
        std::function<void(Stub::Script&)> set;
        List logs;  // after the start record
        std::size_t starts;
        List closes;  // the windows asked to close
    } cases[] = {
        {"WhileItRuns",
         [](Stub::Script& s) {
             s.holdFromMs = 5 * kSecond;
             s.holdUntilMs = s.holdFromMs + 3 * kMinute + 10 * kSecond;
             s.closeEndsAfterMs = 500;
         },
         {Resume("000000F00", "00000B00"), Held("000000F00"), Released("3"), Resume("000000F01", "00000B01")},
         2,
         {"close B00"}},
        {"ItIgnoresTheCloseAndIsKilled",
         [](Stub::Script& s) {
             s.holdFromMs = 5 * kSecond;
             s.holdUntilMs = 2 * kMinute;
             s.closeEndsAfterMs = Stub::kNever;
         },
         {Resume("000000F00", "00000B00"),
          Log("Watchdog fail", " --> No close in 10 seconds, Process handle: 000000F00"), Held("000000F00"),
          Released("1"), Resume("000000F01", "00000B01")},
         2,
         {"close B00"}},
        {"FromTheStart",
         [](Stub::Script& s) {
             s.holdFromMs = 0;
             s.holdUntilMs = 20 * kSecond;
         },
         {Held("none"), Released("0"), Resume("000000F00", "00000B00")},
         1,
         {}},
        // The hold begins for this watchdog: a copy that runs is closed.
        {"FromTheStartWithACopyRunning",
         [](Stub::Script& s) {
             s.runningCopies = {0xD00};
             s.holdFromMs = 0;
             s.holdUntilMs = 20 * kSecond;
         },
         {Held("000000D00"), Released("0"), Resume("000000F00", "00000B00")},
         1,
         {"close A00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script = Answering();
        c.set(script);
        script.stopAtMs = std::max<std::uint64_t>(script.holdUntilMs, 5 * kSecond) + 20 * kSecond;
        EXPECT_EQ(RunKiosk(script), 0);
        EXPECT_EQ(LogsAfterStart(), c.logs);
        EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), c.starts);
        EXPECT_EQ(Stub::CallsStartingWith("close"), c.closes);
        // Nothing was started between the hold and the release, and the
        // program after it.
        const long hold = IndexOf(Stub::CallsStartingWith("log Watchdog hold").at(0));
        const long release = IndexOf(Stub::CallsStartingWith("log Watchdog release").at(0));
        const List& calls = Stub::Calls();
        EXPECT_EQ(std::count(calls.begin() + hold, calls.begin() + release, kPlayer), 0);
        EXPECT_GT(IndexOf(Stub::CallsStartingWith("start kept").back()), release);
    }
}

// A stop ends a hold as any wait; alive records go on during it, with no process.
TEST(KeepHold, AStopEndsItAndAliveRecordsGoOn) {
    Stub::Script script = Answering({{"AliveHours", "1"}});
    script.holdFromMs = 10 * kSecond;
    script.stopAtMs = 2 * kHour + 30 * kMinute;
    EXPECT_EQ(RunKiosk(script), 0);
    const List logs = LogsAfterStart();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[1], Held("000000F00"));
    EXPECT_EQ(logs[2], Log("Watchdog alive", " --> Up 1 hour, Recoveries: 0 in 24 hours, Process handle: none"));
    EXPECT_EQ(logs[3], Log("Watchdog alive", " --> Up 2 hours, Recoveries: 0 in 24 hours, Process handle: none"));
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 1u);
}

// During a back-off's wait the hold comes at once (nothing runs to close),
// and its release is a fresh start: no wait before it.
TEST(KeepHold, DuringABackOffWaitItHoldsAtOnceAndItsReleaseStartsAfresh) {
    Stub::Script script = Answering({{"RestartLimit", "1"}, {"FirstWaitSeconds", "600"}});
    script.startedEndAfterMs = 2 * kSecond;
    script.holdFromMs = 30 * kSecond;
    script.holdUntilMs = 40 * kSecond;
    script.stopAtMs = 41 * kSecond + 500;
    EXPECT_EQ(RunKiosk(script), 0);
    EXPECT_EQ(LogsAfterStart(),
              (List{Resume("000000F00", "00000B00"), Ended("000000F00"), Resume("000000F01", "00000B01"),
                    Ended("000000F01"), Log("Watchdog wait", " --> 600 seconds"), Held("none"), Released("0"),
                    Resume("000000F02", "00000B02")}));
}

// With K the hold closes the guarded process and starts the program after it.
TEST(KeepHold, WithKTheGuardedProcessIsHeldAndTheProgramStartedAfter) {
    WatchdogConfig config = KeepSteps::KeepConfig();
    config.Timeout = 3;
    config.MissLimit = 3;
    config.Parameters = config.RestartParameters = "";
    Stub::Script script = Answering();
    script.holdFromMs = 3 * kSecond;
    script.holdUntilMs = 30 * kSecond;
    script.stopAtMs = 40 * kSecond;
    script.windowGoneAfterPolls = -1;
    Stub::Reset(script);
    Records::Begin();
    Keeper::KeepGuarding(config, {});
    EXPECT_EQ(Stub::CallsStartingWith("close"), List{"close 1A0"});
    EXPECT_EQ(LogsAfterStart(), (List{Held("000000EF5"), Released("0"), Resume("000000F00", "00000B00")}));

    // Without a program to start there is nothing to hold: the file is not heeded.
    config.ProgramPath.clear();
    script.holdFromMs = 0;
    script.windowGoneAfterPolls = 5;
    Stub::Reset(script);
    Records::Begin();
    EXPECT_EQ(Keeper::KeepGuarding(config, {}), 0);
    EXPECT_EQ(LogsAfterStart(), List{"log Watchdog close " + kDate + " No handle"});
}

// A program that ends with 0 to be updated: its updater's copy is waited for
// and guarded; without one in UpdaterWaitSeconds, or after another end, the
// program is started as before.
TEST(KeepHold, AnUpdatersCopyIsGuardedWhenItComesInUpdaterWaitSeconds) {
    const struct {
        const char* name;
        std::uint64_t copyAtMs;  // the updater's copy appears then
        std::uint32_t exitCode;
        std::uint64_t stopAtMs;
        List logs;
    } cases[] = {
        {"ItComes", 8 * kSecond, 0, 40 * kSecond,
         {Resume("000000F00", "00000B00"), Ended("000000F00"), Resume("000000D00", "00000A00")}},
        {"NoneComesYet", Stub::kNever, 0, 20 * kSecond, {Resume("000000F00", "00000B00"), Ended("000000F00")}},
        {"NoneCame", Stub::kNever, 0, 30 * kSecond,
         {Resume("000000F00", "00000B00"), Ended("000000F00"), Resume("000000F01", "00000B01")}},
        // Another exit code is no update: the program is started at once.
        {"AnotherEnd", 8 * kSecond, 1, 7 * kSecond,
         {Resume("000000F00", "00000B00"),
          Log("Program end", " --> Exit code: 00000001, Process handle: 000000F00"), Resume("000000F01", "00000B01")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script = Answering({{"UpdaterWaitSeconds", "20"}});
        script.processEndsAfterPolls = -1;
        script.startedEndAfterMs = 3 * kSecond;
        script.exitCode = c.exitCode;
        script.runningCopies = {0xD00};
        script.runningCopiesFromMs = c.copyAtMs;
        script.stopAtMs = c.stopAtMs;
        EXPECT_EQ(RunKiosk(script), 0);
        List logs = LogsAfterStart();
        // The copies started again end too, by the script: only the first ones count here.
        logs.resize(std::min(logs.size(), c.logs.size()));
        EXPECT_EQ(logs, c.logs);
        EXPECT_TRUE(Stub::CallsStartingWith("log Watchdog wait").empty());
    }
}

// A copy started by someone during a back-off's wait is taken on when the
// wait ends, instead of a second one started beside it.
TEST(KeepHold, ACopyStartedDuringAWaitIsTakenOnBeforeTheNextStart) {
    Stub::Script script = Answering({{"RestartLimit", "1"}, {"FirstWaitSeconds", "60"}});
    script.startedEndAfterMs = 2 * kSecond;
    script.runningCopies = {0xD00};
    script.runningCopiesFromMs = 30 * kSecond;
    script.stopAtMs = 2 * kMinute;
    EXPECT_EQ(RunKiosk(script), 0);
    EXPECT_EQ(LogsAfterStart(),
              (List{Resume("000000F00", "00000B00"), Ended("000000F00"), Resume("000000F01", "00000B01"),
                    Ended("000000F01"), Log("Watchdog wait", " --> 60 seconds"), Resume("000000D00", "00000A00")}));
    EXPECT_EQ(Stub::CallsStartingWith("start kept").size(), 2u);
}

}  // namespace
