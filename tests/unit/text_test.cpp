// Number parsing and text helpers.
#include <gtest/gtest.h>

#include <climits>

#include "common/text.h"

namespace {

using namespace Text;

struct ParseCase {
    std::string text;
    bool valid;
    std::int64_t value;
};

TEST(ParseDecimal, Table) {
    const ParseCase cases[] = {
        {"10", true, 10},          {" -3", true, -3},        {"$14", true, 20},
        {"-2147483648", true, INT_MIN}, {"2147483647", true, INT_MAX}, {"+7", true, 7},
        {"010", true, 10},         {"0", true, 0},           {"x1f", true, 31},
        {"X1F", true, 31},         {"0x10", true, 16},       {"0XfF", true, 255},
        {"$FFFFFFFF", true, -1},   {"$80000000", true, INT_MIN}, {"$000000001", true, 1},
        {"10s", false, 0},         {"", false, 0},           {"-$14", false, 0},
        {"2147483648", false, 0},  {"-2147483649", false, 0}, {"   ", false, 0},
        {"+", false, 0},           {"$", false, 0},          {"0x", false, 0},
        {"10 ", false, 0},         {"$100000000", false, 0}, {"1.5", false, 0},
        {"99999999999999999999", false, 0}, {"--1", false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        if (c.valid) {
            EXPECT_EQ(ParseDecimal(c.text), c.value);
        } else {
            EXPECT_THROW(ParseDecimal(c.text), ConversionError);
        }
    }
}

TEST(ParseDecimal, ErrorNamesTheText) {
    try {
        ParseDecimal("10s");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'10s' is not a valid integer value");
    }
}

TEST(ParseHexArgument, Table) {
    const ParseCase cases[] = {
        {"", true, 0},           {"00ef5", true, 0xEF5},    {"FFFFFFFF", true, 0xFFFFFFFF},
        {"001a0", true, 0x1A0},  {"80000000", true, 0x80000000}, {"0000000001", true, 1},
        {"0x1A", false, 0},      {" 1A", false, 0},         {"100000000", false, 0},
        {"-1", false, 0},        {"zz", false, 0},          {"1A ", false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        if (c.valid) {
            EXPECT_EQ(ParseHexArgument(c.text), static_cast<std::uint32_t>(c.value));
        } else {
            EXPECT_THROW(ParseHexArgument(c.text), ConversionError);
        }
    }
}

TEST(HexText, PadsButNeverCuts) {
    EXPECT_EQ(HexText(0x1A0, 8), "000001A0");
    EXPECT_EQ(HexText(0x1A0, 9), "0000001A0");
    EXPECT_EQ(HexText(0xEF5, 9), "000000EF5");
    EXPECT_EQ(HexText(0xDEADBEEF, 2), "DEADBEEF");
    EXPECT_EQ(HexText(0, 0), "0");
}

TEST(DecimalText, SignedWithoutPadding) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(20), "20");
    EXPECT_EQ(DecimalText(-1), "-1");
    EXPECT_EQ(DecimalText(INT_MIN), "-2147483648");
}

TEST(UpperCaseAscii, OnlyAsciiLettersChange) {
    EXPECT_EQ(UpperCaseAscii("/lsi"), "/LSI");
    EXPECT_EQ(UpperCaseAscii("\xe9\xe0z{`@"), "\xe9\xe0Z{`@");
}

TEST(Position, OneBasedOrZero) {
    EXPECT_EQ(Position("/", "/lsi"), 1);
    EXPECT_EQ(Position("S", "/LSI"), 3);
    EXPECT_EQ(Position("x", "/LSI"), 0);
    EXPECT_TRUE(StartsWith("/WTMX", "/WTM"));
    EXPECT_FALSE(StartsWith("X/WTM", "/WTM"));
    EXPECT_TRUE(Contains("X/WTM", "/WTM"));
}

}  // namespace
