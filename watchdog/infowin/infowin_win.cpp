// Win32 popup: not yet shown; the monitor's calls do nothing.
#include "watchdog/infowin/infowin.h"

namespace InfoWin {

void SetInfoWinSize(int, int) {}
void InfoWinShow() {}
bool InfoWinSetText(const std::string&) { return true; }
void InfoWinClose() {}

}  // namespace InfoWin
