// The hold file's name and the text of its record.
#include <gtest/gtest.h>

#include "tests/unit/dbcs_step.h"
#include "watchdog/hold.h"

namespace {

using Arguments::ByteStep;

TEST(HoldFile, IsNamedAfterTheProgramsFileName) {
    EXPECT_EQ(Hold::FileName("c:\\kiosk\\player.exe", ByteStep), "player.exe.hold");
    EXPECT_EQ(Hold::FileName("C:/Program Files/Player/Player.EXE", ByteStep), "Player.EXE.hold");
    EXPECT_EQ(Hold::FileName("notepad", ByteStep), "notepad.hold");
    // Without a program (K with a process id alone) there is nothing to hold.
    EXPECT_EQ(Hold::FileName("", ByteStep), "");
    // The trail byte 0x5C of a double-byte name is no separator.
    EXPECT_EQ(Hold::FileName("c:\\\x95\x5C.exe", ShiftJisStep), "\x95\x5C.exe.hold");
}

TEST(HoldFile, TheRecordShowsItsFirstLineUpTo200Characters) {
    const std::string longLine(250, 'x');
    // A double-byte character counts once, and is never cut in two.
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "\x82\xA0";
    const struct {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"one line", "Player update by IT", "Player update by IT"},
        {"CR LF", "Player update by IT\r\nsecond line\r\n", "Player update by IT"},
        {"LF", "first\nsecond", "first"},
        {"empty", "", ""},
        {"empty first line", "\r\nsecond", ""},
        {"zero byte", std::string("before\0after", 12), "before"},
        {"tab kept", "a\tb", "a\tb"},
        {"long", longLine, std::string(200, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(Hold::FirstLine(c.text, ByteStep), c.shown) << c.name;
    const std::string shown = Hold::FirstLine(wide, ShiftJisStep);
    EXPECT_EQ(shown.size(), 400u);
    EXPECT_EQ(Hold::FirstLine(std::string(199, 'x') + "\x82\xA0" + "y", ShiftJisStep), std::string(199, 'x') + "\x82\xA0");
}

TEST(HoldFile, MinutesHeldAreWhole) {
    EXPECT_EQ(Hold::HeldMinutes(0), 0u);
    EXPECT_EQ(Hold::HeldMinutes(59999), 0u);
    EXPECT_EQ(Hold::HeldMinutes(180000), 3u);
    EXPECT_EQ(Hold::HeldMinutes(3 * 86400000ull), 4320u);
}

}  // namespace
