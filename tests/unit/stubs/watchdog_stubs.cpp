// Recording stand-ins for the watchdog's platform calls: their world, and the
// calls of every module but Guard's (watchdog_stubs_guard.cpp).
#include "tests/unit/stubs/watchdog_stubs.h"
#include "tests/unit/stubs/watchdog_stubs_world.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/dialogrule.h"
#include "watchdog/eventlog.h"
#include "watchdog/hangdump.h"
#include "watchdog/hold.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/records.h"
#include "watchdog/settings.h"
#include "watchdog/session.h"

namespace Stub {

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

namespace {

bool GoneByPolls(std::uint32_t window) {
    const auto named = script.goneAfterPolls.find(window);
    const int after = named != script.goneAfterPolls.end() ? named->second : script.windowGoneAfterPolls;
    return after >= 0 && polls >= after;
}

// When the hold file next comes or goes, from now on.
std::uint64_t NextHoldChange() {
    if (clock < script.holdFromMs) return script.holdFromMs;
    return clock < script.holdUntilMs ? script.holdUntilMs : kNever;
}

}  // namespace

void Note(const std::string& call) { calls.push_back(call); }
std::string Hex(std::uint32_t value) { return Text::HexText(value, 1); }

bool HeldEnded() {
    if (clock >= held.endsAt) return true;
    return held.id == kGuardedProcess && script.processEndsAfterPolls >= 0 && polls >= script.processEndsAfterPolls;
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

// Time passes to `until`, or to the stop or a change of the hold when that
// comes first (the edge's waits end at both).
void PassTo(std::uint64_t until) {
    const std::uint64_t end = std::min({until, std::max(script.stopAtMs, clock), std::max(NextHoldChange(), clock)});
    clock = std::max(clock, end);
}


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
