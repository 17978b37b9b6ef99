// Windows' own DLLs that the watchdog loads only when it needs them (shell32
// for the restart, dbghelp for a hang dump), always from the system folder.
#pragma once
#include <windows.h>

namespace SystemDll {

// The DLL, loaded by its full path in the system folder; nullptr when it
// cannot be. It stays loaded.
HMODULE Load(const char* name);

// The function `name` of `module` as a `Call`; nullptr when either is missing.
template <typename Call>
Call Function(HMODULE module, const char* name) {
    if (!module) return nullptr;
    // Through void (*)(), the one cast GCC accepts between function types.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace SystemDll
