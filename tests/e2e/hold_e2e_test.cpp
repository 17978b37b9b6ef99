// The real watchdog with R and a hold file beside it: the program closed and
// held while the file is there, a stop during the hold, a hold from the
// start, the release; and a program that updates itself (UpdaterWaitSeconds),
// and a copy started during a back-off's wait.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;

constexpr DWORD kStepMs = 40000;
// Without a hold, R starts a program again within a moment of its end (a
// poll's 1.4 s at most): this much longer without a start shows the hold.
constexpr DWORD kNothingStartedMs = 5000;

struct Keeper {
    std::string folder, log, report, watchdog, app, hold;
    Process dog;
};

void WriteText(const std::string& path, const std::string& text) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A folder with a copy of the watchdog, of the test application and, when
// `ini` is not empty, the settings file.
Keeper Prepare(const std::string& name, const std::string& ini) {
    Keeper keeper;
    keeper.folder = FreshDir(name);
    keeper.log = keeper.folder + "WatchDog.log";
    keeper.report = keeper.folder + "report.txt";
    keeper.watchdog = CopyOfWatchdog(keeper.folder);
    keeper.app = Guarded::CopyOf(Guarded::AppPath(), keeper.folder);
    keeper.hold = keeper.folder + "guarded_app.exe.hold";
    if (!ini.empty()) WriteText(keeper.folder + "Zorvadog.ini", ini);
    return keeper;
}

std::string AppCommand(const Keeper& keeper, const std::string& options) {
    return Quote(keeper.app) + " --report " + keeper.report + " --show " + options;
}

void StartKeeping(Keeper& keeper, const std::string& options) {
    keeper.dog = Start(Quote(keeper.watchdog) + " /LR 3 " + AppCommand(keeper, options));
}

std::string Line(const std::string& log, const std::string& kind) {
    for (const std::string& line : ReadLines(log))
        if (line.rfind(kind, 0) == 0) return line;
    return "";
}

std::size_t LinesStartingWith(const std::string& path, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& line : ReadLines(path)) count += line.rfind(prefix, 0) == 0;
    return count;
}

bool WaitForKind(const std::string& log, const std::string& kind, std::size_t count) {
    return WaitUntil([&] { return Count(Kinds(ReadLines(log)), kind) >= count; }, kStepMs);
}

