// Recording stand-ins for the commander's Windows edge and its warning box:
// every call becomes one line of a shared event list, in the order made.
#pragma once
#include <string>
#include <vector>

#include "commander/shell.h"

namespace CommanderStubs {

// Clears the events; FindShellWindow then answers `windows` one by one and
// repeats the last (0, no shell, when the list is empty).
void Reset(const std::vector<Shell::ShellWindow>& windows);
// "find 1A0", "send 1A0 200", "beep", "pause 500", "box CAPTION|TEXT".
const std::vector<std::string>& Events();

}  // namespace CommanderStubs
