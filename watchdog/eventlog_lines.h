// The shapes that the event log's records share, for its two files
// (eventlog.cpp, eventlog_keep.cpp) alone: every other module asks for a
// whole record.
#pragma once
#include <cstdint>
#include <string>

#include "watchdog/eventlog.h"

namespace EventLog {

// "Process handle: 0000001A4"
std::string ProcessHandle(std::uint32_t processId);
// "Watchdog fail <date time> --> <what>"
Record Fail(RecordKind kind, const std::string& dateTime, const std::string& what);

}  // namespace EventLog
