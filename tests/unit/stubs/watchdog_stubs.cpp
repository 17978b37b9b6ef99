// Recording stand-ins for the watchdog's platform calls.
#include "tests/unit/stubs/watchdog_stubs.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/hangdump.h"
#include "watchdog/infowin/infowin.h"

namespace Stub {

namespace {
Script script;
std::vector<std::string> calls;
int polls = 0;
std::size_t titleReads = 0;
std::uint64_t replySlot = 0;
std::uint32_t clock = 0;  // advanced by the pauses and the waits
std::uint32_t keptStarts = 0;

void Note(const std::string& call) { calls.push_back(call); }

// The script's answer to the next poll, heartbeat or WM_NULL; polls past the end go unanswered.
bool NextAnswer() {
    const bool answered = static_cast<std::size_t>(polls) < script.answers.size() && script.answers[polls];
    ++polls;
    return answered;
}
}  // namespace

void Reset(const Script& next) {
    script = next;
    calls.clear();
    polls = 0;
    titleReads = 0;
    replySlot = 0;
    clock = 0;
    keptStarts = 0;
}

const std::vector<std::string>& Calls() { return calls; }

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
}

}  // namespace Stub

namespace Guard {

using namespace Stub;

void LowerOwnPriority() { Note("priority idle"); }
void RaiseOwnPriority() { Note("priority normal"); }
bool WindowExists(std::uint32_t) {
    Note("exists");
    if (script.windowGoneAfterPolls >= 0 && polls >= script.windowGoneAfterPolls) return false;
    return script.windowExists;
}
std::uint32_t WindowOwner(std::uint32_t) { return script.windowOwner; }
void HoldProcess(std::uint32_t processId) { Note("hold " + Text::HexText(processId, 1)); }
std::string WindowTitle(std::uint32_t) {
    Note("title");
    const std::size_t last = script.titles.size() - 1;
    return script.titles[titleReads < last ? titleReads++ : last];
}
std::uint64_t SendHeartbeat(std::uint32_t, std::uint32_t nonce) {
    const bool answered = NextAnswer();
    Note(answered ? "poll answered" : "poll missed");
    // A missed poll leaves the previous answer in the slot, as the real call does.
    if (answered) replySlot = nonce;
    return replySlot;
}
bool WindowTakesMessage(std::uint32_t) {
    const bool answered = NextAnswer();
    Note(answered ? "null taken" : "null missed");
    return answered;
}
void Pause(int milliseconds) {
    Note("pause " + std::to_string(milliseconds));
    clock += static_cast<std::uint32_t>(milliseconds);
}
std::uint32_t NonceSeed() { return 12345; }
bool TerminateGuardedProcess(std::uint32_t processId) {
    Note("terminate " + Text::HexText(processId, 1));
    return script.terminateSucceeds;
}
bool StartProgram(const std::string& path, const std::string& parameters) {
    Note("start " + path + " | " + parameters);
    return script.startSucceeds;
}
StartedProgram StartProgramKept(const std::string& path, const std::string& parameters) {
    Note("start kept " + path + " | " + parameters);
    StartedProgram program;
    program.started = script.startSucceeds;
    if (program.started) program.processId = 0xF00 + keptStarts++;
    return program;
}
std::uint32_t WaitForMainWindow(std::uint32_t processId, int) {
    Note("main window of " + Text::HexText(processId, 1));
    clock += script.mainWindowWaitMs;
    return script.mainWindowComes ? processId - 0xF00 + 0xB00 : 0;
}
std::uint32_t Now() { return clock; }

}  // namespace Guard

namespace HangDump {
Outcome WriteHangDump(std::uint32_t processId) {
    Stub::Note("dump " + Text::HexText(processId, 1));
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
void EventLogWrite(const std::string& line) { Stub::Note("log " + line); }
}  // namespace EventLog

namespace DateTime {
Moment LocalMoment() { return {2026, 12, 16, 3, 13, 19, 5}; }
std::string LocalDateTimeText() { return "12/16/2026 1:19:05 PM"; }
}  // namespace DateTime

namespace Warn {
void WarnBox(const std::string& text) { Stub::Note("box " + WarnCaption() + ": " + text); }
}  // namespace Warn
