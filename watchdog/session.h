// With R: the watchdog's hidden top-level window, which hears the end of the
// Windows session and a polite stop (WM_CLOSE, as taskkill without /f sends).
// Defined by the platform layer (session_win.cpp); the unit tests link stand-ins.
#pragma once
#include "watchdog/config.h"
#include "watchdog/keeprules.h"

namespace Session {

// Starts the window on a thread of its own. It writes the "End of session",
// "Closed for an update" or "Stopped" record itself, while it handles the
// message, having asked the watchdog to stop first and let it record what it
// did meanwhile (Finish).
void Watch(const WatchdogConfig& config);
// The watchdog is to end: restart nothing, kill nothing, write nothing, and
// exit with 0.
bool StopRequested();
// What Windows said of the session's end, for the rule of starts.
KeepRules::SessionEnd EndState();
// Whether Windows said that the machine resumed from a sleep
// (WM_POWERBROADCAST) since the last call; false without R.
bool TakeResume();
// Before the watchdog's process ends, once what it did is recorded: when it
// was stopped, the end record may follow now; waits (briefly) until the
// message that stopped it has been handled and its record written.
void Finish();

}  // namespace Session
