// Recording stand-ins for the watchdog's Win32 edge: each call is noted as a
// short line, and what the "platform" answers follows a script.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Stub {

constexpr std::uint64_t kNever = ~std::uint64_t{0};

// The guarded process is EF5 with its window 1A0. Processes started again are
// F00, F01, ...; the main window of F0n is B0n.
struct Script {
    // The watched window's polls, in order; polls past the end go unanswered.
    // Other windows (looked at as main windows) answer unless silent.
    std::vector<bool> answers;
    std::set<std::uint32_t> silentWindows;
    // A window no longer exists after this many polls (of watched windows);
    // windows not named in goneAfterPolls go after windowGoneAfterPolls (-1: never).
    int windowGoneAfterPolls = -1;
    std::map<std::uint32_t, int> goneAfterPolls;
    // The watched window goes just as this poll (counted from 1) is made:
    // after the last existence check, so the poll itself fails.
    int goneAtPoll = -1;
    bool windowExists = true;  // at start-up
    std::uint32_t windowOwner = 0xEF5;
    std::uint32_t holdError = 0;  // HoldProcess fails with this error
    std::vector<std::string> titles{"Editor"};  // successive title reads; the last repeats
    // The kill (the first failedKills fail, or every one unless it
    // succeeds), and how long the killed process takes to end.
    bool terminateSucceeds = true;
    int failedKills = 0;
    std::uint64_t killedEndsAfterMs = 0;
    bool startSucceeds = true;
    bool startGivesProcess = true;
    bool dumpWritten = true;  // otherwise the dump fails with error 5
    std::uint64_t dumpTakesMs = 0;
    // How long a started process takes to be ready for input.
    std::uint64_t idleTakesMs = 0;
    // Main windows: those that show before the main window of each process (a
    // splash, say), and how long after its start a process's own main window
    // shows (never when mainWindowComes is false).
    std::vector<std::uint32_t> windowsBeforeMain;
    bool mainWindowComes = true;
    std::uint64_t mainWindowAfterMs = 1000;
    // EF5 makes a new main window after its first one is gone (0: none).
    std::uint32_t remadeWindow = 0;
    // EF5 ends after this many polls; every process started again ends this
    // long after its start; both with exitCode.
    int processEndsAfterPolls = -1;
    std::uint64_t startedEndAfterMs = kNever;
    std::uint32_t exitCode = 0;
    // With R: Windows asks whether the session may end, the session ends, and
    // the watchdog is asked to stop, from these times on.
    std::uint64_t sessionAskedAtMs = kNever;
    // The settings file beside the watchdog, and whether its log folder can be made.
    bool iniExists = false;
    std::map<std::string, std::string> iniDefaults, iniProgram;
    std::string iniText;  // when given, the file's bytes instead of the two maps
    bool logFolderFails = false;
    // Writes to the log file that fail (counted from 1), and those that start
    // the log again before their lines.
    std::set<int> failedLogWrites, continuedLogWrites;
    // What the letters K and R meet: private bytes by process, how long after
    // WM_CLOSE a process ends (never: it ignores it), names other watchdogs
    // hold, and copies of the program running before the start (ids D00, ...,
    // main window 0xA00 + the id's last digits, shown from the start).
    std::map<std::uint32_t, std::uint64_t> privateBytes;
    std::uint32_t privateBytesError = 0;  // every read of them fails with it
    std::uint64_t closeEndsAfterMs = 0;
    std::set<std::string> namesHeldElsewhere;
    std::vector<std::uint32_t> runningCopies;
    // A launcher: each process started again (F0n) shows no window of its
    // own, starts one child at once (its id C0n, its main window 70n, shown
    // from its start unless childShowsWindow is false) and ends with exitCode
    // launcherEndsAfterMs after its start (never: it lives on).
    bool launcher = false;
    std::uint64_t launcherEndsAfterMs = kNever;
    bool childShowsWindow = true;
    std::uint64_t runningCopiesFromMs = 0;  // when they appear (a person's or an updater's start)
    // The local time of day at the clock's start, in seconds after midnight
    // (the date is 12/16/2026); it runs with the clock.
    std::uint64_t localStartSecond = 13 * 3600 + 19 * 60 + 5;
    std::uint64_t sessionEndingAtMs = kNever;
    std::uint64_t stopAtMs = kNever;
    // A box of process EF5 (titled boxTitle) is up from boxFromMs until boxUntilMs.
    std::uint64_t boxFromMs = kNever, boxUntilMs = kNever;
    std::string boxTitle = "Runtime Error!";
    // Sleeps of the machine: each is seen by the first wait that ends at or
    // after its time (the stand-in clock is the awake clock: it does not run
    // on during the sleep); and Windows' word of a resume, from a time on.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sleeps;  // {at, length} in ms
    std::uint64_t resumeAtMs = kNever;
    // The hold file is there from holdFromMs until holdUntilMs (0: from the
    // start), with holdText its first line; the waits end when it comes or goes.
    std::uint64_t holdFromMs = kNever, holdUntilMs = kNever;
    std::string holdText = "Player update by IT";
};

void Reset(const Script& script);
const std::vector<std::string>& Calls();
// The calls that start with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix);
// The stand-in clock, advanced by pauses and waits.
std::uint64_t Clock();
// The log's limit as the last write to the log file gave it.
struct LogLimitSeen {
    std::uint64_t maxBytes;
    std::int32_t files;
};
LogLimitSeen LastLogLimit();

}  // namespace Stub
