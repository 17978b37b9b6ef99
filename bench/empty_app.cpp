// The benchmarks' baseline: a Win32 program of the same build that does nothing
// but wait, so that what Wine and the loader cost is measured beside the watchdog.
//   empty_app.exe [--wait MS] [--note FILE] [--load DLL]...
//   --note FILE  appends "start MS" (the QueryPerformanceCounter clock); given
//                first, it marks the program's start
//   --load DLL   loads a DLL, to show what a DLL alone costs under Wine
// The options take effect in their order.
// C calls only: the C++ runtime would be part of what it is the baseline for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Note(const char* path) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "start %.3f\n", NowMs());
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    DWORD waitMs = 0;
    // The bench passes no argument with a blank in it, so blanks split them.
    char line[2048];
    std::strncpy(line, GetCommandLineA(), sizeof line - 1);
    line[sizeof line - 1] = '\0';
    char* context = nullptr;
    strtok_r(line, " ", &context);  // the program
    for (char* name = strtok_r(nullptr, " ", &context); name; name = strtok_r(nullptr, " ", &context)) {
        char* value = strtok_r(nullptr, " ", &context);
        if (!value) break;
        if (std::strcmp(name, "--wait") == 0) waitMs = static_cast<DWORD>(std::atol(value));
        else if (std::strcmp(name, "--note") == 0) Note(value);
        else if (std::strcmp(name, "--load") == 0) LoadLibraryA(value);
    }
    Sleep(waitMs);
    return 0;
}
