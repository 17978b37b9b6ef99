// The real Zorvadog.exe guarding the real test application.
#include <gtest/gtest.h>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::Hex;
using Guarded::Target;

const char kCaption[] = "vandrel Watch Dog v1.0.5";
constexpr DWORD kBoxWaitMs = 30000;
constexpr DWORD kExitWaitMs = 30000;

Process StartWatchdog(const std::string& arguments) {
    return Start(Quote(Guarded::WatchdogPath()) + (arguments.empty() ? "" : " " + arguments));
}

// The box the watchdog shows next; dismissed after reading.
Box TakeBox(const Process& watchdog) {
    Box box;
    EXPECT_TRUE(WaitForBox(watchdog.id, kBoxWaitMs, &box)) << "no message box";
    if (box.window) Dismiss(box);
    return box;
}

TEST(WatchdogStart, UsageWithoutArgumentsOrWithAnUnreadableHandle) {
    for (const std::string arguments : {"", "/l 00ef5 zz 10 c:\\p.exe"}) {
        SCOPED_TRACE(arguments);
        const Process watchdog = StartWatchdog(arguments);
        const Box box = TakeBox(watchdog);
        EXPECT_EQ(box.caption, kCaption);
        EXPECT_EQ(box.text.size(), 257u);
        EXPECT_EQ(box.text.rfind("No correct parameters on command line!\nplease use:\n\n", 0), 0u);
        EXPECT_NE(box.text.find("eg: Zorvadog.exe /l 00ef5 001a0 10 \"c:\\program.exe\" /s"), std::string::npos);
        EXPECT_TRUE(box.topmost);
        EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 0u);
    }
}

TEST(WatchdogStart, WrongHandleWhenNoWindowOrTheWindowOfAnotherProcess) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report);
    const Guarded::Report other = Guarded::Start(report, "--report " + report);
    const struct {
        std::string arguments;
        std::string window;
    } cases[] = {
        {Hex(app.processId) + " DEADBEE 3 x.exe", "0DEADBEE"},
        {Hex(other.processId) + " " + Hex(app.window) + " 3 x.exe", Hex(app.window)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Process watchdog = StartWatchdog(c.arguments);
        const Box box = TakeBox(watchdog);
        EXPECT_EQ(box.caption, kCaption);
        std::string window = c.window;
        window.insert(0, 8 - window.size(), '0');
        EXPECT_EQ(box.text, "Handle: " + window + " is not correct window handle.");
        EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 0u);
    }
    EXPECT_TRUE(IsRunning(app.processId));
    EXPECT_TRUE(IsRunning(other.processId));
}

TEST(WatchdogRecovery, HungApplicationIsKilledAndRestartedWithItsArguments) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --answer 2");
    const std::string program = Guarded::AppPath();
    const Process watchdog =
        StartWatchdog("/S " + Target(app, 2) + " " + Quote(program) + " --report " + report + " \"with blank\" x");

    const Box box = TakeBox(watchdog);
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.text, "No answer in 2 seconds. Program >" + program + "< was restarted...");
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);

    EXPECT_FALSE(IsRunning(app.processId)) << "the hung application must be killed";
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 2, 20000);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].processId, app.processId);
    EXPECT_EQ(reports[1].arguments, (std::vector<std::string>{"--report", report, "with blank", "x"}));
    // The watchdog itself runs at idle priority; what it starts must not.
    EXPECT_EQ(reports[1].priorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

TEST(WatchdogRecovery, AQuotedFolderParameterReachesACRuntimeProgramWhole) {
    // A folder ends in a backslash; quoted as it is, a program that splits its
    // command line as the C runtime does would read an escaped quote there.
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
    const Process watchdog = StartWatchdog(Target(app, 1) + " " + Quote(Guarded::AppPath()) + " --report " + report +
                                           " \"c:\\my dir\\\" tail c:\\plain\\");
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    const std::vector<Guarded::Report> reports = Guarded::WaitForReports(report, 2, 20000);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].crtArguments,
              (std::vector<std::string>{"--report", report, "c:\\my dir\\", "tail", "c:\\plain\\"}));
}

TEST(WatchdogRecovery, WithoutTheSwitchRestartsSilently) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
    const Process watchdog = StartWatchdog(Target(app, 1) + " " + Quote(Guarded::AppPath()) + " --report " + report);
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    EXPECT_EQ(Guarded::WaitForReports(report, 2, 20000).size(), 2u);
    Box box;
    EXPECT_FALSE(WaitForBox(watchdog.id, 0, &box));
}

TEST(WatchdogRecovery, AWrongEchoCountsAsAMiss) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode wrong");
    const Process watchdog = StartWatchdog(Target(app, 2));
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    EXPECT_FALSE(IsRunning(app.processId));
}

TEST(WatchdogRecovery, TimeoutZeroRecoversAfterTheFirstPollEvenWhenAnswered) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report);
    const Process watchdog = StartWatchdog(Target(app, 0));
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    EXPECT_FALSE(IsRunning(app.processId));
}

TEST(WatchdogRecovery, ReportsAProcessItCannotTerminateAndStillStartsTheProgram) {
    // The application ends itself at the second poll, so that poll is missed and,
    // with timeout 1, recovery finds the process already gone.
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --exit-after 1");
    const Process watchdog = StartWatchdog(Target(app, 1) + " " + Quote(Guarded::AppPath()) + " --report " + report);
    const Box box = TakeBox(watchdog);
    EXPECT_EQ(box.text, "Can not terminate process: " + Guarded::PaddedHex(app.processId, 8));
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    EXPECT_EQ(Guarded::WaitForReports(report, 2, 20000).size(), 2u);
}

TEST(WatchdogRecovery, ReportsAProgramItCannotStart) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
    const std::string missing = FreshDir("missing") + "no such program.exe";
    const Process watchdog = StartWatchdog("/s " + Target(app, 1) + " " + Quote(missing) + " a \"b c\"");
    const Box box = TakeBox(watchdog);
    EXPECT_EQ(box.text, "Can not execute program:\n" + missing + "\na \"b c\"");
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 1u);
    EXPECT_FALSE(IsRunning(app.processId));
}

TEST(WatchdogMonitor, WindowDestroyedWhileHealthyEndsQuietlyWithoutAKill) {
    const std::string report = FreshDir("app") + "report.txt";
    const Guarded::Report app = Guarded::Start(report, "--report " + report + " --destroy-after 2");
    const Process watchdog = StartWatchdog(Target(app, 3) + " " + Quote(Guarded::AppPath()));
    EXPECT_EQ(WaitExit(watchdog, kExitWaitMs), 0u);
    EXPECT_TRUE(IsRunning(app.processId));
    EXPECT_EQ(Guarded::ReadReports(report).size(), 1u) << "nothing may be restarted";
}

}  // namespace
