// A character step for a double-byte code page (Shift-JIS lead bytes), standing
// in for CharNextA under code page 932.
#pragma once
#include <string_view>

inline std::size_t ShiftJisStep(std::string_view text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return lead && at + 1 < text.size() ? at + 2 : at + 1;
}
