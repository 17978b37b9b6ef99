// The rules of keeping a program guarded: what an end decides, and the pace
// of the restarts.
#include <gtest/gtest.h>

#include "watchdog/keeprules.h"

namespace {

using KeepRules::AfterEnd;

TEST(KeepRules, TheExitCodeDecidesWhetherAnEndIsRestarted) {
    const struct {
        std::uint32_t exitCode;
        bool keepRunning;
        AfterEnd expected;
    } cases[] = {
        {0, false, AfterEnd::EndGuarding},         // closed on purpose
        {0, true, AfterEnd::Restart},              // R: meant to run always
        {0xC0000005, false, AfterEnd::Restart},    // an access violation
        {0xC0000409, false, AfterEnd::Restart},    // a stack buffer overrun
        {1, false, AfterEnd::Restart},             // ended from outside
        {0xC0000005, true, AfterEnd::Restart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.exitCode << (c.keepRunning ? " R" : " K"));
        EXPECT_EQ(KeepRules::DecideAfterEnd(c.exitCode, c.keepRunning), c.expected);
    }
}

constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond;

struct PaceCase {
    const char* name;
    bool keepRunning;
    std::uint64_t firstStart;
    // How long each run lasted, from its start to the recovery that ended it.
    std::vector<std::uint64_t> runs;
    // What each recovery decides: the wait before the start that follows it,
    // and whether it is the fifth within ten minutes.
    std::vector<std::uint64_t> waits;
    std::vector<bool> loops;
    KeepRules::PaceRules rules = {};  // as a settings file may set them
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const PaceCase& c, std::ostream* out) { *out << c.name; }

class Pace : public testing::TestWithParam<PaceCase> {};

TEST_P(Pace, Decides) {
    const PaceCase& c = GetParam();
    KeepRules::Pace pace;
    std::uint64_t now = c.firstStart;
    KeepRules::NoteStart(pace, now);
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "recovery " << i + 1);
        now += c.runs[i];
        const KeepRules::PaceDecision decision = KeepRules::NoteRecovery(pace, now, c.keepRunning, c.rules);
        EXPECT_EQ(decision.waitMs, c.waits[i]);
        EXPECT_EQ(decision.loop, c.loops[i]);
        now += decision.waitMs;
        KeepRules::NoteStart(pace, now);
    }
}

const std::vector<std::uint64_t> kSixQuick(6, 10 * kSecond);
const std::vector<bool> kLoopFromFifth{false, false, false, false, true, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, Pace,
    testing::Values(
        // K alone never waits; the fifth recovery within ten minutes is a loop.
        PaceCase{"KeepGuardingFiveQuick", false, 0, kSixQuick, {0, 0, 0, 0, 0, 0}, kLoopFromFifth},
        PaceCase{"KeepGuardingFurtherApart", false, 0, std::vector<std::uint64_t>(6, 5 * kMinute / 2 + kSecond),
                 {0, 0, 0, 0, 0, 0}, std::vector<bool>(6, false)},
        // R: a minute before the sixth start within ten minutes, doubling to at most thirty.
        PaceCase{"KeepRunningBacksOff", true, 0, std::vector<std::uint64_t>(12, kSecond),
                 {0, 0, 0, 0, 0, 60 * kSecond, 2 * kMinute, 4 * kMinute, 8 * kMinute, 16 * kMinute, 30 * kMinute,
                  30 * kMinute},
                 {false, false, false, false, true, true, true, true, true, false, false, false}},
        // Ten minutes of running: the waits start again from none.
        PaceCase{"KeepRunningStartsAgainAfterTenQuietMinutes", true, 0,
                 {kSecond, kSecond, kSecond, kSecond, kSecond, kSecond, kSecond, 10 * kMinute, kSecond, kSecond,
                  kSecond, kSecond, kSecond},
                 {0, 0, 0, 0, 0, 60 * kSecond, 2 * kMinute, 0, 0, 0, 0, 0, 60 * kSecond},
                 {false, false, false, false, true, true, true, false, false, false, false, true, true}},
        // Almost ten minutes of running is not quiet enough.
        PaceCase{"KeepRunningNineMinutesIsNotQuiet", true, 0,
                 {kSecond, kSecond, kSecond, kSecond, kSecond, kSecond, 9 * kMinute},
                 {0, 0, 0, 0, 0, 60 * kSecond, 2 * kMinute},
                 {false, false, false, false, true, true, false}},
        // The times are 64-bit: a run across the 32-bit tick count's wrap
        // (49.7 days) counts as it is.
        PaceCase{"AcrossTheThirtyTwoBitWrap", true, 0xFFFFFFFFull - 3 * kSecond, kSixQuick,
                 {0, 0, 0, 0, 0, 60 * kSecond}, kLoopFromFifth},
        // RestartLimit=2, FirstWaitSeconds=5, LongestWaitMinutes=1: the third
        // recovery waits 5 s, doubling to a minute.
        PaceCase{"SetLimitAndWaits", true, 0, std::vector<std::uint64_t>(8, kSecond),
                 {0, 0, 5 * kSecond, 10 * kSecond, 20 * kSecond, 40 * kSecond, kMinute, kMinute},
                 {false, true, true, true, true, true, true, true},
                 {2, 10 * kMinute, 5 * kSecond, kMinute}},
        // RestartLimit=0: no limit, neither for K nor R.
        PaceCase{"NoLimitKeepGuarding", false, 0, std::vector<std::uint64_t>(8, kSecond), std::vector<std::uint64_t>(8, 0),
                 std::vector<bool>(8, false), {0, 10 * kMinute, 60 * kSecond, 30 * kMinute}},
        PaceCase{"NoLimitKeepRunning", true, 0, std::vector<std::uint64_t>(8, kSecond), std::vector<std::uint64_t>(8, 0),
                 std::vector<bool>(8, false), {0, 10 * kMinute, 60 * kSecond, 30 * kMinute}},
        // A first wait longer than the longest is cut to it; a span of a
        // minute (RestartMinutes=1) counts only the recoveries within it.
        PaceCase{"FirstWaitCutToTheLongest", true, 0, std::vector<std::uint64_t>(3, kSecond), {0, kMinute, kMinute},
                 {true, true, true}, {1, 10 * kMinute, 5 * kMinute, kMinute}},
        PaceCase{"ShortSpan", false, 0, {kSecond, 61 * kSecond, 61 * kSecond, kSecond}, {0, 0, 0, 0},
                 {false, false, false, true}, {2, kMinute, 60 * kSecond, 30 * kMinute}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeepRules, AQuestionOfTheSessionsEndHoldsStartsBackForThirtySecondsAtMost) {
    constexpr std::uint64_t kAsked = 1000 * kSecond;
    const struct {
        const char* name;
        KeepRules::SessionEnd session;
        std::uint64_t now;
        bool held;
    } cases[] = {
        {"NothingAsked", {false, 0, false}, kAsked, false},
        {"JustAsked", {true, kAsked, false}, kAsked, true},
        {"AskedAlmostThirtySecondsAgo", {true, kAsked, false}, kAsked + 30 * kSecond - 1, true},
        {"AskedThirtySecondsAgo", {true, kAsked, false}, kAsked + 30 * kSecond, false},
        {"TheEndIsSure", {false, 0, true}, kAsked, true},
        {"AskedLongAgoAndTheEndIsSure", {true, kAsked, true}, kAsked + kMinute, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepRules::StartsHeldBack(c.session, c.now), c.held);
    }
}

}  // namespace
