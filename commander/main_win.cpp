// The commander program: a GUI-subsystem process without a window of its own.
#include <windows.h>

#include "commander/commander.h"
#include "common/arguments.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return Commander::RunCommander(Arguments::ArgumentList());
}
