// What the Win32 halves of the edge share: window handles and process
// creation times as the portable core carries them, the held process, and the
// main thread's waits measured for Wake's rules.
#pragma once
#include <windows.h>

#include <cstdint>

namespace Guard {

// Window handles travel as 32-bit values; 64-bit Windows sign-extends them.
inline HWND AsWindow(std::uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(window)));
}

// The process's creation time (a FILETIME's 100 ns units); 0 when it cannot be read.
inline std::uint64_t CreatedOf(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The guarded process's handle; nullptr when none is held.
HANDLE HeldProcess();
// Holds `process` (which may be nullptr) in place of the held one, which is closed.
void HoldHandle(HANDLE process);

// Every wait of the main thread is measured: one that overran as a sleep does
// is taken for a sleep (Guard::TakeSleep), and the awake clock leaves it out.
struct WaitStart {
    ULONGLONG ticks;
    std::uint64_t awake;
};
WaitStart BeginWait();
// After a wait of at most `askedMs` begun at `start`.
void EndWait(const WaitStart& start, DWORD askedMs);
// Hold::WaitEnding for `object` (nullptr: only for the stop and the hold),
// measured as one wait; true when `object` ended it.
bool MeasuredWait(HANDLE object, int ms);

}  // namespace Guard
