// Win32 half of the watchdog's calls on the guarded application: the held
// process, its windows and the heartbeat, the pauses and the awake clock.
// Starting the program is in guard_start_win.cpp.
#include <windows.h>
// After windows.h: the process's memory figures.
#include <psapi.h>

#include <atomic>

#include "watchdog/guard.h"
#include "watchdog/guard_win.h"
#include "watchdog/hold_win.h"
#include "watchdog/wake.h"

namespace Guard {

namespace {

constexpr UINT kHeartbeatMessage = WM_USER;
constexpr WPARAM kHeartbeatWParam = 1;
constexpr UINT kHeartbeatTimeoutMs = 500;

// The guarded process: opened at start-up (or kept from a start) until another
// takes its place or the watchdog ends.
HANDLE heldProcess = nullptr;
// To kill it, to see it end, and to read its exit code.
constexpr DWORD kHoldAccess = PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

// Not cleared between polls: a poll that fails leaves the last answer here.
DWORD_PTR replySlot = 0;

// The awake clock: the unbiased interrupt time, which stops while the machine
// sleeps, less the sleeps that it counted all the same (under Wine the only
// sleep is processes stopped and continued, which no clock shows). Read by the
// hidden window's thread too.
std::atomic<std::uint64_t> countedSleepMs{0};
// The main thread's waits, measured (Wake's rules): an overrun seen, and what
// lay between the tick count (which counts a sleep) and the awake clock at the
// last TakeSleep.
bool overranSinceTaken = false;
std::uint64_t sleptAtTaken = 0;

std::uint64_t UnbiasedMs() {
    ULONGLONG interruptTime = 0;  // in 100 ns
    QueryUnbiasedInterruptTime(&interruptTime);
    return interruptTime / 10000;
}

}  // namespace

HANDLE HeldProcess() { return heldProcess; }

void HoldHandle(HANDLE process) {
    if (heldProcess) CloseHandle(heldProcess);
    heldProcess = process;
}

WaitStart BeginWait() { return {GetTickCount64(), UnbiasedMs()}; }

void EndWait(const WaitStart& start, DWORD askedMs) {
    const std::uint64_t slept = Wake::SleptDuring(askedMs, GetTickCount64() - start.ticks);
    if (slept == 0) return;
    overranSinceTaken = true;
    countedSleepMs += Wake::CountedAwake(askedMs, UnbiasedMs() - start.awake, slept);
}

void LowerOwnPriority() { SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS); }

void RaiseOwnPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

bool WindowExists(std::uint32_t window) { return IsWindow(AsWindow(window)) != FALSE; }

std::uint32_t WindowOwner(std::uint32_t window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(AsWindow(window), &processId);
    return processId;
}

std::uint32_t HoldProcess(std::uint32_t processId) {
    HoldHandle(OpenProcess(kHoldAccess, FALSE, processId));
    return heldProcess ? 0 : GetLastError();
}

std::uint64_t HeldProcessCreated() { return heldProcess ? CreatedOf(heldProcess) : 0; }

bool TakeOver(std::uint32_t processId, std::uint64_t created) {
    const HANDLE process = OpenProcess(kHoldAccess, FALSE, processId);
    if (!process) return false;
    if (CreatedOf(process) != created) {
        CloseHandle(process);
        return false;
    }
    HoldHandle(process);
    return true;
}

