// The Win32 side of the hold for the rest of the edge: the watchdog's waits
// end when the hold file comes or goes.
#pragma once
#include <windows.h>

namespace Hold {

// Signalled when a file name in the watchdog's folder changes; nullptr when
// no folder is watched.
HANDLE ChangeHandle();
// After ChangeHandle() was signalled: watches on, and looks at the file
// again; true when it came or went.
bool Changed();

}  // namespace Hold
