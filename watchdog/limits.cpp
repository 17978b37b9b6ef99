// The rules of polite restarts, alive records and keeper names; see limits.h.
#include "watchdog/limits.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace Limits {

namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;
constexpr std::uint64_t kHourMs = 60 * 60 * 1000;
constexpr std::uint64_t kDayMs = 24 * kHourMs;
constexpr std::uint64_t kNever = ~std::uint64_t{0};

std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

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

std::string MemoryText(std::uint64_t privateBytes, std::int32_t limitMB) {
    return "Memory: " + std::to_string(Mebibytes(privateBytes)) + " MB, Limit: " + Text::DecimalText(limitMB) +
           " MB";
}

std::string DailyText(std::int32_t minuteOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minuteOfDay / 60),
                  static_cast<int>(minuteOfDay % 60));
    return text;
}

bool operator==(const Day& a, const Day& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

Day DayOf(const DateTime::Moment& moment) {
    Day day;
    day.year = moment.year;
    day.month = moment.month;
    day.day = moment.day;
    return day;
}

bool DailyDue(const DateTime::Moment& now, std::int32_t dailyMinute, const Day& lastDone) {
    // The minute itself, not "at or after": one that passed while nothing
    // looked (a back-off wait, a start) is not made up later in the day.
    return dailyMinute >= 0 && now.hour * 60 + now.minute == dailyMinute && !(DayOf(now) == lastDone);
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

std::string UpTimeText(std::uint64_t upMs) {
    const std::uint64_t hours = upMs / kHourMs;
    const std::uint64_t days = hours / 24;
    // The hours are always shown, so that every record has the same shape.
    std::string text = "Up ";
    if (days > 0) text += Counted(days, "day", "days") + " ";
    return text + Counted(hours % 24, "hour", "hours");
}

std::size_t RecoveriesInLastDay(std::vector<std::uint64_t>& times, std::uint64_t nowMs) {
    // A recovery exactly 24 hours ago is no longer within them, as the
    // recoveries of the restart limit's span (KeepRules) are counted.
    const auto firstKept = std::find_if(times.begin(), times.end(),
                                        [nowMs](std::uint64_t at) { return at > nowMs || nowMs - at < kDayMs; });
    times.erase(times.begin(), firstKept);
    return times.size();
}

std::string AliveText(std::uint64_t upMs, std::size_t recoveries, std::uint32_t processId) {
    return UpTimeText(upMs) + ", Recoveries: " + std::to_string(recoveries) + " in 24 hours, Process handle: " +
           (processId == 0 ? std::string("none") : Text::HexText(processId, 9));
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
