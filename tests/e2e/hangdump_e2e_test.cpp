// The real watchdog with the letter M: a minidump of the hung application is
// written beside the watchdog before the kill, whole or not at all, and only
// the newest dumps stay. tests/e2e/hangdump_readers.sh reads the dump of the
// first test with tools that are not ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::kLogDateTime;
using Guarded::PaddedHex;
using Guarded::Target;

// Recovery waits up to 10 s for the dump, which takes Wine seconds.
constexpr DWORD kExitWaitMs = 60000;

// The names in `folder` (files and folders), sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::string> Matching(const std::vector<std::string>& names, const std::string& pattern) {
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (std::regex_match(name, std::regex(pattern))) found.push_back(name);
    return found;
}

// The dump name of a guarded_app process for each second from now on.
std::vector<std::string> DumpNamesOfTheComingSeconds(DWORD processId, int seconds) {
    std::vector<std::string> names;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER at{{now.dwLowDateTime, now.dwHighDateTime}};
    for (int i = -2; i < seconds; ++i) {
        ULARGE_INTEGER second = at;
        second.QuadPart += static_cast<ULONGLONG>(i) * 10000000ull;
        const FILETIME utc{second.LowPart, second.HighPart};
        FILETIME local;
        SYSTEMTIME t;
        FileTimeToLocalFileTime(&utc, &local);
        FileTimeToSystemTime(&local, &t);
        char name[96];
        std::snprintf(name, sizeof name, "guarded_app_%04u%02u%02u_%02u%02u%02u_%s.dmp", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond, PaddedHex(processId, 8).c_str());
        names.push_back(name);
    }
    return names;
}

struct Hang {
    std::string letters = "/LM";
    std::string appOptions = "--mode hang";
    int timeout = 2;
    std::string appFolder = "app";  // for the application's report
    // Runs once the application is up, before the watchdog starts.
    std::function<void(const Guarded::Report&)> prepare;
};

struct Recovered {
    Guarded::Report app;
    DWORD exitCode = 0;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    std::size_t reports = 0;
};

// A hung application guarded by the watchdog copy in `folder`, recovered (and
// restarted); its messages pressed away, its log read after its end.
Recovered RecoverHungApplication(const std::string& folder, const Hang& hang) {
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string report = FreshDir(hang.appFolder) + "report.txt";
    Recovered run;
    run.app = Guarded::Start(report, "--report " + report + " " + hang.appOptions);
    if (hang.prepare) hang.prepare(run.app);
    const Process dog = Start(Quote(watchdog) + " " + hang.letters + " " + Target(run.app, hang.timeout) + " " +
                              Quote(Guarded::AppPath()) + " --report " + report);
    run.messages = DismissBoxesUntilExit(dog, kExitWaitMs);
    run.exitCode = WaitExit(dog, 0);
    run.log = ReadLines(folder + "WatchDog.log");
    run.reports = Guarded::WaitForReports(report, 2, 20000).size();
    return run;
}

