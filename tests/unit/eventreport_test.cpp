// The records in the Windows event log (letter V): each record's event type
// and id, and which records go to the file and which to the event log.
#include <gtest/gtest.h>

#include "tests/unit/stubs/eventreport_stubs.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/eventreport.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace {

using EventReport::EventType;
using List = std::vector<std::string>;

constexpr EventType kInformation = EventType::Information;
constexpr EventType kWarning = EventType::Warning;
constexpr EventType kError = EventType::Error;

struct KindCase {
    const char* name;
    std::string line;
    EventType type;
    std::uint32_t id;  // as the README's table promises collectors
};

class Classify : public testing::TestWithParam<KindCase> {};

TEST_P(Classify, TypeAndId) {
    const EventReport::EventKind kind = EventReport::ClassifyRecord(GetParam().line);
    EXPECT_EQ(kind.type, GetParam().type);
    EXPECT_EQ(kind.id, GetParam().id);
}

const std::string kDate = "12/16/2026 1:19:05 PM";

INSTANTIATE_TEST_SUITE_P(
    Records, Classify,
    testing::Values(
        KindCase{"Start", "Watchdog start " + kDate + " --> /l 00ef5 001a0 10 c:\\program.exe /s   ", kInformation, 1},
        KindCase{"Recovery",
                 "Crash! " + kDate + ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 10, "
                 "Process handle: 000000EF5",
                 kError, 2},
        KindCase{"Close", "Watchdog close " + kDate + " No handle", kInformation, 3},
        KindCase{"Resume", "Watchdog resume " + kDate + " --> Process handle: 000000F00, Window handle: 0002F08C",
                 kInformation, 4},
        KindCase{"DumpWritten", "Hang dump " + kDate + ", File: [app_20261216_131905_00000EF5.dmp]", kInformation, 5},
        KindCase{"DumpFailed", "Hang dump " + kDate + ", Failed, Error: 5", kWarning, 6},
        // A dump's name is the hung program's name, which may read like anything.
        KindCase{"DumpOfAProgramNamedLikeAFailure",
                 "Hang dump " + kDate + ", File: [x, Failed, Error: 5_20261216_131905_00000EF5.dmp]", kInformation, 5},
        KindCase{"ProgramEndedAbnormally",
                 "Program end " + kDate + " --> Exit code: C0000005, Process handle: 000000EF5", kError, 7},
        KindCase{"ProgramEndedWithOne", "Program end " + kDate + " --> Exit code: 00000001, Process handle: 000000EF5",
                 kError, 7},
        KindCase{"ProgramEndedWithoutACode", "Program end " + kDate + " --> Process handle: 000000EF5", kError, 7},
        KindCase{"ProgramEndedCleanly",
                 "Program end " + kDate + " --> Exit code: 00000000, Process handle: 000000EF5", kInformation, 8},
        KindCase{"Wait", "Watchdog wait " + kDate + " --> 60 seconds", kInformation, 9},
        KindCase{"EndNoWindow", "Watchdog end " + kDate + " No window", kInformation, 10},
        KindCase{"EndTooManyRestarts", "Watchdog end " + kDate + " Too many restarts", kInformation, 11},
        KindCase{"EndNoProcess", "Watchdog end " + kDate + " No process", kInformation, 12},
        KindCase{"EndEndOfSession", "Watchdog end " + kDate + " End of session", kInformation, 13},
        KindCase{"EndStopped", "Watchdog end " + kDate + " Stopped", kInformation, 14},
        KindCase{"EndForAnotherReason", "Watchdog end " + kDate + " Paused", kInformation, 19},
        KindCase{"FailToExecute",
                 "Watchdog fail " + kDate + " --> Can not execute program: [c:\\kiosk\\player.exe], "
                 "Parameters: [/fullscreen]",
                 kError, 20},
        KindCase{"FailToTerminate", "Watchdog fail " + kDate + " --> Can not terminate process: 000001A4", kError, 21},
        KindCase{"FailNoWindow",
                 "Watchdog fail " + kDate + " --> No window in 30 seconds, Process handle: 000000F00", kError, 22},
        // The program's name cannot make one failure read as another.
        KindCase{"FailToExecuteAProgramNamedLikeAnother",
                 "Watchdog fail " + kDate + " --> Can not execute program: [c:\\No window in 30 seconds.exe], "
                 "Parameters: []",
                 kError, 20},
        KindCase{"FailOfAnotherKind", "Watchdog fail " + kDate + " --> Can not read the settings", kError, 29},
        // Dates and times in other formats, as other users' settings write them.
        KindCase{"EndWithAEuropeanDate", "Watchdog end 16.12.2026 13:19:05 No window", kInformation, 10},
        KindCase{"CleanEndWithAnIsoDate",
                 "Program end 2026-12-16 13:19:05 --> Exit code: 00000000, Process handle: 000000EF5", kInformation, 8},
        KindCase{"UnknownRecord", "Watchdog pause " + kDate, kInformation, 100},
        KindCase{"KnownWordsNotAtTheStart", "Note: Crash! " + kDate, kInformation, 100},
        KindCase{"Empty", "", kInformation, 100}),
    [](const auto& info) { return std::string(info.param.name); });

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
    const std::string crash =
        "Crash! " + kDate + ", Program: [p], Parameters: [], Timeout: 1, Process handle: 000000EF5";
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
        Records::Write(config, crash);
        EXPECT_EQ(Stub::CallsStartingWith("log "), c.file ? List{"log " + crash} : List{});
        EXPECT_EQ(ReportStub::Calls(), c.events ? List{"report 2 " + crash} : List{});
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
    List expected;
    for (const std::string& line : lines)
        expected.push_back("report " + std::to_string(EventReport::ClassifyRecord(line).id) + " " + line);
    expected.push_back("close");
    EXPECT_EQ(ReportStub::Calls(), expected);
}

}  // namespace
