// The Win32 side of the hidden window for the rest of the edge.
#pragma once
#include <windows.h>

namespace Session {

// Set when the watchdog is to stop, so that its waits end early; nullptr
// without R.
HANDLE StopEvent();

}  // namespace Session
