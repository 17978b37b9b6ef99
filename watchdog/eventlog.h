// The watchdog's records: each made with its kind beside its line, and the log
// file "WatchDog.log" they are written to, one line a record. Every line is
// made here (eventlog.cpp; the keeper's records in eventlog_keep.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "watchdog/settings.h"

namespace EventLog {

// What a record says, from where it is made: the event log's type and id come
// from this, never from the line's words.
enum class RecordKind {
    Start, Recovery, Close, Resume, HandOver, DumpWritten, DumpFailed, AbnormalEnd, CleanEnd, Wait,
    // Guarding ends.
    EndNoWindow, EndTooManyRestarts, EndNoProcess, EndOfSession, EndStopped, EndClosedForUpdate, EndAlreadyKept,
    // Failures.
    FailExecute, FailTerminate, FailNoWindow, FailNoProcess, FailUsage, FailSettingIgnored, FailNoClose,
    // A kept program's settings, limits and the watchdog's own life.
    Settings, MemoryLimit, DialogLimit, DailyRestart, Alive,
    // The machine slept (or the watchdog was stopped and continued): a grace follows.
    Woke,
    // The log's own: records it could not take, and a log started again.
    FailLogGap, LogContinued,
    // A kept program held for an update, and let go.
    Hold, Release,
};

struct Record {
    RecordKind kind;
    std::string line;
};

// True for the records after which a watchdog writes nothing more.
bool EndsRecords(RecordKind kind);

constexpr char kLogFileName[] = "WatchDog.log";

// The log file in `folder` (with its trailing separator), or beside the
// executable when `folder` is empty.
std::string LogPathFor(const std::string& folder, const std::string& executablePath, Arguments::CharStep step);

// How the log keeps within its size (the settings file's LogMaxMB and
// LogFiles): `maxBytes` 0 is no limit.
struct LogLimit {
    std::uint64_t maxBytes = 0;
    std::int32_t files = 5;
};
constexpr std::uint64_t kBytesPerMB = 1048576;
// The older files' names beside "WatchDog.log": "WatchDog.1.log" is the newest.
std::string OlderLogName(std::int32_t number);
// Whether `adding` bytes take a log of `size` bytes past the limit, so that
// its content moves to the older files first. An empty log takes any record.
bool StartsAgain(std::uint64_t size, std::uint64_t adding, const LogLimit& limit);
// The lines as the file holds them, each ended by CR LF.
std::string LogText(const std::vector<std::string>& lines);

// `arguments` as split, element 0 the program; the record shows arguments 1 to 9.
Record StartRecord(const std::vector<std::string>& arguments, const std::string& dateTime);
Record CrashRecord(const std::string& dateTime, const std::string& programPath, const std::string& parameters,
                   std::int32_t timeout, std::uint32_t processId);
Record CloseRecord(const std::string& dateTime);
// With the letter K: guarding goes on with the restarted program, or ends.
Record ResumeRecord(const std::string& dateTime, std::uint32_t processId, std::uint32_t window);
// A launcher's descendant shows the main window: it is the program from now on.
Record HandOverRecord(const std::string& dateTime, std::uint32_t launcherId, std::uint32_t processId);
Record NoWindowRecord(const std::string& dateTime);
Record GiveUpRecord(const std::string& dateTime);
// The shell opened the program without a process of its own.
Record NoProcessRecord(const std::string& dateTime);
// The guarded process ended by itself, with `exitCode`.
Record ProgramEndRecord(const std::string& dateTime, std::uint32_t exitCode, std::uint32_t processId);
// Failures written in place of a box (letter R) or beside it (letter K).
Record CannotExecuteRecord(const std::string& dateTime, const std::string& programPath, const std::string& parameters);
Record CannotTerminateRecord(const std::string& dateTime, std::uint32_t processId);
Record NoWindowInRecord(const std::string& dateTime, std::int32_t seconds, std::uint32_t processId);
Record NoProcessOfItsOwnRecord(const std::string& dateTime, const std::string& programPath,
                               const std::string& parameters);
Record UsageRecord(const std::string& dateTime, const std::string& arguments);
// A wait before a start: the back-off's, or while the session may be ending.
Record WaitRecord(const std::string& dateTime, std::uint32_t seconds);
Record SessionWaitRecord(const std::string& dateTime);
// The watchdog's polite ends. `endSessionFlags` is WM_ENDSESSION's lParam:
// an installer closing programs for an update is no end of the session.
Record SessionEndRecord(const std::string& dateTime, std::uint32_t endSessionFlags);
Record StoppedRecord(const std::string& dateTime);
Record AlreadyKeptRecord(const std::string& dateTime);
// With the letter M, after the crash record: the hang dump's file, or why there is none.
Record DumpRecord(const std::string& dateTime, const std::string& fileName);
Record DumpFailedRecord(const std::string& dateTime, std::uint32_t error);
// The settings file of K and R: what is in force, a value not used, and the
// polite restarts and alive records it asks for.
Record SettingsRecord(const std::string& dateTime, const Settings::KeepSettings& settings);
Record SettingIgnoredRecord(const std::string& dateTime, const Settings::Ignored& ignored);
// The memory ceiling of `limitMB` cannot be watched: the process's figures
// cannot be read, with Windows' `error`.
Record MemoryUnreadRecord(const std::string& dateTime, std::int32_t limitMB, std::uint32_t error,
                          std::uint32_t processId);
// The private bytes that went past MemoryLimitMB's `limitMB`.
Record MemoryLimitRecord(const std::string& dateTime, std::uint64_t privateBytes, std::int32_t limitMB,
                         std::uint32_t processId);
// DialogSeconds: the program stayed in a box (`title`) for `seconds`; it is recovered.
Record DialogLimitRecord(const std::string& dateTime, const std::string& title, std::uint32_t seconds,
                         std::uint32_t processId);
// DailyRestart's minute after local midnight.
Record DailyRecord(const std::string& dateTime, std::int32_t minuteOfDay, std::uint32_t processId);
Record NoCloseRecord(const std::string& dateTime, std::int32_t seconds, std::uint32_t processId);
// How long the watchdog has run, its recoveries of the last 24 hours, and the
// process guarded now (0: none).
Record AliveRecord(const std::string& dateTime, std::uint64_t upMs, std::size_t recoveries,
                   std::uint32_t processId);
// With K and R, after a sleep: how long it was, and the process guarded now (0: none).
Record WokeRecord(const std::string& dateTime, std::uint64_t asleepSeconds, std::uint32_t processId);
// The hold file's `text` (Hold::FirstLine), once the program it held has
// ended (`processId`; 0 when none was running); and how long the hold lasted.
Record HoldRecord(const std::string& dateTime, const std::string& text, std::uint32_t processId);
Record ReleaseRecord(const std::string& dateTime, std::uint64_t minutes);
// The log's own records: before the first record written after `count` that
// could not be, and the first of a log whose content went to WatchDog.1.log.
Record LogGapRecord(const std::string& dateTime, std::uint32_t count);
Record ContinuedRecord(const std::string& dateTime);

// Pieces of the lines above, each made here once and tested on its own.
// "Memory: 812 MB, Limit: 500 MB"
std::string MemoryText(std::uint64_t privateBytes, std::int32_t limitMB);
// "03:30"
std::string DailyText(std::int32_t minuteOfDay);
// "Up 3 days 2 hours"
std::string UpTimeText(std::uint64_t upMs);
// "Up 3 days 2 hours, Recoveries: 4 in 24 hours, Process handle: 0000001A4"
// (processId 0: "Process handle: none").
std::string AliveText(std::uint64_t upMs, std::size_t recoveries, std::uint32_t processId);
// Every key of the settings file in its order (Settings::kKeys) with the value
// in force: "RestartLimit=5, RestartMinutes=10, ..., LogMaxMB=0, LogFiles=5".
std::string SettingsText(const Settings::KeepSettings& settings);
// "[player.exe] MemoryLimitMB=lots"; a section: "[c:\\kiosk\\player.exe]".
std::string IgnoredText(const Settings::Ignored& ignored);
// "Can not terminate process: 000001A4": the failure's record, and the box
// that shows it, say the same.
std::string CannotTerminateText(std::uint32_t processId);

// WM_ENDSESSION's ENDSESSION_CLOSEAPP: the Restart Manager closes the program.
constexpr std::uint32_t kEndSessionCloseApp = 0x00000001;

// What became of a write: whether the lines are in the log, and the record
// that started the log again before them (an empty line when it was not).
struct LogWritten {
    bool written = false;
    Record continued{RecordKind::LogContinued, std::string()};
};

// Appends the lines, each with its CR LF, to the log in `folder` (empty:
// beside the executable), all in one piece; past the limit the log's content
// moves to the older files first. Platform layer. A failure loses the lines
// and holds nothing up: the watchdog's work matters more than its log.
LogWritten EventLogWrite(const std::string& folder, const std::vector<std::string>& lines, const LogLimit& limit);

}  // namespace EventLog
