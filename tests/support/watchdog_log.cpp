// Reading the watchdog's log back; see watchdog_log.h.
#include "tests/support/watchdog_log.h"

#include <algorithm>
#include <regex>

#include "tests/support/winproc.h"

namespace WatchdogLog {

std::vector<std::string> Kinds(const std::vector<std::string>& lines) {
    const std::regex dated(std::string(" ") + kDateTimePattern);
    std::vector<std::string> kinds;
    for (const std::string& line : lines) {
        std::smatch match;
        kinds.push_back(std::regex_search(line, match, dated) ? match.prefix().str() : line);
    }
    return kinds;
}

std::size_t Count(const std::vector<std::string>& kinds, const std::string& kind) {
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

std::vector<Guarding> Resumed(const std::string& logPath) {
    const std::regex resume("^Watchdog resume .* --> Process handle: ([0-9A-F]{9}), Window handle: ([0-9A-F]{8})$");
    std::vector<Guarding> resumed;
    for (const std::string& line : WinProc::ReadLines(logPath)) {
        std::smatch match;
        if (std::regex_match(line, match, resume))
            resumed.push_back({static_cast<DWORD>(std::stoul(match[1], nullptr, 16)),
                               static_cast<std::uint32_t>(std::stoul(match[2], nullptr, 16))});
    }
    return resumed;
}

std::vector<Guarding> WaitForResumed(const std::string& logPath, std::size_t count, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<Guarding> resumed = Resumed(logPath);
        if (resumed.size() >= count || GetTickCount() - start > ms) return resumed;
        Sleep(50);
    }
}

}  // namespace WatchdogLog
