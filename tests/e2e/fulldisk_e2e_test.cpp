// The real watchdog on a full disk: a small tmpfs that tests/e2e/full_disk.sh
// mounts and names in ZORVA_FULL_DISK (a Windows path with its trailing
// separator); without it these are skipped. Records the log could not take
// are counted in it, and a dump that does not fit is a failed one, with no
// file left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::kLogDateTime;
using WatchdogLog::Kinds;

constexpr DWORD kStepMs = 40000;

std::string FullDiskFolder(const std::string& name) {
    const char* root = std::getenv("ZORVA_FULL_DISK");
    if (!root || !*root) return "";
    const std::string folder = std::string(root) + name + "\\";
    WinProc::EmptyFolder(folder);
    return folder;
}

// Fills the disk of `path` to its last byte; the file goes when the test deletes it.
void FillDisk(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const std::string block(65536, 'f');
    for (DWORD step = 65536; step > 0; step /= 16) {
        DWORD written = 0;
        while (WriteFile(file, block.data(), step, &written, nullptr) && written == step) {
        }
    }
    CloseHandle(file);
}

// The log on a full disk from the start: the start, settings and resume
// records are lost; once there is room the next record comes after the count.
TEST(FullDisk, RecordsLostToAFullDiskAreCountedInTheLog) {
    const std::string evidence = FullDiskFolder("log");
    if (evidence.empty()) GTEST_SKIP() << "no full disk: run through tests/e2e/full_disk.sh";
    Guarded::Keeper keeper = Guarded::PrepareKeeper("keeper", "[Defaults]\r\nLogFolder=" + evidence + "\r\n");
    const std::string log = evidence + "WatchDog.log", filler = evidence + "filler";
    const std::string report = keeper.report, beats = keeper.folder + "beats.txt";
    FillDisk(filler);
    Guarded::StartKeeping(keeper, "/LR 3", "--beats " + beats);
    // The resume record has been tried once the watch polls the window.
    ASSERT_EQ(Guarded::WaitForReports(report, 1, kStepMs).size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(beats).size() >= 2; }, kStepMs));
    EXPECT_EQ(ReadWholeFile(log), "");
    ASSERT_TRUE(DeleteFileA(filler.c_str()));
    const HANDLE copy = OpenProcess(PROCESS_TERMINATE, FALSE, Guarded::ReadReports(report)[0].processId);
    ASSERT_TRUE(copy && TerminateProcess(copy, 1));
    CloseHandle(copy);

    ASSERT_EQ(WatchdogLog::WaitForResumed(log, 1, kStepMs).size(), 1u) << ReadWholeFile(log);
    const std::vector<std::string> lines = ReadLines(log);
    EXPECT_EQ(Kinds(lines), (std::vector<std::string>{"Watchdog fail", "Program end", "Watchdog resume"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Watchdog fail " + kLogDateTime + " --> Log: 3 records not written")))
        << lines[0];
}

// The disk fills after the log's first line: the dump finds no room (Wine's
// dbghelp then reports success and leaves the file empty), is recorded as
// failed, and leaves neither a .dmp nor its partial file.
TEST(FullDisk, ADumpThatFindsNoRoomFailsAndLeavesNoFile) {
    const std::string folder = FullDiskFolder("dump");
    if (folder.empty()) GTEST_SKIP() << "no full disk: run through tests/e2e/full_disk.sh";
    const std::string watchdog = Guarded::CopyOfWatchdog(folder);
    // A line of the log's first page, where the records to come find room.
    WriteWholeFile(folder + "WatchDog.log", "an earlier line\r\n");
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report hung = Guarded::Start(report, "--report " + report + " --mode hang");
    FillDisk(folder + "filler");
    const Process dog = Start(Quote(watchdog) + " /LM " + Guarded::Target(hung, 1));
    EXPECT_EQ(WaitExit(dog, 60000), 1u);
    DeleteFileA((folder + "filler").c_str());

    const std::vector<std::string> lines = ReadLines(folder + "WatchDog.log");
    ASSERT_EQ(lines.size(), 4u) << ReadWholeFile(folder + "WatchDog.log");
    EXPECT_EQ(Kinds({lines[1], lines[2]}), (std::vector<std::string>{"Watchdog start", "Crash!"}));
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Hang dump " + kLogDateTime + ", Failed, Error: 112"))) << lines[3];
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*.dmp*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a dump file stays: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

}  // namespace
