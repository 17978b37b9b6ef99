// Win32 half of the commander's calls on the shell's window.
#include <windows.h>

#include "commander/switches.h"
#include "commander/shell.h"

namespace Shell {

namespace {
HWND AsWindow(ShellWindow window) { return reinterpret_cast<HWND>(window); }
}  // namespace

ShellWindow FindShellWindow() {
    return reinterpret_cast<ShellWindow>(FindWindowA(Commander::ShellWindowClass, nullptr));
}

// SendMessageA rather than a timed send: the commander waits for the shell as
// long as it takes, and the shell's answer carries nothing.
void SendCommand(ShellWindow window, int code) {
    SendMessageA(AsWindow(window), Commander::ShellCommandMessage, Commander::ShellCommandWParam,
                 static_cast<LPARAM>(code));
}

void Beep() { MessageBeep(MB_OK); }

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace Shell
