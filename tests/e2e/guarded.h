// Starting the guarded test application, alone or kept by a watchdog of the
// test's own, and reading what it reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace Guarded {

struct Report {
    DWORD processId = 0;
    std::uint32_t window = 0;
    DWORD priorityClass = 0;
    std::vector<std::string> arguments;     // as the programs here split them
    std::vector<std::string> crtArguments;  // as the C runtime splits them
    std::uint32_t remadeWindow = 0;         // its main window made again (--remake-after)
};

std::string AppPath();
std::string WatchdogPath();
std::vector<Report> ReadReports(const std::string& path);
// Waits until `count` copies have reported; returns what there is by then.
std::vector<Report> WaitForReports(const std::string& path, std::size_t count, DWORD ms);
// Starts the application with `options` (which must name a --report file)
// and waits until its window exists.
Report Start(const std::string& reportPath, const std::string& options, Harness::Process* process = nullptr);
std::string Hex(std::uint32_t value);
// In `digits` digits at least, as the watchdog's messages and log write ids.
std::string PaddedHex(std::uint32_t value, std::size_t digits);
// A copy of the watchdog in `folder`, so that its log and dumps there are the test's own.
std::string CopyOfWatchdog(const std::string& folder);
// A copy of the program at `path` in `folder`: a watchdog with R keeps one
// program (by its full path) at a time, and takes on a copy of it that runs
// already, so tests side by side each keep a program of their own.
std::string CopyOf(const std::string& path, const std::string& folder);
// The date and time of a log record, in the formats of the tests' Wine prefix.
extern const std::string kLogDateTime;
// "PID HWND TIMEOUT" for the watchdog's command line.
std::string Target(const Report& app, int timeout);

// A watchdog with K or R in a folder of the test's own, beside a copy of the
// application that it keeps: its log and the application's report are there.
struct Keeper {
    std::string folder, log, report, watchdog, app;
    Harness::Process dog;
};
// The folder FreshDir(name) with the copies; with `ini`, Zorvadog.ini holding
// it beside them (an empty one is a settings file too, of defaults only).
Keeper PrepareKeeper(const std::string& name);
Keeper PrepareKeeper(const std::string& name, const std::string& ini);
// The keeper's copy of the application with `options`: its window shown, its report the keeper's.
std::string AppCommand(const Keeper& keeper, const std::string& options);
// Starts the keeper's watchdog with `letters`, keeping the application (with `options`) running.
void StartKeeping(Keeper& keeper, const std::string& letters, const std::string& options = "");
// A copy of the keeper's application started by the test, before its
// watchdog; waits for its report, which is empty when none came.
Report StartCopy(const Keeper& keeper);

}  // namespace Guarded
