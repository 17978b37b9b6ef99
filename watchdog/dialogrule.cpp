// The rule of a program stuck in a box; see dialogrule.h.
#include "watchdog/dialogrule.h"

namespace DialogRule {

Decision Step(State& state, bool answered, bool boxSeen, std::uint64_t nowMs, std::uint64_t limitMs) {
    if (!boxSeen) {
        // Any poll without a box starts the count again.
        state = State();
        return {};
    }
    // Only a span between two answered polls with the box up counts: while
    // the heartbeat goes unanswered the program is hung, which the heartbeat
    // recovers as a hang, and the count waits (it does not start again: a
    // slow answer or two on a loaded machine would otherwise keep a box
    // forever). A clock that went back makes a gap past any bound.
    const std::uint64_t gap = nowMs - state.lastPollMs;
    if (state.inBox && state.answered && answered && gap <= kLongestCountedGapMs)
        state.countedMs += gap;
    state.inBox = true;
    state.answered = answered;
    state.lastPollMs = nowMs;
    Decision decision;
    decision.recover = limitMs > 0 && state.countedMs >= limitMs;
    decision.seconds = static_cast<std::uint32_t>(state.countedMs / 1000);
    return decision;
}

std::string BoxTitle(std::string_view title, Arguments::CharStep step) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < title.size() && characters < kTitleCharacters; ++characters) {
        const std::size_t next = step(title, end);
        // A step that goes nowhere or past the end would hang or overrun the walk.
        end = next <= end || next > title.size() ? end + 1 : next;
    }
    std::string cut(title.substr(0, end));
    // One record is one line: a title with a line break in it would make two.
    // (A trail byte of a double-byte character is never below 0x40.)
    for (char& c : cut)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return cut;
}

}  // namespace DialogRule
