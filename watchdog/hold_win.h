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

// The one wait of the watchdog's main thread: at most `ms` (INFINITE: no
// limit) for one of `objects` (at most two), as WaitForMultipleObjects waits,
// which also ends at a stop (letter R) and when the hold file comes or goes,
// but not when another file of the folder changes. Returns WAIT_OBJECT_0 + i
// for objects[i], WAIT_OBJECT_0 + count for a stop or the hold file, or
// WAIT_TIMEOUT.
DWORD WaitEnding(const HANDLE* objects, DWORD count, DWORD ms);

}  // namespace Hold
