// The records in the Windows event log (letter V): each record's event type
// and id, and which records go to the file and which to the event log.
#include <gtest/gtest.h>

#include <iterator>

#include "tests/unit/stubs/eventreport_stubs.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/eventlog.h"
#include "watchdog/eventreport.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace {

using EventReport::EventType;
using List = std::vector<std::string>;

constexpr EventType kInformation = EventType::Information;
constexpr EventType kWarning = EventType::Warning;
constexpr EventType kError = EventType::Error;

using EventLog::RecordKind;

// Every kind of record, as docs/eventlog.md's table promises it to collectors.
const struct {
    RecordKind kind;
    EventType type;
    std::uint32_t id;
} kEventTable[] = {
    {RecordKind::Start, kInformation, 1},
    {RecordKind::Recovery, kError, 2},
    {RecordKind::Close, kInformation, 3},
    {RecordKind::Resume, kInformation, 4},
    {RecordKind::HandOver, kInformation, 40},
    {RecordKind::DumpWritten, kInformation, 5},
    {RecordKind::DumpFailed, kWarning, 6},
    {RecordKind::AbnormalEnd, kError, 7},
    {RecordKind::CleanEnd, kInformation, 8},
    {RecordKind::Wait, kInformation, 9},
    {RecordKind::EndNoWindow, kInformation, 10},
    {RecordKind::EndTooManyRestarts, kInformation, 11},
    {RecordKind::EndNoProcess, kInformation, 12},
    {RecordKind::EndOfSession, kInformation, 13},
    {RecordKind::EndStopped, kInformation, 14},
    {RecordKind::EndClosedForUpdate, kInformation, 15},
    {RecordKind::EndAlreadyKept, kInformation, 16},
    {RecordKind::FailExecute, kError, 20},
    {RecordKind::FailTerminate, kError, 21},
    {RecordKind::FailNoWindow, kError, 22},
    {RecordKind::FailNoProcess, kError, 23},
    {RecordKind::FailUsage, kError, 24},
    {RecordKind::FailSettingIgnored, kWarning, 25},
    {RecordKind::FailNoClose, kWarning, 26},
    {RecordKind::Settings, kInformation, 30},
    {RecordKind::MemoryLimit, kWarning, 31},
    {RecordKind::DialogLimit, kWarning, 31},
    {RecordKind::DailyRestart, kInformation, 32},
    {RecordKind::Alive, kInformation, 33},
    {RecordKind::Woke, kInformation, 34},
};

TEST(EventOf, EveryKindHasItsTypeAndId) {
    for (const auto& row : kEventTable) {
        SCOPED_TRACE(row.id);
        const EventReport::EventKind event = EventReport::EventOf(row.kind);
        EXPECT_EQ(event.type, row.type);
        EXPECT_EQ(event.id, row.id);
    }
    // The table above names every kind, the last one included.
    EXPECT_EQ(static_cast<int>(kEventTable[std::size(kEventTable) - 1].kind), static_cast<int>(RecordKind::Woke));
    EXPECT_EQ(std::size(kEventTable), static_cast<std::size_t>(RecordKind::Woke) + 1);
}

const std::string kDate = "12/16/2026 1:19:05 PM";

// The kind comes from where the record is made, whatever its words: a
// program or file named like another record cannot pass for it.
TEST(EventOf, TheRecordsKindNotItsWordsDecides) {
    const struct {
        const char* name;
        EventLog::Record record;
        std::uint32_t id;
    } cases[] = {
        {"DumpOfAProgramNamedLikeAFailure", EventLog::DumpRecord(kDate, "x, Failed, Error: 5_20261216_131905_00000EF5.dmp"), 5},
        {"ProgramNamedLikeAnotherFailure",
         EventLog::CannotExecuteRecord(kDate, "c:\\No window in 30 seconds.exe", ""), 20},
        {"ProgramNamedStopped", EventLog::CannotExecuteRecord(kDate, "c:\\x Stopped", ""), 20},
        {"ProgramEndedAbnormally", EventLog::ProgramEndRecord(kDate, 0xC0000005, 0xEF5), 7},
        {"ProgramEndedWithOne", EventLog::ProgramEndRecord(kDate, 1, 0xEF5), 7},
        {"ProgramEndedCleanly", EventLog::ProgramEndRecord(kDate, 0, 0xEF5), 8},
        {"EndOfSession", EventLog::SessionEndRecord(kDate, 0), 13},
        {"LogOffIsAnEndOfSessionToo", EventLog::SessionEndRecord(kDate, 0x80000000), 13},
        {"ClosedForAnUpdate", EventLog::SessionEndRecord(kDate, EventLog::kEndSessionCloseApp), 15},
        {"SessionWaitIsAWait", EventLog::SessionWaitRecord(kDate), 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventReport::EventOf(c.record.kind).id, c.id) << c.record.line;
    }
}

