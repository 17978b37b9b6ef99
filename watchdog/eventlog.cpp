// The log's file name and the texts of its records.
#include "watchdog/eventlog.h"

#include "common/text.h"

namespace EventLog {

namespace {

std::string ProcessHandle(std::uint32_t processId) { return "Process handle: " + Text::HexText(processId, 9); }

Record End(RecordKind kind, const std::string& dateTime, const std::string& reason) {
    return {kind, "Watchdog end " + dateTime + " " + reason};
}

Record Fail(RecordKind kind, const std::string& dateTime, const std::string& what) {
    return {kind, "Watchdog fail " + dateTime + " --> " + what};
}

std::string ProgramAndParameters(const std::string& programPath, const std::string& parameters) {
    return "[" + programPath + "], Parameters: [" + parameters + "]";
}

}  // namespace

bool EndsRecords(RecordKind kind) {
    switch (kind) {
    case RecordKind::Close:
    case RecordKind::EndNoWindow:
    case RecordKind::EndTooManyRestarts:
    case RecordKind::EndNoProcess:
    case RecordKind::EndOfSession:
    case RecordKind::EndStopped:
    case RecordKind::EndClosedForUpdate:
    case RecordKind::EndAlreadyKept:
        return true;
    default:
        return false;
    }
}

std::string LogPathFor(const std::string& folder, const std::string& executablePath, Arguments::CharStep step) {
    return (folder.empty() ? Arguments::FolderOf(executablePath, step) : folder) + kLogFileName;
}

std::string OlderLogName(std::int32_t number) { return "WatchDog." + std::to_string(number) + ".log"; }

bool StartsAgain(std::uint64_t size, std::uint64_t adding, const LogLimit& limit) {
    // Compared as a subtraction: no sum of sizes can overflow.
    return limit.maxBytes > 0 && size > 0 && (size > limit.maxBytes || adding > limit.maxBytes - size);
}

std::string LogText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

Record StartRecord(const std::vector<std::string>& arguments, const std::string& dateTime) {
    std::string line = "Watchdog start " + dateTime + " --> " + Arguments::ArgumentAt(arguments, 1);
    for (std::size_t i = 2; i <= 9; ++i) line += " " + Arguments::ArgumentAt(arguments, i);
    return {RecordKind::Start, line};
}

Record CrashRecord(const std::string& dateTime, const std::string& programPath, const std::string& parameters,
                   std::int32_t timeout, std::uint32_t processId) {
    return {RecordKind::Recovery, "Crash! " + dateTime + ", Program: [" + programPath + "], Parameters: [" +
                                      parameters + "], Timeout: " + Text::DecimalText(timeout) + ", " +
                                      ProcessHandle(processId)};
}

Record CloseRecord(const std::string& dateTime) { return {RecordKind::Close, "Watchdog close " + dateTime + " No handle"}; }

Record ResumeRecord(const std::string& dateTime, std::uint32_t processId, std::uint32_t window) {
    return {RecordKind::Resume, "Watchdog resume " + dateTime + " --> " + ProcessHandle(processId) +
                                    ", Window handle: " + Text::HexText(window, 8)};
}

Record HandOverRecord(const std::string& dateTime, std::uint32_t launcherId, std::uint32_t processId) {
    return {RecordKind::HandOver, "Watchdog handover " + dateTime + " --> Launcher: " + Text::HexText(launcherId, 9) +
                                      ", " + ProcessHandle(processId)};
}

Record NoWindowRecord(const std::string& dateTime) { return End(RecordKind::EndNoWindow, dateTime, "No window"); }

Record GiveUpRecord(const std::string& dateTime) {
    return End(RecordKind::EndTooManyRestarts, dateTime, "Too many restarts");
}

Record NoProcessRecord(const std::string& dateTime) { return End(RecordKind::EndNoProcess, dateTime, "No process"); }

Record ProgramEndRecord(const std::string& dateTime, std::uint32_t exitCode, std::uint32_t processId) {
    // Exit code 0 is a clean end, with or without a restart after it.
    return {exitCode == 0 ? RecordKind::CleanEnd : RecordKind::AbnormalEnd,
            "Program end " + dateTime + " --> Exit code: " + Text::HexText(exitCode, 8) + ", " +
                ProcessHandle(processId)};
}

Record CannotExecuteRecord(const std::string& dateTime, const std::string& programPath, const std::string& parameters) {
    return Fail(RecordKind::FailExecute, dateTime,
                "Can not execute program: " + ProgramAndParameters(programPath, parameters));
}

Record CannotTerminateRecord(const std::string& dateTime, std::uint32_t processId) {
    return Fail(RecordKind::FailTerminate, dateTime, "Can not terminate process: " + Text::HexText(processId, 8));
}

Record NoWindowInRecord(const std::string& dateTime, std::int32_t seconds, std::uint32_t processId) {
    return Fail(RecordKind::FailNoWindow, dateTime,
                "No window in " + Text::DecimalText(seconds) + " seconds, " + ProcessHandle(processId));
}

Record NoProcessOfItsOwnRecord(const std::string& dateTime, const std::string& programPath,
                               const std::string& parameters) {
    return Fail(RecordKind::FailNoProcess, dateTime,
                "No process of its own: " + ProgramAndParameters(programPath, parameters));
}

Record UsageRecord(const std::string& dateTime, const std::string& arguments) {
    return Fail(RecordKind::FailUsage, dateTime, "Usage: " + arguments);
}

Record WaitRecord(const std::string& dateTime, std::uint32_t seconds) {
    return {RecordKind::Wait, "Watchdog wait " + dateTime + " --> " + std::to_string(seconds) + " seconds"};
}

Record SessionWaitRecord(const std::string& dateTime) {
    return {RecordKind::Wait, "Watchdog wait " + dateTime + " --> End of session asked"};
}

Record SessionEndRecord(const std::string& dateTime, std::uint32_t endSessionFlags) {
    if (endSessionFlags & kEndSessionCloseApp)
        return End(RecordKind::EndClosedForUpdate, dateTime, "Closed for an update");
    return End(RecordKind::EndOfSession, dateTime, "End of session");
}

Record StoppedRecord(const std::string& dateTime) { return End(RecordKind::EndStopped, dateTime, "Stopped"); }

Record AlreadyKeptRecord(const std::string& dateTime) {
    return End(RecordKind::EndAlreadyKept, dateTime, "Already kept");
}

Record DumpRecord(const std::string& dateTime, const std::string& fileName) {
    return {RecordKind::DumpWritten, "Hang dump " + dateTime + ", File: [" + fileName + "]"};
}

Record DumpFailedRecord(const std::string& dateTime, std::uint32_t error) {
    // Windows error codes read in decimal, as Windows' own tools show them.
    return {RecordKind::DumpFailed, "Hang dump " + dateTime + ", Failed, Error: " + std::to_string(error)};
}

Record SettingsRecord(const std::string& dateTime, const std::string& settings) {
    return {RecordKind::Settings, "Watchdog settings " + dateTime + " --> " + settings};
}

Record SettingIgnoredRecord(const std::string& dateTime, const std::string& setting) {
    return Fail(RecordKind::FailSettingIgnored, dateTime, "Setting ignored: " + setting);
}

Record MemoryUnreadRecord(const std::string& dateTime, std::int32_t limitMB, std::uint32_t error,
                          std::uint32_t processId) {
    // A setting that does nothing: recorded as one that is not used.
    return SettingIgnoredRecord(dateTime, "MemoryLimitMB=" + Text::DecimalText(limitMB) + " can not be watched (Error: " +
                                              std::to_string(error) + "), " + ProcessHandle(processId));
}

Record MemoryLimitRecord(const std::string& dateTime, const std::string& memory, std::uint32_t processId) {
    return {RecordKind::MemoryLimit, "Watchdog limit " + dateTime + " --> " + memory + ", " + ProcessHandle(processId)};
}

Record DialogLimitRecord(const std::string& dateTime, const std::string& title, std::uint32_t seconds,
                         std::uint32_t processId) {
    return {RecordKind::DialogLimit, "Watchdog limit " + dateTime + " --> Dialog: \"" + title + "\" for " +
                                         std::to_string(seconds) + " seconds, " + ProcessHandle(processId)};
}

Record DailyRecord(const std::string& dateTime, const std::string& minute, std::uint32_t processId) {
    return {RecordKind::DailyRestart, "Watchdog daily " + dateTime + " --> " + minute + ", " + ProcessHandle(processId)};
}

Record NoCloseRecord(const std::string& dateTime, std::int32_t seconds, std::uint32_t processId) {
    return Fail(RecordKind::FailNoClose, dateTime,
                "No close in " + Text::DecimalText(seconds) + " seconds, " + ProcessHandle(processId));
}

Record AliveRecord(const std::string& dateTime, const std::string& alive) {
    return {RecordKind::Alive, "Watchdog alive " + dateTime + " --> " + alive};
}

Record WokeRecord(const std::string& dateTime, std::uint64_t asleepSeconds, std::uint32_t processId) {
    // During a back-off wait nothing is guarded, as the alive record says.
    return {RecordKind::Woke, "Watchdog woke " + dateTime + " --> Asleep " + std::to_string(asleepSeconds) +
                                  " seconds, " + (processId == 0 ? std::string("Process handle: none") : ProcessHandle(processId))};
}

Record LogGapRecord(const std::string& dateTime, std::uint32_t count) {
    return Fail(RecordKind::FailLogGap, dateTime, "Log: " + std::to_string(count) + " records not written");
}

Record ContinuedRecord(const std::string& dateTime) {
    return {RecordKind::LogContinued, "Watchdog log " + dateTime + " --> Continued from " + OlderLogName(1)};
}

Record HoldRecord(const std::string& dateTime, const std::string& text, std::uint32_t processId) {
    return {RecordKind::Hold, "Watchdog hold " + dateTime + " --> " + text + ", " +
                                  (processId != 0 ? ProcessHandle(processId) : std::string("Process handle: none"))};
}

Record ReleaseRecord(const std::string& dateTime, std::uint64_t minutes) {
    return {RecordKind::Release, "Watchdog release " + dateTime + " --> Held " + std::to_string(minutes) + " minutes"};
}

}  // namespace EventLog
