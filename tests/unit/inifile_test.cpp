// The settings file's text as the watchdog reads it: the byte-order mark it
// looks at itself, and sections and keys by the rules of Windows' profile calls.
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/unit/dbcs_step.h"
#include "watchdog/inifile.h"
#include "watchdog/settings.h"

namespace {

using namespace std::string_literals;
using IniFile::Encoding;

struct MarkCase {
    const char* name;
    std::string bytes;
    Encoding encoding;
    std::string body;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class IniMark : public testing::TestWithParam<MarkCase> {};

TEST_P(IniMark, TellsTheEncodingAndDropsTheMark) {
    const IniFile::Unmarked unmarked = IniFile::Unmark(GetParam().bytes);
    EXPECT_EQ(unmarked.encoding, GetParam().encoding);
    EXPECT_EQ(unmarked.body, GetParam().body);
}

const std::string kUtf16Le = "[\0D\0]\0"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, IniMark,
    testing::Values(MarkCase{"NoMark", "[Defaults]\r\n", Encoding::Ansi, "[Defaults]\r\n"},
                    MarkCase{"Utf8", "\xEF\xBB\xBF[Defaults]\r\n", Encoding::Utf8, "[Defaults]\r\n"},
                    MarkCase{"Utf16LittleEndian", "\xFF\xFE" + kUtf16Le, Encoding::Utf16, kUtf16Le},
                    // Turned round to little-endian.
                    MarkCase{"Utf16BigEndian", "\xFE\xFF\0[\0D\0]"s, Encoding::Utf16, kUtf16Le},
                    MarkCase{"Utf16HalfACharacterAtTheEnd", "\xFF\xFE" + kUtf16Le + "x", Encoding::Utf16, kUtf16Le},
                    MarkCase{"OnlyTheMark", "\xEF\xBB\xBF", Encoding::Utf8, ""},
                    MarkCase{"Utf16OnlyTheMark", "\xFF\xFE", Encoding::Utf16, ""},
                    // Not a whole mark: text in the ANSI code page (0xEF 0xBB is "ï»" in 1252).
                    MarkCase{"TwoBytesOfTheUtf8Mark", "\xEF\xBB[D]", Encoding::Ansi, "\xEF\xBB[D]"},
                    MarkCase{"OneByte", "\xFF", Encoding::Ansi, "\xFF"},
                    MarkCase{"Empty", "", Encoding::Ansi, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    std::string text;
    bool found;
    std::string value;  // of LogFolder in [Defaults], when found
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsTheValueAsWindowsDoes) {
    const std::vector<IniFile::Section> sections = IniFile::Parse(GetParam().text, Arguments::ByteStep);
    const IniFile::Section* defaults = IniFile::FindSection(sections, "Defaults", Text::UpperCaseAscii);
    std::string value;
    const bool found = defaults && IniFile::FindValue(*defaults, "LogFolder", Text::UpperCaseAscii, &value);
    EXPECT_EQ(found, GetParam().found);
    if (found && GetParam().found) EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"Plain", "[Defaults]\r\nLogFolder=c:\\logs\r\n", true, "c:\\logs"},
        ReadCase{"AnyCase", "[DEFAULTS]\r\nlogfolder=x\r\n", true, "x"},
        ReadCase{"LfOnly", "[Defaults]\nLogFolder=x", true, "x"},
        ReadCase{"LoneCr", "[Defaults]\rLogFolder=x\r", true, "x"},
        ReadCase{"BlanksAroundEverything", " \t[ \tDefaults\v ]  \r\n \t LogFolder \t=\t x  y \v\r\n", true, "x  y"},
        ReadCase{"EmptyValue", "[Defaults]\r\nLogFolder=\r\n", true, ""},
        ReadCase{"EqualsInTheValue", "[Defaults]\r\nLogFolder=a=b\r\n", true, "a=b"},
        // Comments: a line that begins with ';', after blanks too; nothing else.
        ReadCase{"Comment", "[Defaults]\r\n;LogFolder=x\r\n", false, ""},
        ReadCase{"CommentAfterBlanks", "[Defaults]\r\n \t;LogFolder=x\r\n", false, ""},
        ReadCase{"SemicolonInAValueIsText", "[Defaults]\r\nLogFolder=x ;y\r\n", true, "x ;y"},
        ReadCase{"HashIsNoComment", "[Defaults]\r\n#LogFolder=x\r\nLogFolder=y\r\n", true, "y"},
        // The first of two.
        ReadCase{"FirstOfTwoKeys", "[Defaults]\r\nLogFolder=a\r\nlogfolder=b\r\n", true, "a"},
        ReadCase{"SecondSectionOfANameIsNotRead", "[Defaults]\r\nX=1\r\n[defaults]\r\nLogFolder=b\r\n", false, ""},
        // Quotes: one pair of the same kind around the whole value goes.
        ReadCase{"DoubleQuotes", "[Defaults]\r\nLogFolder=\" c:\\my logs \"\r\n", true, " c:\\my logs "},
        ReadCase{"SingleQuotes", "[Defaults]\r\nLogFolder='x'\r\n", true, "x"},
        ReadCase{"OutermostQuotesOnly", "[Defaults]\r\nLogFolder=\"\"x\"\"\r\n", true, "\"x\""},
        ReadCase{"QuotesOfTwoKinds", "[Defaults]\r\nLogFolder=\"x'\r\n", true, "\"x'"},
        ReadCase{"OneQuote", "[Defaults]\r\nLogFolder=\"\r\n", true, "\""},
        ReadCase{"QuoteInside", "[Defaults]\r\nLogFolder=a\"b\"\r\n", true, "a\"b\""},
        // Brackets: the name ends at the first ']', or at the line's end.
        ReadCase{"TextAfterTheBracketIsNotRead", "[Defaults] LogFolder=x\r\nLogFolder=y\r\n", true, "y"},
        ReadCase{"NameEndsAtTheFirstBracket", "[Defaults]x]\r\nLogFolder=y\r\n", true, "y"},
        ReadCase{"NoClosingBracket", "[Defaults\r\nLogFolder=y\r\n", true, "y"},
        ReadCase{"BracketNotAtTheStart", "x[Defaults]\r\nLogFolder=y\r\n", false, ""},
        // Lines that are no keys.
        ReadCase{"KeyBeforeAnySection", "LogFolder=x\r\n[Defaults]\r\n", false, ""},
        ReadCase{"NoEquals", "[Defaults]\r\nLogFolder\r\n", false, ""},
        // Windows keeps names and values as C strings.
        ReadCase{"ValueEndsAtAZeroByte", "[Defaults]\r\nLogFolder=a\0b\r\n"s, true, "a"},
        ReadCase{"NoSection", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, ADoubleByteTrailIsNoBracket) {
    // Under code page 932 0x95 0x5D is one character, its trail byte a ']'.
    const std::string text = "[\x95]x]\r\nK=1\r\n";
    const std::vector<IniFile::Section> sections = IniFile::Parse(text, ShiftJisStep);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "\x95]x");
    // Stepping by bytes the name would end inside the character.
    EXPECT_EQ(IniFile::Parse(text, Arguments::ByteStep)[0].name, "\x95");
}

// What Windows' profile calls see in a file with a UTF-8 mark, and what the
// watchdog sees: the same file with and without the mark reads the same.
TEST(IniRead, AByteOrderMarkChangesNothing) {
    const std::string text = "[Defaults]\r\nLogFolder=%ProgramData%\\Zorva\r\n[player.exe]\r\nMemoryLimitMB=600\r\n";
    const auto read = [](const std::string& bytes) {
        return Settings::FileOf(IniFile::Parse(IniFile::Unmark(bytes).body, Arguments::ByteStep), "player.exe",
                                Text::UpperCaseAscii, Arguments::ByteStep);
    };
    const Settings::File plain = read(text);
    EXPECT_EQ(plain.defaults, (Settings::Section{{"LogFolder", "%ProgramData%\\Zorva"}}));
    EXPECT_EQ(plain.program, (Settings::Section{{"MemoryLimitMB", "600"}}));
    const Settings::File marked = read("\xEF\xBB\xBF" + text);
    EXPECT_EQ(marked.defaults, plain.defaults);
    EXPECT_EQ(marked.program, plain.program);
    EXPECT_TRUE(marked.ignoredSections.empty());
    // Read with its mark, the first line is no section: [Defaults] is lost.
    const std::vector<IniFile::Section> unmarked = IniFile::Parse("\xEF\xBB\xBF" + text, Arguments::ByteStep);
    EXPECT_EQ(IniFile::FindSection(unmarked, "Defaults", Text::UpperCaseAscii), nullptr);
}

struct SectionsCase {
    const char* name;
    std::string text;
    std::vector<std::string> ignored;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SectionsCase& c, std::ostream* out) { *out << c.name; }

class IgnoredSections : public testing::TestWithParam<SectionsCase> {};

TEST_P(IgnoredSections, AreThoseNeverRead) {
    const Settings::File file = Settings::FileOf(IniFile::Parse(GetParam().text, ShiftJisStep), "player.exe",
                                                 Text::UpperCaseAscii, ShiftJisStep);
    EXPECT_EQ(file.ignoredSections, GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoredSections,
    testing::Values(
        SectionsCase{"None", "[Defaults]\r\n[player.exe]\r\n[other.exe]\r\n", {}},
        SectionsCase{"APath", "[C:\\kiosk\\player.exe]\r\nMemoryLimitMB=600\r\n", {"C:\\kiosk\\player.exe"}},
        SectionsCase{"ASlash", "[kiosk/player.exe]\r\n", {"kiosk/player.exe"}},
        SectionsCase{"ARepeatInAnotherCase", "[player.exe]\r\n[Defaults]\r\n[PLAYER.EXE]\r\n", {"PLAYER.EXE"}},
        SectionsCase{"ARepeatInTheSameCase", "[Defaults]\r\n[Defaults]\r\n[defaults]\r\n", {"Defaults", "defaults"}},
        SectionsCase{"InTheFilesOrder", "[b/x]\r\n[a]\r\n[A]\r\n[c\\y]\r\n", {"b/x", "A", "c\\y"}},
        // 0x95 0x5C is one character under code page 932, its trail byte a '\'.
        SectionsCase{"ADoubleByteTrailIsNoBackslash", "[\x95\\.exe]\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IgnoredSections, NoSectionOfItsOwnWithoutAProgram) {
    const Settings::File file = Settings::FileOf(IniFile::Parse("[Defaults]\r\nRestartLimit=2\r\n[]\r\nRestartLimit=3\r\n",
                                                                Arguments::ByteStep),
                                                 "", Text::UpperCaseAscii, Arguments::ByteStep);
    EXPECT_EQ(file.defaults, (Settings::Section{{"RestartLimit", "2"}}));
    EXPECT_TRUE(file.program.empty());
}

}  // namespace
