// The soak's loop, shared by the soak (bench/soak.cpp) and its test: one
// watchdog with /LMR keeps the test application running while the
// application is ended in turn every way the watchdog knows, and each
// recovery is timed from outside up to the new copy's resume record.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Soak {

// The ways the application is ended, in the order the loop takes them.
enum class Ending { Hang, Crash, Close, Remake, Memory };
constexpr Ending kEndings[] = {Ending::Hang, Ending::Crash, Ending::Close, Ending::Remake, Ending::Memory};
constexpr int kEndingCount = 5;
const char* EndingName(Ending ending);
// "hang,crash,close,remake,memory" (or any of them, in any order) into a list; empty when a name is unknown.
std::vector<Ending> ParseEndings(const std::string& names);

// Zorvadog.ini's [Defaults]: no limit on restarts (and so no back-off), and a
// memory limit that the application passes only when asked to grow, looked at
// from a second after each start.
constexpr int kMemoryLimitMB = 32;
constexpr int kGrowMiB = 64;
// Each recovery's resume record comes within this of the action that ended
// the application: a hang is found after two unanswered polls (about 3 s),
// then dumped (Wine takes seconds, the watchdog waits 10 s at most); the
// private bytes are read at least every 10 s, and a polite close waits 10 s.
constexpr DWORD kResumeBoundMs = 30000;

// The watchdog's folder and the paths in it.
struct Layout {
    std::string folder, watchdog, app, log, report, beats, ini;
};
// Makes `folder` afresh with copies of the watchdog (so that its log, dumps
// and settings are its own) and of the application (so that no copy of it
// that another test runs is taken for the one to keep: a watchdog with R
// guards a copy of its program that runs already instead of starting one),
// and the watchdog's Zorvadog.ini.
Layout Prepare(const std::string& folder, const std::string& watchdogExe, const std::string& appExe);
// The watchdog's command line: /LMR 1, the application's copy, its report and
// its notes of each heartbeat (the evidence when a recovery goes wrong), --show.
std::string KeeperCommandLine(const Layout& layout);

// A guarded copy, as a resume record names it.
struct Copy {
    DWORD processId = 0;
    std::uint32_t window = 0;
};

// The watchdog running with the layout, and what its log has said so far.
struct Keeper {
    Layout layout;
    HANDLE process = nullptr;  // the watchdog's, with every access (as CreateProcess gives it)
    DWORD processId = 0;
    std::string appImage;  // the application's file name: the copies counted are of it
    // The log, read as it grows.
    HANDLE logFile = INVALID_HANDLE_VALUE;
    std::string partialLine;
    std::vector<std::string> lines;
    std::map<std::string, long> records;  // by kind ("Watchdog resume", "Crash!", ...)
    std::vector<Copy> resumed;
    HANDLE folderChange = nullptr;  // wakes the loop when the folder's files change
};
Keeper Attach(const Layout& layout, HANDLE process, DWORD processId);
// The records of one kind read so far.
long RecordsOf(const Keeper& keeper, const std::string& kind);
void Detach(Keeper& keeper);
// Reads what the log has gained; true when it gained a line.
bool ReadLog(Keeper& keeper);
// Waits for the first resume record; false after `ms`.
bool AwaitFirstResume(Keeper& keeper, DWORD ms);

// One recovery, timed on the performance counter's clock (ms; negative when not seen).
struct Recovery {
    Ending ending = Ending::Hang;
    bool made = false;  // the resume record came within kResumeBoundMs
    Copy before, after;
    double actedAt = -1;     // the command posted to the application
    double decidedAt = -1;   // hang: the dump begun; memory: the limit record; otherwise the end
    double endedAt = -1;     // the process's end; for a window made again, the old window's
    double resumedAt = -1;   // the new copy's resume record seen
    std::vector<std::string> records;  // the log's lines that came with it, the resume's included
    long copiesAfter = 0;    // copies of the application alive after the resume
    long dumpsAfter = 0;     // hang dumps in the folder after the resume
};
// Ends the guarded copy the way `ending` says and waits for the next resume.
Recovery EndAndAwaitResume(Keeper& keeper, Ending ending);

double NowMs();
// The hang dumps (*.dmp) in the folder.
long DumpsIn(const std::string& folder);

}  // namespace Soak
