// Recording stand-ins for the watchdog's platform calls.
#include "tests/unit/stubs/watchdog_stubs.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/dialogrule.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/hangdump.h"
#include "watchdog/hold.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/records.h"
#include "watchdog/settings.h"
#include "watchdog/session.h"

namespace Stub {

namespace {

constexpr std::uint32_t kGuardedProcess = 0xEF5;
constexpr std::uint32_t kGuardedWindow = 0x1A0;

struct Process {
    std::uint32_t id = kGuardedProcess;
    std::uint64_t startedAt = 0;
    std::uint64_t endsAt = kNever;
};

Script script;
std::vector<std::string> calls;
int polls = 0;
std::size_t titleReads = 0;
std::uint64_t replySlot = 0;
std::uint64_t clock = 0;
std::uint32_t keptStarts = 0;
int kills = 0;
std::size_t sleepsSeen = 0;
bool resumeTold = false;
std::set<std::string> namesHeld;  // by this watchdog
std::set<std::uint32_t> goneDuringPoll;
Process held;
std::uint32_t watched = kGuardedWindow;
int logWrites = 0;
LogLimitSeen logLimit{0, 0};
std::vector<Process> children;  // of launchers, while not held
std::uint64_t idleWaitEndsAt = 0;

void Note(const std::string& call) { calls.push_back(call); }
std::string Hex(std::uint32_t value) { return Text::HexText(value, 1); }

bool HeldEnded() {
    if (clock >= held.endsAt) return true;
    return held.id == kGuardedProcess && script.processEndsAfterPolls >= 0 && polls >= script.processEndsAfterPolls;
}

bool GoneByPolls(std::uint32_t window) {
    const auto named = script.goneAfterPolls.find(window);
    const int after = named != script.goneAfterPolls.end() ? named->second : script.windowGoneAfterPolls;
    return after >= 0 && polls >= after;
}

bool IsChild(std::uint32_t processId) { return processId >= 0xC00 && processId < 0xD00; }

const Process* ChildNotHeld(std::uint32_t processId) {
    for (const Process& child : children)
        if (child.id == processId) return &child;
    return nullptr;
}

// Every window here belongs to the held process, and goes when it ends;
// a launcher's child's window (70n) goes with the child.
bool Exists(std::uint32_t window) {
    if (window >= 0x700 && window < 0x800) {
        if (const Process* child = ChildNotHeld(window - 0x700 + 0xC00)) return clock < child->endsAt;
    }
    return script.windowExists && !GoneByPolls(window) && !goneDuringPoll.count(window) && !HeldEnded();
}

std::uint32_t MainWindowOf(const Process& process) {
    if (IsChild(process.id)) return process.id - 0xC00 + 0x700;
    if (process.id >= 0xD00 && process.id < 0xE00) return process.id - 0xD00 + 0xA00;
    if (process.id != kGuardedProcess) return process.id - 0xF00 + 0xB00;
    return Exists(kGuardedWindow) ? kGuardedWindow : script.remadeWindow;
}

// The watched window answers by the script; another one, looked at as a
// main window, answers unless it is silent.
bool Answer(std::uint32_t window, const char* kind, const char* answeredWord) {
    if (window != watched) {
        const bool answered = !script.silentWindows.count(window) && Exists(window);
        Note(std::string("probe ") + Hex(window) + (answered ? " answered" : " missed"));
        return answered;
    }
    if (polls + 1 == script.goneAtPoll) goneDuringPoll.insert(window);
    // A window that is gone takes no message: the poll fails at once.
    const bool answered =
        Exists(window) && static_cast<std::size_t>(polls) < script.answers.size() && script.answers[polls];
    ++polls;
    Note(std::string(kind) + (answered ? answeredWord : " missed"));
    return answered;
}

// When the hold file next comes or goes, from now on.
std::uint64_t NextHoldChange() {
    if (clock < script.holdFromMs) return script.holdFromMs;
    return clock < script.holdUntilMs ? script.holdUntilMs : kNever;
}

// Time passes to `until`, or to the stop or a change of the hold when that
// comes first (the edge's waits end at both).
void PassTo(std::uint64_t until) {
    const std::uint64_t end = std::min({until, std::max(script.stopAtMs, clock), std::max(NextHoldChange(), clock)});
    clock = std::max(clock, end);
}

}  // namespace

void Reset(const Script& next) {
    // Each test is a watchdog of its own: its records are written again.
    Records::Begin();
    script = next;
    calls.clear();
    polls = 0;
    titleReads = 0;
    replySlot = 0;
    clock = 0;
    keptStarts = 0;
    kills = 0;
    sleepsSeen = 0;
    resumeTold = false;
    namesHeld.clear();
    goneDuringPoll.clear();
    held = Process();
    watched = kGuardedWindow;
    logWrites = 0;
    logLimit = {0, 0};
    children.clear();
    idleWaitEndsAt = 0;
}

const std::vector<std::string>& Calls() { return calls; }

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
}

std::uint64_t Clock() { return clock; }

LogLimitSeen LastLogLimit() { return logLimit; }

}  // namespace Stub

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

