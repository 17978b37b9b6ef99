// The watchdog's calls on the guarded application and on its own process.
// Defined by the platform layer (guard_win.cpp); the unit tests link stand-ins.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "watchdog/identity.h"

namespace Guard {

void LowerOwnPriority();
// Back to the normal class before a restart: a program started by an idle
// process without a class of its own would run at idle too.
void RaiseOwnPriority();
bool WindowExists(std::uint32_t window);
// The process that owns the window; 0 when there is none.
std::uint32_t WindowOwner(std::uint32_t window);
// Keeps the guarded process open until recovery, so that its id cannot pass to
// another program meanwhile, and so that its end and exit code can be seen.
// Returns 0, or the Windows error code when it cannot be opened for that.
std::uint32_t HoldProcess(std::uint32_t processId);
// The held process's creation time (Identity::ProcessEntry); 0 when unknown.
std::uint64_t HeldProcessCreated();
// Holds `processId` in place of the held process when it is still the process
// created at `created`; false, holding what it held, when it is not (it has
// ended, and its id may have passed to another).
bool TakeOver(std::uint32_t processId, std::uint64_t created);
// True when the held process has ended; its exit code goes to `exitCode`.
bool HeldProcessEnded(std::uint32_t* exitCode);
// Waits at most `ms` for the held process to end; true when it has. With R a
// stop of the watchdog ends the wait early.
bool AwaitProcessEnd(int ms);
// The same, a stop notwithstanding: after a stop, for the end of a program
// that was asked to close or killed, which the log is to tell.
bool AwaitProcessEndThroughStop(int ms);
// The window's title, at most 49 characters.
std::string WindowTitle(std::uint32_t window);
// Sends the heartbeat and waits at most 500 ms; returns the reply slot, which
// keeps its last value when the poll times out or fails.
std::uint64_t SendHeartbeat(std::uint32_t window, std::uint32_t nonce);
// Sends WM_NULL and waits at most 500 ms; true when the window took it in time.
bool WindowTakesMessage(std::uint32_t window);
// With R a stop of the watchdog ends the pause early.
void Pause(int milliseconds);
// With K and R, the pause between polls: it ends early, too, once the held
// process has ended or `window` is gone, so that a close or a re-made window
// is seen at once rather than at the next poll.
void PauseWatching(int milliseconds, std::uint32_t window);
std::uint32_t NonceSeed();
enum class Kill { Killed, AlreadyEnded, Failed };
// Terminates the held process (opened by its id when none is held); it stays held.
Kill TerminateGuardedProcess(std::uint32_t processId);
bool StartProgram(const std::string& path, const std::string& parameters);

// With K: started as StartProgram does, keeping the new process, which is then
// held as the guarded one. processId is 0 when the shell started the program
// without a process of its own (it handed the file to one already running).
struct StartedProgram {
    bool started = false;
    std::uint32_t processId = 0;
};
StartedProgram StartProgramKept(const std::string& path, const std::string& parameters);
// Begins to wait, for at most `limitMs`, until the held process is ready for
// input; IdleWaitEnded waits for that wait in steps, so that what the process
// does meanwhile can be looked at.
void BeginIdleWait(int limitMs);
// Waits at most `ms` for the wait begun to end; true once it has (the process
// is ready, there is nothing to wait for, or the limit has passed). With R a
// stop of the watchdog ends it early.
bool IdleWaitEnded(int ms);
// The process's visible top-level windows without owner: those a main window
// is chosen from. Tool windows (palettes) come last.
std::vector<std::uint32_t> MainWindowCandidates(std::uint32_t processId);
// Milliseconds of awake time from an arbitrary start: a sleep of the machine
// is not counted, nor the overrun of a wait that Wake takes for a sleep.
std::uint64_t Now();
// What the watchdog's waits saw since the last call: whether one overran as a
// sleep does (Wake::SleptDuring), and how long the watchdog was asleep.
struct Slept {
    bool overran = false;
    std::uint64_t ms = 0;
};
Slept TakeSleep();

// What a settings file asks of K and R.
// The held process's private bytes (PrivateUsage; where that reads 0, as on
// Windows 7 and under Wine, PagefileUsage, the same commit charge) to
// `bytes`. Returns 0, or the Windows error code when they cannot be read
// (`bytes` is then 0).
std::uint32_t PrivateBytes(std::uint64_t* bytes);
// Asks the window to close as its user would: WM_CLOSE, posted.
void CloseWindow(std::uint32_t window);

// One keeper per program: names in the session's own namespace that a
// watchdog holds while it keeps a program (by its file's identity) or guards a
// process (by its id), until it ends.
enum class Claim { Program, Process };
// Holds `name` for `claim`, letting go of the one held for it before; false,
// holding nothing for it, when another watchdog holds the name already (or
// holds it so that it may not be opened).
bool ClaimName(Claim claim, const std::string& name);
// Whether any watchdog (this one included) holds the name; a name that may
// not be opened is held.
bool NameHeld(const std::string& name);
// The identity of the program's file (Identity::OfFile), found as a start
// would find it: a bare name along the search path, with ".exe" added when it
// has no extension.
std::string ProgramIdentity(const std::string& path);
// The processes of this session, the watchdog's own excepted, that run the
// file of that identity.
std::vector<std::uint32_t> ProcessesOfProgram(const std::string& identity);
// The processes with one of `ids` as their id or as their parent's.
std::vector<Identity::ProcessEntry> ProcessesAround(const std::vector<std::uint32_t>& ids);

}  // namespace Guard
