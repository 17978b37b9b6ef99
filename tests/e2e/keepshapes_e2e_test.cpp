// The real watchdog with K, guarding applications shaped like real ones: a
// splash screen, a tool palette, a main window made again, a box at the start
// after a kill, a crash and a close; and Wine's own notepad.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

using namespace Harness;
using Guarded::CopyOfWatchdog;
using Guarded::Target;

constexpr DWORD kStepMs = 40000;

struct Shape {
    const char* name;
    std::string options;  // "{dir}" stands for a folder of the case's own
    bool hungFromOutside;  // the first copy is hung from outside; otherwise it acts by itself
    bool boxAtStart;       // the copy started again shows a box until the user presses OK
    bool endsByItself;     // closed by itself; otherwise the test closes it at the end
    std::size_t copies;    // copies started in all
    std::vector<std::string> kinds;  // the log's records, one "Watchdog resume" for a run of them
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const Shape& c, std::ostream* out) { *out << c.name; }

// The log's records cut to their kinds (the words before the date); a run of
// resume records counts once: with N a splash or a box, which takes messages,
// may be guarded until it goes.
std::vector<std::string> Kinds(const std::vector<std::string>& lines) {
    std::vector<std::string> kinds;
    for (const std::string& kind : WatchdogLog::Kinds(lines))
        if (kinds.empty() || kind != "Watchdog resume" || kinds.back() != kind) kinds.push_back(kind);
    return kinds;
}

// The box "The program was not shut down properly." of a copy started again,
// captioned with the application's title.
HWND StartUpBox(const std::string& title) {
    for (HWND box : TopLevelWindows(0, "#32770")) {
        if (IsWindowVisible(box) && CaptionOf(box) == title &&
            CaptionOf(GetDlgItem(box, 0xFFFF)) == "The program was not shut down properly.")
            return box;
    }
    return nullptr;
}

const std::vector<Shape> kShapes = {
    {"SplashScreen", "--splash 3000", true, false, false, 2, {"Watchdog start", "Crash!", "Watchdog resume", "Watchdog close"}},
    {"ToolPalette", "--palette", true, false, false, 2, {"Watchdog start", "Crash!", "Watchdog resume", "Watchdog close"}},
    {"BoxAfterAKill", "--unclean {dir}running", true, true, false, 2,
     {"Watchdog start", "Crash!", "Watchdog resume", "Watchdog close"}},
    {"WindowMadeAgain", "--remake-after 3", false, false, false, 1, {"Watchdog start", "Watchdog resume", "Watchdog close"}},
    {"Crash", "--crash-after 2", false, false, false, 2, {"Watchdog start", "Program end", "Watchdog resume", "Watchdog close"}},
    {"ClosedWithZero", "--exit-after 2", false, false, true, 1, {"Watchdog start", "Watchdog close"}},
};

// The main window of the copy that runs now.
std::uint32_t MainWindowNow(const std::string& report) {
    const std::vector<Guarded::Report> reports = Guarded::ReadReports(report);
    if (reports.empty()) return 0;
    return reports.back().remadeWindow ? reports.back().remadeWindow : reports.back().window;
}

