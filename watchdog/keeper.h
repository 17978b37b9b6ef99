// Keeping a program guarded through its restarts (letters K and R): after a
// hang, after its process ends, and after its main window goes.
#pragma once
#include "watchdog/config.h"

namespace Keeper {

// Guards the configured process and window (with R: starts the program first)
// until guarding ends. Returns the exit code: 0 when the program was closed on
// purpose or the watchdog was stopped, 1 when guarding ends after a recovery.
int KeepGuarding(const WatchdogConfig& config);

}  // namespace Keeper
