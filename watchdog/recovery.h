// Recovery: kill the hung application, start its program again, report, log.
#pragma once
#include "watchdog/config.h"

namespace Recovery {

// Returns the watchdog's exit code, 1.
int Recover(const WatchdogConfig& config, int missCount);

}  // namespace Recovery
