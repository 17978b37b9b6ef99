// The log's records and where the file lives.
#include <gtest/gtest.h>

#include "tests/unit/dbcs_step.h"
#include "watchdog/eventlog.h"

namespace {

using namespace EventLog;
const std::string kDate = "12/16/2026 1:19:05 PM";

TEST(EventLogRecords, Lines) {
    EXPECT_EQ(StartRecord({"dog", "/l", "00ef5", "001a0", "10", "c:\\program.exe", "/s"}, kDate).line,
              "Watchdog start " + kDate + " --> /l 00ef5 001a0 10 c:\\program.exe /s   ");
    EXPECT_EQ(StartRecord({"dog"}, kDate).line, "Watchdog start " + kDate + " -->         ");
    // Only nine arguments are shown.
    EXPECT_EQ(StartRecord({"dog", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, kDate).line,
              "Watchdog start " + kDate + " --> 1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(CrashRecord(kDate, "c:\\program.exe", "/s", 10, 0xEF5).line,
              "Crash! " + kDate + ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 10, Process handle: 000000EF5");
    EXPECT_EQ(CrashRecord(kDate, "p", "", 20, 0xDEADBEEF).line,
              "Crash! " + kDate + ", Program: [p], Parameters: [], Timeout: 20, Process handle: 0DEADBEEF");
    EXPECT_EQ(CloseRecord(kDate).line, "Watchdog close " + kDate + " No handle");
}

// The records of the letters K and R and of the settings file, as docs/keeping.md and
// docs/settings.md show them.
TEST(EventLogRecords, KeepingLines) {
    const struct {
        Record record;
        std::string line;
    } cases[] = {
        {UsageRecord(kDate, "/LR 10"), "Watchdog fail " + kDate + " --> Usage: /LR 10"},
        {NoProcessOfItsOwnRecord(kDate, "c:\\show.pptx", "/s"),
         "Watchdog fail " + kDate + " --> No process of its own: [c:\\show.pptx], Parameters: [/s]"},
        {SessionWaitRecord(kDate), "Watchdog wait " + kDate + " --> End of session asked"},
        {SessionEndRecord(kDate, 0), "Watchdog end " + kDate + " End of session"},
        {SessionEndRecord(kDate, kEndSessionCloseApp), "Watchdog end " + kDate + " Closed for an update"},
        {AlreadyKeptRecord(kDate), "Watchdog end " + kDate + " Already kept"},
        {SettingsRecord(kDate, "RestartLimit=5"), "Watchdog settings " + kDate + " --> RestartLimit=5"},
        {SettingIgnoredRecord(kDate, "[player.exe] MemoryLimitMB=lots"),
         "Watchdog fail " + kDate + " --> Setting ignored: [player.exe] MemoryLimitMB=lots"},
        {MemoryLimitRecord(kDate, "Memory: 812 MB, Limit: 500 MB", 0x1A4),
         "Watchdog limit " + kDate + " --> Memory: 812 MB, Limit: 500 MB, Process handle: 0000001A4"},
        {DialogLimitRecord(kDate, "Runtime Error!", 300, 0x1A4),
         "Watchdog limit " + kDate + " --> Dialog: \"Runtime Error!\" for 300 seconds, Process handle: 0000001A4"},
        {DialogLimitRecord(kDate, "", 5, 0x1A4), "Watchdog limit " + kDate + " --> Dialog: \"\" for 5 seconds, Process handle: 0000001A4"},
        {DailyRecord(kDate, "03:30", 0x1A4), "Watchdog daily " + kDate + " --> 03:30, Process handle: 0000001A4"},
        {NoCloseRecord(kDate, 10, 0x1A4),
         "Watchdog fail " + kDate + " --> No close in 10 seconds, Process handle: 0000001A4"},
        {AliveRecord(kDate, "Up 3 days 2 hours"), "Watchdog alive " + kDate + " --> Up 3 days 2 hours"},
        {WokeRecord(kDate, 40, 0x1A4), "Watchdog woke " + kDate + " --> Asleep 40 seconds, Process handle: 0000001A4"},
        {WokeRecord(kDate, 3600, 0), "Watchdog woke " + kDate + " --> Asleep 3600 seconds, Process handle: none"},
        {LogGapRecord(kDate, 3), "Watchdog fail " + kDate + " --> Log: 3 records not written"},
        {LogGapRecord(kDate, 1), "Watchdog fail " + kDate + " --> Log: 1 records not written"},
        {ContinuedRecord(kDate), "Watchdog log " + kDate + " --> Continued from WatchDog.1.log"},
        {HoldRecord(kDate, "Player update by IT", 0x1A4),
         "Watchdog hold " + kDate + " --> Player update by IT, Process handle: 0000001A4"},
        // An empty hold file, held while no program ran.
        {HoldRecord(kDate, "", 0), "Watchdog hold " + kDate + " --> , Process handle: none"},
        {ReleaseRecord(kDate, 3), "Watchdog release " + kDate + " --> Held 3 minutes"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.record.line, c.line);
}

TEST(EventLogRecords, PathBesideTheExecutable) {
    using Arguments::ByteStep;
    EXPECT_EQ(LogPathFor("", "c:\\tools\\Zorvadog.exe", ByteStep), "c:\\tools\\WatchDog.log");
    EXPECT_EQ(LogPathFor("", "c:Zorvadog.exe", ByteStep), "c:WatchDog.log");
    // The trail byte 0x5C of a double-byte folder name is not a separator.
    EXPECT_EQ(LogPathFor("", "c:\\\x95\x5C" "dog.exe", ShiftJisStep), "c:\\WatchDog.log");
    EXPECT_EQ(LogPathFor("", "c:\\\x95\x5C\\dog.exe", ShiftJisStep), "c:\\\x95\x5C\\WatchDog.log");
    // A log folder of the settings file takes the log wherever it says.
    EXPECT_EQ(LogPathFor("d:\\evidence\\", "c:\\tools\\Zorvadog.exe", ByteStep), "d:\\evidence\\WatchDog.log");
}

// When the lines to add take the log past LogMaxMB, its content moves to
// the older files first.
TEST(EventLogSize, StartsAgainOnlyPastTheLimitAndNeverWhenEmpty) {
    constexpr std::uint64_t kMB = kBytesPerMB;
    const struct {
        const char* name;
        std::uint64_t size, adding, maxBytes;
        bool again;
    } cases[] = {
        {"NoLimit", 100 * kMB, 100, 0, false},
        {"WellWithin", 100, 100, kMB, false},
        {"ExactlyToTheLimit", kMB - 100, 100, kMB, false},
        {"OneByteOver", kMB - 100, 101, kMB, true},
        {"AlreadyOver", kMB + 5, 1, kMB, true},
        // A record larger than the limit goes into an empty log all the same, whole.
        {"EmptyLogTakesAnything", 0, 2 * kMB, kMB, false},
        {"LargerThanTheLimit", 1, 2 * kMB, kMB, true},
        {"NoOverflow", UINT64_MAX - 1, UINT64_MAX - 1, 100 * kMB, true},
        {"NoOverflowOfTheSum", 10, UINT64_MAX - 5, UINT64_MAX - 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartsAgain(c.size, c.adding, {c.maxBytes, 5}), c.again) << c.name;
}

TEST(EventLogSize, OlderFilesAndLines) {
    EXPECT_EQ(OlderLogName(1), "WatchDog.1.log");
    EXPECT_EQ(OlderLogName(100), "WatchDog.100.log");
    EXPECT_EQ(LogText({"a", "", "b c"}), "a\r\n\r\nb c\r\n");
    EXPECT_EQ(LogText({}), "");
}

}  // namespace
