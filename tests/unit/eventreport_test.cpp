// The records in the Windows event log (letter V): each record's event type
// and id, and which records go to the file and which to the event log.
#include <gtest/gtest.h>

#include <iterator>
#include <set>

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
    {RecordKind::FailLogGap, kWarning, 27},
    {RecordKind::Settings, kInformation, 30},
    {RecordKind::MemoryLimit, kWarning, 31},
    {RecordKind::DialogLimit, kWarning, 31},
    {RecordKind::DailyRestart, kInformation, 32},
    {RecordKind::Alive, kInformation, 33},
    {RecordKind::Woke, kInformation, 34},
    {RecordKind::LogContinued, kInformation, 35},
    {RecordKind::Hold, kInformation, 50},
    {RecordKind::Release, kInformation, 51},
};

TEST(EventOf, EveryKindHasItsTypeAndId) {
    for (const auto& row : kEventTable) {
        SCOPED_TRACE(row.id);
        const EventReport::EventKind event = EventReport::EventOf(row.kind);
        EXPECT_EQ(event.type, row.type);
        EXPECT_EQ(event.id, row.id);
    }
    // The table above names every kind, the last one included.
    EXPECT_EQ(static_cast<int>(kEventTable[std::size(kEventTable) - 1].kind), static_cast<int>(RecordKind::Release));
    EXPECT_EQ(std::size(kEventTable), static_cast<std::size_t>(RecordKind::Release) + 1);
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

// Records the file could not take are counted when a settings file was
// found, and noted before the next record it takes; the event log gets them all.
TEST(Records, ALogGapIsNotedBeforeTheNextRecordTheFileTakes) {
    const auto gap = [](std::uint32_t count) { return EventLog::LogGapRecord(kDate, count).line; };
    const auto wait = [](std::uint32_t seconds) { return EventLog::WaitRecord(kDate, seconds).line; };
    const std::string continued = "Watchdog log " + kDate + " --> Continued from WatchDog.1.log";
    const struct {
        const char* name;
        bool settingsFile;
        std::set<int> failed, continuedAt;  // writes, counted from 1
        List file, events;
    } cases[] = {
        // Each try after a loss carries the note; the one that is written says how many.
        {"WithASettingsFile", true, {2, 3}, {},
         {"log " + wait(1), "unwritten " + wait(2), "unwritten " + gap(1), "unwritten " + wait(3), "log " + gap(2),
          "log " + wait(4), "log " + wait(5)},
         {"report 9 " + wait(1), "report 9 " + wait(2), "report 9 " + wait(3), "report 27 " + gap(2),
          "report 9 " + wait(4), "report 9 " + wait(5)}},
        // The log started again first, then the note, then the record.
        {"StartedAgainAtTheNote", true, {1}, {2},
         {"unwritten " + wait(1), "log " + continued, "log " + gap(1), "log " + wait(2), "log " + wait(3),
          "log " + wait(4), "log " + wait(5)},
         {"report 9 " + wait(1), "report 35 " + continued, "report 27 " + gap(1), "report 9 " + wait(2),
          "report 9 " + wait(3), "report 9 " + wait(4), "report 9 " + wait(5)}},
        // Without the file the log is as it always was: lost lines lost without a word.
        {"WithoutASettingsFile", false, {2, 3}, {},
         {"log " + wait(1), "unwritten " + wait(2), "unwritten " + wait(3), "log " + wait(4), "log " + wait(5)},
         {"report 9 " + wait(1), "report 9 " + wait(2), "report 9 " + wait(3), "report 9 " + wait(4),
          "report 9 " + wait(5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stub::Script script;
        script.failedLogWrites = c.failed;
        script.continuedLogWrites = c.continuedAt;
        Stub::Reset(script);
        ReportStub::Reset();
        WatchdogConfig config = Config::ReadWatchdogConfig({"dog.exe", "/LV", "1", "2", "3"});
        config.LogGapsTold = c.settingsFile;
        Records::Begin();
        for (std::uint32_t seconds = 1; seconds <= 5; ++seconds) Records::Write(config, EventLog::WaitRecord(kDate, seconds));
        List file;
        for (const std::string& call : Stub::Calls())
            if (call.rfind("log ", 0) == 0 || call.rfind("unwritten ", 0) == 0) file.push_back(call);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(ReportStub::Calls(), c.events);
    }
}

}  // namespace
