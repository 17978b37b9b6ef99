// The watchdog's log read back by the end-to-end tests and the demo: each
// record's kind, and what the resume records say is guarded.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace WatchdogLog {

// The date and time of a record, in the formats of the tests' Wine prefix.
constexpr char kDateTimePattern[] = R"(\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}:\d{2} [AP]M)?)";

// Each record cut to its kind: the words before its date ("Crash!",
// "Watchdog resume", "Program end", ...).
std::vector<std::string> Kinds(const std::vector<std::string>& lines);
std::size_t Count(const std::vector<std::string>& kinds, const std::string& kind);

struct Guarding {
    DWORD processId = 0;
    std::uint32_t window = 0;
};
// The process and window of each "Watchdog resume" record of the log file, in order.
std::vector<Guarding> Resumed(const std::string& logPath);
// Waits until the log has `count` of them; returns what there is by then.
std::vector<Guarding> WaitForResumed(const std::string& logPath, std::size_t count, DWORD ms);

}  // namespace WatchdogLog