bool HeldProcessEnded(std::uint32_t* exitCode) {
    if (!heldProcess || WaitForSingleObject(heldProcess, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (GetExitCodeProcess(heldProcess, &code)) *exitCode = code;
    return true;
}

bool MeasuredWait(HANDLE object, int ms) {
    const WaitStart start = BeginWait();
    const DWORD result = Hold::WaitEnding(&object, object ? 1 : 0, static_cast<DWORD>(ms));
    EndWait(start, static_cast<DWORD>(ms));
    // Without an object, WAIT_OBJECT_0 is the stop's or the hold's.
    return object && result == WAIT_OBJECT_0;
}

bool AwaitProcessEnd(int ms) {
    if (!heldProcess) return false;
    // With R a stop of the watchdog ends the wait as well, and with K or R the
    // hold file's coming or going.
    return MeasuredWait(heldProcess, ms);
}

bool AwaitProcessEndThroughStop(int ms) {
    return heldProcess && WaitForSingleObject(heldProcess, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

std::string WindowTitle(std::uint32_t window) {
    char title[50] = {};
    const int length = GetWindowTextA(AsWindow(window), title, sizeof title);
    return std::string(title, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::uint64_t SendHeartbeat(std::uint32_t window, std::uint32_t nonce) {
    const WaitStart start = BeginWait();
    SendMessageTimeoutA(AsWindow(window), kHeartbeatMessage, kHeartbeatWParam, static_cast<LPARAM>(nonce),
                        SMTO_NORMAL, kHeartbeatTimeoutMs, &replySlot);
    EndWait(start, kHeartbeatTimeoutMs);
    return replySlot;
}

bool WindowTakesMessage(std::uint32_t window) {
    // Any window procedure takes WM_NULL; what it returns means nothing.
    DWORD_PTR ignored = 0;
    const WaitStart start = BeginWait();
    const bool taken = SendMessageTimeoutA(AsWindow(window), WM_NULL, 0, 0, SMTO_NORMAL, kHeartbeatTimeoutMs, &ignored) != 0;
    EndWait(start, kHeartbeatTimeoutMs);
    return taken;
}

void Pause(int milliseconds) {
    MeasuredWait(nullptr, milliseconds);
}

void PauseWatching(int milliseconds, std::uint32_t window) {
    // The window's end has no handle to wait on: it is looked at in steps.
    constexpr DWORD kStepMs = 100;
    // The steps are measured as one wait: a sleep may come in any of them.
    const WaitStart start = BeginWait();
    for (DWORD left = static_cast<DWORD>(milliseconds); left > 0;) {
        const DWORD step = left < kStepMs ? left : kStepMs;
        if (Hold::WaitEnding(&heldProcess, heldProcess ? 1 : 0, step) != WAIT_TIMEOUT) break;
        if (!IsWindow(AsWindow(window))) break;
        left -= step;
    }
    EndWait(start, static_cast<DWORD>(milliseconds));
}

std::uint32_t NonceSeed() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
}

Kill TerminateGuardedProcess(std::uint32_t processId) {
    if (!heldProcess) HoldHandle(OpenProcess(kHoldAccess, FALSE, processId));
    if (!heldProcess) return Kill::Failed;
    // A process that has already ended cannot be terminated; Windows refuses
    // that, and so does this, whatever the platform's TerminateProcess says.
    if (WaitForSingleObject(heldProcess, 0) == WAIT_OBJECT_0) return Kill::AlreadyEnded;
    return TerminateProcess(heldProcess, 0) ? Kill::Killed : Kill::Failed;
}

namespace {

struct MainWindowSearch {
    DWORD processId;
    std::vector<std::uint32_t> windows, toolWindows;
};

BOOL CALLBACK CollectMainWindows(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<MainWindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    // Window handles travel as 32-bit values (see AsWindow).
    const auto value = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window));
    const bool tool = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    (tool ? search->toolWindows : search->windows).push_back(value);
    return TRUE;
}

}  // namespace

std::vector<std::uint32_t> MainWindowCandidates(std::uint32_t processId) {
    MainWindowSearch search{processId, {}, {}};
    EnumWindows(CollectMainWindows, reinterpret_cast<LPARAM>(&search));
    search.windows.insert(search.windows.end(), search.toolWindows.begin(), search.toolWindows.end());
    return search.windows;
}

std::uint64_t Now() { return UnbiasedMs() - countedSleepMs; }

Slept TakeSleep() {
    // The tick count goes on through a sleep; the awake clock does not.
    const std::uint64_t slept = GetTickCount64() - Now();
    Slept sleep;
    sleep.overran = overranSinceTaken;
    // The two clocks tick apart by a few milliseconds: never a sleep below zero.
    sleep.ms = slept > sleptAtTaken ? slept - sleptAtTaken : 0;
    overranSinceTaken = false;
    sleptAtTaken = slept;
    return sleep;
}

std::uint32_t PrivateBytes(std::uint64_t* bytes) {
    *bytes = 0;
    if (!heldProcess) return 0;
    // The held handle has no right to read the process's memory figures: one
    // of its own, for this read only. A process of a higher integrity level
    // (an elevated program) refuses it.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, GetProcessId(heldProcess));
    if (!process) return GetLastError();
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    const bool read =
        K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters) != FALSE;
    const DWORD error = read ? 0 : GetLastError();
    CloseHandle(process);
    if (!read) return error;
    *bytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return 0;
}

void CloseWindow(std::uint32_t window) { PostMessageA(AsWindow(window), WM_CLOSE, 0, 0); }

}  // namespace Guard
