// With R: the watchdog's hidden top-level window, which hears the end of the
// Windows session and a polite stop (WM_CLOSE, as taskkill without /f sends).
// Defined by the platform layer (session_win.cpp); the unit tests link stand-ins.
#pragma once
#include "watchdog/config.h"

namespace Session {

// Starts the window on a thread of its own. It writes the "End of session" or
// "Stopped" record itself, while it handles the message, and only then asks
// the watchdog to stop.
void Watch(const WatchdogConfig& config);
// The watchdog is to end: restart nothing, kill nothing, and exit with 0.
bool StopRequested();
// The session may be ending (Windows asked whether it may, or is shutting
// down): no program is to be started meanwhile.
bool Ending();

}  // namespace Session
