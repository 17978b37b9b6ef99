// The settings file's rules: each key's values and range, and how [Defaults]
// and the program's own section combine, as the records show them.
#include <gtest/gtest.h>

#include "tests/unit/dbcs_step.h"
#include "watchdog/eventlog.h"
#include "watchdog/settings.h"

namespace {

using Settings::Checked;
using Settings::KeepSettings;
using Settings::Section;

std::string ShownIgnored(const Checked& checked) {
    std::string text;
    for (const Settings::Ignored& ignored : checked.ignored) text += EventLog::IgnoredText(ignored) + "\n";
    return text;
}

TEST(Settings, WithoutValuesTheBuiltInDefaultsHold) {
    const Checked checked = Settings::CheckSettings({}, {}, "player.exe");
    EXPECT_EQ(EventLog::SettingsText(checked.settings),
              "RestartLimit=5, RestartMinutes=10, FirstWaitSeconds=60, LongestWaitMinutes=30, WindowSeconds=30, "
              "MemoryLimitMB=0, DailyRestart=, CloseSeconds=10, LogFolder=, AliveHours=0, DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0");
    EXPECT_EQ(checked.settings.DailyRestartMinute, -1);
    EXPECT_TRUE(checked.ignored.empty());
}

// One numeric key's value in [Defaults]: used, or ignored with the built-in default kept.
struct NumberCase {
    const char* key;
    std::int32_t KeepSettings::*field;
    const char* value;
    bool used;
    std::int32_t expected;  // when used
};

TEST(Settings, EachNumberIsDecimalDigitsWithinItsRange) {
    const NumberCase cases[] = {
        // The ranges' edges.
        {"RestartLimit", &KeepSettings::RestartLimit, "0", true, 0},
        {"RestartLimit", &KeepSettings::RestartLimit, "1000", true, 1000},
        {"RestartLimit", &KeepSettings::RestartLimit, "1001", false, 0},
        {"RestartMinutes", &KeepSettings::RestartMinutes, "0", false, 0},
        {"RestartMinutes", &KeepSettings::RestartMinutes, "1", true, 1},
        {"RestartMinutes", &KeepSettings::RestartMinutes, "1440", true, 1440},
        {"RestartMinutes", &KeepSettings::RestartMinutes, "1441", false, 0},
        {"FirstWaitSeconds", &KeepSettings::FirstWaitSeconds, "0", false, 0},
        {"FirstWaitSeconds", &KeepSettings::FirstWaitSeconds, "1", true, 1},
        {"FirstWaitSeconds", &KeepSettings::FirstWaitSeconds, "86400", true, 86400},
        {"FirstWaitSeconds", &KeepSettings::FirstWaitSeconds, "86401", false, 0},
        {"LongestWaitMinutes", &KeepSettings::LongestWaitMinutes, "0", false, 0},
        {"LongestWaitMinutes", &KeepSettings::LongestWaitMinutes, "1", true, 1},
        {"LongestWaitMinutes", &KeepSettings::LongestWaitMinutes, "1440", true, 1440},
        {"LongestWaitMinutes", &KeepSettings::LongestWaitMinutes, "1441", false, 0},
        {"WindowSeconds", &KeepSettings::WindowSeconds, "0", false, 0},
        {"WindowSeconds", &KeepSettings::WindowSeconds, "1", true, 1},
        {"WindowSeconds", &KeepSettings::WindowSeconds, "3600", true, 3600},
        {"WindowSeconds", &KeepSettings::WindowSeconds, "3601", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "0", true, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "1048576", true, 1048576},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "1048577", false, 0},
        {"CloseSeconds", &KeepSettings::CloseSeconds, "0", true, 0},
        {"CloseSeconds", &KeepSettings::CloseSeconds, "3600", true, 3600},
        {"CloseSeconds", &KeepSettings::CloseSeconds, "3601", false, 0},
        {"AliveHours", &KeepSettings::AliveHours, "0", true, 0},
        {"AliveHours", &KeepSettings::AliveHours, "8760", true, 8760},
        {"AliveHours", &KeepSettings::AliveHours, "8761", false, 0},
        {"DialogSeconds", &KeepSettings::DialogSeconds, "0", true, 0},
        {"DialogSeconds", &KeepSettings::DialogSeconds, "86400", true, 86400},
        {"DialogSeconds", &KeepSettings::DialogSeconds, "86401", false, 0},
        {"LogMaxMB", &KeepSettings::LogMaxMB, "0", true, 0},
        {"LogMaxMB", &KeepSettings::LogMaxMB, "100", true, 100},
        {"LogMaxMB", &KeepSettings::LogMaxMB, "101", false, 0},
        {"LogFiles", &KeepSettings::LogFiles, "0", false, 0},
        {"LogFiles", &KeepSettings::LogFiles, "1", true, 1},
        {"LogFiles", &KeepSettings::LogFiles, "100", true, 100},
        {"LogFiles", &KeepSettings::LogFiles, "101", false, 0},
        {"UpdaterWaitSeconds", &KeepSettings::UpdaterWaitSeconds, "3600", true, 3600},
        {"UpdaterWaitSeconds", &KeepSettings::UpdaterWaitSeconds, "3601", false, 0},
        // What a number is.
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "500", true, 500},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "000500", true, 500},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "  500\t", true, 500},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "lots", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "+500", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "-1", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "5 00", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "0x10", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "$10", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "1e3", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "500MB", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "500.0", false, 0},
        {"MemoryLimitMB", &KeepSettings::MemoryLimitMB, "\xEF\xBC\x95", false, 0},  // a full-width 5
        // Far past 32 bits, and past them by exactly 2^32 + 5: no wrap makes it small.
        {"RestartLimit", &KeepSettings::RestartLimit, "99999999999999999999999", false, 0},
        {"RestartLimit", &KeepSettings::RestartLimit, "4294967301", false, 0},
        {"RestartLimit", &KeepSettings::RestartLimit, "00000000000000000000007", true, 7},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        const Checked checked = Settings::CheckSettings({{c.key, c.value}}, {}, "player.exe");
        if (c.used) {
            EXPECT_EQ(checked.settings.*c.field, c.expected);
            EXPECT_TRUE(checked.ignored.empty());
        } else {
            EXPECT_EQ(checked.settings.*c.field, KeepSettings().*c.field);
            ASSERT_EQ(checked.ignored.size(), 1u);
            EXPECT_EQ(checked.ignored[0].section, "Defaults");
            EXPECT_EQ(checked.ignored[0].key, c.key);
        }
    }
}

