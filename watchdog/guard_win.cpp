// Win32 half of the watchdog's calls on the guarded application.
#include <windows.h>

#include "watchdog/guard.h"

namespace Guard {

namespace {

constexpr UINT kHeartbeatMessage = WM_USER;
constexpr WPARAM HeartbeatWParam = 1;
constexpr UINT kHeartbeatTimeoutMs = 500;

// Opened at start-up, used by recovery; none when the open failed.
HANDLE heldProcess = nullptr;
// Not cleared between polls: a poll that fails leaves the last answer here.
DWORD_PTR replySlot = 0;

// Window handles travel as 32-bit values; 64-bit Windows sign-extends them.
HWND AsWindow(std::uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(window)));
}

}  // namespace

void LowerOwnPriority() { SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS); }

void RaiseOwnPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

bool WindowExists(std::uint32_t window) { return IsWindow(AsWindow(window)) != FALSE; }

std::uint32_t WindowOwner(std::uint32_t window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(AsWindow(window), &processId);
    return processId;
}

void HoldProcess(std::uint32_t processId) {
    heldProcess = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
}

std::string WindowTitle(std::uint32_t window) {
    char title[50] = {};
    const int length = GetWindowTextA(AsWindow(window), title, sizeof title);
    return std::string(title, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::uint64_t SendHeartbeat(std::uint32_t window, std::uint32_t nonce) {
    SendMessageTimeoutA(AsWindow(window), kHeartbeatMessage, HeartbeatWParam, static_cast<LPARAM>(nonce),
                        SMTO_NORMAL, kHeartbeatTimeoutMs, &replySlot);
    return replySlot;
}

bool WindowTakesMessage(std::uint32_t window) {
    // Any window procedure takes WM_NULL; what it returns means nothing.
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(AsWindow(window), WM_NULL, 0, 0, SMTO_NORMAL, kHeartbeatTimeoutMs, &ignored) != 0;
}

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

std::uint32_t NonceSeed() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
}

bool TerminateGuardedProcess(std::uint32_t processId) {
    HANDLE process = heldProcess ? heldProcess : OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    heldProcess = nullptr;
    // A process that has already ended cannot be terminated; Windows refuses
    // that, and so does this, whatever the platform's TerminateProcess says.
    const bool alreadyGone = process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    const bool ended = process && !alreadyGone && TerminateProcess(process, 0);
    if (process) CloseHandle(process);
    return ended;
}

// shell32 is loaded for the restart only. Imported, it would bring seven more
// DLLs into every watchdog at its start (under Wine about 1 MB of working set
// and part of the time to the first heartbeat) for one call at its very end.
bool StartProgram(const std::string& path, const std::string& parameters) {
    using ShellExecuteCall = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    // By its full path in the system folder: a bare name would be looked for in
    // the current folder too, where anyone could have put a shell32.dll.
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const HMODULE shell = LoadLibraryA((std::string(system) + "\\shell32.dll").c_str());
    // Without shell32 the program cannot be started: reported as any failed start.
    if (!shell) return false;
    // Through void (*)(), the one cast GCC accepts between function types.
    const auto shellExecute = reinterpret_cast<ShellExecuteCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell, "ShellExecuteA")));
    const HINSTANCE result =
        shellExecute ? shellExecute(nullptr, "open", path.c_str(), parameters.c_str(), "", SW_SHOW) : nullptr;
    // shell32 stays loaded: the call may have left work of its own running,
    // and the watchdog ends right after the restart.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace Guard
