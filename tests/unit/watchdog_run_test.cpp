// The watchdog's start-up, heartbeat loop and recovery, run against the
// recording stand-ins of its platform calls.
#include <gtest/gtest.h>

#include "common/warnbox.h"
#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/monitor.h"
#include "watchdog/recovery.h"
#include "watchdog/startup.h"

namespace {

using List = std::vector<std::string>;

const char kDate[] = "12/16/2026 1:19:05 PM";
const char kCaption[] = "vandrel Watch Dog v1.0.5";

WatchdogConfig Config(int timeout, bool inform = false) {
    WatchdogConfig c;
    c.ProcessId = 0xEF5;
    c.WindowHandle = 0x1A0;
    c.Timeout = timeout;
    c.MissLimit = timeout - 1;
    c.Inform = inform;
    c.ProgramPath = "c:\\program.exe";
    c.Parameters = "/s";
    c.RestartParameters = "/s";
    return c;
}

std::vector<bool> Answers(std::initializer_list<int> pattern) {
    std::vector<bool> answers;
    for (int a : pattern) answers.push_back(a != 0);
    return answers;
}

TEST(Monitor, NeverAnsweringCountsDownFromTheSecondMissAndRecoversOnTheTenth) {
    Stub::Reset({});
    EXPECT_EQ(Monitor::RunMonitor(Config(10, true)), 1);
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 10u);
    List texts;
    for (int n = 8; n >= 0; --n) texts.push_back("popup text Editor  :ERR:  " + std::to_string(n));
    EXPECT_EQ(Stub::CallsStartingWith("popup text"), texts);
    EXPECT_EQ(Stub::CallsStartingWith("popup show").size(), 9u);
    EXPECT_EQ(Stub::CallsStartingWith("popup size"), List{"popup size 400x40"});
    // Recovery follows the tenth poll directly: no pause, no existence test.
    const List& calls = Stub::Calls();
    const auto terminate = std::find(calls.begin(), calls.end(), "terminate EF5");
    ASSERT_NE(terminate, calls.end());
    EXPECT_EQ(*(terminate - 1), "popup text Editor  :ERR:  0");
    EXPECT_EQ(Stub::CallsStartingWith("pause").size(), 9u);
}

TEST(Monitor, OneCycleInOrder) {
    Stub::Script script;
    script.answers = Answers({0, 0, 1});
    script.windowGoneAfterPolls = 3;
    Stub::Reset(script);
    EXPECT_EQ(Monitor::RunMonitor(Config(5, true)), 0);
    EXPECT_EQ(Stub::Calls(), (List{"title", "popup size 400x40",
                                   "poll missed", "pause 900", "exists",
                                   "poll missed", "popup show", "popup text Editor  :ERR:  3", "pause 900", "exists",
                                   "poll answered", "title", "popup close", "pause 900", "exists"}));
}

struct LoopCase {
    const char* name;
    int timeout;
    bool inform;
    std::vector<bool> answers;
    int windowGoneAfterPolls;
    int exitCode;
    std::size_t polls, shows, closes, titleReads;
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class Loop : public testing::TestWithParam<LoopCase> {};

TEST_P(Loop, Counts) {
    const LoopCase& c = GetParam();
    Stub::Script script;
    script.answers = c.answers;
    script.windowGoneAfterPolls = c.windowGoneAfterPolls;
    Stub::Reset(script);
    EXPECT_EQ(Monitor::RunMonitor(Config(c.timeout, c.inform)), c.exitCode);
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), c.polls);
    EXPECT_EQ(Stub::CallsStartingWith("popup show").size(), c.shows);
    EXPECT_EQ(Stub::CallsStartingWith("popup close").size(), c.closes);
    EXPECT_EQ(Stub::CallsStartingWith("title").size(), c.titleReads);
    EXPECT_EQ(Stub::CallsStartingWith("terminate").size(), c.exitCode == 1 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loop,
    testing::Values(
        LoopCase{"TimeoutOneRecoversOnFirstMiss", 1, true, {}, -1, 1, 1, 0, 0, 1},
        LoopCase{"TimeoutZeroRecoversEvenWhenAnswered", 0, true, Answers({1}), -1, 1, 1, 0, 1, 1},
        LoopCase{"OneMissThenAnswersShowsNothing", 3, true, Answers({0, 1, 1}), 3, 0, 3, 0, 2, 1},
        LoopCase{"ThreeMissesThenAnswerRereadsTitle", 5, true, Answers({0, 0, 0, 1}), 4, 0, 4, 2, 1, 2},
        LoopCase{"WithoutInformNoPopupButStillClosed", 5, false, Answers({0, 0, 0, 1}), 4, 0, 4, 0, 1, 1},
        LoopCase{"WindowGoneWhileHealthy", 20, false, Answers({1, 1}), 2, 0, 2, 0, 2, 1},
        // The window vanishes with the deciding miss: recovery runs first.
        LoopCase{"WindowGoneOnDecidingMissStillRecovers", 2, false, {}, 2, 1, 2, 0, 0, 1},
        // A window gone before the limit: the loop ends, nothing is killed.
        LoopCase{"WindowGoneBeforeTheLimit", 5, false, Answers({1}), 2, 0, 2, 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Monitor, StaleAnswerNeverCounts) {
    // The slot keeps the first answer while later polls time out.
    Stub::Script script;
    script.answers = Answers({1, 0, 0});
    Stub::Reset(script);
    EXPECT_EQ(Monitor::RunMonitor(Config(2)), 1);
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 3u);
}

TEST(Monitor, CloseRecordOnlyWithLog) {
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "with L" : "without L");
        Stub::Script script;
        script.answers = Answers({1});
        script.windowGoneAfterPolls = 1;
        Stub::Reset(script);
        WatchdogConfig config = Config(20);
        config.LogEnabled = log;
        EXPECT_EQ(Monitor::RunMonitor(config), 0);
        EXPECT_EQ(Stub::CallsStartingWith("log"),
                  log ? List{"log Watchdog close " + std::string(kDate) + " No handle"} : List{});
    }
}

