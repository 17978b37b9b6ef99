// The real Zorvadog.exe with the letter I: its countdown popup seen from outside,
// driven by the guarded test application and by posted messages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::Target;

const char kPopupClass[] = "~InfoWin";
constexpr DWORD kPopupWaitMs = 10000;
constexpr DWORD kCycleWaitMs = 4000;  // more than one watchdog cycle (1.4 s when hung)
constexpr WPARAM kEndControl = 0x4401;
constexpr WPARAM kHideControl = 0x4402;
// Shown by the popup's text control until the watchdog sets the countdown.
const char kNoTextYet[] = ": :";

Process StartWatchdog(const std::string& arguments) {
    return Start(Quote(Guarded::WatchdogPath()) + " " + arguments);
}

HWND Popup(DWORD processId) {
    const std::vector<HWND> popups = TopLevelWindows(processId, kPopupClass);
    return popups.empty() ? nullptr : popups.front();
}

HWND WaitForPopup(DWORD processId, DWORD ms = kPopupWaitMs) {
    HWND popup = nullptr;
    WaitUntil([&] { return (popup = Popup(processId)) != nullptr; }, ms);
    return popup;
}

HWND TextControl(HWND popup) { return FindWindowExA(popup, nullptr, "Static", nullptr); }

std::string Text(HWND window) { return CaptionOf(window); }

std::string Countdown(const std::string& title, int left) { return title + "  :ERR:  " + std::to_string(left); }

RECT ScreenRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

void ExpectRect(HWND window, LONG left, LONG top, LONG right, LONG bottom) {
    const RECT rect = ScreenRect(window);
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

// What a process writes with OutputDebugStringA, read the way a debug-output
// viewer reads it: through the shared buffer and its two events.
struct DebugOutput {
    HANDLE buffer = nullptr;
    HANDLE bufferReady = nullptr;
    HANDLE dataReady = nullptr;
    const char* view = nullptr;
};

DebugOutput OpenDebugOutput() {
    DebugOutput out;
    out.buffer = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER");
    out.bufferReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    out.dataReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    if (out.buffer) out.view = static_cast<const char*>(MapViewOfFile(out.buffer, FILE_MAP_READ, 0, 0, 0));
    return out;
}

void CloseDebugOutput(DebugOutput& out) {
    if (out.view) UnmapViewOfFile(out.view);
    for (HANDLE handle : {out.buffer, out.bufferReady, out.dataReady})
        if (handle) CloseHandle(handle);
    out = DebugOutput();
}

// The next line that `processId` writes within `ms`; "" when none comes.
std::string NextDebugLine(const DebugOutput& out, DWORD processId, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent > ms) return "";
        SetEvent(out.bufferReady);
        if (WaitForSingleObject(out.dataReady, ms - spent) != WAIT_OBJECT_0) return "";
        DWORD writer = 0;
        memcpy(&writer, out.view, sizeof writer);
        if (writer == processId) return std::string(out.view + sizeof writer);
    }
}

// The lines of a fixture's log that begin with `kind`.
std::vector<std::string> LinesOf(const std::string& path, const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& line : ReadLines(path))
        if (line.rfind(kind + " ", 0) == 0) found.push_back(line);
    return found;
}

// The guarded application's heartbeats ("beat MS") after `after` ms, on the
// clock the slot taker writes too.
std::size_t BeatsAfter(const std::string& path, double after) {
    std::size_t count = 0;
    for (const std::string& line : LinesOf(path, "beat"))
        if (std::atof(line.c_str() + 5) > after) ++count;
    return count;
}

// The popup's text changes in order, without the placeholder the control starts with.
void Record(std::vector<std::string>& seen, const std::string& text) {
    if (text != kNoTextYet && (seen.empty() || seen.back() != text)) seen.push_back(text);
}

