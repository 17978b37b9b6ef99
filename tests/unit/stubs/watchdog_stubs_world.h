// The recording stand-ins' world, for their own files (watchdog_stubs.cpp,
// watchdog_stubs_guard.cpp) alone: the script in force, the calls noted, the
// stand-in clock, and what the "platform" holds. Reset starts it afresh.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/stubs/watchdog_stubs.h"

namespace Stub {

constexpr std::uint32_t kGuardedProcess = 0xEF5;
constexpr std::uint32_t kGuardedWindow = 0x1A0;

struct Process {
    std::uint32_t id = kGuardedProcess;
    std::uint64_t startedAt = 0;
    std::uint64_t endsAt = kNever;
};

extern Script script;
extern std::vector<std::string> calls;
extern int polls;
extern std::size_t titleReads;
extern std::uint64_t replySlot;
extern std::uint64_t clock;
extern std::uint32_t keptStarts;
extern int kills;
extern std::size_t sleepsSeen;
extern bool resumeTold;
extern std::set<std::string> namesHeld;  // by this watchdog
extern std::set<std::uint32_t> goneDuringPoll;
extern Process held;
extern std::uint32_t watched;
extern int logWrites;
extern LogLimitSeen logLimit;
extern std::vector<Process> children;  // of launchers, while not held
extern std::uint64_t idleWaitEndsAt;

void Note(const std::string& call);
std::string Hex(std::uint32_t value);
// Whether the held process has ended by now.
bool HeldEnded();
// A launcher's child (C0n).
bool IsChild(std::uint32_t processId);
// A launcher's child that the watchdog does not hold; nullptr when none.
const Process* ChildNotHeld(std::uint32_t processId);
bool Exists(std::uint32_t window);
std::uint32_t MainWindowOf(const Process& process);
// A poll (`kind`) of `window`, noted; true when it was answered.
bool Answer(std::uint32_t window, const char* kind, const char* answeredWord);
void PassTo(std::uint64_t until);

}  // namespace Stub
