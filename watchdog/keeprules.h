// The rules of keeping a program guarded (letters K and R): what follows the
// end of its process, and the pace of its restarts. Values in, decisions out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KeepRules {

// What follows when the guarded process has ended with `exitCode`.
enum class AfterEnd { EndGuarding, Restart };
// Code 0 is a close on purpose and ends the guarding, unless the program is
// to run always (R); any other code (a crash, a kill from outside) restarts it.
AfterEnd DecideAfterEnd(std::uint32_t exitCode, bool keepRunning);

constexpr std::size_t kMaxRecoveries = 5;
constexpr std::uint64_t kLoopMs = 10 * 60 * 1000;
constexpr std::uint32_t kFirstWaitMs = 60 * 1000;
constexpr std::uint32_t kLongestWaitMs = 30 * 60 * 1000;

// What the recoveries so far say about the next start. Times are milliseconds
// from an arbitrary start (Guard::Now).
struct Pace {
    std::vector<std::uint64_t> recoveries;  // those of the last kLoopMs
    std::uint64_t lastStart = 0;
    std::uint32_t waitMs = 0;  // the wait before the last start
};

struct PaceDecision {
    // The kMaxRecoveries-th recovery within kLoopMs: with K alone, guarding
    // ends after this restart.
    bool loop = false;
    // With R, how long to wait before this start.
    std::uint32_t waitMs = 0;
};

// Notes a recovery at `now` and decides the start that follows it.
PaceDecision NoteRecovery(Pace& pace, std::uint64_t now, bool keepRunning);
// Notes that the program was started at `now`.
void NoteStart(Pace& pace, std::uint64_t now);

}  // namespace KeepRules
