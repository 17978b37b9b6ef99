// The rules of polite restarts and alive records: the memory ceiling, the
// daily minute, when an alive record is due, and the names that keep one
// keeper per program.
#include <gtest/gtest.h>

#include "watchdog/limits.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMinuteMs = 60 * 1000, kHourMs = 60 * kMinuteMs, kDayMs = 24 * kHourMs;
constexpr std::uint64_t kNever = ~std::uint64_t{0};

TEST(Limits, MemoryIsCountedInWholeMebibytes) {
    EXPECT_EQ(Limits::Mebibytes(0), 0u);
    EXPECT_EQ(Limits::Mebibytes(kMiB - 1), 0u);
    EXPECT_EQ(Limits::Mebibytes(kMiB), 1u);
    EXPECT_EQ(Limits::Mebibytes(5 * 1024 * kMiB + kMiB - 1), 5120u);  // past 4 GB
}

TEST(Limits, MemoryIsOverTheLimitOnlyAboveIt) {
    const struct {
        std::uint64_t bytes;
        std::int32_t limitMB;
        bool over;
    } cases[] = {
        {500 * kMiB - 1, 500, false},
        {500 * kMiB, 500, false},  // at the limit
        {500 * kMiB + 1, 500, true},
        {812 * kMiB, 500, true},
        {1, 0, false},  // off
        {kNever, 0, false},
        // The largest limit is a tebibyte: past 32 bits in bytes.
        {1048576 * kMiB, 1048576, false},
        {1048576 * kMiB + 1, 1048576, true},
        {4096 * kMiB + 1, 4096, true},
        {1 * kMiB + 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, limit " << c.limitMB << " MB");
        EXPECT_EQ(Limits::MemoryOverLimit(c.bytes, c.limitMB), c.over);
    }
}

DateTime::Moment At(int year, int month, int day, int hour, int minute, int second = 0) {
    return {year, month, day, 0, hour, minute, second};
}

TEST(Limits, TheDailyRestartIsDueOnceTheMinuteHasPassed) {
    constexpr std::int32_t k0400 = 4 * 60, k0230 = 2 * 60 + 30, k0010 = 10;
    constexpr std::uint64_t kSecondMs = 1000;
    const struct {
        const char* name;
        DateTime::Moment lastLook, now;
        std::int32_t dailyMinute;
        std::uint64_t sinceLastMs;  // of the last daily restart or start; kNever: none
        bool due;
    } cases[] = {
        {"the minute", At(2026, 12, 16, 3, 59, 59), At(2026, 12, 16, 4, 0, 0), k0400, kNever, true},
        {"a look late in the minute", At(2026, 12, 16, 3, 59, 58), At(2026, 12, 16, 4, 0, 40), k0400, kNever, true},
        {"the minute once more", At(2026, 12, 16, 4, 0, 0), At(2026, 12, 16, 4, 0, 1), k0400, kSecondMs, false},
        {"before it", At(2026, 12, 16, 3, 58, 59), At(2026, 12, 16, 3, 59, 0), k0400, kNever, false},
        {"hours after it", At(2026, 12, 16, 15, 59, 59), At(2026, 12, 16, 16, 0, 0), k0400, kNever, false},
        {"the next day", At(2026, 12, 17, 3, 59, 59), At(2026, 12, 17, 4, 0, 0), k0400, kDayMs, true},
        {"passed during a start", At(2026, 12, 16, 3, 59, 30), At(2026, 12, 16, 4, 0, 30), k0400, 20 * kSecondMs, false},
        {"passed during a look, the program running", At(2026, 12, 16, 3, 59, 30), At(2026, 12, 16, 4, 1, 30), k0400,
         13 * kHourMs, true},
        {"just short of 12 hours", At(2026, 12, 16, 3, 59, 59), At(2026, 12, 16, 4, 0, 0), k0400, 12 * kHourMs - 1, false},
        {"12 hours", At(2026, 12, 16, 3, 59, 59), At(2026, 12, 16, 4, 0, 0), k0400, 12 * kHourMs, true},
        {"midnight", At(2026, 12, 16, 23, 59, 59), At(2026, 12, 17, 0, 0, 0), 0, kNever, true},
        {"the last minute of the day", At(2026, 12, 16, 23, 58, 59), At(2026, 12, 16, 23, 59, 0), 1439, kNever, true},
        {"a new year", At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 0), 0, kNever, true},
        {"a leap day", At(2028, 2, 28, 23, 59, 0), At(2028, 2, 29, 4, 0, 0), k0400, kNever, true},
        // Summer time: 01:59:59 is followed by 03:00:00, and 02:30 never comes.
        {"a skipped minute", At(2026, 3, 29, 1, 59, 59), At(2026, 3, 29, 3, 0, 0), k0230, kDayMs, true},
        {"after the skipped minute", At(2026, 3, 29, 3, 0, 0), At(2026, 3, 29, 3, 0, 1), k0230, kSecondMs, false},
        // Winter time: 02:00 to 03:00 comes twice; 02:30 once restarted, an hour ago.
        {"a repeated hour, the first time", At(2026, 10, 25, 2, 29, 59), At(2026, 10, 25, 2, 30, 0), k0230, kDayMs, true},
        {"a repeated hour, the second time", At(2026, 10, 25, 2, 29, 59), At(2026, 10, 25, 2, 30, 0), k0230, kHourMs,
         false},
        // Restarted at 00:10, the clock set back to 23:50 of the day before.
        {"a clock set back", At(2026, 12, 17, 0, 15, 0), At(2026, 12, 16, 23, 50, 0), k0010, 5 * kMinuteMs, false},
        {"a clock set back, its minute again", At(2026, 12, 17, 0, 9, 59), At(2026, 12, 17, 0, 10, 0), k0010,
         25 * kMinuteMs, false},
        {"a clock set forward by days", At(2026, 12, 16, 12, 0, 0), At(2026, 12, 19, 12, 0, 0), k0400, kNever, true},
        // The first look is the watchdog's start.
        {"a start within the minute", At(2026, 12, 16, 4, 0, 30), At(2026, 12, 16, 4, 0, 31), k0400, kNever, false},
        {"off", At(2026, 12, 16, 23, 59, 59), At(2026, 12, 17, 0, 0, 0), -1, kNever, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Limits::DailyDue(c.lastLook, c.now, c.dailyMinute, c.sinceLastMs), c.due);
    }
}

