// Sleep and resume: a wait of the watchdog that overran by more than 10 s (a
// machine that slept, or the watchdog stopped and continued), or Windows' word
// of a resume, starts a grace in which a miss does not count. The rules take
// clock readings; the watch below keeps the grace for every mode.
#pragma once
#include <cstdint>

#include "watchdog/config.h"

namespace Wake {

constexpr std::uint64_t kOverrunMs = 10000;
constexpr std::uint64_t kGraceMs = 30000;

// The sleep that a wait asked for `askedMs` shows, when it lasted `elapsedMs`
// by a clock that counts a sleep: what it overran by, when that is more than
// kOverrunMs; otherwise 0.
std::uint64_t SleptDuring(std::uint64_t askedMs, std::uint64_t elapsedMs);
// Of that sleep, the part that the awake clock counted as well (it went on by
// `awakeElapsedMs` meanwhile), which is to be taken off it.
std::uint64_t CountedAwake(std::uint64_t askedMs, std::uint64_t awakeElapsedMs, std::uint64_t sleptMs);

// The grace after a wake, in awake time.
struct Grace {
    bool on = false;
    std::uint64_t endsAtMs = 0;
};
// A wake at `nowMs`: the grace begins (again). True when the wake is to be
// recorded: one within the grace of another is the same sleep told twice.
bool BeginGrace(Grace& grace, std::uint64_t nowMs);
bool InGrace(const Grace& grace, std::uint64_t nowMs);

// The watch over the waits, for the monitor and the keeper alike.
// At the start of guarding: what came before is no sleep of this guarding.
void Begin();
// Whether the watchdog woke since it last asked. A wake begins the grace and,
// with K and R, is recorded with `processId` (0: none guarded now); the caller
// then counts misses from 0 again.
bool Woke(const WatchdogConfig& config, std::uint32_t processId);
// Whether a miss now falls within the grace after a wake.
bool InGrace();

}  // namespace Wake
