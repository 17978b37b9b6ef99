// The real watchdog with the letter M when the dump fails: its file cannot be
// made or named, it takes too long, or the process is gone. Nothing of the
// dump is left, the failure is recorded, and recovery goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/hangrun.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::kLogDateTime;
using Guarded::PaddedHex;
using HangRun::Entries;
using HangRun::Hang;
using HangRun::Recovered;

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
        const Recovered run = HangRun::Recover(folder, hang);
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

}  // namespace
