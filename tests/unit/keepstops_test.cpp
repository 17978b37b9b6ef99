// Keeping a program running with R, when the watchdog is asked to stop or the
// session ends: nothing is restarted, a question of the session's end holds a
// start back for a while, and a stop ends every wait with the records kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/keeping_steps.h"
#include "tests/unit/stubs/watchdog_stubs.h"

namespace {

using namespace KeepSteps;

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
