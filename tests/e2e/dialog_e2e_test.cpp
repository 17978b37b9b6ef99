// The real watchdog with DialogSeconds: a kept program stuck in an error box
// (owned by its main window, or without an owner) is recorded, dumped with M
// and started again; a box that closes in time, a hang while a box is up, and
// a box with DialogSeconds off are not the rule's. What Wine says of a box
// (its class, its owner, the main window it disables) is checked on the way.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/fixtures/guarded_app_commands.h"
#include "tests/support/watchdog_log.h"

namespace {

using namespace Harness;
using GuardedApp::kHangNow;
using GuardedApp::kLoneBoxNow;
using GuardedApp::kLoneBoxTitle;
using GuardedApp::kOwnedBoxNow;
using GuardedApp::kOwnedBoxTitle;
using Guarded::Keeper;
using WatchdogLog::Count;
using WatchdogLog::Kinds;
using WatchdogLog::WaitForResumed;
using List = std::vector<std::string>;

constexpr DWORD kStepMs = 40000;

// A watchdog with `letters` in a folder of its own, with `ini` beside it,
// keeping a copy of the test application.
Keeper StartKeeper(const std::string& name, const std::string& ini, const std::string& letters) {
    Keeper keeper = Guarded::PrepareKeeper(name, ini);
    Guarded::StartKeeping(keeper, letters);
    return keeper;
}

WatchdogLog::Guarding Resumed(const Keeper& keeper, std::size_t count) {
    const std::vector<WatchdogLog::Guarding> resumed = WaitForResumed(keeper.log, count, kStepMs);
    EXPECT_EQ(resumed.size(), count) << ReadWholeFile(keeper.log);
    return resumed.size() == count ? resumed.back() : WatchdogLog::Guarding();
}

// Posts `command` to the guarded window and waits for the box it shows: a
// top-level window of class "#32770" of the process, once visible (its title
// is set before it shows).
HWND ShowBox(const WatchdogLog::Guarding& guarded, UINT command, WPARAM closeAfterMs) {
    PostMessageA(AsWindow(guarded.window), command, closeAfterMs, 0);
    HWND box = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(guarded.processId, "#32770"))
                if (IsWindowVisible(window)) box = window;
            return box != nullptr;
        },
        kStepMs);
    return box;
}

std::string Title(HWND window) { return CaptionOf(window); }

// The seconds of the limit record, after the box's title and before its process.
int LimitSeconds(const std::string& line, const std::string& title, DWORD processId) {
    const std::regex limit(" --> Dialog: \"" + title + "\" for (\\d+) seconds, Process handle: " +
                           Guarded::PaddedHex(processId, 9) + "$");
    std::smatch match;
    return std::regex_search(line, match, limit) ? std::stoi(match[1]) : -1;
}