TEST(InfoWinPopup, AppearsAtTheSecondMissOnItsOwnThreadAndCountsDownToRecovery) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang --title \"Ledger 7\"");
    // A program that cannot start makes recovery stop at a message box on the
    // main thread, with the popup still showing its last count.
    const std::string missing = FreshDir("missing") + "gone.exe";
    const Process watchdog = StartWatchdog("/I " + Target(app, 4) + " " + Quote(missing));

    std::vector<std::string> texts;
    Box box;
    const bool boxed = WaitUntil(
        [&] {
            if (const HWND popup = Popup(watchdog.id)) Record(texts, Text(TextControl(popup)));
            return WaitForBox(watchdog.id, 0, &box);
        },
        20000);
    ASSERT_TRUE(boxed) << "recovery's message box did not come";
    const HWND popup = Popup(watchdog.id);
    ASSERT_NE(popup, nullptr) << "the popup must stay while the main thread is in the box";
    Record(texts, Text(TextControl(popup)));
    // Timeout 4: the first miss shows nothing; 2, 1 and 0 misses are left at
    // the second, third and fourth (the recovering) one.
    EXPECT_EQ(texts, (std::vector<std::string>{Countdown("Ledger 7", 2), Countdown("Ledger 7", 1),
                                               Countdown("Ledger 7", 0)}));

    DWORD owner = 0;
    const DWORD popupThread = GetWindowThreadProcessId(popup, &owner);
    EXPECT_EQ(owner, watchdog.id);
    EXPECT_NE(popupThread, GetWindowThreadProcessId(box.window, nullptr)) << "the popup needs a thread of its own";
    EXPECT_EQ(Text(popup), "Information!");
    EXPECT_TRUE(IsWindowVisible(popup));
    const LONG exStyle = GetWindowLongA(popup, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & 0x00010188, 0x00010188) << std::hex << exStyle;  // topmost tool window
    EXPECT_EQ(GetWindowLongA(popup, GWL_STYLE) & 0x80400000, 0x80400000);
    ExpectRect(popup, 312, 364, 712, 404);  // centred on 1024 x 768

    // The text line inside the popup: x 4, y 10, 386 x 16. (Its font cannot be
    // checked from here: Wine answers WM_GETFONT from another process with 0.)
    const HWND text = TextControl(popup);
    RECT line = ScreenRect(text);
    MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&line), 2);
    EXPECT_EQ(line.left, 4);
    EXPECT_EQ(line.top, 10);
    EXPECT_EQ(line.right - line.left, 386);
    EXPECT_EQ(line.bottom - line.top, 16);

    Dismiss(box);
    EXPECT_EQ(WaitExit(watchdog, 10000), 1u);
    EXPECT_FALSE(IsWindow(popup));
}

TEST(InfoWinPopup, ClosesWhenTheApplicationAnswersAndComesBackWithTheNewTitle) {
    // Three misses, one answer (which renames the window), again and again.
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app =
        Guarded::Start(report, "--report " + report + " --miss-run 3 --title Before --retitle After");
    const Process watchdog = StartWatchdog("/I " + Target(app, 4));

    const std::string kGone = "(no popup)";
    const std::string fresh = Countdown("After", 2);
    std::vector<std::string> seen;
    WaitUntil(
        [&] {
            const HWND popup = Popup(watchdog.id);
            // A popup that is closing may lose its text control while it is read.
            const std::string text = popup ? Text(TextControl(popup)) : "";
            if (popup && IsWindow(popup) && !text.empty()) Record(seen, text);
            else if (!popup && !seen.empty()) Record(seen, kGone);
            return !seen.empty() && seen.back() == fresh;
        },
        20000);
    EXPECT_EQ(seen, (std::vector<std::string>{Countdown("Before", 2), Countdown("Before", 1), kGone, fresh}));
    EXPECT_EQ(WaitExit(watchdog, 0), STILL_ACTIVE);
    EXPECT_TRUE(IsRunning(app.processId));
}

TEST(InfoWinPopup, SecondWatchdogsPopupStacksBelowTheFirst) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report first = Guarded::Start(report, "--report " + report + " --mode hang");
    const Guarded::Report second = Guarded::Start(report, "--report " + report + " --mode hang");

    const Process upper = StartWatchdog("/I " + Target(first, 10));
    const HWND upperPopup = WaitForPopup(upper.id);
    ASSERT_NE(upperPopup, nullptr);
    const Process lower = StartWatchdog("/I " + Target(second, 10));
    const HWND lowerPopup = WaitForPopup(lower.id);
    ASSERT_NE(lowerPopup, nullptr);

    ExpectRect(upperPopup, 312, 364, 712, 404);
    ExpectRect(lowerPopup, 317, 405, 717, 445);  // left + 5, below the bottom edge + 1
    EXPECT_NE(GetWindowLongA(lowerPopup, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(IsWindow(upperPopup));
}

TEST(InfoWinPopup, CloseCommandsLeaveItAClickOnlyWritesAndTheControlsHideAndEnd) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
    const Process watchdog = StartWatchdog("/I " + Target(app, 10));
    const HWND popup = WaitForPopup(watchdog.id);
    ASSERT_NE(popup, nullptr);
    const RECT before = ScreenRect(popup);

    // The user's ways to close it, each followed by a click: posted messages
    // are handled in order, so once a click is written what came before is
    // done. Alt+F4 may post a close command of its own, hence two rounds.
    DebugOutput debug = OpenDebugOutput();
    ASSERT_NE(debug.view, nullptr);
    PostMessageA(popup, WM_SYSKEYDOWN, VK_F4, 0x20000000);  // bit 29: Alt is down
    PostMessageA(popup, WM_CLOSE, 0, 0);
    PostMessageA(popup, WM_SYSCOMMAND, SC_CLOSE, 0);
    for (int round = 0; round < 2; ++round) {
        PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(NextDebugLine(debug, watchdog.id, 5000), "click") << "round " << round;
    }
    CloseDebugOutput(debug);
    EXPECT_TRUE(IsWindow(popup));
    EXPECT_TRUE(IsWindowVisible(popup));
    const RECT after = ScreenRect(popup);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(Popup(watchdog.id), popup);

    // Hidden, it stays and goes on counting.
    PostMessageA(popup, WM_SYSCOMMAND, kHideControl, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(popup); }, kCycleWaitMs));
    const std::string hiddenText = Text(TextControl(popup));
    EXPECT_TRUE(WaitUntil([&] { return Text(TextControl(popup)) != hiddenText; }, kCycleWaitMs));
    EXPECT_TRUE(IsWindow(popup));
    EXPECT_FALSE(IsWindowVisible(popup));

    // Ended, it goes; the next miss brings a fresh one, in the first place again.
    PostMessageA(popup, WM_SYSCOMMAND, kEndControl, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(popup); }, kCycleWaitMs));
    HWND fresh = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
            fresh = Popup(watchdog.id);
            return fresh && IsWindowVisible(fresh) && Text(TextControl(fresh)).find(":ERR:") != std::string::npos;
        },
        kCycleWaitMs));
    ASSERT_NE(fresh, nullptr);
    ExpectRect(fresh, 312, 364, 712, 404);
    EXPECT_EQ(WaitExit(watchdog, 0), STILL_ACTIVE);
}

