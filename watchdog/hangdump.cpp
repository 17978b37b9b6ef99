// Names of the hang dumps and which of them are kept; see hangdump.h.
#include "watchdog/hangdump.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace HangDump {

namespace {

constexpr char kExtension[] = ".dmp";
constexpr std::size_t kExtensionLength = sizeof kExtension - 1;
// "_yyyymmdd_hhmmss_XXXXXXXX" before the extension.
constexpr std::size_t kStampLength = 1 + 8 + 1 + 6 + 1 + 8;

bool AllOf(const std::string& text, std::size_t at, std::size_t count, bool (*accept)(char)) {
    for (std::size_t i = at; i < at + count; ++i)
        if (!accept(text[i])) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What Windows refuses in a file name: control characters and < > : " / \ | ? *.
bool IsForbiddenInFileName(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'\\' || c == u'|' ||
           c == u'?' || c == u'*';
}

// A single byte is looked at again, whatever character gave it: a best fit
// (U+FF3C to a backslash) would otherwise slip a separator in.
bool IsUsableInFileName(const std::string& bytes) {
    return !bytes.empty() && !(bytes.size() == 1 && IsForbiddenInFileName(static_cast<unsigned char>(bytes[0])));
}

// "yyyymmdd_hhmmss" of a dump file name: what its time sorts by.
std::string TimeOf(const std::string& name) {
    return name.substr(name.size() - kExtensionLength - kStampLength + 1, 15);
}

}  // namespace

std::string DumpFileName(const std::string& program, const DateTime::Moment& moment, std::uint32_t processId) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d_", moment.year, moment.month, moment.day,
                  moment.hour, moment.minute, moment.second);
    return program + stamp + Text::HexText(processId, 8) + kExtension;
}

std::string PartialName(const std::string& fileName) { return fileName + ".part"; }

std::string ProgramName(std::u16string_view imagePath, AnsiCharacter toAnsi) {
    // In UTF-16 no unit of another character is a backslash, a colon or a dot.
    std::u16string_view name = imagePath;
    const std::size_t folderEnd = name.find_last_of(u"\\:");
    if (folderEnd != std::u16string_view::npos) name.remove_prefix(folderEnd + 1);
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) name = name.substr(0, dot);
    if (name.empty()) return "process";

    std::string program;
    for (std::size_t at = 0; at < name.size();) {
        const bool pair = IsHighSurrogate(name[at]) && at + 1 < name.size() && IsLowSurrogate(name[at + 1]);
        const std::u16string_view character = name.substr(at, pair ? 2 : 1);
        at += character.size();
        const bool lone = !pair && (IsHighSurrogate(character[0]) || IsLowSurrogate(character[0]));
        std::string bytes;
        if (!lone && !IsForbiddenInFileName(character[0]) && toAnsi(character, &bytes) && IsUsableInFileName(bytes))
            program += bytes;
        else
            program += '_';
    }
    return program;
}

bool IsDumpFileName(const std::string& name) {
    if (name.size() <= kStampLength + kExtensionLength) return false;
    if (name.compare(name.size() - kExtensionLength, kExtensionLength, kExtension) != 0) return false;
    const std::size_t at = name.size() - kExtensionLength - kStampLength;
    return name[at] == '_' && AllOf(name, at + 1, 8, IsDigit) && name[at + 9] == '_' &&
           AllOf(name, at + 10, 6, IsDigit) && name[at + 16] == '_' && AllOf(name, at + 17, 8, IsUpperHexDigit);
}

bool DumpThreadFinishes(std::atomic<int>& state) {
    int running = kDumpRunning;
    return state.compare_exchange_strong(running, kDumpFinishing);
}

bool RecoveryAbandons(std::atomic<int>& state) {
    int running = kDumpRunning;
    return state.compare_exchange_strong(running, kDumpAbandoned);
}

std::vector<std::string> DumpsToRemove(const std::vector<std::string>& names, std::size_t keep) {
    std::vector<std::string> dumps;
    for (const std::string& name : names)
        if (IsDumpFileName(name)) dumps.push_back(name);
    // Newest first: by the time in the name, whatever program it is of.
    std::sort(dumps.begin(), dumps.end(), [](const std::string& a, const std::string& b) {
        const std::string timeA = TimeOf(a), timeB = TimeOf(b);
        return timeA != timeB ? timeA > timeB : a > b;
    });
    if (dumps.size() <= keep) return {};
    return std::vector<std::string>(dumps.begin() + static_cast<std::ptrdiff_t>(keep), dumps.end());
}

}  // namespace HangDump