TEST(Dialog, AnOwnedBoxIsRecoveredWithItsDumpAndAHangUnderABoxIsTheHeartbeats) {
    // A timeout of 8 (about 11 s) well past DialogSeconds: a hang counted as a
    // box would be recovered as one first.
    Keeper keeper = StartKeeper("dialog-owned", "[Defaults]\r\nDialogSeconds=5\r\n", "/LMR 8");
    const WatchdogLog::Guarding first = Resumed(keeper, 1);
    ASSERT_NE(first.window, 0u);

    const HWND box = ShowBox(first, kOwnedBoxNow, 0);
    const DWORD shownAt = GetTickCount();
    ASSERT_NE(box, nullptr);
    // As Windows does: the box is owned by the main window, which it disables.
    EXPECT_EQ(GetWindow(box, GW_OWNER), AsWindow(first.window));
    EXPECT_FALSE(IsWindowEnabled(AsWindow(first.window)));
    EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_EQ(Title(box), kOwnedBoxTitle);

    ASSERT_TRUE(WaitUntil([&] { return !LineStartingWith(ReadLines(keeper.log), "Watchdog limit").empty(); }, kStepMs))
        << ReadWholeFile(keeper.log);
    const DWORD limitAfterMs = GetTickCount() - shownAt;
    // DialogSeconds, and a poll or two.
    EXPECT_GE(limitAfterMs, 4500u);
    EXPECT_LE(limitAfterMs, 12000u);
    const int seconds =
        LimitSeconds(LineStartingWith(ReadLines(keeper.log), "Watchdog limit"), kOwnedBoxTitle, first.processId);
    EXPECT_GE(seconds, 5) << ReadWholeFile(keeper.log);
    EXPECT_LE(seconds, 7);

    const WatchdogLog::Guarding second = Resumed(keeper, 2);
    EXPECT_EQ(Kinds(ReadLines(keeper.log)), (List{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                  "Watchdog limit", "Hang dump", "Watchdog resume"}));
    const std::string dump = LineStartingWith(ReadLines(keeper.log), "Hang dump");
    const std::size_t name = dump.find("File: [");
    EXPECT_NE(name, std::string::npos) << dump;
    if (name != std::string::npos) {
        EXPECT_NE(GetFileAttributesA((keeper.folder + dump.substr(name + 7, dump.size() - name - 8)).c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_FALSE(IsRunning(first.processId));
    EXPECT_TRUE(IsRunning(second.processId));
    EXPECT_EQ(Guarded::ReadReports(keeper.report).size(), 2u) << "not one new copy";

    // The next copy shows the box and hangs under it.
    ASSERT_NE(ShowBox(second, kOwnedBoxNow, 0), nullptr);
    PostMessageA(AsWindow(second.window), kHangNow, 0, 0);
    Resumed(keeper, 3);
    const List kinds = Kinds(ReadLines(keeper.log));
    ASSERT_GE(kinds.size(), 6u);
    EXPECT_EQ(List(kinds.begin() + 6, kinds.end()), (List{"Crash!", "Hang dump", "Watchdog resume"}))
        << ReadWholeFile(keeper.log);
}

TEST(Dialog, ABoxWithoutOwnerIsRecoveredButNotOneThatClosesInTimeOrWithDialogSecondsOff) {
    Keeper kept = StartKeeper("dialog-lone", "[Defaults]\r\nDialogSeconds=5\r\n", "/LR 3");
    Keeper off = StartKeeper("dialog-off", "[Defaults]\r\nDialogSeconds=0\r\n", "/LR 3");
    const WatchdogLog::Guarding first = Resumed(kept, 1);
    const WatchdogLog::Guarding alone = Resumed(off, 1);
    ASSERT_NE(first.window, 0u);
    ASSERT_NE(alone.window, 0u);
    const List started{"Watchdog start", "Watchdog settings", "Watchdog resume"};

    // With DialogSeconds off, a box that stays is left alone.
    const HWND staying = ShowBox(alone, kOwnedBoxNow, 0);
    ASSERT_NE(staying, nullptr);

    // Without an owner the main window stays enabled; this box closes after 3 s.
    const HWND closing = ShowBox(first, kLoneBoxNow, 3000);
    const DWORD shownAt = GetTickCount();
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(GetWindow(closing, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(AsWindow(first.window)));
    EXPECT_EQ(Title(closing), kLoneBoxTitle);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(closing); }, 6000)) << "the box did not close itself";
    // Past the 5 to 7 s at which a box that stayed would be recovered.
    const DWORD waited = GetTickCount() - shownAt;
    if (waited < 9000) Sleep(9000 - waited);
    EXPECT_EQ(Kinds(ReadLines(kept.log)), started) << ReadWholeFile(kept.log);
    EXPECT_TRUE(IsRunning(first.processId));

    // One that stays.
    ASSERT_NE(ShowBox(first, kLoneBoxNow, 0), nullptr);
    const WatchdogLog::Guarding second = Resumed(kept, 2);
    EXPECT_EQ(Kinds(ReadLines(kept.log)), (List{"Watchdog start", "Watchdog settings", "Watchdog resume",
                                                "Watchdog limit", "Watchdog resume"}));
    const int seconds =
        LimitSeconds(LineStartingWith(ReadLines(kept.log), "Watchdog limit"), kLoneBoxTitle, first.processId);
    EXPECT_GE(seconds, 5) << ReadWholeFile(kept.log);
    EXPECT_LE(seconds, 7);
    EXPECT_FALSE(IsRunning(first.processId));
    EXPECT_TRUE(IsRunning(second.processId));

    // By now the other box has been up for well over 5 s.
    EXPECT_TRUE(IsWindow(staying));
    EXPECT_EQ(Kinds(ReadLines(off.log)), started) << ReadWholeFile(off.log);
    EXPECT_TRUE(IsRunning(alone.processId));
    EXPECT_EQ(WaitExit(off.dog, 0), STILL_ACTIVE);
}

}  // namespace
