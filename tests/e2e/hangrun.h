// A hung application recovered by a watchdog with M, and the folder its dumps
// go to, for the hang dump's end-to-end tests.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/guarded.h"

namespace HangRun {

// Recovery waits up to 10 s for the dump, which takes Wine seconds.
constexpr DWORD kExitWaitMs = 60000;

// The names in `folder` (files and folders), sorted.
std::vector<std::string> Entries(const std::string& folder);
// Those of `names` that match the regular expression `pattern` whole.
std::vector<std::string> Matching(const std::vector<std::string>& names, const std::string& pattern);

// The hang: the watchdog's letters and timeout, and the hung application's options.
struct Hang {
    std::string letters = "/LM";
    std::string appOptions = "--mode hang";
    int timeout = 2;
    std::string appFolder = "app";  // for the application's report
    // Runs once the application is up, before the watchdog starts.
    std::function<void(const Guarded::Report&)> prepare;
};

// What the recovery gave: the hung copy, the watchdog's exit code and boxes,
// its log, and how many copies reported.
struct Recovered {
    Guarded::Report app;
    DWORD exitCode = 0;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    std::size_t reports = 0;
};

// A hung application guarded by the watchdog copy in `folder`, recovered (and
// restarted); its messages pressed away, its log read after its end.
Recovered Recover(const std::string& folder, const Hang& hang);

}  // namespace HangRun
