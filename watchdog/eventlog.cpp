// The log's file name and the texts of its records.
#include "watchdog/eventlog.h"

#include "common/text.h"

namespace EventLog {

std::string LogPathFor(const std::string& executablePath, Arguments::CharStep step) {
    return Arguments::FolderOf(executablePath, step) + "WatchDog.log";
}

std::string StartRecord(const std::vector<std::string>& arguments, const std::string& dateTime) {
    std::string line = "Watchdog start " + dateTime + " --> " + Arguments::ArgumentAt(arguments, 1);
    for (std::size_t i = 2; i <= 9; ++i) line += " " + Arguments::ArgumentAt(arguments, i);
    return line;
}

std::string CrashRecord(const std::string& dateTime, const std::string& programPath,
                        const std::string& parameters, std::int32_t timeout, std::uint32_t processId) {
    return "Crash! " + dateTime + ", Program: [" + programPath + "], Parameters: [" + parameters +
           "], Timeout: " + Text::DecimalText(timeout) + ", Process handle: " + Text::HexText(processId, 9);
}

std::string CloseRecord(const std::string& dateTime) {
    return "Watchdog close " + dateTime + " No handle";
}

std::string ResumeRecord(const std::string& dateTime, std::uint32_t processId, std::uint32_t window) {
    return "Watchdog resume " + dateTime + " --> Process handle: " + Text::HexText(processId, 9) +
           ", Window handle: " + Text::HexText(window, 8);
}

std::string NoWindowRecord(const std::string& dateTime) { return "Watchdog end " + dateTime + " No window"; }

std::string GiveUpRecord(const std::string& dateTime) { return "Watchdog end " + dateTime + " Too many restarts"; }

std::string NoProcessRecord(const std::string& dateTime) { return "Watchdog end " + dateTime + " No process"; }

std::string ProgramEndRecord(const std::string& dateTime, std::uint32_t exitCode, std::uint32_t processId) {
    return "Program end " + dateTime + " --> Exit code: " + Text::HexText(exitCode, 8) +
           ", Process handle: " + Text::HexText(processId, 9);
}

std::string FailRecord(const std::string& dateTime, const std::string& what) {
    return "Watchdog fail " + dateTime + " --> " + what;
}

std::string WaitRecord(const std::string& dateTime, std::uint32_t seconds) {
    return "Watchdog wait " + dateTime + " --> " + std::to_string(seconds) + " seconds";
}

std::string EndOfSessionRecord(const std::string& dateTime) { return "Watchdog end " + dateTime + " End of session"; }

std::string StoppedRecord(const std::string& dateTime) { return "Watchdog end " + dateTime + " Stopped"; }

std::string DumpRecord(const std::string& dateTime, const std::string& fileName) {
    return "Hang dump " + dateTime + ", File: [" + fileName + "]";
}

std::string DumpFailedRecord(const std::string& dateTime, std::uint32_t error) {
    // Windows error codes read in decimal, as Windows' own tools show them.
    return "Hang dump " + dateTime + ", Failed, Error: " + std::to_string(error);
}

}  // namespace EventLog