namespace DialogRule {
Box LookForBox(std::uint32_t processId, std::uint32_t) {
    Stub::Note("look for a box");
    Box box;
    box.seen = processId == Stub::kGuardedProcess && !Stub::HeldEnded() && Stub::clock >= Stub::script.boxFromMs &&
               Stub::clock < Stub::script.boxUntilMs;
    if (box.seen) box.title = Stub::script.boxTitle;
    return box;
}
}  // namespace DialogRule

namespace Settings {
File ReadFile(const std::string& iniPath, const std::string& programSection) {
    Stub::Note("ini " + iniPath + " [" + programSection + "]");
    // A file's text is read by the real rules, byte by byte and in ASCII case.
    if (!Stub::script.iniText.empty())
        return FileOf(IniFile::Parse(IniFile::Unmark(Stub::script.iniText).body, Arguments::ByteStep), programSection,
                      Text::UpperCaseAscii, Arguments::ByteStep);
    File file;
    file.exists = Stub::script.iniExists;
    if (file.exists) {
        file.defaults = Stub::script.iniDefaults;
        file.program = Stub::script.iniProgram;
    }
    return file;
}
std::string MakeLogFolder(const std::string& folder, const std::string&) {
    return Stub::script.logFolderFails ? "" : folder + "\\";
}
}  // namespace Settings

namespace Arguments {
CharStep SystemCharStep() { return ByteStep; }
}  // namespace Arguments

namespace Session {
void Watch(const WatchdogConfig&) { Stub::Note("session window"); }
bool StopRequested() { return Stub::clock >= Stub::script.stopAtMs; }
KeepRules::SessionEnd EndState() {
    KeepRules::SessionEnd state;
    state.asked = Stub::clock >= Stub::script.sessionAskedAtMs;
    state.askedAtMs = Stub::script.sessionAskedAtMs;
    state.ending = Stub::clock >= Stub::script.sessionEndingAtMs;
    return state;
}
bool TakeResume() {
    if (Stub::resumeTold || Stub::clock < Stub::script.resumeAtMs) return false;
    Stub::resumeTold = true;
    Stub::Note("resumed");
    return true;
}
void Finish() {}
}  // namespace Session

namespace HangDump {
Outcome WriteHangDump(std::uint32_t processId, const std::string& folder) {
    Stub::Note("dump " + Text::HexText(processId, 1) + (folder.empty() ? "" : " in " + folder));
    Stub::PassTo(Stub::clock + Stub::script.dumpTakesMs);
    Outcome outcome;
    outcome.written = Stub::script.dumpWritten;
    if (outcome.written) outcome.fileName = "app_20261216_131905_00000EF5.dmp";
    else outcome.error = 5;
    return outcome;
}
}  // namespace HangDump

namespace InfoWin {
void SetInfoWinSize(int width, int height) {
    Stub::Note("popup size " + std::to_string(width) + "x" + std::to_string(height));
}
void InfoWinShow() { Stub::Note("popup show"); }
bool InfoWinSetText(const std::string& text) {
    Stub::Note("popup text " + text);
    return false;
}
void InfoWinClose() { Stub::Note("popup close"); }
}  // namespace InfoWin

namespace EventLog {
// Each line taken is noted as "log ...", each line lost as "unwritten ...".
LogWritten EventLogWrite(const std::string& folder, const std::vector<std::string>& lines, const LogLimit& limit) {
    ++Stub::logWrites;
    Stub::logLimit = {limit.maxBytes, limit.files};
    LogWritten result;
    result.written = !Stub::script.failedLogWrites.count(Stub::logWrites);
    const std::string where = folder.empty() ? "" : "in " + folder + " ";
    if (result.written && Stub::script.continuedLogWrites.count(Stub::logWrites)) {
        result.continued = ContinuedRecord(DateTime::LocalDateTimeText());
        Stub::Note("log " + where + result.continued.line);
    }
    for (const std::string& line : lines) Stub::Note((result.written ? "log " : "unwritten ") + where + line);
    return result;
}
}  // namespace EventLog

namespace DateTime {
Moment LocalMoment() {
    const std::uint64_t second = Stub::script.localStartSecond + Stub::clock / 1000;
    const int day = static_cast<int>(second / 86400), time = static_cast<int>(second % 86400);
    return {2026, 12, 16 + day, (3 + day) % 7, time / 3600, time / 60 % 60, time % 60};
}
std::string LocalDateTimeText() { return "12/16/2026 1:19:05 PM"; }
}  // namespace DateTime

namespace Warn {
void WarnBox(const std::string& text) { Stub::Note("box " + WarnCaption() + ": " + text); }
}  // namespace Warn

namespace Hold {
void Watch(const std::string& folder, const std::string& fileName) { Stub::Note("watch " + folder + fileName); }
bool Requested() { return Stub::clock >= Stub::script.holdFromMs && Stub::clock < Stub::script.holdUntilMs; }
bool LooksNeeded() { return false; }
std::string Text() { return Stub::script.holdText; }
}  // namespace Hold
