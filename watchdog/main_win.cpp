// The watchdog program: a GUI-subsystem process without a window of its own.
#include <windows.h>

#include "common/arguments.h"
#include "watchdog/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return Startup::RunWatchdog(Arguments::ArgumentList());
}
