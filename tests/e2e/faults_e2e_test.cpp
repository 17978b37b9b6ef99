// Faults and load the watchdog must survive: its application killed from
// outside, long titles and command lines, awkward parameters, several popups
// at once, and an application that keeps missing just short of the limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::Target;

constexpr DWORD kExitWaitMs = 30000;

std::string PopupText(DWORD watchdogId) {
    const std::vector<HWND> popups = TopLevelWindows(watchdogId, "~InfoWin");
    if (popups.empty()) return "";
    return CaptionOf(FindWindowExA(popups.front(), nullptr, "Static", nullptr));
}

// Waits until the watchdog's popup ends in `suffix`.
bool WaitForPopupText(DWORD watchdogId, const std::string& suffix, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const std::string text = PopupText(watchdogId);
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
        if (GetTickCount() - start > ms) return false;
        Sleep(10);
    }
}

TEST(Faults, ApplicationKilledFromOutsideEndsTheWatchdogQuietly) {
    // Killed while healthy, while the popup shows, and one miss short of recovery.
    const struct {
        const char* name;
        const char* mode;
        const char* killAtCountdown;
    } cases[] = {{"healthy", "answer", nullptr}, {"popup", "hang", "  :ERR:  2"}, {"one short", "hang", "  :ERR:  1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshDir(std::string("log-") + c.mode + (c.killAtCountdown ? "-popup" : ""));
        const std::string watchdog = folder + "Zorvadog.exe";
        CopyFileA(Guarded::WatchdogPath().c_str(), watchdog.c_str(), FALSE);
        DeleteFileA((folder + "WatchDog.log").c_str());
        const std::string report = FreshDir("app") + "report.txt";
        Process app;
        const Guarded::Report started = Guarded::Start(report, "--report " + report + " --mode " + c.mode, &app);
        const Process dog = Start(Quote(watchdog) + " /LI " + Target(started, 4) + " " + Quote(Guarded::AppPath()) +
                                  " --report " + report);
        if (c.killAtCountdown) {
            ASSERT_TRUE(WaitForPopupText(dog.id, c.killAtCountdown, 20000));
        } else {
            Sleep(2000);
        }
        TerminateProcess(app.handle, 7);
        EXPECT_EQ(WaitExit(dog, kExitWaitMs), 0u);
        const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].rfind("Watchdog close ", 0), 0u);
        EXPECT_EQ(Guarded::ReadReports(report).size(), 1u) << "nothing may be restarted";
        EXPECT_TRUE(TopLevelWindows(dog.id, "~InfoWin").empty());
    }
}

TEST(Faults, LongTitleIsCutTo49CharactersInThePopup) {
    const std::string title(80, 'T');
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang --title " + title);
    const Process dog = Start(Quote(Guarded::WatchdogPath()) + " /I " + Target(app, 3));
    ASSERT_TRUE(WaitForPopupText(dog.id, "  :ERR:  1", 20000));
    EXPECT_EQ(PopupText(dog.id), std::string(49, 'T') + "  :ERR:  1");
    EXPECT_EQ(WaitExit(dog, kExitWaitMs), 1u);
}

TEST(Faults, RestartedProgramReceivesWhatTheCallerMeant) {
    const std::string report = FreshDir("app") + "report.txt";
    // Blanks, tabs and quotes as the caller writes them, and what each one means.
    const std::string given = " \"c:\\my files\\a.ini\" \"tab\there\" a\"b c\"d plain \"\" x";
    const std::vector<std::string> meant = {"c:\\my files\\a.ini", "tab\there", "ab cd", "plain", "x"};
    // Then enough parameters to bring the watchdog's command line near 32 KiB.
    std::string many;
    std::vector<std::string> manyMeant;
    for (int i = 0; many.size() < 31000; ++i) {
        const std::string parameter = "parameter-" + std::to_string(i) + (i % 10 == 0 ? " with blank" : "");
        many += i % 10 == 0 ? " \"" + parameter + "\"" : " " + parameter;
        manyMeant.push_back(parameter);
    }
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "near 32 KiB" : "quotes, blanks and tabs");
        const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
        const std::size_t before = Guarded::ReadReports(report).size();
        const std::string line = Quote(Guarded::WatchdogPath()) + " " + Target(app, 1) + " " +
                                 Quote(Guarded::AppPath()) + " --report " + report + (large ? many : given);
        ASSERT_LT(line.size(), 32767u);
        const Process dog = Start(line);
        EXPECT_EQ(WaitExit(dog, kExitWaitMs), 1u);
        const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, before + 1, 20000);
        ASSERT_EQ(reports.size(), before + 1);
        std::vector<std::string> expected = {"--report", report};
        const std::vector<std::string>& tail = large ? manyMeant : meant;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(reports.back().arguments, expected);
    }
}

