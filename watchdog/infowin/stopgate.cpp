// The popup's stop flag and close count; see stopgate.h.
#include "watchdog/infowin/stopgate.h"

#include <atomic>

namespace InfoWin {

namespace {
// Both are single words, read and written whole by both threads.
std::atomic<bool> stopFlag{false};
std::atomic<unsigned> closeCount{0};
}  // namespace

unsigned CloseTicket() { return closeCount.load(); }

void RequestClose() {
    // Counted before the flag is set: a popup thread that clears the flag in
    // between still sees the count and sets the flag again.
    ++closeCount;
    stopFlag = true;
}

void RequestStop() { stopFlag = true; }

bool StopRequested() { return stopFlag.load(); }

bool StartRunning(unsigned ticket) {
    stopFlag = false;
    // A close asked for while the popup was being made (a starved thread can
    // take longer than InfoWinShow waits) must not be undone by the clearing.
    if (closeCount.load() != ticket) stopFlag = true;
    return !stopFlag.load();
}

}  // namespace InfoWin
