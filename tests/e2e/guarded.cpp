// Starting the guarded test application, alone or kept by a watchdog of the
// test's own, and reading what it reports.
#include "tests/e2e/guarded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/watchdog_log.h"

namespace Guarded {

std::string AppPath() { return Harness::BuildDir() + "guarded_app.exe"; }
std::string WatchdogPath() { return Harness::ProgramDir() + "Zorvadog.exe"; }

std::vector<Report> ReadReports(const std::string& path) {
    std::vector<Report> reports;
    Report current;
    bool open = false;
    for (const std::string& line : Harness::ReadLines(path)) {
        if (line.rfind("ready ", 0) == 0) {
            current = Report();
            unsigned long pid = 0, window = 0;
            std::sscanf(line.c_str(), "ready %lx %lx", &pid, &window);
            current.processId = pid;
            current.window = static_cast<std::uint32_t>(window);
            open = true;
        } else if (open && line.rfind("priority ", 0) == 0) {
            current.priorityClass = std::strtoul(line.c_str() + 9, nullptr, 16);
        } else if (open && line.rfind("crtarg ", 0) == 0) {
            current.crtArguments.push_back(line.substr(7));
        } else if (open && line.rfind("arg ", 0) == 0) {
            current.arguments.push_back(line.substr(4));
        } else if (open && line == "end") {
            reports.push_back(current);
            open = false;
        } else if (line.rfind("remade ", 0) == 0) {
            unsigned long pid = 0, window = 0;
            std::sscanf(line.c_str(), "remade %lx %lx", &pid, &window);
            for (Report& report : reports)
                if (report.processId == pid) report.remadeWindow = static_cast<std::uint32_t>(window);
        }
    }
    return reports;
}

std::vector<Report> WaitForReports(const std::string& path, std::size_t count, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<Report> reports = ReadReports(path);
        if (reports.size() >= count || GetTickCount() - start > ms) return reports;
        Sleep(50);
    }
}

Report Start(const std::string& reportPath, const std::string& options, Harness::Process* process) {
    const std::size_t before = ReadReports(reportPath).size();
    const Harness::Process started = Harness::Start(Harness::Quote(AppPath()) + " " + options);
    if (process) *process = started;
    const std::vector<Report> reports = WaitForReports(reportPath, before + 1, 20000);
    EXPECT_GT(reports.size(), before) << "the guarded application did not report";
    return reports.size() > before ? reports[before] : Report();
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string PaddedHex(std::uint32_t value, std::size_t digits) {
    std::string text = Hex(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::string CopyOf(const std::string& path, const std::string& folder) {
    const std::string copy = folder + path.substr(path.find_last_of('\\') + 1);
    EXPECT_TRUE(CopyFileA(path.c_str(), copy.c_str(), FALSE)) << "cannot copy " << path << " to " << folder;
    return copy;
}

std::string CopyOfWatchdog(const std::string& folder) { return CopyOf(WatchdogPath(), folder); }

const std::string kLogDateTime = WatchdogLog::kDateTimePattern;

std::string Target(const Report& app, int timeout) {
    return Hex(app.processId) + " " + Hex(app.window) + " " + std::to_string(timeout);
}

Keeper PrepareKeeper(const std::string& name) {
    Keeper keeper;
    keeper.folder = Harness::FreshDir(name);
    keeper.log = keeper.folder + "WatchDog.log";
    keeper.report = keeper.folder + "report.txt";
    keeper.watchdog = CopyOfWatchdog(keeper.folder);
    keeper.app = CopyOf(AppPath(), keeper.folder);
    return keeper;
}

Keeper PrepareKeeper(const std::string& name, const std::string& ini) {
    Keeper keeper = PrepareKeeper(name);
    Harness::WriteWholeFile(keeper.folder + "Zorvadog.ini", ini);
    return keeper;
}

std::string AppCommand(const Keeper& keeper, const std::string& options) {
    return Harness::Quote(keeper.app) + " --report " + keeper.report + " --show " + options;
}

void StartKeeping(Keeper& keeper, const std::string& letters, const std::string& options) {
    keeper.dog = Harness::Start(Harness::Quote(keeper.watchdog) + " " + letters + " " + AppCommand(keeper, options));
}

Report StartCopy(const Keeper& keeper) {
    Harness::Start(AppCommand(keeper, ""));
    const std::vector<Report> reports = WaitForReports(keeper.report, 1, 40000);
    EXPECT_EQ(reports.size(), 1u) << "the keeper's copy did not report";
    return reports.empty() ? Report() : reports[0];
}

}  // namespace Guarded