TEST(Faults, ThreePopupsStackAndEachClosesOnItsOwnApplicationsAnswer) {
    // Each application misses 3, 5 or 7 polls in a row (wrong answers), then answers once.
    const int runs[] = {3, 5, 7};
    std::vector<Process> dogs;
    for (int run : runs) {
        const std::string report = FreshDir("app" + std::to_string(run)) + "report.txt";
        const Guarded::Report app =
            Guarded::Start(report, "--report " + report + " --miss-run " + std::to_string(run));
        dogs.push_back(Start(Quote(Guarded::WatchdogPath()) + " /I " + Target(app, 9)));
    }
    std::vector<HWND> popups(3);
    const DWORD start = GetTickCount();
    bool allShown = false;
    while (!allShown && GetTickCount() - start < 15000) {
        for (int i = 0; i < 3; ++i) {
            const std::vector<HWND> found = TopLevelWindows(dogs[i].id, "~InfoWin");
            popups[i] = found.empty() || !IsWindowVisible(found.front()) ? nullptr : found.front();
        }
        allShown = std::all_of(popups.begin(), popups.end(), [](HWND w) { return w != nullptr; });
        Sleep(20);
    }
    ASSERT_TRUE(allShown) << "three popups at once";
    std::vector<RECT> rects(3);
    for (int i = 0; i < 3; ++i) GetWindowRect(popups[i], &rects[i]);
    std::sort(rects.begin(), rects.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(rects[i].left, rects[i - 1].left + 5);
        EXPECT_EQ(rects[i].top, rects[i - 1].bottom + 1);
    }
    // The shortest run answers first: its popup goes while the others stay.
    const auto shown = [&](int i) { return IsWindow(popups[i]) && IsWindowVisible(popups[i]); };
    while (shown(0) && GetTickCount() - start < 20000) Sleep(20);
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(2));
    while (shown(1) && GetTickCount() - start < 25000) Sleep(20);
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    for (const Process& dog : dogs) EXPECT_EQ(WaitExit(dog, 0), STILL_ACTIVE) << "nothing was recovered";
}

// About 100 polls: a run of its own (the long tests).
TEST(FaultsLong, MissingOneShortOfTheLimitAgainAndAgainIsNeverKilled) {
    // Timeout 4: three misses are allowed; the application misses three, answers one.
    const std::string report = FreshDir("app") + "report.txt";
    const std::string beats = FreshDir("beats") + "beats.txt";
    const Guarded::Report app =
        Guarded::Start(report, "--report " + report + " --beats " + beats + " --miss-run 3");
    const Process dog = Start(Quote(Guarded::WatchdogPath()) + " " + Target(app, 4) + " " + Quote(Guarded::AppPath()));
    while (ReadLines(beats).size() < 100 && WaitExit(dog, 1000) == STILL_ACTIVE) {
    }
    EXPECT_GE(ReadLines(beats).size(), 100u);
    EXPECT_EQ(WaitExit(dog, 0), STILL_ACTIVE);
    EXPECT_TRUE(IsRunning(app.processId));
    EXPECT_EQ(Guarded::ReadReports(report).size(), 1u);
}

}  // namespace
