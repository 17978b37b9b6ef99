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

std::string ProgramName(const std::string& imagePath, Arguments::CharStep step) {
    std::string name = imagePath.substr(Arguments::FolderOf(imagePath, step).size());
    // No trail byte of a double-byte character is a dot, so a plain search is safe.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name.empty() ? "process" : name;
}

bool IsDumpFileName(const std::string& name) {
    if (name.size() <= kStampLength + kExtensionLength) return false;
    if (name.compare(name.size() - kExtensionLength, kExtensionLength, kExtension) != 0) return false;
    const std::size_t at = name.size() - kExtensionLength - kStampLength;
    return name[at] == '_' && AllOf(name, at + 1, 8, IsDigit) && name[at + 9] == '_' &&
           AllOf(name, at + 10, 6, IsDigit) && name[at + 16] == '_' && AllOf(name, at + 17, 8, IsUpperHexDigit);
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
