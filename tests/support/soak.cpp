// The soak's loop; see soak.h.
#include "tests/support/soak.h"

#include <cstdlib>
#include <sstream>

#include "tests/fixtures/guarded_app_commands.h"
#include "tests/support/census.h"
#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace Soak {

namespace {

using GuardedApp::kCrashNow;
using GuardedApp::kGrowNow;
using GuardedApp::kHangNow;
using GuardedApp::kRemakeNow;
// The loop's longest sleep: a change of the folder wakes it sooner.
constexpr DWORD kLookMs = 20;

const char* const kNames[] = {"hang", "crash", "close", "remake", "memory"};

HWND AsWindow(std::uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(window)));
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// "... Process handle: 000000F00, Window handle: 0002F08C"
Copy CopyOf(const std::string& resumeLine) {
    Copy copy;
    const std::size_t process = resumeLine.find("Process handle: ");
    const std::size_t window = resumeLine.find("Window handle: ");
    if (process != std::string::npos) copy.processId = std::strtoul(resumeLine.c_str() + process + 16, nullptr, 16);
    if (window != std::string::npos)
        copy.window = static_cast<std::uint32_t>(std::strtoul(resumeLine.c_str() + window + 15, nullptr, 16));
    return copy;
}

bool PartialDumpIn(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*.dmp.part").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

void Post(const Copy& copy, Ending ending) {
    const HWND window = AsWindow(copy.window);
    switch (ending) {
    case Ending::Hang: PostMessageA(window, kHangNow, 0, 0); break;
    case Ending::Crash: PostMessageA(window, kCrashNow, 0, 0); break;
    case Ending::Close: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case Ending::Remake: PostMessageA(window, kRemakeNow, 0, 0); break;
    case Ending::Memory: PostMessageA(window, kGrowNow, kGrowMiB, 0); break;
    }
}

// Sleeps until the folder changes, the held process ends or `ms` pass.
void Doze(Keeper& keeper, HANDLE held, DWORD ms) {
    HANDLE waitFor[2];
    DWORD count = 0;
    if (held) waitFor[count++] = held;
    if (keeper.folderChange) waitFor[count++] = keeper.folderChange;
    if (count == 0) {
        Sleep(ms);
        return;
    }
    const DWORD woke = WaitForMultipleObjects(count, waitFor, FALSE, ms);
    if (keeper.folderChange && woke == WAIT_OBJECT_0 + count - 1) FindNextChangeNotification(keeper.folderChange);
}

}  // namespace

const char* EndingName(Ending ending) { return kNames[static_cast<int>(ending)]; }

std::vector<Ending> ParseEndings(const std::string& names) {
    std::vector<Ending> endings;
    std::istringstream in(names);
    std::string name;
    while (std::getline(in, name, ',')) {
        bool known = false;
        for (int i = 0; i < kEndingCount; ++i) {
            if (name != kNames[i]) continue;
            endings.push_back(kEndings[i]);
            known = true;
        }
        if (!known) return {};
    }
    return endings;
}

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Layout Prepare(const std::string& folder, const std::string& watchdogExe, const std::string& appExe) {
    WinProc::EmptyFolder(folder);
    Layout layout;
    layout.folder = folder;
    layout.watchdog = folder + "Zorvadog.exe";
    layout.app = folder + FileName(appExe);
    layout.log = folder + "WatchDog.log";
    layout.report = folder + "report.txt";
    layout.beats = folder + "beats.txt";
    layout.ini = folder + "Zorvadog.ini";
    CopyFileA(watchdogExe.c_str(), layout.watchdog.c_str(), FALSE);
    CopyFileA(appExe.c_str(), layout.app.c_str(), FALSE);
    // The ceiling is first looked at FirstWaitSeconds after a start: a second, as before it waited for nothing.
    const std::string settings = "[Defaults]\r\nRestartLimit=0\r\nFirstWaitSeconds=1\r\nMemoryLimitMB=" +
                                 std::to_string(kMemoryLimitMB) + "\r\n";
    WinProc::WriteWholeFile(layout.ini, settings);
    return layout;
}

std::string KeeperCommandLine(const Layout& layout) {
    return "\"" + layout.watchdog + "\" /LMR 1 \"" + layout.app + "\" --report \"" + layout.report + "\" --beats \"" +
           layout.beats + "\" --show";
}