TEST(Monitor, WithNoEchoAMessageTakenInTimeIsAnAnswer) {
    Stub::Script script;
    script.answers = Answers({0, 0, 1, 0, 0, 0});
    Stub::Reset(script);
    WatchdogConfig config = Config(3, true);
    config.NoEcho = true;
    EXPECT_EQ(Monitor::RunMonitor(config), 1);
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 0u) << "no heartbeat is sent";
    EXPECT_EQ(Stub::CallsStartingWith("null"),
              (List{"null missed", "null missed", "null taken", "null missed", "null missed", "null missed"}));
    EXPECT_EQ(Stub::CallsStartingWith("popup text"),
              (List{"popup text Editor  :ERR:  1", "popup text Editor  :ERR:  1", "popup text Editor  :ERR:  0"}));
    EXPECT_EQ(Stub::CallsStartingWith("terminate"), List{"terminate EF5"});
}

TEST(Monitor, NoncesStayInRangeAndChange) {
    std::uint32_t state = 0;
    std::uint32_t previous = Monitor::NextNonce(state);
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t nonce = Monitor::NextNonce(state);
        ASSERT_LE(nonce, 16777214u);
        ASSERT_NE(nonce, previous);
        previous = nonce;
    }
}

struct RecoveryCase {
    const char* name;
    std::string program;
    bool show, log, terminates, starts;
    List calls;
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class Recover : public testing::TestWithParam<RecoveryCase> {};

TEST_P(Recover, TerminatesRestartsReportsAndLogs) {
    const RecoveryCase& c = GetParam();
    Stub::Script script;
    script.terminateSucceeds = c.terminates;
    script.startSucceeds = c.starts;
    Stub::Reset(script);
    Warn::SetWarnCaption(kCaption);
    WatchdogConfig config = Config(20);
    config.ProgramPath = c.program;
    config.ShowMessages = c.show;
    config.LogEnabled = c.log;
    Recovery::Recover(config, 20);
    EXPECT_EQ(Stub::Calls(), c.calls);
}

const std::string kBox = std::string("box ") + kCaption + ": ";
// The kill is over before the restart: the wait for the killed process's end.
const std::string kAwaitEnd = "await end 5000";
const std::string kCrash = std::string("log Crash! ") + kDate +
                           ", Program: [c:\\program.exe], Parameters: [/s], Timeout: 20, Process handle: 000000EF5";

INSTANTIATE_TEST_SUITE_P(
    Cases, Recover,
    testing::Values(
        RecoveryCase{"QuietRestart", "c:\\program.exe", false, false, true, true,
                     {"terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s"}},
        RecoveryCase{"RestartMessage", "c:\\program.exe", true, true, true, true,
                     {"terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s",
                      kBox + "No answer in 20 seconds. Program >c:\\program.exe< was restarted...", kCrash}},
        RecoveryCase{"TerminationFailsStillStarts", "c:\\program.exe", false, false, false, true,
                     {"terminate EF5", kBox + "Can not terminate process: 00000EF5", "priority normal",
                      "start c:\\program.exe | /s"}},
        RecoveryCase{"StartFails", "c:\\program.exe", true, false, true, false,
                     {"terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s",
                      kBox + "Can not execute program:\nc:\\program.exe\n/s"}},
        RecoveryCase{"NoProgramOnlyTerminates", "", true, true, true, true,
                     {"terminate EF5", kAwaitEnd, std::string("log Crash! ") + kDate +
                                           ", Program: [], Parameters: [/s], Timeout: 20, Process handle: 000000EF5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recover, WithDumpsTheDumpComesBeforeTheKillAndItsRecordAfterTheCrash) {
    const struct {
        bool written, log;
        List calls;
    } cases[] = {
        {true, true,
         {"dump EF5", "terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s", kCrash,
          std::string("log Hang dump ") + kDate + ", File: [app_20261216_131905_00000EF5.dmp]"}},
        // A failed dump changes nothing else.
        {false, true,
         {"dump EF5", "terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s", kCrash,
          std::string("log Hang dump ") + kDate + ", Failed, Error: 5"}},
        {true, false, {"dump EF5", "terminate EF5", kAwaitEnd, "priority normal", "start c:\\program.exe | /s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "written " << c.written << ", log " << c.log);
        Stub::Script script;
        script.dumpWritten = c.written;
        Stub::Reset(script);
        WatchdogConfig config = Config(20);
        config.HangDumps = true;
        config.LogEnabled = c.log;
        Recovery::Recover(config, 20);
        EXPECT_EQ(Stub::Calls(), c.calls);
    }
}

TEST(Recover, TheStartWaitsForTheKilledProcessToEndFiveSecondsAtMost) {
    const struct {
        std::uint64_t endsAfterMs, startAtMs;
    } cases[] = {{0, 0}, {300, 300}, {4999, 4999}, {60000, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endsAfterMs);
        Stub::Script script;
        script.killedEndsAfterMs = c.endsAfterMs;
        Stub::Reset(script);
        Recovery::Recover(Config(20), 20);
        // Nothing else in a recovery takes time here.
        EXPECT_EQ(Stub::Clock(), c.startAtMs);
        EXPECT_EQ(Stub::CallsStartingWith("start"), List{"start c:\\program.exe | /s"});
    }
}

TEST(Startup, UsageWhenProcessOrWindowMissing) {
    for (const List& arguments : {List{"dog.exe"}, List{"dog.exe", "/l", "00ef5", "zz", "10", "c:\\p.exe"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Stub::Reset({});
        EXPECT_EQ(Startup::RunWatchdog(arguments), 0);
        const List boxes = Stub::CallsStartingWith("box");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(kBox + "No correct parameters on command line!\n", 0), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log").size(), 0u);
    }
}

TEST(Startup, WrongHandleWhenNoWindowOrAnotherProcessOwnsIt) {
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "another process's window" : "no window");
        Stub::Script script;
        script.windowExists = exists;
        script.windowOwner = 0x123;  // not 0xEF5
        Stub::Reset(script);
        EXPECT_EQ(Startup::RunWatchdog({"dog.exe", "/l", "00ef5", "001a0", "10", "c:\\p.exe"}), 0);
        EXPECT_EQ(Stub::CallsStartingWith("box"), List{kBox + "Handle: 000001A0 is not correct window handle."});
        EXPECT_EQ(Stub::CallsStartingWith("hold").size(), 0u);
        EXPECT_EQ(Stub::CallsStartingWith("log").size(), 0u);
    }
}

TEST(Startup, AProcessThatCannotBeHeldForTheKillIsRefused) {
    Stub::Script script;
    script.holdError = 5;  // access denied: it runs at a higher integrity level, say
    Stub::Reset(script);
    EXPECT_EQ(Startup::RunWatchdog({"dog.exe", "/lk", "00ef5", "001a0", "10", "c:\\p.exe"}), 0);
    EXPECT_EQ(Stub::CallsStartingWith("box"), List{kBox + "Process: 00000EF5 can not be guarded (Error: 5)."});
    EXPECT_EQ(Stub::CallsStartingWith("poll").size(), 0u);
    EXPECT_EQ(Stub::CallsStartingWith("log").size(), 0u);
}

TEST(Startup, HoldsTheProcessLogsTheStartAndMonitors) {
    Stub::Script script;
    script.answers = Answers({1});
    script.windowGoneAfterPolls = 1;
    Stub::Reset(script);
    EXPECT_EQ(Startup::RunWatchdog({"dog.exe", "/l", "00ef5", "001a0", "10", "c:\\program.exe", "/s"}), 0);
    const List& calls = Stub::Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "priority idle");
    // Every watchdog looks for the settings file (for the log's size); there is none here.
    EXPECT_EQ(calls[1], "ini Zorvadog.ini [program.exe]");
    EXPECT_EQ(calls[3], "hold EF5");
    EXPECT_EQ(calls[4], std::string("log Watchdog start ") + kDate + " --> /l 00ef5 001a0 10 c:\\program.exe /s   ");
    EXPECT_EQ(calls.back(), std::string("log Watchdog close ") + kDate + " No handle");
    EXPECT_EQ(Warn::WarnCaption(), kCaption);
}

}  // namespace