// A window handle's value comes back after 65,534 windows in its slot: here the
// slot taker (another program) makes them until one of its windows has the
// value of the popup that closed. About 90 s: a long test.
TEST(InfoWinPopupLong, ItsOldHandleValueInAnotherProgramGetsNothing) {
    // Five misses (the popup shows from the second), then answers for ever:
    // the popup goes at the sixth heartbeat and never comes back.
    const std::string report = FreshDir("app") + "report.txt";
    const std::string beats = FreshDir("beats") + "beats.txt";
    const Guarded::Report app =
        Guarded::Start(report, "--report " + report + " --beats " + beats + " --miss-first 5");
    const Process watchdog = StartWatchdog("/I " + Target(app, 10));
    const std::string log = FreshDir("taker") + "taker.log";
    const Process taker = Start(Quote(BuildDir() + "slot_taker.exe") + " --watchdog " + Guarded::Hex(watchdog.id) +
                                " --log " + Quote(log));
    ASSERT_FALSE(WaitForLines(log, 1, 20000).empty()) << "the slot taker did not start";

    const HWND popup = WaitForPopup(watchdog.id);
    ASSERT_NE(popup, nullptr);
    const std::string popupValue = Guarded::Hex(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(popup)));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(popup); }, 20000)) << "the answer did not close the popup";

    // Read twice a second: the taker must not share the two cores with a busy
    // reader. It gives up by itself after 480 s.
    std::string outcome;
    const DWORD start = GetTickCount();
    while (outcome.empty() && GetTickCount() - start < 600000 && WaitExit(taker, 500) == STILL_ACTIVE) {
        for (const std::string& line : ReadLines(log))
            if (line.rfind("holds ", 0) == 0 || line.rfind("lost ", 0) == 0) outcome = line;
    }
    ASSERT_EQ(outcome.rfind("holds ", 0), 0u) << "the slot taker did not get the value: " << outcome;
    const std::vector<std::string> seen = LinesOf(log, "popup");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Field(seen.front(), "window"), popupValue) << "it waited for another popup";
    EXPECT_EQ(Field(outcome, "window"), popupValue);
    DWORD owner = 0;
    GetWindowThreadProcessId(popup, &owner);
    ASSERT_EQ(owner, taker.id) << "the popup's old value must name the slot taker's window now";

    // Five whole answered polls, each with its close of the popup (the sixth
    // heartbeat comes after the fifth close).
    const double heldAt = std::atof(Field(outcome, "t").c_str());
    EXPECT_TRUE(WaitUntil([&] { return BeatsAfter(beats, heldAt) >= 6; }, 15000))
        << BeatsAfter(beats, heldAt) << " heartbeats after the value was taken";
    std::string received;
    for (const std::string& line : LinesOf(log, "got")) received += line + "\n";
    EXPECT_EQ(received, "") << "the watchdog reached another program's window through its popup's old value";
    EXPECT_EQ(WaitExit(watchdog, 0), STILL_ACTIVE);
    EXPECT_TRUE(IsRunning(app.processId));
    EXPECT_EQ(WaitExit(taker, 0), STILL_ACTIVE);
}

}  // namespace
