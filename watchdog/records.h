// Where the watchdog's records go: the log file with L, the Windows event log
// with V. Every record passes through here, from whichever thread writes it.
#pragma once
#include <string>

#include "watchdog/config.h"

namespace Records {

void Write(const WatchdogConfig& config, const std::string& line);
// At the watchdog's end: lets go of whatever the records held.
void Close();

}  // namespace Records
