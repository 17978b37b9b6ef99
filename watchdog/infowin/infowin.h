// The always-on-top popup that counts down while the guarded application is
// not answering. It lives on a thread of its own.
#pragma once
#include <string>

namespace InfoWin {

// Popup size for the next popup; 0 means the default (200 x 30).
void SetInfoWinSize(int width, int height);
// Starts the popup thread unless one runs, and waits until its window exists
// (at most 2 s).
void InfoWinShow();
// Returns the stop flag: true when the popup is gone or going.
bool InfoWinSetText(const std::string& text);
void InfoWinClose();

}  // namespace InfoWin
