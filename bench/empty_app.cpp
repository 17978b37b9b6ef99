// The benchmarks' baseline: a Win32 program of the same build that does nothing
// but wait, so that what Wine and the loader cost is measured beside the watchdog.
//   empty_app.exe [--wait MS] [--note FILE] [--load DLL]...
//   --note FILE  appends "start MS" (the QueryPerformanceCounter clock); given
//                first, it marks the program's start
//   --load DLL   loads a DLL, to show what a DLL alone costs under Wine
//   --cycle HWND makes the Win32 calls of the watchdog's healthy cycle on the
//                window, again and again, and nothing else: what they cost alone
// The options take effect in their order; --cycle never returns.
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

// The healthy cycle's calls, as the watchdog makes them: the heartbeat with a
// 500 ms limit, the popup close's 5 ms pause, the 900 ms pause and the window
// test. user32 is loaded here so that the other baselines do without it.
[[noreturn]] void Cycle(const char* windowText) {
    using IsWindowCall = BOOL(WINAPI*)(HWND);
    using SendCall = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);
    const HMODULE user32 = LoadLibraryA("user32.dll");
    // Through void (*)(), the one cast GCC accepts between function types.
    const auto isWindow = reinterpret_cast<IsWindowCall>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "IsWindow")));
    const auto send =
        reinterpret_cast<SendCall>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "SendMessageTimeoutA")));
    // Sign-extended, as the watchdog reads a 32-bit handle.
    const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<LONG>(std::strtoul(windowText, nullptr, 16))));
    DWORD_PTR reply = 0;
    for (LPARAM nonce = 0;; ++nonce) {
        send(window, WM_USER, 1, nonce, SMTO_NORMAL, 500, &reply);
        Sleep(5);
        Sleep(900);
        isWindow(window);
    }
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
        else if (std::strcmp(name, "--cycle") == 0) Cycle(value);
    }
    Sleep(waitMs);
    return 0;
}
