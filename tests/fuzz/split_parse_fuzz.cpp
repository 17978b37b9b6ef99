// Fuzz target for the command-line splitter, the number parsers and the
// watchdog's reading of its arguments: checks properties, not the code again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/arguments.h"
#include "common/text.h"
#include "tests/unit/dbcs_step.h"
#include "watchdog/config.h"
#include "watchdog/eventlog.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

bool HasControlOtherThanTab(const std::string& text) {
    for (char c : text) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (code >= 1 && code < 32 && c != '\t') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto bytes = Arguments::SplitCommandLine(text, Arguments::ByteStep);
    for (const std::string& argument : bytes) {
        Check(!argument.empty());
        Check(argument.find('"') == std::string::npos);
    }
    for (const std::string& argument : Arguments::SplitCommandLine(text, ShiftJisStep)) Check(!argument.empty());

    // Parameters handed to the restarted program split back into the same arguments.
    const WatchdogConfig config = Config::ReadWatchdogConfig(bytes);
    Check(config.MissLimit == config.Timeout - 1 && config.Timeout >= 0);
    if (bytes.size() > 1) {
        bool plain = true;
        for (std::size_t i = 1; i < bytes.size(); ++i) plain = plain && !HasControlOtherThanTab(bytes[i]);
        if (plain) {
            const auto again = Arguments::SplitCommandLine("p " + Config::JoinParameters(bytes, 1), Arguments::ByteStep);
            Check(again.size() == bytes.size() && std::equal(again.begin() + 1, again.end(), bytes.begin() + 1));
        }
    }
    EventLog::StartRecord(bytes, "now");

    try {
        const std::int32_t n = Text::ParseDecimal(text);
        Check(Text::ParseDecimal(Text::DecimalText(n)) == n);
    } catch (const Text::ConversionError&) {
    }
    try {
        const std::uint32_t v = Text::ParseHexArgument(text);
        Check(Text::ParseHexArgument(Text::HexText(v, 8)) == v);
    } catch (const Text::ConversionError&) {
    }

    if (size >= 5) {
        std::int32_t n;
        std::memcpy(&n, data, sizeof n);
        Check(Text::ParseDecimal(Text::DecimalText(n)) == n);
        const std::uint32_t v = static_cast<std::uint32_t>(n);
        const int digits = data[4] % 12;
        Check(Text::ParseHexArgument(Text::HexText(v, digits)) == v);
        Check(static_cast<std::uint32_t>(Text::ParseDecimal("$" + Text::HexText(v, digits))) == v);
    }
    return 0;
}
