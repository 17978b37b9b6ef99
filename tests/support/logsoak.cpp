// Many watchdogs writing one log at once; see logsoak.h.
#include "tests/support/logsoak.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <vector>

#include "tests/support/winproc.h"

namespace LogSoak {

namespace {

constexpr DWORD kExitWaitMs = 120000;
constexpr DWORD kSampleMs = 5;

// Each watchdog's switch: R without a program is a usage error, which the
// watchdog records (the whole switch in one line) and ends with 2, at once
// and without a program to guard. The switch carries the record's own name
// and its length; its letters are L and R and none of the other letters.
std::string Switch(int round, int lane, std::size_t length) {
    char name[32];
    std::snprintf(name, sizeof name, "/LR-T%03d-W%03d-", round, lane);
    std::string text = name;
    if (text.size() < length) text.append(length - text.size(), 'X');
    return text;
}

struct LogFile {
    std::string name;
    std::uint64_t size = 0;
};

// "WatchDog.log", "WatchDog.1.log", ... as the folder holds them now.
std::vector<LogFile> LogFiles(const std::string& folder) {
    std::vector<LogFile> files;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "WatchDog*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back({found.cFileName, static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

void Sample(const std::string& folder, Outcome& outcome) {
    const std::vector<LogFile> files = LogFiles(folder);
    outcome.mostFiles = std::max(outcome.mostFiles, files.size());
    for (const LogFile& file : files) outcome.largestFile = std::max(outcome.largestFile, file.size);
}

// 0 for the log itself, N for WatchDog.N.log.
int Age(const std::string& name) {
    int number = 0;
    return std::sscanf(name.c_str(), "WatchDog.%d.log", &number) == 1 ? number : 0;
}

// The switch's name when `line` is a whole usage record of a switch; "" otherwise.
// Read by hand: the library's regular expressions recurse once a character,
// past any stack on a line of 30,000.
std::string RecordedSwitch(const std::string& line) {
    static const std::regex head(R"(Watchdog fail [^>]+ --> Usage: (/LR-T\d{3}-W\d{3}-))");
    const std::size_t usage = line.find(" --> Usage: ");
    if (line.rfind("Watchdog fail ", 0) != 0 || usage == std::string::npos) return "";
    const std::size_t nameEnd = usage + 12 + 14;  // "/LR-T001-W001-"
    if (line.size() < nameEnd || line.find_first_not_of('X', nameEnd) != std::string::npos) return "";
    std::smatch match;
    const std::string start = line.substr(0, nameEnd);
    return std::regex_match(start, match, head) ? match[1].str() : "";
}

void ReadBack(const Plan& plan, Outcome& outcome) {
    const std::regex continued(R"(Watchdog log .+ --> Continued from WatchDog\.1\.log)");
    std::vector<LogFile> files = LogFiles(plan.folder);
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) { return Age(a.name) < Age(b.name); });
    std::map<std::string, int> found;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> lines = WinProc::ReadLines(plan.folder + files[i].name);
        outcome.totalBytes += files[i].size;
        // Only the very first log, the oldest file when nothing was deleted yet, begins with a record.
        const bool oldest = i + 1 == files.size();
        const auto isContinued = [&](const std::string& line) {
            return line.size() < 200 && std::regex_match(line, continued);
        };
        if (!oldest && (lines.empty() || !isContinued(lines[0]))) ++outcome.badFirstLines;
        for (const std::string& line : lines) {
            const std::string name = RecordedSwitch(line);
            if (isContinued(line)) {
                ++outcome.continued;
            } else if (!name.empty()) {
                ++found[name];
                outcome.longestRecord = std::max(outcome.longestRecord, line.size() + 2);
            } else {
                ++outcome.torn;
            }
        }
    }
    for (int round = 1; round <= plan.rounds; ++round)
        for (int lane = 1; lane <= plan.watchdogs; ++lane) {
            const int times = found[Switch(round, lane, 0)];
            if (times == 0) ++outcome.missing;
            if (times > 1) ++outcome.twice;
        }
}

}  // namespace

Outcome Run(const Plan& plan, const std::function<void(int round, const Outcome&)>& progress) {
    Outcome outcome;
    WinProc::EmptyFolder(plan.folder);
    const std::string watchdog = plan.folder + "Zorvadog.exe";
    CopyFileA(plan.watchdog.c_str(), watchdog.c_str(), FALSE);
    WinProc::WriteWholeFile(plan.folder + "Zorvadog.ini", "[Defaults]\r\nLogMaxMB=" + std::to_string(plan.logMaxMB) +
                                                "\r\nLogFiles=" + std::to_string(plan.logFiles) + "\r\n");
    // The record is "Watchdog fail <date and time> --> Usage: " and the switch.
    constexpr std::size_t kAroundTheSwitch = 70;
    const std::size_t switchLength = plan.recordBytes > kAroundTheSwitch ? plan.recordBytes - kAroundTheSwitch : 1;
    HANDLE job = WinProc::KillOnCloseJob();
    const ULONGLONG start = GetTickCount64();
    for (int round = 1; round <= plan.rounds; ++round) {
        std::vector<PROCESS_INFORMATION> running;
        for (int lane = 1; lane <= plan.watchdogs; ++lane) {
            PROCESS_INFORMATION started = {};
            const std::string commandLine = "\"" + watchdog + "\" " + Switch(round, lane, switchLength);
            if (WinProc::StartInJob(job, commandLine, plan.folder, &started)) running.push_back(started);
            else ++outcome.exitedWrong;
            ++outcome.started;
        }
        // The files are looked at all the while: their count and sizes between two records too.
        for (const PROCESS_INFORMATION& process : running) {
            const ULONGLONG waitStart = GetTickCount64();
            while (WaitForSingleObject(process.hProcess, kSampleMs) == WAIT_TIMEOUT &&
                   GetTickCount64() - waitStart < kExitWaitMs)
                Sample(plan.folder, outcome);
            DWORD exitCode = STILL_ACTIVE;
            GetExitCodeProcess(process.hProcess, &exitCode);
            if (exitCode != 2) ++outcome.exitedWrong;
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        Sample(plan.folder, outcome);
        outcome.seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
        if (progress) progress(round, outcome);
    }
    WinProc::EndJob(job);
    ReadBack(plan, outcome);
    return outcome;
}

}  // namespace LogSoak
