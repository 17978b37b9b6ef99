// The real watchdog's log file: records beside the executable, whole lines
// even when several watchdogs write at once, and a log that fails costs nothing.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::kLogDateTime;
using Guarded::PaddedHex;
using Guarded::Target;

constexpr DWORD kExitWaitMs = 30000;

// A copy of the watchdog in a folder of the test's own, so its log is ours.
TEST(EventLog, StartCrashAndCloseRecordsAppendedWithCrLf) {
    const std::string folder = FreshDir("log");
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string log = folder + "WatchDog.log";
    WriteWholeFile(log, "an earlier line\r\n");
    const std::string report = FreshDir("app") + "report.txt";

    // A recovery: start and crash records.
    const Guarded::Report hung = Guarded::Start(report, "--report " + report + " --mode hang");
    const Process first = Start(Quote(watchdog) + " /L " + Target(hung, 1) + " " + Quote(Guarded::AppPath()) +
                                " --report " + report + " \"a b\"");
    EXPECT_EQ(WaitExit(first, kExitWaitMs), 1u);
    // A window that goes away: start and close records.
    const std::string leavingReport = FreshDir("leaving") + "report.txt";
    const Guarded::Report leaving = Guarded::Start(leavingReport, "--report " + leavingReport + " --destroy-after 1");
    const Process second = Start(Quote(watchdog) + " /l " + Target(leaving, 5) + " x.exe");
    EXPECT_EQ(WaitExit(second, kExitWaitMs), 0u);
    // Without the letter L nothing is written.
    const std::string quietReport = FreshDir("quiet") + "report.txt";
    const Guarded::Report quiet = Guarded::Start(quietReport, "--report " + quietReport + " --destroy-after 1");
    EXPECT_EQ(WaitExit(Start(Quote(watchdog) + " /s " + Target(quiet, 5)), kExitWaitMs), 0u);

    const std::string content = ReadWholeFile(log);
    for (std::size_t at = content.find('\n'); at != std::string::npos; at = content.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << "every line ends in CR LF";
    const std::vector<std::string> lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 5u) << content;
    EXPECT_EQ(lines[0], "an earlier line");
    const std::string program = Guarded::AppPath();
    const std::string hungId = Guarded::Hex(hung.processId), hungWindow = Guarded::Hex(hung.window);
    const std::string paddedId = PaddedHex(hung.processId, 9);
    const auto literal = [](const std::string& text) { return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)"); };
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Watchdog start " + kLogDateTime + " --> " +
                                                      literal("/L " + hungId + " " + hungWindow + " 1 " + program +
                                                              " --report " + report + " a b "))))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Crash! " + kLogDateTime + literal(", Program: [" + program +
                                                      "], Parameters: [--report " + report +
                                                      " \"a b\"], Timeout: 1, Process handle: " + paddedId))))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Watchdog start " + kLogDateTime + " --> " +
                                                      literal("/l " + Target(leaving, 5) + " x.exe    "))))
        << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("Watchdog close " + kLogDateTime + " No handle"))) << lines[4];
}

TEST(EventLog, ALogThatCannotBeWrittenDoesNotDisturbRecovery) {
    const std::string report = FreshDir("app") + "report.txt";
    // One log is a folder, the other is held open by a program that shares nothing.
    const std::string folderLog = FreshDir("folder-log");
    const std::string lockedLog = FreshDir("locked-log");
    CreateDirectoryA((folderLog + "WatchDog.log").c_str(), nullptr);
    HANDLE holder = CreateFileA((lockedLog + "WatchDog.log").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const std::string& folder : {folderLog, lockedLog}) {
        SCOPED_TRACE(folder);
        const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
        const std::size_t before = Guarded::ReadReports(report).size();
        const Process watchdog = Start(Quote(CopyOfWatchdog(folder)) + " /ls " + Target(app, 1) + " " +
                                       Quote(Guarded::AppPath()) + " --report " + report);
        Box box;
        ASSERT_TRUE(WaitForBox(watchdog.id, kExitWaitMs, &box));
        EXPECT_EQ(box.text.rfind("No answer in 1 seconds.", 0), 0u) << "no box about the log: " << box.text;
        Dismiss(box);
        EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
        EXPECT_FALSE(IsRunning(app.processId));
        EXPECT_EQ(Guarded::WaitForReports(report, before + 1, 20000).size(), before + 1);
    }
    DWORD size = GetFileSize(holder, nullptr);
    EXPECT_EQ(size, 0u);
    CloseHandle(holder);
}

TEST(EventLog, ConcurrentWatchdogsLoseAndMixNoRecord) {
    constexpr int kLanes = 4, kRounds = 6;
    const std::string folder = FreshDir("log");
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string report = FreshDir("app") + "report.txt";
    std::map<std::string, int> expected;  // per guarded process id: its start and crash
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Guarded::Report> apps;
        for (int lane = 0; lane < kLanes; ++lane) apps.push_back(Guarded::Start(report, "--report " + report));
        // Timeout 0: a start record, one poll, a crash record, all within moments of each other.
        std::vector<Process> watchdogs;
        for (const Guarded::Report& app : apps) watchdogs.push_back(Start(Quote(watchdog) + " /L " + Target(app, 0)));
        for (const Process& w : watchdogs) EXPECT_EQ(WaitExit(w, kExitWaitMs), 1u);
        for (const Guarded::Report& app : apps) expected[Guarded::Hex(app.processId)] = 2;
    }
    const std::string content = ReadWholeFile(folder + "WatchDog.log");
    const std::vector<std::string> lines = ReadLines(folder + "WatchDog.log");
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kLanes * kRounds));
    const std::regex start("Watchdog start " + kLogDateTime + " --> /L ([0-9A-F]+) [0-9A-F]+ 0     ");
    const std::regex crash("Crash! " + kLogDateTime + ", Program: \\[\\], Parameters: \\[\\], Timeout: 0, "
                           "Process handle: 0*([0-9A-F]+)");
    std::map<std::string, int> seen;
    for (const std::string& line : lines) {
        std::smatch match;
        const bool whole = std::regex_match(line, match, start) || std::regex_match(line, match, crash);
        ASSERT_TRUE(whole) << "a mixed or broken line: " << line;
        ++seen[match[match.size() - 1].str()];
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
