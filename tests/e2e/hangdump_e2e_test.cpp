// The real watchdog with the letter M: a minidump of the hung application is
// written beside the watchdog before the kill, private to the user, named
// whatever the program's name, and only each program's newest dumps stay.
// tests/e2e/hangdump_readers.sh reads the dump of the first test with tools
// that are not ours. A dump that fails is in hangdumpfail_e2e_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/hangrun.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::kLogDateTime;
using Guarded::PaddedHex;
using Guarded::Target;
using HangRun::Entries;
using HangRun::Hang;
using HangRun::kExitWaitMs;
using HangRun::Matching;
using HangRun::Recovered;

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    const std::string result = text;
    LocalFree(text);
    return result;
}

std::string OwnUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE user[256] = {};
    DWORD size = sizeof user;
    const bool known = token && GetTokenInformation(token, TokenUser, user, size, &size);
    if (token) CloseHandle(token);
    return known ? SidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid) : "?";
}

// Who may open the file, read back from its security descriptor: "protected"
// when it inherits nothing, then "allow SID MASK" or "other" for each entry.
std::vector<std::string> AccessOf(const std::string& path) {
    DWORD size = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const PSECURITY_DESCRIPTOR descriptor = buffer.data();
    if (size == 0 || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size))
        return {"unreadable, error " + std::to_string(GetLastError())};
    std::vector<std::string> access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    if (control & SE_DACL_PROTECTED) access.push_back("protected");
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
        access.push_back("no DACL: everyone");
        return access;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(dacl, i, &entry);
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || header->AceFlags != 0) {
            access.push_back("other");
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        access.push_back("allow " + SidText(const_cast<DWORD*>(&allowed->SidStart)) + " " +
                         PaddedHex(allowed->Mask, 8));
    }
    return access;
}