TEST(Settings, DailyRestartIsAMinuteOfTheDayOrOff) {
    const struct {
        const char* value;
        bool used;
        std::int32_t minute;  // when used
        const char* shown;
    } cases[] = {
        {"03:30", true, 210, "03:30"},
        {"3:30", true, 210, "03:30"},
        {"0:00", true, 0, "00:00"},
        {"00:00", true, 0, "00:00"},
        {"23:59", true, 1439, "23:59"},
        {" 04:00 ", true, 240, "04:00"},
        {"", true, -1, ""},
        {"24:00", false, 0, ""},
        {"03:60", false, 0, ""},
        {"3:5", false, 0, ""},
        {"03:300", false, 0, ""},
        {"003:30", false, 0, ""},
        {"0330", false, 0, ""},
        {"03.30", false, 0, ""},
        {"03 :30", false, 0, ""},
        {":30", false, 0, ""},
        {"03:", false, 0, ""},
        {"-1:30", false, 0, ""},
        {"+3:30", false, 0, ""},
        {"03:-5", false, 0, ""},
        {"3:30pm", false, 0, ""},
        {"03:30:00", false, 0, ""},
        {"x3:30", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "DailyRestart=" << c.value);
        const Checked checked = Settings::CheckSettings({{"DailyRestart", c.value}}, {}, "player.exe");
        EXPECT_EQ(checked.settings.DailyRestartMinute, c.used ? c.minute : -1);
        EXPECT_EQ(checked.ignored.size(), c.used ? 0u : 1u);
        EXPECT_NE(EventLog::SettingsText(checked.settings).find(std::string("DailyRestart=") + c.shown + ","),
                  std::string::npos);
    }
}

