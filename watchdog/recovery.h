// Recovery: kill the hung application, start its program again, report, log;
// with the letter K, go on guarding the program started again.
#pragma once
#include <cstdint>
#include <vector>

#include "watchdog/config.h"

namespace Recovery {

// What follows a recovery: the watchdog's end (exit code 1), or with K the
// restarted program's process and main window to guard.
struct Outcome {
    bool resume = false;
    std::uint32_t processId = 0;
    std::uint32_t window = 0;
};

// `recoveryTimes` carries the times of earlier recoveries (Guard::Now) from one
// recovery to the next, to tell a crash loop.
Outcome Recover(const WatchdogConfig& config, int missCount, std::vector<std::uint32_t>& recoveryTimes);

// Notes a recovery at `now`; true when it is the kMaxRecoveries-th within
// kLoopMs, when restarting any further would be a crash loop.
constexpr std::size_t kMaxRecoveries = 5;
constexpr std::uint32_t kLoopMs = 10 * 60 * 1000;
bool CrashLoopReached(std::vector<std::uint32_t>& recoveryTimes, std::uint32_t now);

}  // namespace Recovery
