// The popup's stop flag and close count; see stopgate.h.
#include "watchdog/infowin/stopgate.h"

#include <atomic>

namespace InfoWin {

namespace {
// Both are single words, read and written whole by both threads.
std::atomic<bool> StopFlag{false};
std::atomic<unsigned> closeCount{0};
}  // namespace

unsigned CloseTicket() { return closeCount.load(); }

void RequestClose() {
    // Counted before the flag is set: a popup thread that clears the flag in
    // between still sees the count and sets the flag again.
    ++closeCount;
    StopFlag = true;
}

void RequestStop() { StopFlag = true; }

bool StopRequested() { return StopFlag.load(); }

bool StartRunning(unsigned ticket) {
    StopFlag = false;
    // A close asked for while the popup was being made (a starved thread can
    // take longer than InfoWinShow waits) must not be undone by the clearing.
    if (closeCount.load() != ticket) StopFlag = true;
    return !StopFlag.load();
}

}  // namespace InfoWin
