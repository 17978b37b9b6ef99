// Loading Windows' own DLLs from the system folder; see systemdll_win.h.
#include "watchdog/systemdll_win.h"

#include <string>

namespace SystemDll {

HMODULE Load(const char* name) {
    // By its full path: a bare name would be looked for in the current folder
    // too, where anyone could have put a DLL of that name.
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryA((std::string(system) + "\\" + name).c_str());
}

}  // namespace SystemDll
