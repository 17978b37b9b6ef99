// The watchdog's settings, read once from its command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WatchdogConfig {
    int OptionOffset = 0;  // 1 when the first argument is the settings switch
    bool LogEnabled = false;
    bool ShowMessages = false;
    bool Inform = false;
    // Letters that count only in a settings switch (a first argument with a "/").
    bool HangDumps = false;  // M: a minidump of the hung process before the kill
    bool NoEcho = false;     // N: a poll is answered when the window takes a message in time
    bool KeepGuarding = false;  // K: guard the restarted program too (R implies it)
    // R: start the program and keep it running, whatever ends it; no process
    // id or window is given, and no box waits for a person unless S asks.
    bool KeepRunning = false;
    bool ReportEvents = false;  // V: every record to the Windows event log as well
    std::uint32_t ProcessId = 0;
    std::uint32_t WindowHandle = 0;
    std::int32_t Timeout = -1;
    std::int32_t MissLimit = 0;
    std::string ProgramPath;
    std::string Parameters;         // as the messages and the log show them
    std::string RestartParameters;  // as the restarted program's command line carries them
    // Where the log and the hang dumps go, with its trailing separator; empty:
    // beside the watchdog. Only a settings file (letters K and R) sets it.
    std::string EvidenceFolder;
    // What any watchdog takes from a settings file when it finds one: the
    // log's size and the older files kept (LogMaxMB in bytes, 0: no limit;
    // LogFiles), and a count of the records the log could not take, told
    // in it when it takes one again. Without the file the log is as ever.
    std::uint64_t LogMaxBytes = 0;
    std::int32_t LogFiles = 5;
    bool LogGapsTold = false;
};

namespace Config {

// `arguments[0]` is the program; the rest are its arguments in order.
WatchdogConfig ReadWatchdogConfig(const std::vector<std::string>& arguments);

// The parameters as shown: arguments joined by blanks, those with a blank or
// tab in double quotes.
std::string JoinParameters(const std::vector<std::string>& arguments, std::size_t first);
// The same for the restarted program's command line, where the backslashes
// that end a quoted argument are doubled, so that the C runtime's splitting
// does not read the closing quote as an escaped one.
std::string JoinCommandLineParameters(const std::vector<std::string>& arguments, std::size_t first);

std::string UsageText();

}  // namespace Config