Keeper Attach(const Layout& layout, HANDLE process, DWORD processId) {
    Keeper keeper;
    keeper.layout = layout;
    keeper.process = process;
    keeper.processId = processId;
    keeper.appImage = FileName(layout.app);
    const HANDLE change = FindFirstChangeNotificationA(
        layout.folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    keeper.folderChange = change == INVALID_HANDLE_VALUE ? nullptr : change;
    return keeper;
}

void Detach(Keeper& keeper) {
    if (keeper.logFile != INVALID_HANDLE_VALUE) CloseHandle(keeper.logFile);
    keeper.logFile = INVALID_HANDLE_VALUE;
    if (keeper.folderChange) FindCloseChangeNotification(keeper.folderChange);
    keeper.folderChange = nullptr;
}

long RecordsOf(const Keeper& keeper, const std::string& kind) {
    const auto found = keeper.records.find(kind);
    return found == keeper.records.end() ? 0 : found->second;
}

bool ReadLog(Keeper& keeper) {
    if (keeper.logFile == INVALID_HANDLE_VALUE) {
        // Shared every way: the watchdog opens, appends and closes it for each record.
        keeper.logFile = CreateFileA(keeper.layout.log.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (keeper.logFile == INVALID_HANDLE_VALUE) return false;
    }
    char buffer[4096];
    DWORD got = 0;
    bool gained = false;
    while (ReadFile(keeper.logFile, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        keeper.partialLine.append(buffer, got);
        // Only whole lines: a record may be read while it is being written.
        for (std::size_t end; (end = keeper.partialLine.find('\n')) != std::string::npos;) {
            std::string line = keeper.partialLine.substr(0, end);
            keeper.partialLine.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string kind = WatchdogLog::Kinds({line})[0];
            ++keeper.records[kind];
            if (kind == "Watchdog resume") keeper.resumed.push_back(CopyOf(line));
            keeper.lines.push_back(line);
            gained = true;
        }
    }
    return gained;
}

bool AwaitFirstResume(Keeper& keeper, DWORD ms) {
    const double start = NowMs();
    while (keeper.resumed.empty()) {
        if (NowMs() - start > ms) return false;
        Doze(keeper, nullptr, kLookMs);
        ReadLog(keeper);
    }
    return true;
}

long DumpsIn(const std::string& folder) {
    long dumps = 0;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do ++dumps;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return dumps;
}

Recovery EndAndAwaitResume(Keeper& keeper, Ending ending) {
    ReadLog(keeper);
    Recovery recovery;
    recovery.ending = ending;
    recovery.before = keeper.resumed.empty() ? Copy() : keeper.resumed.back();
    const std::size_t resumes = keeper.resumed.size();
    const std::size_t linesBefore = keeper.lines.size();
    const long limitRecords = RecordsOf(keeper, "Watchdog limit");
    // Held, so that its end is seen the moment it comes.
    HANDLE held = OpenProcess(SYNCHRONIZE, FALSE, recovery.before.processId);
    recovery.actedAt = NowMs();
    Post(recovery.before, ending);
    while (keeper.resumed.size() == resumes && NowMs() - recovery.actedAt < kResumeBoundMs) {
        // The old window of a remake goes within a moment of the post: looked for every millisecond.
        const bool awaitingWindow = ending == Ending::Remake && recovery.endedAt < 0;
        Doze(keeper, recovery.endedAt < 0 && !awaitingWindow ? held : nullptr, awaitingWindow ? 1 : kLookMs);
        const double now = NowMs();
        if (recovery.endedAt < 0) {
            const bool ended = ending == Ending::Remake ? !IsWindow(AsWindow(recovery.before.window))
                                                        : !held || WaitForSingleObject(held, 0) == WAIT_OBJECT_0;
            if (ended) recovery.endedAt = now;
        }
        if (recovery.decidedAt < 0 && recovery.endedAt < 0 && ending == Ending::Hang &&
            PartialDumpIn(keeper.layout.folder))
            recovery.decidedAt = now;
        ReadLog(keeper);
        if (recovery.decidedAt < 0 && ending == Ending::Memory && RecordsOf(keeper, "Watchdog limit") > limitRecords)
            recovery.decidedAt = now;
        if (keeper.resumed.size() > resumes) recovery.resumedAt = now;
    }
    if (held) CloseHandle(held);
    if (recovery.decidedAt < 0) recovery.decidedAt = recovery.endedAt;
    recovery.made = keeper.resumed.size() > resumes;
    recovery.records.assign(keeper.lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), keeper.lines.end());
    if (recovery.made) recovery.after = keeper.resumed[resumes];
    recovery.copiesAfter = Census::ChildrenNamed(keeper.processId, keeper.appImage);
    if (ending == Ending::Hang) recovery.dumpsAfter = DumpsIn(keeper.layout.folder);
    return recovery;
}

}  // namespace Soak
