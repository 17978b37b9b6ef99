// Text and number conversions that the programs' messages and log records are
// made of. Portable: no Windows headers.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace Text {

// Raised by the number parsers; callers catch it where they parse. Not a
// std::runtime_error: that class would bring the library's second, older
// string into both programs (about 45 KB), for one message.
struct ConversionError : std::exception {
    explicit ConversionError(const std::string& text);
    const char* what() const noexcept override;

private:
    std::string message;
};

std::string UpperCaseAscii(std::string text);
int Position(const std::string& part, const std::string& text);
bool StartsWith(const std::string& text, const std::string& part);
bool Contains(const std::string& text, const std::string& part);

std::int32_t ParseDecimal(const std::string& text);
std::uint32_t ParseHexArgument(const std::string& text);

std::string HexText(std::uint32_t value, int digits);
std::string DecimalText(std::int32_t value);

}  // namespace Text