TEST(HangDump, WrittenBeforeTheKillBesideTheWatchdog) {
    const std::string folder = FreshDir("dog");
    const Recovered run = HangRun::Recover(folder, Hang());
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_FALSE(IsRunning(run.app.processId));
    EXPECT_EQ(run.reports, 2u) << "the program is started again";

    const std::vector<std::string> dumps =
        Matching(Entries(folder), R"(guarded_app_\d{8}_\d{6}_)" + PaddedHex(run.app.processId, 8) + "\\.dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"WatchDog.log", "Zorvadog.exe", dumps[0]}));
    EXPECT_EQ(ReadWholeFile(folder + dumps[0]).substr(0, 4), "MDMP");
    // Private: the user (with full access, 001F01FF), Administrators and
    // SYSTEM alone may open it, and it inherits nothing from the folder.
    // Windows gives back the three; Wine keeps no descriptor of a file's own
    // and answers from its Unix mode: the user and SYSTEM, and Everyone
    // (S-1-1-0) too when others may read it, as they could before.
    const std::vector<std::string> access = AccessOf(folder + dumps[0]);
    const std::string user = "allow " + OwnUserSid() + " 001F01FF";
    EXPECT_NE(std::find(access.begin(), access.end(), user), access.end()) << testing::PrintToString(access);
    for (const std::string& entry : access)
        EXPECT_TRUE(entry == "protected" || entry == user || entry.rfind("allow S-1-5-32-544 ", 0) == 0 ||
                    entry.rfind("allow S-1-5-18 ", 0) == 0)
            << entry;

    // The crash record as without M, then the dump's own.
    ASSERT_EQ(run.log.size(), 3u);
    const std::string crash = R"(, Program: \[.*\], Parameters: \[--report .*\], Timeout: 2, Process handle: )";
    const std::string crashRecord = "Crash! " + kLogDateTime + crash + PaddedHex(run.app.processId, 9);
    EXPECT_TRUE(std::regex_match(run.log[1], std::regex(crashRecord))) << run.log[1];
    const std::string dumpRecord = "Hang dump " + kLogDateTime + ", File: \\[" + dumps[0] + "\\]";
    EXPECT_TRUE(std::regex_match(run.log[2], std::regex(dumpRecord))) << run.log[2];
}

// A program whose name the ANSI code page (Windows-1252 in the tests' prefix)
// cannot hold wholly: its dump is named with "_" for each character it cannot.
TEST(HangDump, NamedInTheAnsiCodePageWhateverTheProgramsName) {
    ASSERT_EQ(GetACP(), 1252u) << "the expected names are those of Windows-1252";
    const struct {
        const char* name;
        const wchar_t* program;
        std::string dumpPrefix;
    } cases[] = {
        {"Cyrillic", L"\u041F\u0440\u0438\u043B\u043E\u0436\u0435\u043D\u0438\u0435.exe", "__________"},
        {"HeldAndNotHeld", L"Caf\u00E9 \u03A9.exe", "Caf\xE9 _"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshDir(c.name);
        const std::string watchdog = CopyOfWatchdog(folder);
        const std::string report = FreshDir(std::string(c.name) + "-app") + "report.txt";
        // The folders are ASCII; only the program's own name is not.
        const std::wstring appFolder(folder.begin(), folder.end());
        const std::wstring app = appFolder + c.program;
        const std::string appPath = Guarded::AppPath();
        const std::wstring original(appPath.begin(), appPath.end());
        ASSERT_TRUE(CopyFileW(original.c_str(), app.c_str(), FALSE)) << GetLastError();
        Start(L"\"" + app + L"\" --mode hang --report " + std::wstring(report.begin(), report.end()));
        const std::vector<Guarded::Report> started = Guarded::WaitForReports(report, 1, 20000);
        ASSERT_EQ(started.size(), 1u) << "the renamed application did not report";

        const Process dog = Start(Quote(watchdog) + " /LM " + Target(started[0], 2) + " " +
                                  Quote(Guarded::AppPath()) + " --report " + report);
        EXPECT_EQ(DismissBoxesUntilExit(dog, kExitWaitMs), std::vector<std::string>{});
        EXPECT_EQ(WaitExit(dog, 0), 1u);
        EXPECT_EQ(Guarded::WaitForReports(report, 2, 20000).size(), 2u) << "the program is started again";

        std::vector<std::string> dumps;
        for (const std::string& entry : Entries(folder))
            if (entry.rfind(c.dumpPrefix, 0) == 0 &&
                std::regex_match(entry.substr(c.dumpPrefix.size()),
                                 std::regex(R"(_\d{8}_\d{6}_)" + PaddedHex(started[0].processId, 8) + "\\.dmp")))
                dumps.push_back(entry);
        ASSERT_EQ(dumps.size(), 1u) << "in the folder: " << testing::PrintToString(Entries(folder));
        EXPECT_EQ(ReadWholeFile(folder + dumps[0]).substr(0, 4), "MDMP");
        const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[2].substr(log[2].find(", File: ")), ", File: [" + dumps[0] + "]");
    }
}

// A file with its last write time set to noon (UTC) of the day.
void WriteDatedFile(const std::string& path, WORD year, WORD month, WORD day) {
    WriteWholeFile(path, "an older dump");
    SYSTEMTIME noon = {};
    noon.wYear = year;
    noon.wMonth = month;
    noon.wDay = day;
    noon.wHour = 12;
    FILETIME time;
    SystemTimeToFileTime(&noon, &time);
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// The folder a review found: ten dumps of the program from 2099 (the clock
// was set back since), another program's twelve, and a name of the dumps'
// form that is someone else's. The new dump stays; of the program's own the
// oldest by file time goes; nothing else is touched.
TEST(HangDump, EachProgramKeepsItsNewestTenByFileTimeAndTheNewOneStays) {
    const std::string folder = FreshDir("dog");
    std::vector<std::string> future, others;
    for (WORD day = 1; day <= 10; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "guarded_app_209901%02u_120000_000001%02u.dmp", day, day);
        future.push_back(name);
        WriteDatedFile(folder + name, 2099, 1, day);
    }
    for (WORD day = 1; day <= 12; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "editor_202501%02u_120000_000002%02u.dmp", day, day);
        others.push_back(name);
        WriteDatedFile(folder + name, 2025, 1, day);
    }
    others.push_back("notes_20200101_000000_ABCDEF01.dmp");
    WriteDatedFile(folder + others.back(), 2020, 1, 1);
    others.push_back("notes.dmp");
    WriteWholeFile(folder + others.back(), "not a dump of ours");

    Hang hang;
    hang.letters = "/LM";
    const Recovered run = HangRun::Recover(folder, hang);
    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.log.size(), 3u);
    std::smatch written;
    ASSERT_TRUE(std::regex_search(run.log[2], written, std::regex(R"(File: \[(.+)\]$)"))) << run.log[2];

    const std::vector<std::string> entries = Entries(folder);
    std::vector<std::string> expected(future.begin() + 1, future.end());
    expected.insert(expected.end(), others.begin(), others.end());
    expected.push_back(written[1].str());
    std::vector<std::string> dumps = Matching(entries, R"(.+\.dmp)");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dumps, expected);
}

}  // namespace
