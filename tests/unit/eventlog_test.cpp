// The log's records and where the file lives.
#include <gtest/gtest.h>

#include "tests/unit/dbcs_step.h"
#include "watchdog/eventlog.h"

namespace {

using namespace EventLog;
const std::string kDate = "12/16/2026 1:19:05 PM";

TEST(EventLogRecords, Lines) {
    EXPECT_EQ(StartRecord({"dog", "/l", "00ef5", "001a0", "10", "c:\\program.exe", "/s"}, kDate),
              "Watchdog start " + kDate + " --> /l 00ef5 001a0 10 c:\\program.exe /s   ");
    EXPECT_EQ(StartRecord({"dog"}, kDate), "Watchdog start " + kDate + " -->         ");
    // Only nine arguments are shown.
    EXPECT_EQ(StartRecord({"dog", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, kDate),
              "Watchdog start " + kDate + " --> 1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(CrashRecord(kDate, "c:\\program.exe", "/s", 10, 0xEF5),
              "Crash! " + kDate + ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 10, Process handle: 000000EF5");
    EXPECT_EQ(CrashRecord(kDate, "p", "", 20, 0xDEADBEEF),
              "Crash! " + kDate + ", Program: [p], Parameters: [], Timeout: 20, Process handle: 0DEADBEEF");
    EXPECT_EQ(CloseRecord(kDate), "Watchdog close " + kDate + " No handle");
}

TEST(EventLogRecords, PathBesideTheExecutable) {
    using Arguments::ByteStep;
    EXPECT_EQ(LogPathFor("c:\\tools\\Zorvadog.exe", ByteStep), "c:\\tools\\WatchDog.log");
    EXPECT_EQ(LogPathFor("c:Zorvadog.exe", ByteStep), "c:WatchDog.log");
    // The trail byte 0x5C of a double-byte folder name is not a separator.
    EXPECT_EQ(LogPathFor("c:\\\x95\x5C" "dog.exe", ShiftJisStep), "c:\\WatchDog.log");
    EXPECT_EQ(LogPathFor("c:\\\x95\x5C\\dog.exe", ShiftJisStep), "c:\\\x95\x5C\\WatchDog.log");
}

}  // namespace
