// Sleep and resume: which wait is a sleep, the grace after it, and the misses
// during and after the grace, in the plain monitor and with K and R.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/warnbox.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/keeper.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"
#include "watchdog/wake.h"

namespace {

using List = std::vector<std::string>;
constexpr std::uint64_t kSecond = 1000;
const std::string kDate = "12/16/2026 1:19:05 PM";

TEST(Wake, AWaitThatOverranByMoreThanTenSecondsIsASleep) {
    const struct {
        const char* name;
        std::uint64_t asked, elapsed, awakeElapsed;  // the awake clock: Windows' stops in a sleep
        std::uint64_t slept, countedAwake;
    } cases[] = {
        {"on time", 900, 900, 900, 0, 0},
        {"early (the process ended)", 900, 120, 120, 0, 0},
        {"late by 9 s (a loaded machine)", 900, 9900, 9900, 0, 0},
        {"late by 10 s", 900, 10900, 10900, 0, 0},
        {"late by just over 10 s", 900, 10901, 10901, 10001, 10001},
        {"a sleep of 40 s on Windows", 900, 40900, 900, 40000, 0},
        {"stopped for 40 s and continued", 900, 40900, 40900, 40000, 40000},
        {"a poll stopped for 40 s", 500, 40500, 40500, 40000, 40000},
        {"a sleep of a day", 900, 86400900, 905, 86400000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t slept = Wake::SleptDuring(c.asked, c.elapsed);
        EXPECT_EQ(slept, c.slept);
        if (slept) EXPECT_EQ(Wake::CountedAwake(c.asked, c.awakeElapsed, slept), c.countedAwake);
    }
}

TEST(Wake, TheGraceLastsThirtySecondsAndAWakeWithinItIsToldOnce) {
    Wake::Grace grace;
    EXPECT_FALSE(Wake::InGrace(grace, 0));
    EXPECT_TRUE(Wake::BeginGrace(grace, 5 * kSecond));
    EXPECT_TRUE(Wake::InGrace(grace, 5 * kSecond));
    EXPECT_TRUE(Wake::InGrace(grace, 35 * kSecond - 1));
    EXPECT_FALSE(Wake::InGrace(grace, 35 * kSecond));
    // Windows' word of the resume after the wait that overran: the same
    // sleep, not told again, and the grace runs from it.
    EXPECT_TRUE(Wake::BeginGrace(grace, 40 * kSecond));
    EXPECT_FALSE(Wake::BeginGrace(grace, 41 * kSecond));
    EXPECT_TRUE(Wake::InGrace(grace, 71 * kSecond - 1));
    EXPECT_FALSE(Wake::InGrace(grace, 71 * kSecond));
}

WatchdogConfig Config(bool keep) {
    WatchdogConfig c;
    c.ProcessId = 0xEF5;
    c.WindowHandle = 0x1A0;
    c.Timeout = 3;
    c.MissLimit = 2;
    c.ProgramPath = "c:\\program.exe";
    c.Parameters = c.RestartParameters = "/s";
    c.KeepGuarding = keep;
    c.LogEnabled = true;
    return c;
}

// Polls come 900 ms apart (poll k at (k - 1) * 900 ms); a sleep at 6 s is
// seen after the pause that ends at 6.3 s, and its grace holds polls 8 to 41.
std::vector<bool> Polls(std::initializer_list<std::pair<int, bool>> runs) {
    std::vector<bool> answers;
    for (const auto& run : runs) answers.insert(answers.end(), static_cast<std::size_t>(run.first), run.second);
    return answers;
}

TEST(Wake, AMissWithinTheGraceDoesNotCountAndTheCountStartsAgain) {
    const struct {
        const char* name;
        std::vector<bool> answers;
        bool recovered;
        std::size_t polls;
    } cases[] = {
        // It answers again in the grace: thawed late, not hung.
        {"ThawedLate", Polls({{5, true}, {20, false}, {3, true}}), false, 28},
        // Two misses before the sleep and two after the grace are two, not four.
        {"MissesBeforeTheSleepAreForgotten", Polls({{5, true}, {36, false}, {2, false}, {1, true}}), false, 44},
        // Hung before the sleep and after the grace: recovered at the third miss after it.
        {"StillHungAfterTheGrace", Polls({{5, true}}), true, 44},
    };
    for (bool keep : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(keep ? "K " : "plain ") + c.name);
            Stub::Script script;
            script.answers = c.answers;
            if (!c.recovered) script.windowGoneAfterPolls = static_cast<int>(c.polls);
            script.sleeps = {{6 * kSecond, 40 * kSecond}};
            Stub::Reset(script);
            Warn::SetWarnCaption("vandrel Watch Dog v1.0.5");
            Records::Begin();
            const WatchdogConfig config = Config(keep);
            const int exitCode = keep ? Keeper::KeepGuarding(config, {}) : Monitor::RunMonitor(config);
            if (!keep) EXPECT_EQ(exitCode, c.recovered ? 1 : 0);
            // The polls up to the first kill, or all of them.
            const List& calls = Stub::Calls();
            const auto kill = std::find(calls.begin(), calls.end(), "terminate EF5");
            EXPECT_EQ(kill != calls.end(), c.recovered);
            EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin(), kill, "poll missed") +
                                               std::count(calls.begin(), kill, "poll answered")),
                      c.polls);
            // Recorded with K and R only: without them the log is as it always was.
            const List woke = Stub::CallsStartingWith("log Watchdog woke");
            if (keep)
                EXPECT_EQ(woke, List{"log Watchdog woke " + kDate + " --> Asleep 40 seconds, Process handle: 000000EF5"});
            else
                EXPECT_TRUE(woke.empty());
        }
    }
}

