// The log's file and the records that every watchdog writes (its start, a
// recovery, its close, a hang dump, the log's own); the keeper's records are
// in eventlog_keep.cpp. See eventlog.h.
#include "watchdog/eventlog.h"

#include "common/text.h"
#include "watchdog/eventlog_lines.h"

namespace EventLog {

std::string ProcessHandle(std::uint32_t processId) { return "Process handle: " + Text::HexText(processId, 9); }

Record Fail(RecordKind kind, const std::string& dateTime, const std::string& what) {
    return {kind, "Watchdog fail " + dateTime + " --> " + what};
}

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

Record DumpRecord(const std::string& dateTime, const std::string& fileName) {
    return {RecordKind::DumpWritten, "Hang dump " + dateTime + ", File: [" + fileName + "]"};
}

Record DumpFailedRecord(const std::string& dateTime, std::uint32_t error) {
    // Windows error codes read in decimal, as Windows' own tools show them.
    return {RecordKind::DumpFailed, "Hang dump " + dateTime + ", Failed, Error: " + std::to_string(error)};
}

Record LogGapRecord(const std::string& dateTime, std::uint32_t count) {
    return Fail(RecordKind::FailLogGap, dateTime, "Log: " + std::to_string(count) + " records not written");
}

Record ContinuedRecord(const std::string& dateTime) {
    return {RecordKind::LogContinued, "Watchdog log " + dateTime + " --> Continued from " + OlderLogName(1)};
}

}  // namespace EventLog
