// Sending each record where the settings ask; see records.h.
#include "watchdog/records.h"

#include "watchdog/eventlog.h"

namespace Records {

void Write(const WatchdogConfig& config, const std::string& line) {
    if (config.LogEnabled) EventLog::EventLogWrite(line);
}

void Close() {}

}  // namespace Records