TEST(Wake, WindowsWordOfAResumeStartsTheGraceToo) {
    Stub::Script script;
    script.answers = Polls({{5, true}, {20, false}, {3, true}});
    script.windowGoneAfterPolls = 28;
    script.resumeAtMs = 5 * kSecond;
    Stub::Reset(script);
    Records::Begin();
    EXPECT_EQ(Keeper::KeepGuarding(Config(true), {}), 0);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog woke"),
              List{"log Watchdog woke " + kDate + " --> Asleep 0 seconds, Process handle: 000000EF5"});
}

// The program and the watchdog asleep during the look for its window: the
// look's time is awake time, and it does not end within the grace.
TEST(Wake, ALookForTheMainWindowDoesNotEndWithinTheGrace) {
    Stub::Script script;
    script.answers = std::vector<bool>(10, true);
    script.mainWindowAfterMs = 35 * kSecond;  // thawed late, it shows its window
    script.sleeps = {{20 * kSecond, 40 * kSecond}};
    script.stopAtMs = 45 * kSecond;
    Stub::Reset(script);
    Startup::RunWatchdog({"dog.exe", "/LR", "3", "c:\\kiosk\\player.exe"});
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog fail").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog woke"),
              List{"log Watchdog woke " + kDate + " --> Asleep 40 seconds, Process handle: 000000F00"});
    EXPECT_EQ(Stub::CallsStartingWith("log Watchdog resume").size(), 1u);
}

// A copy taken on whose windows take no message: a sleep during the look
// starts the misses from 0 again, and none counts within the grace.
TEST(Wake, ACopyHungWhenAdoptedIsRecoveredOnlyAfterTheGrace) {
    const struct {
        const char* name;
        std::uint64_t stopAtMs;
        bool recovered;
    } cases[] = {
        {"StoppedWithinTheGrace", 25 * kSecond, false},
        {"StillHungAfterTheGrace", 40 * kSecond, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.runningCopies = {0xD00};
        script.silentWindows = {0xA00};
        script.answers = std::vector<bool>(10, true);
        script.sleeps = {{150, 40 * kSecond}};  // after two of the three misses
        script.stopAtMs = c.stopAtMs;
        Stub::Reset(script);
        Startup::RunWatchdog({"dog.exe", "/LR", "3", "c:\\kiosk\\player.exe"});
        EXPECT_EQ(Stub::CallsStartingWith("log Watchdog woke"),
                  List{"log Watchdog woke " + kDate + " --> Asleep 40 seconds, Process handle: 000000D00"});
        EXPECT_EQ(Stub::CallsStartingWith("terminate D00").size(), c.recovered ? 1u : 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log Crash!").size(), c.recovered ? 1u : 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log Watchdog fail").size(), 0u) << "a hang, not a program without a window";
    }
}

}  // namespace
