// When the popup thread must stop: the stop flag and the count of closes asked
// for, shared by the main thread and the popup thread. Portable, so that the
// order of a close against a slow popup start is tested natively.
#pragma once

namespace InfoWin {

// Main thread, when it starts a popup thread: the closes asked for so far.
unsigned CloseTicket();
// Main thread: a close, which stops the popup now or as soon as it comes up.
void RequestClose();
// Either thread: stop without counting as a close (the popup is gone or ending).
void RequestStop();
bool StopRequested();
// Popup thread, once its window is up: clears a stop left from earlier popups
// unless a close came after `ticket` was taken. True when the popup may run.
bool StartRunning(unsigned ticket);

}  // namespace InfoWin
