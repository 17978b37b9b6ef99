// The watchdog's event log: "WatchDog.log" beside its executable, one line a record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/arguments.h"

namespace EventLog {

std::string LogPathFor(const std::string& executablePath, Arguments::CharStep step);

// `arguments` as split, element 0 the program; the record shows arguments 1 to 9.
std::string StartRecord(const std::vector<std::string>& arguments, const std::string& dateTime);
std::string CrashRecord(const std::string& dateTime, const std::string& programPath,
                        const std::string& parameters, std::int32_t timeout, std::uint32_t processId);
std::string CloseRecord(const std::string& dateTime);
// With the letter K: guarding goes on with the restarted program, or ends.
std::string ResumeRecord(const std::string& dateTime, std::uint32_t processId, std::uint32_t window);
std::string NoWindowRecord(const std::string& dateTime);
std::string GiveUpRecord(const std::string& dateTime);
// The shell opened the program without a process of its own.
std::string NoProcessRecord(const std::string& dateTime);
// The guarded process ended by itself, with `exitCode`.
std::string ProgramEndRecord(const std::string& dateTime, std::uint32_t exitCode, std::uint32_t processId);
// With the letter R: a failure written in place of a box, a wait before a
// start, and the watchdog's two polite ends.
std::string FailRecord(const std::string& dateTime, const std::string& what);
std::string WaitRecord(const std::string& dateTime, std::uint32_t seconds);
std::string EndOfSessionRecord(const std::string& dateTime);
std::string StoppedRecord(const std::string& dateTime);
// With the letter M, after the crash record: the hang dump's file, or why there is none.
std::string DumpRecord(const std::string& dateTime, const std::string& fileName);
std::string DumpFailedRecord(const std::string& dateTime, std::uint32_t error);

// Appends one line and its CR LF (platform layer). Failures lose the record
// without a word: the watchdog's work matters more than its log.
void EventLogWrite(const std::string& line);

}  // namespace EventLog