TEST(ReadConfig, VCountsOnlyInASettingsSwitch) {
    const struct {
        List arguments;
        bool reports, logs;
    } cases[] = {
        {{"/LV", "1", "2", "3"}, true, true},
        {{"/v", "1", "2", "3"}, true, false},
        {{"/lsimnkv", "1", "2", "3"}, true, true},
        {{"/LSI", "1", "2", "3"}, false, true},
        // Without a "/" the first argument is the process id, never a switch.
        {{"LV", "1", "2", "3"}, false, true},
    };
    for (const auto& c : cases) {
        List arguments{"dog.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments[1]);
        const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
        EXPECT_EQ(config.ReportEvents, c.reports);
        EXPECT_EQ(config.LogEnabled, c.logs);
    }
}

TEST(Records, GoToTheFileWithLAndToTheEventLogWithV) {
    const EventLog::Record crash = EventLog::CrashRecord(kDate, "p", "", 1, 0xEF5);
    const struct {
        const char* settings;
        bool file, events;
    } cases[] = {
        {"/L", true, false}, {"/V", false, true}, {"/LV", true, true}, {"/S", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Stub::Reset({});
        ReportStub::Reset();
        const WatchdogConfig config = Config::ReadWatchdogConfig({"dog.exe", c.settings, "1", "2", "3"});
        Records::Begin();
        Records::Write(config, crash);
        EXPECT_EQ(Stub::CallsStartingWith("log "), c.file ? List{"log " + crash.line} : List{});
        EXPECT_EQ(ReportStub::Calls(), c.events ? List{"report 2 " + crash.line} : List{});
    }
}

TEST(Records, ARecoveryReportsEveryRecordOfTheFileInOrderThenClosesTheSource) {
    Stub::Reset({});  // the application never answers
    ReportStub::Reset();
    EXPECT_EQ(Startup::RunWatchdog({"dog.exe", "/LV", "00ef5", "001a0", "10", "c:\\program.exe", "/s"}), 1);
    List lines;
    for (const std::string& call : Stub::CallsStartingWith("log ")) lines.push_back(call.substr(4));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Watchdog start ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Crash! ", 0), 0u) << lines[1];
    // The start (1) and the recovery (2), as in the file.
    EXPECT_EQ(ReportStub::Calls(), (List{"report 1 " + lines[0], "report 2 " + lines[1], "close"}));
}

TEST(Records, NothingIsWrittenAfterTheEndRecord) {
    Stub::Reset({});
    ReportStub::Reset();
    const WatchdogConfig config = Config::ReadWatchdogConfig({"dog.exe", "/LRV", "3", "p.exe"});
    Records::Begin();
    Records::Write(config, EventLog::StoppedRecord(kDate));
    // Another thread's records after the stop's: dropped, from the file and the event log.
    Records::Write(config, EventLog::CrashRecord(kDate, "p.exe", "", 3, 0xF00));
    Records::Write(config, EventLog::WaitRecord(kDate, 60));
    const std::string stopped = "Watchdog end " + kDate + " Stopped";
    EXPECT_EQ(Stub::CallsStartingWith("log "), List{"log " + stopped});
    EXPECT_EQ(ReportStub::Calls(), List{"report 14 " + stopped});
    // A new watchdog (a new process) writes again.
    Records::Begin();
    Records::Write(config, EventLog::WaitRecord(kDate, 60));
    EXPECT_EQ(Stub::CallsStartingWith("log ").size(), 2u);
}

}  // namespace
