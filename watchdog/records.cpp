// Sending each record where the settings ask; see records.h.
#include "watchdog/records.h"

#include "watchdog/eventlog.h"
#include "watchdog/eventreport.h"

namespace Records {

void Write(const WatchdogConfig& config, const std::string& line) {
    // The file first: the event log's copy never stands in its way.
    if (config.LogEnabled) EventLog::EventLogWrite(line);
    if (config.ReportEvents) EventReport::ReportRecord(EventReport::ClassifyRecord(line), line);
}

void Close() { EventReport::CloseSource(); }

}  // namespace Records