TEST(Limits, AnAliveRecordIsDueEveryAliveHours) {
    const std::uint64_t start = 5000;
    const struct {
        const char* name;
        std::uint64_t now, last;
        std::int32_t hours;
        bool due;
    } cases[] = {
        {"just started", start, start, 24, false},
        {"a moment early", start + 24 * kHourMs - 1, start, 24, false},
        {"on time", start + 24 * kHourMs, start, 24, true},
        {"late", start + 30 * kHourMs, start, 24, true},
        {"an hour", start + kHourMs, start, 1, true},
        {"the longest", start + 8760 * kHourMs - 1, start, 8760, false},
        {"the longest, on time", start + 8760 * kHourMs, start, 8760, true},
        {"off", kNever, start, 0, false},
        // 64-bit times: across the 32-bit tick count's wrap (49.7 days).
        {"across the wrap", 0xFFFFFFFFull + 23 * kHourMs, 0xFFFFFFFFull - kHourMs, 24, true},
        {"across the wrap, early", 0xFFFFFFFFull + 22 * kHourMs, 0xFFFFFFFFull - kHourMs, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Limits::AliveDue(c.now, c.last, c.hours), c.due);
    }
}

TEST(Limits, WhenTheNextAliveRecordIsDue) {
    EXPECT_EQ(Limits::NextAliveAt(5000, 24), 5000 + kDayMs);
    EXPECT_EQ(Limits::NextAliveAt(0, 8760), 8760 * kHourMs);
    EXPECT_EQ(Limits::NextAliveAt(5000, 0), kNever);
    // Near the end of the 64-bit count it is held there, not wrapped to a time past.
    EXPECT_EQ(Limits::NextAliveAt(kNever - kHourMs + 1, 1), kNever);
    EXPECT_EQ(Limits::NextAliveAt(kNever - kHourMs, 1), kNever);
    EXPECT_FALSE(Limits::AliveDue(5, kNever - 10, 1));
}

TEST(Limits, RecoveriesOfTheLastDay) {
    const std::uint64_t now = 10 * kDayMs;
    std::vector<std::uint64_t> times = {now - 3 * kDayMs, now - kDayMs, now - kDayMs + 1, now - kHourMs, now};
    // Exactly a day old is no longer within the last 24 hours.
    EXPECT_EQ(Limits::RecoveriesInLastDay(times, now), 3u);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{now - kDayMs + 1, now - kHourMs, now}));
    // The same list a little later: what has aged out goes too.
    EXPECT_EQ(Limits::RecoveriesInLastDay(times, now + 1), 2u);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{now - kHourMs, now}));
    EXPECT_EQ(Limits::RecoveriesInLastDay(times, now + 2 * kDayMs), 0u);
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(Limits::RecoveriesInLastDay(times, now), 0u);

    // In the first day of running nothing is old, even at times near zero.
    std::vector<std::uint64_t> early = {0, 10, kHourMs};
    EXPECT_EQ(Limits::RecoveriesInLastDay(early, 2 * kHourMs), 3u);
}

TEST(Limits, KeeperNames) {
    // 64-bit FNV-1a's published values.
    EXPECT_EQ(Limits::ProgramKeeperName(""), "Local\\Zorvadog.Program.CBF29CE484222325");
    EXPECT_EQ(Limits::ProgramKeeperName("a"), "Local\\Zorvadog.Program.AF63DC4C8601EC8C");
    EXPECT_EQ(Limits::ProgramKeeperName("foobar"), "Local\\Zorvadog.Program.85944171F73967E8");
    // A path's backslashes stay out of the name.
    EXPECT_EQ(Limits::ProgramKeeperName("C:\\KIOSK\\PLAYER.EXE"), "Local\\Zorvadog.Program.5DA778A7EED13E52");
    // A byte above 0x7F is taken as unsigned (a double-byte name under code page 932).
    EXPECT_EQ(Limits::ProgramKeeperName("\xFF"), "Local\\Zorvadog.Program.AF64724C8602EB6E");

    EXPECT_EQ(Limits::ProcessKeeperName(0x1A4), "Local\\Zorvadog.Process.000001A4");
    EXPECT_EQ(Limits::ProcessKeeperName(0xFFFFFFFC), "Local\\Zorvadog.Process.FFFFFFFC");
}

}  // namespace