// `appMode`: how the application takes the poll (it echoes the heartbeat, or
// with N it is an ordinary program that takes WM_NULL).
void Guard(const Shape& shape, const std::string& letters, const std::string& appMode) {
    const std::string folder = FreshDir("dog");
    const std::string log = folder + "WatchDog.log";
    const std::string watchdog = CopyOfWatchdog(folder);
    const std::string appDir = FreshDir("app");
    const std::string report = appDir + "report.txt";
    std::string shapeOptions = shape.options;
    if (const std::size_t dir = shapeOptions.find("{dir}"); dir != std::string::npos) shapeOptions.replace(dir, 5, appDir);
    // Its own title: cases of the two letters' suites run side by side.
    const std::string title = std::string(shape.name) + "-" + appMode;
    const std::string options = "--report " + report + " --show --mode " + appMode + " --title " + title +
                                " --first-only " + appDir + "first " + shapeOptions;
    const Guarded::Report first = Guarded::Start(report, options);
    const Process dog =
        Start(Quote(watchdog) + " " + letters + " " + Target(first, 3) + " " + Quote(Guarded::AppPath()) + " " + options);
    if (shape.hungFromOutside) {
        Sleep(1500);  // guarded for a poll or two first
        ASSERT_GT(WinProc::SuspendProcess(first.processId), 0);
    }
    if (shape.boxAtStart) {
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (box = StartUpBox(title)) != nullptr; }, kStepMs));
        Sleep(2000);  // the watchdog looks at it meanwhile
        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    ASSERT_EQ(Guarded::WaitForReports(report, shape.copies, kStepMs).size(), shape.copies);
    if (!shape.endsByItself) {
        // Guarding goes on with the main window of the copy that runs now.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<WatchdogLog::Guarding> resumed = WatchdogLog::Resumed(log);
                return !resumed.empty() && resumed.back().window == MainWindowNow(report);
            },
            kStepMs))
            << ReadWholeFile(log);
        Sleep(3000);  // a few healthy polls: nothing more happens
        EXPECT_EQ(WaitExit(dog, 0), STILL_ACTIVE);
        PostMessageA(AsWindow(MainWindowNow(report)), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitExit(dog, kStepMs), 0u);
    EXPECT_EQ(Kinds(ReadLines(log)), shape.kinds) << ReadWholeFile(log);
    const std::vector<Guarded::Report> copies = Guarded::ReadReports(report);
    EXPECT_EQ(copies.size(), shape.copies);
    for (const Guarded::Report& copy : copies) EXPECT_FALSE(IsRunning(copy.processId));
}

class KeepGuardingShapes : public testing::TestWithParam<Shape> {};
class KeepGuardingShapesAnyProgram : public testing::TestWithParam<Shape> {};

TEST_P(KeepGuardingShapes, GuardedThroughToItsClose) { Guard(GetParam(), "/LK", "answer"); }
TEST_P(KeepGuardingShapesAnyProgram, GuardedThroughToItsClose) { Guard(GetParam(), "/LNK", "ordinary"); }

std::string ShapeName(const testing::TestParamInfo<Shape>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Heartbeat, KeepGuardingShapes, testing::ValuesIn(kShapes), ShapeName);
INSTANTIATE_TEST_SUITE_P(NoEcho, KeepGuardingShapesAnyProgram, testing::ValuesIn(kShapes), ShapeName);

}  // namespace

namespace {

TEST(KeepGuardingNotepad, AnEndWithAnExceptionCodeIsRestartedAndACloseEndsTheGuarding) {
    const Process notepad = Start("notepad.exe");
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND found : TopLevelWindows(notepad.id, "Notepad"))
                if (IsWindowVisible(found)) window = found;
            return window != nullptr;
        },
        kStepMs));
    const std::string folder = FreshDir("dog");
    const std::string log = folder + "WatchDog.log";
    const Process dog = Start(Quote(CopyOfWatchdog(folder)) + " /LNK " + Guarded::Hex(notepad.id) + " " +
                              Guarded::Hex(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window))) +
                              " 3 notepad.exe");
    Sleep(2000);  // guarded for a poll or two
    // Ended from outside as a crash ends it: started again and guarded.
    ASSERT_TRUE(TerminateProcess(notepad.handle, 0xC0000005));
    const std::vector<WatchdogLog::Guarding> resumed = WatchdogLog::WaitForResumed(log, 1, kStepMs);
    ASSERT_EQ(resumed.size(), 1u) << ReadWholeFile(log);
    Sleep(3000);  // a few healthy polls of the new copy
    EXPECT_EQ(WaitExit(dog, 0), STILL_ACTIVE);
    // Closed by its user: guarding ends.
    PostMessageA(AsWindow(resumed[0].window), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(dog, kStepMs), 0u);
    EXPECT_FALSE(IsRunning(resumed[0].processId));
    EXPECT_EQ(WatchdogLog::Kinds(ReadLines(log)),
              (std::vector<std::string>{"Watchdog start", "Program end", "Watchdog resume", "Watchdog close"}));
    EXPECT_NE(ReadWholeFile(log).find(" --> Exit code: C0000005, Process handle: " +
                                      Guarded::PaddedHex(notepad.id, 9) + "\r\n"),
              std::string::npos)
        << ReadWholeFile(log);
}

}  // namespace
