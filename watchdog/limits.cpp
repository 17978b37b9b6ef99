// The rules of polite restarts, alive records and keeper names; see limits.h.
#include "watchdog/limits.h"

#include <algorithm>

#include "common/text.h"

namespace Limits {

namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;
constexpr std::uint64_t kHourMs = 60 * 60 * 1000;
constexpr std::uint64_t kDayMs = 24 * kHourMs;
constexpr std::uint64_t kNever = ~std::uint64_t{0};

// 64-bit FNV-1a: a fixed-length name whatever the path, with no backslash in it.
std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

std::uint64_t Mebibytes(std::uint64_t bytes) { return bytes / kMebibyte; }

bool MemoryOverLimit(std::uint64_t privateBytes, std::int32_t limitMB) {
    // 64-bit: a limit of a terabyte in bytes does not fit in 32.
    return limitMB > 0 && privateBytes > static_cast<std::uint64_t>(limitMB) * kMebibyte;
}

namespace {

// Minutes from a fixed day to the moment, as its calendar and clock read
// (days from a civil date: the proleptic Gregorian calendar).
std::int64_t CalendarMinute(const DateTime::Moment& moment) {
    const std::int64_t year = moment.month <= 2 ? moment.year - 1 : moment.year;
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (moment.month + (moment.month > 2 ? -3 : 9)) + 2) / 5 + moment.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra;
    return days * 1440 + moment.hour * 60 + moment.minute;
}

// Which day's daily minute was the last at or before `minute`.
std::int64_t DailyMinutesPassed(std::int64_t minute, std::int32_t dailyMinute) {
    const std::int64_t since = minute - dailyMinute;
    return since >= 0 ? since / 1440 : -((-since + 1439) / 1440);
}

}  // namespace

bool DailyDue(const DateTime::Moment& lastLook, const DateTime::Moment& now, std::int32_t dailyMinute,
              std::uint64_t sinceLastMs) {
    if (dailyMinute < 0) return false;
    // Passed, not "is": a minute that a change to summer time skips is never
    // the time, and a look may come a little after the minute began.
    const bool passed = DailyMinutesPassed(CalendarMinute(now), dailyMinute) >
                        DailyMinutesPassed(CalendarMinute(lastLook), dailyMinute);
    return passed && sinceLastMs >= kDailyQuietMs;
}

std::uint64_t NextAliveAt(std::uint64_t lastAliveMs, std::int32_t aliveHours) {
    if (aliveHours <= 0) return kNever;
    const std::uint64_t span = static_cast<std::uint64_t>(aliveHours) * kHourMs;
    // Held at the end rather than wrapped round to a time already past.
    return lastAliveMs > kNever - span ? kNever : lastAliveMs + span;
}

bool AliveDue(std::uint64_t nowMs, std::uint64_t lastAliveMs, std::int32_t aliveHours) {
    return aliveHours > 0 && nowMs >= NextAliveAt(lastAliveMs, aliveHours);
}

std::size_t RecoveriesInLastDay(std::vector<std::uint64_t>& times, std::uint64_t nowMs) {
    // A recovery exactly 24 hours ago is no longer within them, as the
    // recoveries of the restart limit's span (KeepRules) are counted.
    const auto firstKept = std::find_if(times.begin(), times.end(),
                                        [nowMs](std::uint64_t at) { return at > nowMs || nowMs - at < kDayMs; });
    times.erase(times.begin(), firstKept);
    return times.size();
}

std::string ProgramKeeperName(const std::string& identity) {
    const std::uint64_t hash = Fnv1a(identity);
    return "Local\\Zorvadog.Program." + Text::HexText(static_cast<std::uint32_t>(hash >> 32), 8) +
           Text::HexText(static_cast<std::uint32_t>(hash), 8);
}

std::string ProcessKeeperName(std::uint32_t processId) {
    return "Local\\Zorvadog.Process." + Text::HexText(processId, 8);
}

}  // namespace Limits