TEST(HangDump, WrittenBeforeTheKillBesideTheWatchdog) {
    const std::string folder = FreshDir("dog");
    const Recovered run = RecoverHungApplication(folder, Hang());
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_FALSE(IsRunning(run.app.processId));
    EXPECT_EQ(run.reports, 2u) << "the program is started again";

    const std::vector<std::string> dumps =
        Matching(Entries(folder), R"(guarded_app_\d{8}_\d{6}_)" + PaddedHex(run.app.processId, 8) + "\\.dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"WatchDog.log", "Zorvadog.exe", dumps[0]}));
    EXPECT_EQ(ReadWholeFile(folder + dumps[0]).substr(0, 4), "MDMP");

    // The crash record as without M, then the dump's own.
    ASSERT_EQ(run.log.size(), 3u);
    const std::string crash = R"(, Program: \[.*\], Parameters: \[--report .*\], Timeout: 2, Process handle: )";
    const std::string crashRecord = "Crash! " + kLogDateTime + crash + PaddedHex(run.app.processId, 9);
    EXPECT_TRUE(std::regex_match(run.log[1], std::regex(crashRecord))) << run.log[1];
    const std::string dumpRecord = "Hang dump " + kLogDateTime + ", File: \\[" + dumps[0] + "\\]";
    EXPECT_TRUE(std::regex_match(run.log[2], std::regex(dumpRecord))) << run.log[2];
}

TEST(HangDump, AFailedDumpLeavesNoFileAndRecoveryGoesOn) {
    const struct {
        const char* name;
        const char* appOptions;
        int timeout;
        const char* inTheWay;  // folders named as the dump would be, with this ending
        const char* error;
        bool endsItself;  // then recovery also says it cannot terminate it
    } cases[] = {
        // The partial file cannot be made, as in a folder that cannot be written.
        {"PartialNameTaken", "--mode hang", 2, ".part", "80", false},
        // The whole dump cannot take its name.
        {"FinalNameTaken", "--mode hang", 2, "", "183", false},
        // Far too big to dump within 10 s under Wine (which takes about 0.2 s a module).
        {"PastTheLimit", "--mode hang --modules 300", 2, nullptr, "1460", false},
        // Nothing left to read: the process ends itself at the deciding poll, and
        // its id no longer opens (ERROR_INVALID_PARAMETER).
        {"ProcessGone", "--exit-after 1", 1, nullptr, "87", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshDir(c.name);
        Hang hang;
        hang.appOptions = c.appOptions;
        hang.timeout = c.timeout;
        hang.appFolder = std::string(c.name) + "-app";
        if (c.inTheWay) {
            hang.prepare = [&](const Guarded::Report& app) {
                for (const std::string& name : DumpNamesOfTheComingSeconds(app.processId, 60))
                    CreateDirectoryA((folder + name + c.inTheWay).c_str(), nullptr);
            };
        }
        const Recovered run = RecoverHungApplication(folder, hang);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_FALSE(IsRunning(run.app.processId));
        EXPECT_EQ(run.reports, 2u);
        // Without S the only message is the one for a process that ended itself.
        std::vector<std::string> messages;
        if (c.endsItself) messages.push_back("Can not terminate process: " + PaddedHex(run.app.processId, 8));
        EXPECT_EQ(run.messages, messages);
        ASSERT_EQ(run.log.size(), 3u);
        const std::string failure = "Hang dump " + kLogDateTime + ", Failed, Error: " + c.error;
        EXPECT_TRUE(std::regex_match(run.log[2], std::regex(failure))) << run.log[2];
        // Nothing of the dump remains: only the watchdog, its log and the folders put in the way.
        for (const std::string& entry : Entries(folder)) {
            const bool ours = entry == "Zorvadog.exe" || entry == "WatchDog.log";
            const DWORD attributes = GetFileAttributesA((folder + entry).c_str());
            const bool putInTheWay = c.inTheWay && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_TRUE(ours || putInTheWay) << entry;
        }
    }
}

TEST(HangDump, OnlyTheNewestTenOfTheNamingStay) {
    const std::string folder = FreshDir("dog");
    // Ten older dumps of two programs, and a file of another naming.
    std::vector<std::string> older;
    for (int day = 1; day <= 10; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_202501%02d_120000_000001%02d.dmp", day % 2 ? "guarded_app" : "editor", day,
                      day);
        older.push_back(name);
    }
    for (const std::string& name : older) WriteText(folder + name, "an older dump");
    WriteText(folder + "notes.dmp", "not a dump of ours");

    Hang hang;
    hang.letters = "/M";
    const Recovered run = RecoverHungApplication(folder, hang);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.reports, 2u);
    const std::vector<std::string> entries = Entries(folder);
    const std::vector<std::string> dumps = Matching(entries, R"(.+_\d{8}_\d{6}_[0-9A-F]{8}\.dmp)");
    ASSERT_EQ(dumps.size(), 10u);
    // The oldest has gone to make room for the new one.
    std::vector<std::string> expected(older.begin() + 1, older.end());
    const std::vector<std::string> added =
        Matching(dumps, R"(guarded_app_\d{8}_\d{6}_)" + PaddedHex(run.app.processId, 8) + R"(\.dmp)");
    ASSERT_EQ(added.size(), 1u);
    expected.push_back(added[0]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dumps, expected);
    EXPECT_EQ(ReadWholeFile(folder + "notes.dmp"), "not a dump of ours");
}

}  // namespace
