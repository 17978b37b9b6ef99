// The rule of a program stuck in a box (DialogSeconds) as a function of the
// polls (a box, none, a hang, a wait that overran), and the box's title as
// the record shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/dbcs_step.h"
#include "watchdog/dialogrule.h"

namespace {

struct Poll {
    std::uint64_t atMs;
    bool answered, box;
};

// Polls `step` ms apart from `from` (excluded) to `to` (included), all alike.
void Add(std::vector<Poll>& polls, std::uint64_t from, std::uint64_t to, std::uint64_t step, bool answered, bool box) {
    for (std::uint64_t at = from + step; at <= to; at += step) polls.push_back({at, answered, box});
}

std::vector<Poll> Polls(std::initializer_list<std::vector<Poll>> parts) {
    std::vector<Poll> polls;
    for (const auto& part : parts) polls.insert(polls.end(), part.begin(), part.end());
    return polls;
}

std::vector<Poll> Every(std::uint64_t from, std::uint64_t to, std::uint64_t step, bool answered, bool box) {
    std::vector<Poll> polls;
    Add(polls, from, to, step, answered, box);
    return polls;
}

TEST(DialogRule, TheBoxIsRecoveredOnceItHasLastedTheLimitWhileTheProgramAnswered) {
    constexpr std::uint64_t kNever = ~std::uint64_t{0};
    const struct {
        const char* name;
        std::uint64_t limitMs;
        std::vector<Poll> polls;
        std::uint64_t recoveredAtMs;  // kNever: not within the polls
        std::uint32_t seconds;
    } cases[] = {
        // The count starts at the first poll that sees the box.
        {"ABoxThatStays", 5000, Every(0, 20000, 1000, true, true), 6000, 5},
        {"PollsOfAHeavierLoad", 5000, Every(0, 20000, 1400, true, true), 7000, 5},
        {"NoBox", 5000, Every(0, 60000, 1000, true, false), kNever, 0},
        {"Off", 0, Every(0, 60000, 1000, true, true), kNever, 0},
        // Closed after 3 s; one poll without it starts the count again.
        {"ABoxClosedAndAnotherLater", 5000,
         Polls({Every(0, 3000, 1000, true, true), {{4000, true, false}}, Every(4000, 20000, 1000, true, true)}), 10000, 5},
        // A hang while the box is up is the heartbeat's: the count waits.
        {"AHangWhileTheBoxIsUp", 5000, Polls({Every(0, 3000, 1000, true, true), Every(3000, 60000, 1400, false, true)}),
         kNever, 0},
        // A miss or two (a loaded machine) pauses the count but does not start it again.
        {"AMissPausesTheCount", 5000,
         Polls({Every(0, 3000, 1000, true, true), {{4400, false, true}}, Every(4400, 20000, 1000, true, true)}), 8400, 5},
        {"AHangThatEndsWithTheBoxGone", 5000,
         Polls({Every(0, 4000, 1000, true, true), Every(4000, 9600, 1400, false, true), {{10600, true, false}},
                Every(10600, 12600, 1000, true, true)}),
         kNever, 0},
        // The machine slept 40 s with the box up: that wait is not counted.
        {"AWaitThatOverran", 5000, Polls({Every(0, 3000, 1000, true, true), Every(43000, 60000, 1000, true, true)}), 47000,
         5},
        {"AWaitJustWithinTheBound", 5000,
         Polls({Every(0, 1000, 1000, true, true), Every(1000 + DialogRule::kLongestCountedGapMs - 1000, 60000, 1000, true, true)}),
         1000 + DialogRule::kLongestCountedGapMs, 10},
        {"AnHour", 3600 * 1000, Every(0, 5000 * 1000, 1000, true, true), 3601 * 1000, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRule::State state;
        std::uint64_t recoveredAt = kNever;
        std::uint32_t seconds = 0;
        for (const Poll& poll : c.polls) {
            const DialogRule::Decision decision = DialogRule::Step(state, poll.answered, poll.box, poll.atMs, c.limitMs);
            if (decision.recover) {
                recoveredAt = poll.atMs;
                seconds = decision.seconds;
                break;
            }
        }
        EXPECT_EQ(recoveredAt, c.recoveredAtMs);
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(DialogRule, TheTitleIsCutAtAHundredCharactersAndKeptOnOneLine) {
    const std::string hundred(100, 'a');
    const struct {
        const char* name;
        std::string title;
        Arguments::CharStep step;
        std::string shown;
    } cases[] = {
        {"Short", "Runtime Error!", Arguments::ByteStep, "Runtime Error!"},
        {"Empty", "", Arguments::ByteStep, ""},
        {"AHundred", hundred, Arguments::ByteStep, hundred},
        {"Longer", hundred + "bcd", Arguments::ByteStep, hundred},
        {"LineBreaksAndTabs", "Error\r\nRetry?\tYes", Arguments::ByteStep, "Error  Retry? Yes"},
        // A double-byte character is one character, kept whole at the cut.
        {"DoubleByteAtTheCut", std::string(99, 'a') + "\x95\x5C" "b", ShiftJisStep, std::string(99, 'a') + "\x95\x5C"},
        {"DoubleByteOnly", [] { std::string t; for (int i = 0; i < 120; ++i) t += "\x83\x41"; return t; }(),
         ShiftJisStep, [] { std::string t; for (int i = 0; i < 100; ++i) t += "\x83\x41"; return t; }()},
        // Its trail byte may be any byte from 0x40 on: never taken for a control.
        {"TrailByteIsNoControl", "\x95\x5C\x95\x7E", ShiftJisStep, "\x95\x5C\x95\x7E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogRule::BoxTitle(c.title, c.step), c.shown);
    }
}

}  // namespace
