// The watchdog's calls on the guarded application and on its own process.
// Defined by the platform layer (guard_win.cpp); the unit tests link stand-ins.
#pragma once
#include <cstdint>
#include <string>

namespace Guard {

void LowerOwnPriority();
// Back to the normal class before a restart: a program started by an idle
// process without a class of its own would run at idle too.
void RaiseOwnPriority();
bool WindowExists(std::uint32_t window);
// The process that owns the window; 0 when there is none.
std::uint32_t WindowOwner(std::uint32_t window);
// Keeps the guarded process open until recovery, so that its id cannot pass to
// another program meanwhile.
void HoldProcess(std::uint32_t processId);
// The window's title, at most 49 characters.
std::string WindowTitle(std::uint32_t window);
// Sends the heartbeat and waits at most 500 ms; returns the reply slot, which
// keeps its last value when the poll times out or fails.
std::uint64_t SendHeartbeat(std::uint32_t window, std::uint32_t nonce);
// Sends WM_NULL and waits at most 500 ms; true when the window took it in time.
bool WindowTakesMessage(std::uint32_t window);
void Pause(int milliseconds);
std::uint32_t NonceSeed();
bool TerminateGuardedProcess(std::uint32_t processId);
bool StartProgram(const std::string& path, const std::string& parameters);

// With K: started as StartProgram does, keeping the new process, which is then
// held as the guarded one. processId is 0 when the shell started the program
// without a process of its own (it handed the file to one already running).
struct StartedProgram {
    bool started = false;
    std::uint32_t processId = 0;
};
StartedProgram StartProgramKept(const std::string& path, const std::string& parameters);
// The held process's main window (visible, top-level, without owner) once the
// process is idle; 0 when none comes within `limitMs` or the process ends.
std::uint32_t WaitForMainWindow(std::uint32_t processId, int limitMs);
// Milliseconds from an arbitrary start; wraps as GetTickCount does.
std::uint32_t Now();

}  // namespace Guard
