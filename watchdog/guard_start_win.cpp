// Win32 half of starting the program: through the shell (shell32 loaded for
// it only), the new process held, and the wait until it is ready for input.
#include <windows.h>

#include "watchdog/guard.h"
#include "watchdog/guard_win.h"
#include "watchdog/systemdll_win.h"

namespace Guard {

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
        HoldHandle(start.hProcess);
        program.processId = GetProcessId(start.hProcess);
    } else if (start.hProcess) {
        CloseHandle(start.hProcess);
    }
    return program;
}

namespace {

struct IdleWait {
    HANDLE process;
    DWORD limitMs;
};

DWORD WINAPI IdleThread(LPVOID context) {
    IdleWait* wait = static_cast<IdleWait*>(context);
    WaitForInputIdle(wait->process, wait->limitMs);
    CloseHandle(wait->process);
    delete wait;
    return 0;
}

// The wait for readiness begun last: its thread ends when WaitForInputIdle
// returns.
HANDLE idleThread = nullptr;

}  // namespace

void BeginIdleWait(int limitMs) {
    if (idleThread) CloseHandle(idleThread);
    idleThread = nullptr;
    // A program without windows returns at once.
    if (!HeldProcess()) return;
    // WaitForInputIdle hears no stop and is called once a start (Wine's
    // leaves an event behind at each call): it runs on a thread of its own,
    // which holds its own handle of the process and is left to finish when
    // the look goes on without it. With or without a stop event the main
    // thread waits for it in steps (IdleWaitEnded), each step measured.
    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), HeldProcess(), GetCurrentProcess(), &process, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return;
    IdleWait* wait = new IdleWait{process, static_cast<DWORD>(limitMs)};
    idleThread = CreateThread(nullptr, 0, IdleThread, wait, 0, nullptr);
    if (idleThread) return;
    // Without a thread the wait is the main thread's own: measured as one.
    const WaitStart start = BeginWait();
    IdleThread(wait);
    EndWait(start, static_cast<DWORD>(limitMs));
}

bool IdleWaitEnded(int ms) {
    if (!idleThread) return true;
    // A sleep during a step overruns it: Wake's rules see it as any wait's.
    return MeasuredWait(idleThread, ms);
}

}  // namespace Guard