// One program through a whole update: held while it runs, the watchdog
// stopped during the hold, a new watchdog that finds the file at its start,
// and the release.
TEST(Hold, TheFileHoldsTheProgramFromAnyStartUntilItIsDeleted) {
    Keeper keeper = Prepare("hold", "");
    StartKeeping(keeper, "");
    const std::vector<WatchdogLog::Guarding> first = WaitForResumed(keeper.log, 1, kStepMs);
    ASSERT_EQ(first.size(), 1u) << ReadWholeFile(keeper.log);

    // Made while the program runs (UTF-8 with its mark, two lines): the
    // program is asked to close, soon.
    const DWORD madeAt = GetTickCount();
    WriteText(keeper.hold, "\xEF\xBB\xBFPlayer update by IT\r\nsecond line\r\n");
    ASSERT_TRUE(WaitUntil([&] { return LinesStartingWith(keeper.report, "close ") == 1; }, kStepMs))
        << ReadWholeFile(keeper.log);
    EXPECT_LE(GetTickCount() - madeAt, 2000u) << "the hold was noticed late";
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog hold", 1)) << ReadWholeFile(keeper.log);
    EXPECT_NE(Line(keeper.log, "Watchdog hold")
                  .find(" --> Player update by IT, Process handle: " + Guarded::PaddedHex(first[0].processId, 9)),
              std::string::npos)
        << ReadWholeFile(keeper.log);
    EXPECT_FALSE(IsRunning(first[0].processId));

    // Stopped during the hold, as at any time.
    const Process stop = Start("taskkill.exe /pid " + std::to_string(keeper.dog.id));
    EXPECT_EQ(WaitExit(keeper.dog, kStepMs), 0u);
    WaitExit(stop, kStepMs);
    EXPECT_EQ(Kinds(ReadLines(keeper.log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog resume", "Watchdog hold", "Watchdog end"}))
        << ReadWholeFile(keeper.log);

    // A watchdog started while the file is there holds from its start.
    StartKeeping(keeper, "");
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog hold", 2)) << ReadWholeFile(keeper.log);
    EXPECT_FALSE(WaitUntil([&] { return LinesStartingWith(keeper.report, "ready ") > 1; }, kNothingStartedMs))
        << "a program was started during the hold";
    std::vector<std::string> lines = ReadLines(keeper.log);
    EXPECT_EQ(Count(Kinds(lines), "Watchdog resume"), 1u) << ReadWholeFile(keeper.log);
    EXPECT_NE(lines.back().find(" --> Player update by IT, Process handle: none"), std::string::npos) << lines.back();

    // Deleted: the release, a new copy, the resume.
    ASSERT_TRUE(DeleteFileA(keeper.hold.c_str()));
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, 2, kStepMs);
    ASSERT_EQ(resumed.size(), 2u) << ReadWholeFile(keeper.log);
    const std::vector<Guarded::Report> copies = Guarded::ReadReports(keeper.report);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(resumed[1].processId, copies[1].processId);
    EXPECT_TRUE(IsRunning(resumed[1].processId));
    std::vector<std::string> kinds = Kinds(ReadLines(keeper.log));
    kinds.erase(kinds.begin(), kinds.begin() + 4);  // the first watchdog's
    EXPECT_EQ(kinds, (std::vector<std::string>{"Watchdog start", "Watchdog hold", "Watchdog release", "Watchdog resume"}))
        << ReadWholeFile(keeper.log);
    EXPECT_NE(Line(keeper.log, "Watchdog release").find(" --> Held 0 minutes"), std::string::npos)
        << ReadWholeFile(keeper.log);
}

// A program that downloads its update, starts its updater and ends with 0;
// the updater starts it again 3 s later. With UpdaterWaitSeconds the
// watchdog waits for that copy and guards it; without, it starts one at once,
// and the updater's makes two (as before the setting).
TEST(UpdaterWait, TheUpdatersCopyIsGuardedInsteadOfASecond) {
    const std::string updater = " --update-after 2 --updater " + Quote(BuildDir() + "updater.exe");
    Keeper waiting = Prepare("updater-wait", "[Defaults]\r\nUpdaterWaitSeconds=20\r\n");
    Keeper plain = Prepare("updater-none", "");
    StartKeeping(waiting, updater + " --first-only " + waiting.folder + "first.txt");
    StartKeeping(plain, updater + " --first-only " + plain.folder + "first.txt");

    // Waited for: the updater's copy is guarded, and it is the only one.
    const std::vector<WatchdogLog::Guarding> adopted = WaitForResumed(waiting.log, 2, kStepMs);
    ASSERT_EQ(adopted.size(), 2u) << ReadWholeFile(waiting.log);
    // A copy of the watchdog's own would have come first, and the updater's
    // 3 s after the end beside it.
    EXPECT_FALSE(WaitUntil([&] { return Guarded::ReadReports(waiting.report).size() > 2; }, kNothingStartedMs))
        << "the watchdog started a copy of its own";
    std::vector<Guarded::Report> copies = Guarded::ReadReports(waiting.report);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(adopted[1].processId, copies[1].processId);
    EXPECT_FALSE(IsRunning(copies[0].processId));
    EXPECT_TRUE(IsRunning(copies[1].processId));
    EXPECT_EQ(Kinds(ReadLines(waiting.log)),
              (std::vector<std::string>{"Watchdog start", "Watchdog settings", "Watchdog resume", "Program end",
                                        "Watchdog resume"}))
        << ReadWholeFile(waiting.log);

    // Not waited for: the watchdog's own copy at once, then the updater's beside it.
    const std::vector<WatchdogLog::Guarding> restarted = WaitForResumed(plain.log, 2, kStepMs);
    ASSERT_EQ(restarted.size(), 2u) << ReadWholeFile(plain.log);
    copies = Guarded::WaitForReports(plain.report, 3, kStepMs);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(restarted[1].processId, copies[1].processId) << "the watchdog's copy came after the updater's";
    EXPECT_TRUE(IsRunning(copies[1].processId));
    EXPECT_TRUE(IsRunning(copies[2].processId));
}

// A program that keeps failing: during the back-off's wait someone starts it
// by hand, and when the wait ends the watchdog guards that copy.
TEST(UpdaterWait, ACopyStartedDuringABackOffWaitIsGuarded) {
    Keeper keeper = Prepare("backoff", "[Defaults]\r\nRestartLimit=1\r\nFirstWaitSeconds=5\r\n");
    StartKeeping(keeper, "--exit-after 1 --exit-code 3");
    ASSERT_TRUE(WaitForKind(keeper.log, "Watchdog wait", 1)) << ReadWholeFile(keeper.log);
    Start(AppCommand(keeper, ""));
    ASSERT_EQ(Guarded::WaitForReports(keeper.report, 3, kStepMs).size(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return WatchdogLog::Resumed(keeper.log).size() == 3; }, kStepMs))
        << ReadWholeFile(keeper.log);
    const std::vector<Guarded::Report> copies = Guarded::ReadReports(keeper.report);
    EXPECT_EQ(WatchdogLog::Resumed(keeper.log)[2].processId, copies[2].processId);
    // The hand's copy runs and is guarded; no fourth was started.
    EXPECT_FALSE(WaitUntil([&] { return Guarded::ReadReports(keeper.report).size() > 3; }, kNothingStartedMs));
    EXPECT_TRUE(IsRunning(copies[2].processId));
}

}  // namespace
