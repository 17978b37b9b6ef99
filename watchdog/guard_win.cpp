// Win32 half of the watchdog's calls on the guarded application.
#include <windows.h>

#include "watchdog/guard.h"
#include "watchdog/systemdll_win.h"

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
// It stays loaded: the call may have left work of its own running.
template <typename Call>
Call Shell32Function(const char* name) {
    return SystemDll::Function<Call>(SystemDll::Load("shell32.dll"), name);
}

bool StartProgram(const std::string& path, const std::string& parameters) {
    using ShellExecuteCall = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    const auto shellExecute = Shell32Function<ShellExecuteCall>("ShellExecuteA");
    // Without shell32 the program cannot be started: reported as any failed start.
    const HINSTANCE result =
        shellExecute ? shellExecute(nullptr, "open", path.c_str(), parameters.c_str(), "", SW_SHOW) : nullptr;
    return reinterpret_cast<INT_PTR>(result) > 32;
}

StartedProgram StartProgramKept(const std::string& path, const std::string& parameters) {
    using ShellExecuteExCall = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
    const auto shellExecuteEx = Shell32Function<ShellExecuteExCall>("ShellExecuteExA");
    // The same start as StartProgram's (no error boxes of the shell's own),
    // with the new process kept.
    SHELLEXECUTEINFOA start = {};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = "open";
    start.lpFile = path.c_str();
    start.lpParameters = parameters.c_str();
    start.lpDirectory = "";
    start.nShow = SW_SHOW;
    StartedProgram program;
    program.started = shellExecuteEx && shellExecuteEx(&start) && reinterpret_cast<INT_PTR>(start.hInstApp) > 32;
    if (program.started && start.hProcess) {
        // Held from its start, so that its id cannot pass to another program.
        if (heldProcess) CloseHandle(heldProcess);
        heldProcess = start.hProcess;
        program.processId = GetProcessId(start.hProcess);
    } else if (start.hProcess) {
        CloseHandle(start.hProcess);
    }
    return program;
}

namespace {

struct MainWindowSearch {
    DWORD processId;
    HWND found;
};

// The usual main window rule: a visible top-level window without owner.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<MainWindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

std::uint32_t WaitForMainWindow(std::uint32_t processId, int limitMs) {
    constexpr DWORD kLookStepMs = 100;
    const DWORD limit = static_cast<DWORD>(limitMs);
    const DWORD start = GetTickCount();
    // A program is ready for its user once it waits for input; a program
    // without windows returns at once.
    if (heldProcess) WaitForInputIdle(heldProcess, limit);
    for (;;) {
        MainWindowSearch search{processId, nullptr};
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
        // Window handles travel as 32-bit values (see AsWindow).
        if (search.found) return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(search.found));
        const DWORD spent = GetTickCount() - start;
        if (spent >= limit) return 0;
        const DWORD wait = limit - spent < kLookStepMs ? limit - spent : kLookStepMs;
        // A process that has ended will show no window.
        if (!heldProcess || WaitForSingleObject(heldProcess, wait) == WAIT_OBJECT_0) return 0;
    }
}

std::uint32_t Now() { return GetTickCount(); }

}  // namespace Guard
