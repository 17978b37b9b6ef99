// The real watchdog's log kept within its size by the settings file: the
// content moved to the older files and the oldest gone, many watchdogs at
// once losing nothing while it happens, and records the log could not take
// counted in it.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/logsoak.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::kLogDateTime;
using WatchdogLog::Kinds;

constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kStepMs = 40000;
constexpr std::size_t kMB = 1048576;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whole lines of `bytes` bytes in all, each with its CR LF.
std::string Filler(std::size_t bytes) {
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        const std::size_t length = bytes - text.size() >= 200 ? 100 : bytes - text.size();
        char head[16];
        std::snprintf(head, sizeof head, "%08zu ", line);
        text += (head + std::string(length, 'f')).substr(0, length - 2) + "\r\n";
    }
    return text;
}

// A watchdog without K or R finds the settings file: its log, 20 bytes short
// of LogMaxMB, moves on at its first record; the two older files kept move
// one place on, and the third (from a larger LogFiles before) goes.
TEST(LogSize, AFullLogMovesToTheOlderFilesAndTheOldestGo) {
    const std::string folder = FreshDir("log");
    const std::string watchdog = CopyOfWatchdog(folder);
    WriteWholeFile(folder + "Zorvadog.ini", "[Defaults]\r\nLogMaxMB=1\r\nLogFiles=2\r\n");
    const std::string full = Filler(kMB - 20);
    ASSERT_EQ(full.size(), kMB - 20);
    WriteWholeFile(folder + "WatchDog.log", full);
    WriteWholeFile(folder + "WatchDog.1.log", "the newer older file\r\n");
    WriteWholeFile(folder + "WatchDog.2.log", "the oldest file\r\n");
    WriteWholeFile(folder + "WatchDog.3.log", "a file of a larger LogFiles\r\n");
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report hung = Guarded::Start(report, "--report " + report + " --mode hang");
    EXPECT_EQ(WaitExit(Start(Quote(watchdog) + " /L " + Guarded::Target(hung, 0)), kExitWaitMs), 1u);

    const std::vector<std::string> lines = ReadLines(folder + "WatchDog.log");
    ASSERT_EQ(lines.size(), 3u) << ReadWholeFile(folder + "WatchDog.log");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Watchdog log " + kLogDateTime + " --> Continued from WatchDog\\.1\\.log")))
        << lines[0];
    EXPECT_EQ(Kinds({lines[1], lines[2]}), (std::vector<std::string>{"Watchdog start", "Crash!"}));
    // Moved whole, byte for byte.
    EXPECT_EQ(ReadWholeFile(folder + "WatchDog.1.log"), full);
    EXPECT_EQ(ReadWholeFile(folder + "WatchDog.2.log"), "the newer older file\r\n");
    EXPECT_FALSE(Exists(folder + "WatchDog.3.log"));
}

// Twenty watchdogs at once, round after round, each with one record of
// about 30 KB: the log starts again while they write, and every record is in
// exactly one file, whole, with no file past its size and never more than
// LogFiles + 1 files.
TEST(LogSize, TwentyWatchdogsAtOnceLoseNoRecordWhileTheLogStartsAgain) {
    LogSoak::Plan plan;
    plan.folder = FreshDir("soak");
    plan.watchdog = Guarded::WatchdogPath();
    plan.watchdogs = 20;
    plan.rounds = 4;
    plan.recordBytes = 30000;
    plan.logMaxMB = 1;
    plan.logFiles = 2;
    const LogSoak::Outcome run = LogSoak::Run(plan, nullptr);
    EXPECT_EQ(run.started, 80u);
    EXPECT_EQ(run.exitedWrong, 0u);
    EXPECT_EQ(run.missing, 0u);
    EXPECT_EQ(run.twice, 0u);
    EXPECT_EQ(run.torn, 0u);
    EXPECT_EQ(run.badFirstLines, 0u);
    EXPECT_EQ(run.continued, 2u) << "80 records of about 30 KB fill two files of 1 MB";
    EXPECT_LE(run.mostFiles, 3u);
    EXPECT_LE(run.largestFile, kMB);
}

// What a log that cannot be written costs is counted, and told in the log at
// the first record it takes again: here its folder is gone for a while.
TEST(LogSize, RecordsTheLogCouldNotTakeAreCountedInIt) {
    const std::string evidence = FreshDir("evidence"), log = evidence + "WatchDog.log";
    Guarded::Keeper keeper = Guarded::PrepareKeeper("keeper", "[Defaults]\r\nLogFolder=" + evidence + "\r\n");
    const std::string folder = keeper.folder, report = keeper.report, beats = folder + "beats.txt";
    Guarded::StartKeeping(keeper, "/LR 3", "--beats " + beats);
    ASSERT_EQ(WatchdogLog::WaitForResumed(log, 1, kStepMs).size(), 1u) << ReadWholeFile(log);
    // The copy's end is recorded, then the next copy's resume, when its window
    // has had a poll from the watch that follows the resume record.
    const auto endAndAwaitTheNext = [&](std::size_t copies) {
        const std::vector<Guarded::Report> started = Guarded::ReadReports(report);
        const HANDLE copy = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, started.back().processId);
        ASSERT_TRUE(copy && TerminateProcess(copy, 1));
        WaitForSingleObject(copy, kStepMs);
        CloseHandle(copy);
        const std::size_t beatsBefore = ReadLines(beats).size();
        ASSERT_EQ(Guarded::WaitForReports(report, copies, kStepMs).size(), copies);
        ASSERT_TRUE(WaitUntil([&] { return ReadLines(beats).size() >= beatsBefore + 2; }, kStepMs));
    };

    ASSERT_TRUE(MoveFileA(log.c_str(), (folder + "saved.log").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(evidence.c_str()));
    endAndAwaitTheNext(2);  // "Program end" and "Watchdog resume", neither written
    ASSERT_TRUE(CreateDirectoryA(evidence.c_str(), nullptr));
    ASSERT_TRUE(MoveFileA((folder + "saved.log").c_str(), log.c_str()));
    endAndAwaitTheNext(3);

    ASSERT_EQ(WatchdogLog::WaitForResumed(log, 2, kStepMs).size(), 2u) << ReadWholeFile(log);
    const std::vector<std::string> lines = ReadLines(log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                      "Watchdog fail", "Program end", "Watchdog resume"}))
        << ReadWholeFile(log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Watchdog fail " + kLogDateTime + " --> Log: 2 records not written")))
        << lines[3];
}

}  // namespace
