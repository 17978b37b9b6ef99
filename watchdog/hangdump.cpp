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

bool IsDumpOf(const std::string& name, const std::string& program) {
    // Byte for byte: a name that differs only in case may be another
    // program's in a double-byte code page, and is left alone.
    return IsDumpFileName(name) && name.size() == program.size() + kStampLength + kExtensionLength &&
           name.compare(0, program.size(), program) == 0;
}

std::vector<std::string> DumpsToRemove(const std::vector<DumpFile>& files, const std::string& program,
                                       const std::string& justWritten, std::size_t keep) {
    std::vector<DumpFile> dumps;
    for (const DumpFile& file : files)
        if (file.name != justWritten && IsDumpOf(file.name, program)) dumps.push_back(file);
    // Newest first by the file's time; the name orders files of one time.
    std::sort(dumps.begin(), dumps.end(), [](const DumpFile& a, const DumpFile& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    // The one just written is among those kept.
    const std::size_t others = keep > 0 ? keep - 1 : 0;
    std::vector<std::string> removed;
    for (std::size_t i = others; i < dumps.size(); ++i) removed.push_back(dumps[i].name);
    return removed;
}

namespace {

// MINIDUMP_HEADER and MINIDUMP_DIRECTORY as dbghelp writes them, little-endian.
constexpr std::uint32_t kDumpSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kDumpVersion = 0xA793;        // MINIDUMP_VERSION, the low word of Version
constexpr std::uint64_t kHeaderSize = 32;
constexpr std::uint64_t kDirectoryEntrySize = 12;

std::uint32_t Read32(const std::string& content, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(content[at + static_cast<unsigned>(i)]);
    return value;
}

}  // namespace

bool DumpIsWhole(const std::string& content) {
    const std::uint64_t size = content.size();
    if (size < kHeaderSize) return false;
    if (Read32(content, 0) != kDumpSignature || (Read32(content, 4) & 0xFFFF) != kDumpVersion) return false;
    const std::uint64_t streams = Read32(content, 8), directory = Read32(content, 12);
    // Sums of 32-bit values in 64 bits: none overflows.
    if (streams == 0 || directory + streams * kDirectoryEntrySize > size) return false;
    for (std::uint64_t i = 0; i < streams; ++i) {
        const std::uint64_t entry = directory + i * kDirectoryEntrySize;
        const std::uint64_t dataSize = Read32(content, entry + 4), rva = Read32(content, entry + 8);
        if (rva + dataSize > size) return false;
    }
    return true;
}

}  // namespace HangDump
