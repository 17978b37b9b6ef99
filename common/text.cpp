// Text and number conversions shared by both programs.
#include "common/text.h"

namespace Text {

ConversionError::ConversionError(const std::string& text)
    : message("'" + text + "' is not a valid integer value") {}

const char* ConversionError::what() const noexcept { return message.c_str(); }

std::string UpperCaseAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int Position(const std::string& part, const std::string& text) {
    const std::size_t at = text.find(part);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool StartsWith(const std::string& text, const std::string& part) { return Position(part, text) == 1; }
bool Contains(const std::string& text, const std::string& part) { return Position(part, text) != 0; }

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits up to the end: at most eight significant ones, the 32
// bits taken as they come.
std::int32_t ParseHexDigits(const std::string& text, std::size_t at, const std::string& whole) {
    if (at >= text.size()) throw ConversionError(whole);
    std::uint32_t value = 0;
    int significant = 0;
    for (; at < text.size(); ++at) {
        const int digit = HexDigitValue(text[at]);
        if (digit < 0) throw ConversionError(whole);
        if (significant > 0 || digit != 0) ++significant;
        if (significant > 8) throw ConversionError(whole);
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ParseDecimalDigits(const std::string& text, std::size_t at, bool negative,
                                const std::string& whole) {
    if (at >= text.size()) throw ConversionError(whole);
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') throw ConversionError(whole);
        value = value * 10 + (c - '0');
        if (value > limit) throw ConversionError(whole);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::int32_t ParseDecimal(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) throw ConversionError(text);
    const char first = text[at];
    if (first == '+' || first == '-') return ParseDecimalDigits(text, at + 1, first == '-', text);
    if (first == '$' || first == 'x' || first == 'X') return ParseHexDigits(text, at + 1, text);
    if (first == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X'))
        return ParseHexDigits(text, at + 2, text);
    return ParseDecimalDigits(text, at, false, text);
}

// The argument is read as the literal "$0" followed by it, so the empty text is 0
// and every character must be a hexadecimal digit.
std::uint32_t ParseHexArgument(const std::string& text) {
    return static_cast<std::uint32_t>(ParseDecimal("$0" + text));
}

std::string HexText(std::uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string reversed;
    do {
        reversed += kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(reversed.size()) < digits) reversed += '0';
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string DecimalText(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace Text
