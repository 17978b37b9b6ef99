// Many watchdogs writing one log at once while it keeps within its size,
// shared by the end-to-end test and the log's soak (bench/logsoak.cpp): each
// watchdog writes one record of its own, and the files are then read back.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace LogSoak {

struct Plan {
    std::string folder;    // made afresh, with a copy of the watchdog and its settings file
    std::string watchdog;  // the executable copied there
    int watchdogs = 20;    // started at once, round after round
    int rounds = 3;
    std::size_t recordBytes = 24000;  // about, each record with its line end
    int logMaxMB = 1;
    int logFiles = 2;
};

struct Outcome {
    std::size_t started = 0;    // watchdogs, and so records written
    std::size_t exitedWrong = 0;  // watchdogs that did not end with their usage error (2) in time
    std::size_t missing = 0, twice = 0;  // records found in no file, or in more than one place
    std::size_t torn = 0;       // lines that are neither a whole record nor the log's own
    std::size_t continued = 0;  // "Continued from" records: the times the log started again
    std::size_t badFirstLines = 0;  // older files that do not begin with a "Continued from" record
    std::size_t mostFiles = 0;  // most log files seen at once, while they wrote and after
    std::uint64_t largestFile = 0;  // bytes, the largest any log file was seen
    std::size_t longestRecord = 0;  // bytes with the line end
    std::uint64_t totalBytes = 0;   // of the files at the end
    double seconds = 0;
};

// Runs the plan; `progress` hears after each round (may be empty).
Outcome Run(const Plan& plan, const std::function<void(int round, const Outcome&)>& progress);

}  // namespace LogSoak
