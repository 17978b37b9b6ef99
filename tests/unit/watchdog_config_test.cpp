// Reading the watchdog's command line, and its usage text.
#include <gtest/gtest.h>

#include "watchdog/config.h"

namespace {

using List = std::vector<std::string>;

struct ConfigCase {
    const char* name;
    List arguments;  // after the program
    WatchdogConfig expected;
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

WatchdogConfig Expect(int offset, bool log, bool show, bool inform, std::uint32_t pid, std::uint32_t window,
                      int timeout, std::string program, std::string parameters) {
    WatchdogConfig c;
    c.OptionOffset = offset;
    c.LogEnabled = log;
    c.ShowMessages = show;
    c.Inform = inform;
    c.ProcessId = pid;
    c.WindowHandle = window;
    c.Timeout = timeout;
    c.MissLimit = timeout - 1;
    c.ProgramPath = std::move(program);
    c.Parameters = std::move(parameters);
    return c;
}

class ReadConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(ReadConfig, Fields) {
    List arguments{"c:\\tools\\Zorvadog.exe"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const WatchdogConfig got = Config::ReadWatchdogConfig(arguments);
    const WatchdogConfig& want = GetParam().expected;
    EXPECT_EQ(got.OptionOffset, want.OptionOffset);
    EXPECT_EQ(got.LogEnabled, want.LogEnabled);
    EXPECT_EQ(got.ShowMessages, want.ShowMessages);
    EXPECT_EQ(got.Inform, want.Inform);
    EXPECT_EQ(got.ProcessId, want.ProcessId);
    EXPECT_EQ(got.WindowHandle, want.WindowHandle);
    EXPECT_EQ(got.Timeout, want.Timeout);
    EXPECT_EQ(got.MissLimit, want.MissLimit);
    EXPECT_EQ(got.ProgramPath, want.ProgramPath);
    EXPECT_EQ(got.Parameters, want.Parameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadConfig,
    testing::Values(
        ConfigCase{"LogExample", {"/l", "00ef5", "001a0", "10", "c:\\program.exe", "/s"},
                   Expect(1, true, false, false, 0xEF5, 0x1A0, 10, "c:\\program.exe", "/s")},
        ConfigCase{"WithoutSwitch", {"00ef5", "001a0", "10", "c:\\program.exe", "/s"},
                   Expect(0, false, false, false, 0xEF5, 0x1A0, 10, "c:\\program.exe", "/s")},
        ConfigCase{"UnreadableTimeoutDefaults", {"/x", "00ef5", "001a0", "abc", "c:\\p.exe"},
                   Expect(1, false, false, false, 0xEF5, 0x1A0, 20, "c:\\p.exe", "")},
        ConfigCase{"UnreadableHandleStopsReading", {"/l", "00ef5", "zz", "10", "c:\\p.exe"},
                   Expect(1, true, false, false, 0xEF5, 0, 20, "c:\\p.exe", "")},
        ConfigCase{"UnreadableProcessLeavesBothZero", {"/l", "q", "1A0", "10"},
                   Expect(1, true, false, false, 0, 0, 20, "", "")},
        ConfigCase{"ParametersJoinedQuotedWhenSpaced", {"1", "2", "3", "c:\\p.exe", "a", "b c", "d", "e\tf"},
                   Expect(0, false, false, false, 1, 2, 3, "c:\\p.exe", "a \"b c\" d \"e\tf\"")},
        ConfigCase{"AllLetters", {"/lsi", "1", "2", "3"}, Expect(1, true, true, true, 1, 2, 3, "", "")},
        ConfigCase{"LoneSlashShiftsOnly", {"/", "1", "2", "3", "p"}, Expect(1, false, false, false, 1, 2, 3, "p", "")},
        ConfigCase{"LettersCountWithoutSlash", {"1L", "2", "3"}, Expect(0, true, false, false, 0, 0, 20, "", "")},
        ConfigCase{"TimeoutZeroStays", {"1", "2", "0"}, Expect(0, false, false, false, 1, 2, 0, "", "")},
        ConfigCase{"NegativeTimeoutDefaults", {"1", "2", "-5"}, Expect(0, false, false, false, 1, 2, 20, "", "")},
        ConfigCase{"NoArguments", {}, Expect(0, false, false, false, 0, 0, 20, "", "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConfig, NewerLettersCountOnlyInASettingsSwitch) {
    const struct {
        List arguments;
        bool dumps, noEcho, keep;
    } cases[] = {
        {{"/LSIM", "1", "2", "3"}, true, false, false},
        {{"/m", "1", "2", "3"}, true, false, false},
        {{"/LSI", "1", "2", "3"}, false, false, false},
        {{"/lsin", "1", "2", "3"}, false, true, false},
        {{"/LNK", "1", "2", "3"}, false, true, true},
        {{"/kmn", "1", "2", "3"}, true, true, true},
        // Without a "/" the first argument is the process id, never a switch.
        {{"1M", "2", "3"}, false, false, false},
        {{"MNK", "1", "2", "3"}, false, false, false},
    };
    for (const auto& c : cases) {
        List arguments{"dog.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments[1]);
        const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
        EXPECT_EQ(config.HangDumps, c.dumps);
        EXPECT_EQ(config.NoEcho, c.noEcho);
        EXPECT_EQ(config.KeepGuarding, c.keep);
    }
}

TEST(ReadConfig, WithRTheProgramFollowsTheTimeout) {
    const struct {
        List arguments;
        bool keepRunning;
        std::int32_t timeout;
        std::string program, parameters;
    } cases[] = {
        {{"/LNMR", "10", "c:\\kiosk\\player.exe", "/fullscreen", "a b"}, true, 10, "c:\\kiosk\\player.exe",
         "/fullscreen \"a b\""},
        {{"/r", "x", "p.exe"}, true, 20, "p.exe", ""},  // an unreadable timeout: the default
        {{"/r"}, true, 20, "", ""},
        // Without a "/" R is no letter: the first argument is a process id.
        {{"R", "1", "2", "p.exe"}, false, 20, "p.exe", ""},
    };
    for (const auto& c : cases) {
        List arguments{"dog.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments[1]);
        const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
        EXPECT_EQ(config.KeepRunning, c.keepRunning);
        EXPECT_EQ(config.KeepGuarding, c.keepRunning);  // R implies K
        EXPECT_EQ(config.Timeout, c.timeout);
        EXPECT_EQ(config.ProgramPath, c.program);
        EXPECT_EQ(config.Parameters, c.parameters);
        if (c.keepRunning) {
            EXPECT_EQ(config.ProcessId, 0u);
            EXPECT_EQ(config.WindowHandle, 0u);
        }
    }
}

TEST(ReadConfig, QuotedParametersThatEndInBackslashesDoubleThemOnlyForTheRestart) {
    const struct {
        List parameters;
        std::string shown, restart;
    } cases[] = {
        {{R"(c:\my dir\)", "tail"}, R"("c:\my dir\" tail)", R"("c:\my dir\\" tail)"},
        {{R"(a b\\)"}, R"("a b\\")", R"("a b\\\\")"},
        // A backslash inside stays one; without a blank nothing is quoted.
        {{R"(a\b c)", R"(d e\)"}, R"("a\b c" "d e\")", R"("a\b c" "d e\\")"},
        {{R"(c:\dir\)", R"(x\y)"}, R"(c:\dir\ x\y)", R"(c:\dir\ x\y)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        List arguments{"dog.exe", "1", "2", "3", "p.exe"};
        arguments.insert(arguments.end(), c.parameters.begin(), c.parameters.end());
        const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
        EXPECT_EQ(config.Parameters, c.shown);
        EXPECT_EQ(config.RestartParameters, c.restart);
    }
}

TEST(UsageText, ElevenLinesExactly) {
    const std::string usage = Config::UsageText();
    EXPECT_EQ(usage.size(), 257u);
    const char* const lines[] = {
        "No correct parameters on command line!",
        "please use:",
        "",
        "Setting (optional): /LSI\t S - show message, L - write log, I - inform ",
        "process_handle\t\tHEX",
        "window_handle\t\tHEX",
        "timeout\t\t\tDEC",
        "program_to_run",
        "parameters",
        "",
        "eg: Zorvadog.exe /l 00ef5 001a0 10 \"c:\\program.exe\" /s",
    };
    std::string joined;
    for (const char* line : lines) joined += (joined.empty() && line == lines[0] ? "" : "\n") + std::string(line);
    EXPECT_EQ(usage, joined);
}

}  // namespace
