// Recording stand-ins for the watchdog's calls on the guarded application
// (Guard): its process, its windows and heartbeat, the starts, the clock.
#include <algorithm>

#include "common/text.h"
#include "tests/unit/stubs/watchdog_stubs_world.h"
#include "watchdog/guard.h"

namespace Guard {

using namespace Stub;

void LowerOwnPriority() { Note("priority idle"); }
void RaiseOwnPriority() { Note("priority normal"); }
bool WindowExists(std::uint32_t window) {
    Note("exists");
    return Exists(window);
}
std::uint32_t WindowOwner(std::uint32_t) { return script.windowOwner; }
std::uint32_t HoldProcess(std::uint32_t processId) {
    Note("hold " + Hex(processId));
    if (script.holdError) return script.holdError;
    if (processId != held.id) {
        held = Process();
        held.id = processId;
        held.startedAt = clock;
    }
    return 0;
}
bool HeldProcessEnded(std::uint32_t* exitCode) {
    if (!HeldEnded()) return false;
    *exitCode = script.exitCode;
    return true;
}
bool AwaitProcessEnd(int ms) {
    // The look's short steps are not noted: only the wait after a kill.
    if (ms >= 1000) Note("await end " + std::to_string(ms));
    PassTo(std::min(held.endsAt, clock + static_cast<std::uint64_t>(ms)));
    return HeldEnded();
}
bool AwaitProcessEndThroughStop(int ms) {
    Note("await end through stop " + std::to_string(ms));
    clock = std::max(clock, std::min(held.endsAt, clock + static_cast<std::uint64_t>(ms)));
    return HeldEnded();
}
std::string WindowTitle(std::uint32_t window) {
    Note("title");
    watched = window;
    const std::size_t last = script.titles.size() - 1;
    return script.titles[titleReads < last ? titleReads++ : last];
}
std::uint64_t SendHeartbeat(std::uint32_t window, std::uint32_t nonce) {
    // A missed poll leaves the previous answer in the slot, as the real call does.
    if (Answer(window, "poll", " answered")) replySlot = nonce;
    return replySlot;
}
bool WindowTakesMessage(std::uint32_t window) { return Answer(window, "null", " taken"); }
void Pause(int milliseconds) {
    Note("pause " + std::to_string(milliseconds));
    PassTo(clock + static_cast<std::uint64_t>(milliseconds));
}
void PauseWatching(int milliseconds, std::uint32_t) {
    // Noted as a pause; it ends early at the held process's end (the
    // stand-ins' windows go only at polls).
    Note("pause " + std::to_string(milliseconds));
    PassTo(std::min(held.endsAt, clock + static_cast<std::uint64_t>(milliseconds)));
}
std::uint32_t NonceSeed() { return 12345; }
Kill TerminateGuardedProcess(std::uint32_t processId) {
    Note("terminate " + Hex(processId));
    if (HeldEnded()) return Kill::AlreadyEnded;
    if (!script.terminateSucceeds || kills++ < script.failedKills) return Kill::Failed;
    held.endsAt = std::min(held.endsAt, clock + script.killedEndsAfterMs);
    return Kill::Killed;
}
bool StartProgram(const std::string& path, const std::string& parameters) {
    Note("start " + path + " | " + parameters);
    return script.startSucceeds;
}
StartedProgram StartProgramKept(const std::string& path, const std::string& parameters) {
    Note("start kept " + path + " | " + parameters);
    StartedProgram program;
    program.started = script.startSucceeds;
    if (!program.started || !script.startGivesProcess) return program;
    const std::uint32_t start = keptStarts++;
    held.id = program.processId = 0xF00 + start;
    held.startedAt = clock;
    held.endsAt = script.startedEndAfterMs == kNever ? kNever : clock + script.startedEndAfterMs;
    if (script.launcher) {
        if (script.launcherEndsAfterMs != kNever) held.endsAt = clock + script.launcherEndsAfterMs;
        Process child;
        child.id = 0xC00 + start;
        child.startedAt = clock;
        children.push_back(child);
    }
    return program;
}
void BeginIdleWait(int limitMs) {
    Note("idle " + Hex(held.id));
    idleWaitEndsAt = std::min(held.startedAt + script.idleTakesMs, clock + static_cast<std::uint64_t>(limitMs));
}
bool IdleWaitEnded(int ms) {
    PassTo(std::min(idleWaitEndsAt, clock + static_cast<std::uint64_t>(ms)));
    return clock >= idleWaitEndsAt;
}
std::vector<std::uint32_t> MainWindowCandidates(std::uint32_t processId) {
    std::vector<std::uint32_t> windows;
    if (const Process* child = ChildNotHeld(processId)) {
        if (script.childShowsWindow && clock < child->endsAt) windows.push_back(MainWindowOf(*child));
        return windows;
    }
    if (script.launcher && !IsChild(held.id)) return windows;
    if (HeldEnded()) return windows;
    for (std::uint32_t window : script.windowsBeforeMain)
        if (Exists(window)) windows.push_back(window);
    const std::uint32_t main = MainWindowOf(held);
    const bool running = held.id == kGuardedProcess || (held.id >= 0xD00 && held.id < 0xE00);
    const bool shown = running || (script.mainWindowComes && clock - held.startedAt >= script.mainWindowAfterMs);
    if (main != 0 && shown && Exists(main)) windows.push_back(main);
    return windows;
}
std::uint64_t Now() { return clock; }
// Creation times are the start's, one unit on: 0 would be unknown.
std::uint64_t HeldProcessCreated() { return held.startedAt + 1; }
bool TakeOver(std::uint32_t processId, std::uint64_t created) {
    Note("take over " + Hex(processId));
    for (auto child = children.begin(); child != children.end(); ++child) {
        if (child->id != processId || child->startedAt + 1 != created || clock >= child->endsAt) continue;
        held = *child;
        children.erase(child);
        return true;
    }
    return false;
}
std::vector<Identity::ProcessEntry> ProcessesAround(const std::vector<std::uint32_t>& ids) {
    std::vector<Identity::ProcessEntry> found;
    const auto among = [&](std::uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    if (!HeldEnded() && among(held.id)) found.push_back({held.id, 0, held.startedAt + 1});
    // Each child's parent is the launcher started with it.
    for (const Process& child : children) {
        const std::uint32_t parent = child.id - 0xC00 + 0xF00;
        if (clock < child.endsAt && (among(child.id) || among(parent)))
            found.push_back({child.id, parent, child.startedAt + 1});
    }
    return found;
}
Slept TakeSleep() {
    Slept sleep;
    for (; sleepsSeen < script.sleeps.size() && script.sleeps[sleepsSeen].first <= clock; ++sleepsSeen) {
        Note("slept " + std::to_string(script.sleeps[sleepsSeen].second));
        sleep.overran = true;
        sleep.ms += script.sleeps[sleepsSeen].second;
    }
    return sleep;
}
std::uint32_t PrivateBytes(std::uint64_t* bytes) {
    *bytes = 0;
    if (script.privateBytesError != 0) return script.privateBytesError;
    const auto found = script.privateBytes.find(held.id);
    if (found != script.privateBytes.end()) *bytes = found->second;
    return 0;
}
void CloseWindow(std::uint32_t window) {
    Note("close " + Hex(window));
    if (script.closeEndsAfterMs != kNever) held.endsAt = std::min(held.endsAt, clock + script.closeEndsAfterMs);
}
bool ClaimName(Claim claim, const std::string& name) {
    Note(std::string(claim == Claim::Program ? "claim program " : "claim process ") + name);
    if (script.namesHeldElsewhere.count(name)) return false;
    namesHeld.insert(name);
    return true;
}
bool NameHeld(const std::string& name) { return script.namesHeldElsewhere.count(name) || namesHeld.count(name); }
// A program's file is its path here, in any case.
std::string ProgramIdentity(const std::string& path) { return Text::UpperCaseAscii(path); }
std::vector<std::uint32_t> ProcessesOfProgram(const std::string& identity) {
    Note("look for " + identity);
    if (clock < script.runningCopiesFromMs) return {};
    return script.runningCopies;
}

}  // namespace Guard
