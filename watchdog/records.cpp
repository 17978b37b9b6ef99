// Sending each record where the settings ask; see records.h.
#include "watchdog/records.h"

#include <cstdint>
#include <mutex>

#include "common/datetime.h"
#include "watchdog/eventreport.h"

namespace Records {

namespace {
// The main thread and the hidden window's thread write records: the lock
// keeps the end record last.
std::mutex writing;
bool ended = false;
// Records the log file could not take since it last took one.
std::uint32_t lost = 0;

// To the file: the note of the records it missed first, when it has missed
// some and the settings file asks for it. What the file took, for the event log.
EventLog::LogWritten WriteToFile(const WatchdogConfig& config, const EventLog::Record& record, EventLog::Record* gap) {
    std::vector<std::string> lines;
    if (config.LogGapsTold && lost > 0) {
        *gap = EventLog::LogGapRecord(DateTime::LocalDateTimeText(), lost);
        lines.push_back(gap->line);
    }
    lines.push_back(record.line);
    const EventLog::LogWritten written =
        EventLog::EventLogWrite(config.EvidenceFolder, lines, {config.LogMaxBytes, config.LogFiles});
    if (written.written) lost = 0;
    else if (config.LogGapsTold && lost < UINT32_MAX) ++lost;
    if (!written.written) gap->line.clear();
    return written;
}

}  // namespace

void Begin() {
    const std::lock_guard<std::mutex> lock(writing);
    ended = false;
    lost = 0;
}

void Write(const WatchdogConfig& config, const EventLog::Record& record) {
    const std::lock_guard<std::mutex> lock(writing);
    if (ended) return;
    ended = EventLog::EndsRecords(record.kind);
    // The file first: the event log's copy never stands in its way.
    EventLog::LogWritten written;
    EventLog::Record gap{EventLog::RecordKind::FailLogGap, std::string()};
    if (config.LogEnabled) written = WriteToFile(config, record, &gap);
    if (!config.ReportEvents) return;
    // The event log gets what the file got, in its order; a record the file
    // missed goes to the event log all the same.
    for (const EventLog::Record* note : {&written.continued, &gap})
        if (!note->line.empty()) EventReport::ReportRecord(EventReport::EventOf(note->kind), note->line);
    EventReport::ReportRecord(EventReport::EventOf(record.kind), record.line);
}

void Close() { EventReport::CloseSource(); }

}  // namespace Records
