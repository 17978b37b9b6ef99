// The rules of sleep and resume and the watch that applies them; see wake.h.
#include "watchdog/wake.h"

#include "common/datetime.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/records.h"
#include "watchdog/session.h"

namespace Wake {

std::uint64_t SleptDuring(std::uint64_t askedMs, std::uint64_t elapsedMs) {
    // A loaded machine is late by a little; a normal run is never 10 s late.
    return elapsedMs > askedMs && elapsedMs - askedMs > kOverrunMs ? elapsedMs - askedMs : 0;
}

std::uint64_t CountedAwake(std::uint64_t askedMs, std::uint64_t awakeElapsedMs, std::uint64_t sleptMs) {
    // Windows' awake clock stops in a real sleep and counts none of it; where
    // nothing stops it (processes stopped and continued) it counts all of it.
    if (awakeElapsedMs <= askedMs) return 0;
    const std::uint64_t over = awakeElapsedMs - askedMs;
    return over < sleptMs ? over : sleptMs;
}

bool BeginGrace(Grace& grace, std::uint64_t nowMs) {
    // A wait that overran and Windows' word of the resume come from one
    // sleep, one after the other: told once.
    const bool told = !InGrace(grace, nowMs);
    grace.on = true;
    grace.endsAtMs = nowMs + kGraceMs;
    return told;
}

bool InGrace(const Grace& grace, std::uint64_t nowMs) { return grace.on && nowMs < grace.endsAtMs; }

namespace {
Grace grace;  // the main thread's
}  // namespace

void Begin() {
    grace = Grace();
    Guard::TakeSleep();
    Session::TakeResume();
}

bool Woke(const WatchdogConfig& config, std::uint32_t processId) {
    const Guard::Slept sleep = Guard::TakeSleep();
    const bool resumed = Session::TakeResume();
    if (!sleep.overran && !resumed) return false;
    // Without K and R the log stays as it always was.
    if (BeginGrace(grace, Guard::Now()) && config.KeepGuarding)
        Records::Write(config, EventLog::WokeRecord(DateTime::LocalDateTimeText(), sleep.ms / 1000, processId));
    return true;
}

bool InGrace() { return InGrace(grace, Guard::Now()); }

}  // namespace Wake
