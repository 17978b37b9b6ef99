// Keeping a program guarded through its restarts (letters K and R): after a
// hang, after its process ends, and after its main window goes.
#pragma once
#include "watchdog/config.h"
#include "watchdog/settings.h"

namespace Keeper {

// Guards the configured process and window (with R: starts the program
// first, or takes on a copy that runs already) until guarding ends, within the
// limits of the settings file. Returns the exit code: 0 when the program was
// closed on purpose or the watchdog was stopped, 1 when guarding ends after a
// recovery.
int KeepGuarding(const WatchdogConfig& config, const Settings::KeepSettings& settings);

// With R: the program runs already, and another watchdog guards every copy of
// it; this one is not needed.
bool KeptElsewhere(const WatchdogConfig& config);

}  // namespace Keeper
