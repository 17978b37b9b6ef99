// When a kept program is restarted politely (a memory ceiling, a daily minute)
// or reported alive, and the names that keep one keeper per program. Values
// in, decisions out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"

namespace Limits {

// Bytes in whole mebibytes (rounded down).
std::uint64_t Mebibytes(std::uint64_t bytes);
// True when the private bytes are above the limit, bytes > limitMB MiB
// (limitMB 0: never).
bool MemoryOverLimit(std::uint64_t privateBytes, std::int32_t limitMB);

// The daily restart: due when the local time passed the daily minute between
// the last look (`lastLook`) and `now` (a minute that a change to summer time
// skips is passed at the first minute after it), and the program has run
// kDailyQuietMs of awake time (`sinceLastMs`) since the last daily restart
// or its start: an hour repeated, or a clock set back, gives no second one.
constexpr std::uint64_t kDailyQuietMs = 12ull * 60 * 60 * 1000;
bool DailyDue(const DateTime::Moment& lastLook, const DateTime::Moment& now, std::int32_t dailyMinute,
              std::uint64_t sinceLastMs);

// Alive records. Times are milliseconds from an arbitrary start, 64-bit;
// `lastAliveMs` is the watchdog's start until the first record.
bool AliveDue(std::uint64_t nowMs, std::uint64_t lastAliveMs, std::int32_t aliveHours);
// When the next alive record is due; ~0 when off.
std::uint64_t NextAliveAt(std::uint64_t lastAliveMs, std::int32_t aliveHours);
// Recoveries within the last 24 hours: drops the older ones from `times`
// (sorted ascending) and returns how many remain.
std::size_t RecoveriesInLastDay(std::vector<std::uint64_t>& times, std::uint64_t nowMs);

// Names of the named objects that keep one keeper per program or process, in
// the session's own namespace.
// `identity` is the program file's (Identity::OfFile), whatever its spelling.
std::string ProgramKeeperName(const std::string& identity);  // "Local\\Zorvadog.Program.<16 hex>"
std::string ProcessKeeperName(std::uint32_t processId);      // "Local\\Zorvadog.Process.<8 hex>"

}  // namespace Limits
