// Splitting the command line and finding a path's folder.
#include <gtest/gtest.h>

#include "common/arguments.h"
#include "tests/unit/dbcs_step.h"

namespace {

using Arguments::ByteStep;
using Arguments::SplitCommandLine;
using List = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    List expected;  // without the program name
};

// A row names itself in the output (its name, not its bytes).
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesTheArgumentsAfterTheProgram) {
    const List all = SplitCommandLine(GetParam().line, ByteStep);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(List(all.begin() + 1, all.end()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(
        SplitCase{"QuotedBlankKept", "p \"a b\" c", {"a b", "c"}},
        SplitCase{"QuotePairInsideJoins", "p a\"\"b", {"ab"}},
        SplitCase{"QuotePairAtStartIsSkipped", "p \"\" x", {"x"}},
        SplitCase{"NothingAfterProgram", "p", {}},
        SplitCase{"TrailingBlanks", "p a  \t ", {"a"}},
        SplitCase{"ControlCharactersSeparate", "p a\x01" "b\x1f" "c", {"a", "b", "c"}},
        SplitCase{"TabInsideQuotes", "p \"a\tb\"", {"a\tb"}},
        SplitCase{"OpenQuoteRunsToEnd", "p \"a b", {"a b"}},
        SplitCase{"QuoteInMiddleOfArgument", "p c:\\\"my files\"\\x", {"c:\\my files\\x"}},
        SplitCase{"QuotedProgramName", "\"c:\\a b\\p.exe\" /l 1", {"/l", "1"}},
        SplitCase{"LoneQuoteEndsCounting", "p a \"", {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Split, ProgramNameIsFirst) {
    EXPECT_EQ(SplitCommandLine("\"c:\\a b\\p.exe\" x", ByteStep).front(), "c:\\a b\\p.exe");
    EXPECT_TRUE(SplitCommandLine("   ", ByteStep).empty());
    EXPECT_TRUE(SplitCommandLine("", ByteStep).empty());
}

TEST(Split, DoubleByteTrailIsNeverAQuoteOrSeparator) {
    // 0x81 0x22 and 0x81 0x20 are single characters in a double-byte code page.
    const std::string line = "p a\x81\"b \x81 c";
    EXPECT_EQ(SplitCommandLine(line, ShiftJisStep), (List{"p", "a\x81\"b", "\x81 c"}));
    // Stepping by bytes, the same trail bytes open a quote and separate.
    EXPECT_EQ(SplitCommandLine(line, ByteStep), (List{"p", "a\x81" "b \x81 c"}));
}

TEST(Split, StepThatStallsStillAdvances) {
    const auto stall = [](std::string_view, std::size_t at) { return at; };
    EXPECT_EQ(SplitCommandLine("p a b", stall), (List{"p", "a", "b"}));
}

TEST(FolderOf, EndsAtLastBackslashOrColon) {
    using Arguments::FolderOf;
    EXPECT_EQ(FolderOf("c:\\tools\\dog.exe", ByteStep), "c:\\tools\\");
    EXPECT_EQ(FolderOf("c:dog.exe", ByteStep), "c:");
    EXPECT_EQ(FolderOf("dog.exe", ByteStep), "");
    // \x95\x5C is one double-byte character whose trail byte is a backslash.
    EXPECT_EQ(FolderOf("c:\\\x95\x5C\\dog.exe", ShiftJisStep), "c:\\\x95\x5C\\");
    EXPECT_EQ(FolderOf("c:\\a\x95\x5C" "dog.exe", ShiftJisStep), "c:\\");
}

TEST(ArgumentAt, EmptyPastTheEnd) {
    const List list{"p", "a"};
    EXPECT_EQ(Arguments::ArgumentAt(list, 1), "a");
    EXPECT_EQ(Arguments::ArgumentAt(list, 2), "");
}

}  // namespace