TEST(Settings, LogFolderIsAnyTextAsGiven) {
    for (const char* value : {"%ProgramData%\\Zorva", "d:\\evidence\\", "relative", "with = and ; inside"}) {
        SCOPED_TRACE(value);
        const Checked checked = Settings::CheckSettings({{"LogFolder", value}}, {}, "player.exe");
        EXPECT_EQ(checked.settings.LogFolder, value);
        EXPECT_TRUE(checked.ignored.empty());
    }
    EXPECT_EQ(Settings::CheckSettings({{"LogFolder", "  c:\\logs \t"}}, {}, "p.exe").settings.LogFolder, "c:\\logs");
}

TEST(Settings, ALogFolderWithAPercentNoneClosesIsNotUsed) {
    const struct {
        const char* folder;
        bool used;
    } cases[] = {
        {"%ProgramData\\Zorva", false},
        {"c:\\logs\\100%", false},
        {"%ProgramData%\\Zorva\\%COMPUTERNAME", false},
        {"%ProgramData%\\Zorva", true},
        {"%ProgramData%\\%COMPUTERNAME%", true},
        {"c:\\100%%", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // In the program's section: [Defaults]' folder stays.
        const Checked checked = Settings::CheckSettings({{"LogFolder", "d:\\logs"}}, {{"LogFolder", c.folder}}, "p.exe");
        EXPECT_EQ(checked.settings.LogFolder, c.used ? c.folder : "d:\\logs");
        EXPECT_EQ(ShownIgnored(checked), c.used ? "" : "[p.exe] LogFolder=" + std::string(c.folder) + "\n");
    }
}

TEST(Settings, TheProgramSectionWinsOverDefaults) {
    const Section defaults = {{"RestartLimit", "2"}, {"FirstWaitSeconds", "5"}, {"MemoryLimitMB", "300"},
                              {"DailyRestart", "03:30"}, {"LogFolder", "c:\\logs"}};
    const Section program = {{"RestartLimit", "8"}, {"MemoryLimitMB", "500"}, {"AliveHours", "24"}};
    const Checked checked = Settings::CheckSettings(defaults, program, "player.exe");
    EXPECT_EQ(EventLog::SettingsText(checked.settings),
              "RestartLimit=8, RestartMinutes=10, FirstWaitSeconds=5, LongestWaitMinutes=30, WindowSeconds=30, "
              "MemoryLimitMB=500, DailyRestart=03:30, CloseSeconds=10, LogFolder=c:\\logs, AliveHours=24, "
              "DialogSeconds=0, LogMaxMB=0, LogFiles=5, UpdaterWaitSeconds=0");
    EXPECT_TRUE(checked.ignored.empty());
}

TEST(Settings, AnEmptyValueInTheProgramSectionTurnsOffWhatMayBeOff) {
    const Section defaults = {{"DailyRestart", "03:30"}, {"LogFolder", "c:\\logs"}, {"MemoryLimitMB", "300"}};
    // Off for a time and a folder; a number has no empty form, so the default's stays.
    const Section program = {{"DailyRestart", ""}, {"LogFolder", ""}, {"MemoryLimitMB", ""}};
    const Checked checked = Settings::CheckSettings(defaults, program, "player.exe");
    EXPECT_EQ(checked.settings.DailyRestartMinute, -1);
    EXPECT_EQ(checked.settings.LogFolder, "");
    EXPECT_EQ(checked.settings.MemoryLimitMB, 300);
    EXPECT_EQ(ShownIgnored(checked), "[player.exe] MemoryLimitMB=\n");
}

TEST(Settings, AnIgnoredValueLeavesTheValueBeforeIt) {
    // A bad program value keeps [Defaults]'; a bad [Defaults] value keeps the
    // built-in one, which the program section may still change.
    const Section defaults = {{"RestartLimit", "3"}, {"CloseSeconds", "-1"}, {"WindowSeconds", "lots"}};
    const Section program = {{"RestartLimit", "many"}, {"CloseSeconds", "20"}};
    const Checked checked = Settings::CheckSettings(defaults, program, "player.exe");
    EXPECT_EQ(checked.settings.RestartLimit, 3);
    EXPECT_EQ(checked.settings.CloseSeconds, 20);
    EXPECT_EQ(checked.settings.WindowSeconds, 30);
}

TEST(Settings, IgnoredValuesAreListedDefaultsFirstInKeyOrder) {
    // The maps hold their keys alphabetically (AliveHours first); the list follows kKeys.
    const Section defaults = {{"AliveHours", "always"}, {"RestartLimit", "-5"}, {"DailyRestart", "4 o'clock"},
                              {"CloseSeconds", "10"}};
    const Section program = {{"AliveHours", "9000"}, {"MemoryLimitMB", " 1 GB "}, {"FirstWaitSeconds", "0"}};
    const Checked checked = Settings::CheckSettings(defaults, program, "Player.EXE");
    EXPECT_EQ(ShownIgnored(checked),
              "[Defaults] RestartLimit=-5\n"
              "[Defaults] DailyRestart=4 o'clock\n"
              "[Defaults] AliveHours=always\n"
              "[Player.EXE] FirstWaitSeconds=0\n"
              "[Player.EXE] MemoryLimitMB=1 GB\n"
              "[Player.EXE] AliveHours=9000\n");
    // Only CloseSeconds=10 was used, and that is the default.
    EXPECT_EQ(EventLog::SettingsText(checked.settings), EventLog::SettingsText(KeepSettings()));
}

TEST(Settings, TheProgramSectionIsTheFileName) {
    const struct {
        const char* path;
        const char* section;
    } cases[] = {
        {"c:\\kiosk\\player.exe", "player.exe"},
        {"player.exe", "player.exe"},
        {"C:\\Kiosk\\Player.EXE", "Player.EXE"},
        {"c:player.exe", "player.exe"},
        {"c:/kiosk/player.exe", "player.exe"},
        {"c:\\kiosk/sub\\player.exe", "player.exe"},
        {"\\\\server\\share\\player.exe", "player.exe"},
        {"c:\\my player\\the player.v2.exe", "the player.v2.exe"},
        {"c:\\kiosk\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Settings::ProgramSection(c.path), c.section);
        EXPECT_EQ(Settings::ProgramSection(c.path, ShiftJisStep), c.section);
    }
    // Under code page 932 "表" is 0x95 0x5C: its trail byte is no backslash.
    EXPECT_EQ(Settings::ProgramSection("c:\\kiosk\\\x95\x5C.exe", ShiftJisStep), "\x95\x5C.exe");
    EXPECT_EQ(Settings::ProgramSection("c:\\\x95\x5C\\player.exe", ShiftJisStep), "player.exe");
}

TEST(Settings, ARelativeLogFolderLiesBesideTheWatchdog) {
    const std::string dog = "c:\\Program Files\\Zorva\\";
    const struct {
        const char* folder;
        std::string used;
    } cases[] = {
        {"logs", dog + "logs"},
        {"..\\evidence", dog + "..\\evidence"},
        {"d:\\evidence", "d:\\evidence"},
        {"d:evidence", "d:evidence"},  // the drive's own current folder, as Windows reads it
        {"\\\\server\\share\\zorva", "\\\\server\\share\\zorva"},
        {"\\evidence", "\\evidence"},
        // Its variables are expanded before: a '%' left is a folder's name.
        {"%Zorva", dog + "%Zorva"},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::BesideWatchdog(c.folder, dog), c.used) << c.folder;
}

}  // namespace
