// When a kept program stuck in a box (an error box, a modal dialog) is to be
// recovered (DialogSeconds): the count from poll to poll, and the box's title
// as the record shows it. Values in, a decision out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/arguments.h"

namespace DialogRule {

// What the polls so far say of the box.
struct State {
    bool inBox = false;     // the last poll found a box
    bool answered = false;  // and the heartbeat was answered at that poll
    std::uint64_t lastPollMs = 0;
    std::uint64_t countedMs = 0;  // the box's time so far
};

struct Decision {
    bool recover = false;
    std::uint32_t seconds = 0;  // how long the box has been counted, for the record
};

// The longest time between two polls that is counted: a longer one is a wait
// that overran (a machine that slept), during which nobody saw the box.
constexpr std::uint64_t kLongestCountedGapMs = 10000;

// One poll at `nowMs` (milliseconds from an arbitrary start): was the
// heartbeat answered, and is the program in a box. `limitMs` 0 is off.
Decision Step(State& state, bool answered, bool boxSeen, std::uint64_t nowMs, std::uint64_t limitMs);

constexpr std::size_t kTitleCharacters = 100;
// A window's title as the record shows it: cut at kTitleCharacters
// characters (stepped by `step`, so a double-byte character stays whole),
// control characters as blanks.
std::string BoxTitle(std::string_view title, Arguments::CharStep step);

// Platform layer (dialog_win.cpp): whether the process is in a box now, and
// the box's title (BoxTitle's form).
struct Box {
    bool seen = false;
    std::string title;
};
Box LookForBox(std::uint32_t processId, std::uint32_t mainWindow);

}  // namespace DialogRule
