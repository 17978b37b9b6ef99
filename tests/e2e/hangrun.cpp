// A hung application recovered by a watchdog with M, and the folder its dumps go to.
#include "tests/e2e/hangrun.h"

#include <algorithm>
#include <regex>

#include "tests/e2e/harness.h"

namespace HangRun {

using namespace Harness;

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Matching(const std::vector<std::string>& names, const std::string& pattern) {
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (std::regex_match(name, std::regex(pattern))) found.push_back(name);
    return found;
}

Recovered Recover(const std::string& folder, const Hang& hang) {
    const std::string watchdog = Guarded::CopyOfWatchdog(folder);
    const std::string report = FreshDir(hang.appFolder) + "report.txt";
    Recovered run;
    run.app = Guarded::Start(report, "--report " + report + " " + hang.appOptions);
    if (hang.prepare) hang.prepare(run.app);
    const Process dog = Start(Quote(watchdog) + " " + hang.letters + " " + Guarded::Target(run.app, hang.timeout) +
                              " " + Quote(Guarded::AppPath()) + " --report " + report);
    run.messages = DismissBoxesUntilExit(dog, kExitWaitMs);
    run.exitCode = WaitExit(dog, 0);
    run.log = ReadLines(folder + "WatchDog.log");
    run.reports = Guarded::WaitForReports(report, 2, 20000).size();
    return run;
}

}  // namespace HangRun
