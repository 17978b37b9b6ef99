// The records of keeping a program (letters K and R): its starts and ends,
// the failures, the waits, the settings file and the polite restarts, the
// alive and wake records, the hold. The event log's module, beside eventlog.cpp.
#include <cstdio>

#include "common/text.h"
#include "watchdog/eventlog.h"
#include "watchdog/eventlog_lines.h"
#include "watchdog/limits.h"

namespace EventLog {

namespace {

constexpr std::uint64_t kHourMs = 60 * 60 * 1000;

// The process guarded now: during a back-off wait there is none.
std::string GuardedNow(std::uint32_t processId) {
    return processId == 0 ? std::string("Process handle: none") : ProcessHandle(processId);
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

Record End(RecordKind kind, const std::string& dateTime, const std::string& reason) {
    return {kind, "Watchdog end " + dateTime + " " + reason};
}

std::string ProgramAndParameters(const std::string& programPath, const std::string& parameters) {
    return "[" + programPath + "], Parameters: [" + parameters + "]";
}

}  // namespace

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

std::string CannotTerminateText(std::uint32_t processId) {
    return "Can not terminate process: " + Text::HexText(processId, 8);
}

Record CannotTerminateRecord(const std::string& dateTime, std::uint32_t processId) {
    return Fail(RecordKind::FailTerminate, dateTime, CannotTerminateText(processId));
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

std::string SettingsText(const Settings::KeepSettings& settings) {
    // In the order of Settings::kKeys; a DailyRestart that is off shows as
    // nothing after the '='.
    const std::string values[] = {
        Text::DecimalText(settings.RestartLimit),
        Text::DecimalText(settings.RestartMinutes),
        Text::DecimalText(settings.FirstWaitSeconds),
        Text::DecimalText(settings.LongestWaitMinutes),
        Text::DecimalText(settings.WindowSeconds),
        Text::DecimalText(settings.MemoryLimitMB),
        settings.DailyRestartMinute < 0 ? std::string() : DailyText(settings.DailyRestartMinute),
        Text::DecimalText(settings.CloseSeconds),
        settings.LogFolder,
        Text::DecimalText(settings.AliveHours),
        Text::DecimalText(settings.DialogSeconds),
        Text::DecimalText(settings.LogMaxMB),
        Text::DecimalText(settings.LogFiles),
        Text::DecimalText(settings.UpdaterWaitSeconds),
    };
    static_assert(sizeof values / sizeof values[0] == sizeof Settings::kKeys / sizeof Settings::kKeys[0],
                  "a value for every key");
    std::string text;
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        if (i > 0) text += ", ";
        text += std::string(Settings::kKeys[i]) + "=" + values[i];
    }
    return text;
}

Record SettingsRecord(const std::string& dateTime, const Settings::KeepSettings& settings) {
    return {RecordKind::Settings, "Watchdog settings " + dateTime + " --> " + SettingsText(settings)};
}

namespace {

Record Ignored(const std::string& dateTime, const std::string& setting) {
    return Fail(RecordKind::FailSettingIgnored, dateTime, "Setting ignored: " + setting);
}

}  // namespace

std::string IgnoredText(const Settings::Ignored& ignored) {
    if (ignored.key.empty()) return "[" + ignored.section + "]";
    return "[" + ignored.section + "] " + ignored.key + "=" + ignored.value;
}

Record SettingIgnoredRecord(const std::string& dateTime, const Settings::Ignored& ignored) {
    return Ignored(dateTime, IgnoredText(ignored));
}

Record MemoryUnreadRecord(const std::string& dateTime, std::int32_t limitMB, std::uint32_t error,
                          std::uint32_t processId) {
    // A setting that does nothing: recorded as one that is not used.
    return Ignored(dateTime, "MemoryLimitMB=" + Text::DecimalText(limitMB) + " can not be watched (Error: " +
                                 std::to_string(error) + "), " + ProcessHandle(processId));
}

std::string MemoryText(std::uint64_t privateBytes, std::int32_t limitMB) {
    return "Memory: " + std::to_string(Limits::Mebibytes(privateBytes)) + " MB, Limit: " +
           Text::DecimalText(limitMB) + " MB";
}

Record MemoryLimitRecord(const std::string& dateTime, std::uint64_t privateBytes, std::int32_t limitMB,
                         std::uint32_t processId) {
    return {RecordKind::MemoryLimit, "Watchdog limit " + dateTime + " --> " + MemoryText(privateBytes, limitMB) +
                                         ", " + ProcessHandle(processId)};
}

Record DialogLimitRecord(const std::string& dateTime, const std::string& title, std::uint32_t seconds,
                         std::uint32_t processId) {
    return {RecordKind::DialogLimit, "Watchdog limit " + dateTime + " --> Dialog: \"" + title + "\" for " +
                                         std::to_string(seconds) + " seconds, " + ProcessHandle(processId)};
}

std::string DailyText(std::int32_t minuteOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minuteOfDay / 60),
                  static_cast<int>(minuteOfDay % 60));
    return text;
}

Record DailyRecord(const std::string& dateTime, std::int32_t minuteOfDay, std::uint32_t processId) {
    return {RecordKind::DailyRestart,
            "Watchdog daily " + dateTime + " --> " + DailyText(minuteOfDay) + ", " + ProcessHandle(processId)};
}

Record NoCloseRecord(const std::string& dateTime, std::int32_t seconds, std::uint32_t processId) {
    return Fail(RecordKind::FailNoClose, dateTime,
                "No close in " + Text::DecimalText(seconds) + " seconds, " + ProcessHandle(processId));
}

std::string UpTimeText(std::uint64_t upMs) {
    const std::uint64_t hours = upMs / kHourMs;
    const std::uint64_t days = hours / 24;
    // The hours are always shown, so that every record has the same shape.
    std::string text = "Up ";
    if (days > 0) text += Counted(days, "day", "days") + " ";
    return text + Counted(hours % 24, "hour", "hours");
}

std::string AliveText(std::uint64_t upMs, std::size_t recoveries, std::uint32_t processId) {
    return UpTimeText(upMs) + ", Recoveries: " + std::to_string(recoveries) + " in 24 hours, " +
           GuardedNow(processId);
}

Record AliveRecord(const std::string& dateTime, std::uint64_t upMs, std::size_t recoveries,
                   std::uint32_t processId) {
    return {RecordKind::Alive, "Watchdog alive " + dateTime + " --> " + AliveText(upMs, recoveries, processId)};
}

Record WokeRecord(const std::string& dateTime, std::uint64_t asleepSeconds, std::uint32_t processId) {
    return {RecordKind::Woke, "Watchdog woke " + dateTime + " --> Asleep " + std::to_string(asleepSeconds) +
                                  " seconds, " + GuardedNow(processId)};
}

Record HoldRecord(const std::string& dateTime, const std::string& text, std::uint32_t processId) {
    // No process when none ran as the hold began.
    return {RecordKind::Hold, "Watchdog hold " + dateTime + " --> " + text + ", " + GuardedNow(processId)};
}

Record ReleaseRecord(const std::string& dateTime, std::uint64_t minutes) {
    return {RecordKind::Release, "Watchdog release " + dateTime + " --> Held " + std::to_string(minutes) + " minutes"};
}

}  // namespace EventLog
