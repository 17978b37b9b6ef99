// What the Win32 halves of Guard share: the held process, and the main
// thread's waits measured for Wake's rules.
#pragma once
#include <windows.h>

#include <cstdint>

namespace Guard {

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

}  // namespace Guard
