// The commander's calls on the shell's window and on its own process.
// Defined by the platform layer (commander_win.cpp); the unit tests link stand-ins.
#pragma once
#include <cstdint>

namespace Shell {

// A window handle at the full width of the target; 0 is none.
using ShellWindow = std::uintptr_t;

// The top-level window of the shell's class, or 0.
ShellWindow FindShellWindow();
// Waits until the shell has handled the command; its answer is not used.
void SendCommand(ShellWindow window, int code);
void Beep();
void Pause(int milliseconds);

}  // namespace Shell
