// Starting a kept program (letters K and R): the pace and the session's end
// that may hold a start back, where the look for its main window leads
// (keeplook.cpp looks), and a copy that runs already. See keeping.h.
#include <algorithm>
#include <climits>

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/guard.h"
#include "watchdog/hold.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/keeping.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"
#include "watchdog/session.h"
#include "watchdog/wake.h"

namespace Keeper {

namespace {

constexpr int kSessionCheckMs = 1000;

}  // namespace

std::string Stamp() { return DateTime::LocalDateTimeText(); }

std::string ProgramText(const WatchdogConfig& config) { return "Program >" + config.ProgramPath + "<"; }

// A failure is told in a box as always; with R, where nobody may be there to
// press OK, only when S asks. It is recorded either way.
void Fail(const WatchdogConfig& config, const std::string& message, const EventLog::Record& record) {
    if (!config.KeepRunning || config.ShowMessages) Warn::WarnBox(message);
    Records::Write(config, record);
}

Step EndGuarding(const WatchdogConfig& config, const std::string& message, const EventLog::Record& record) {
    if (config.ShowMessages) Warn::WarnBox(message);
    Records::Write(config, record);
    return Step::Exit1;
}

// With AliveHours, a record that the watchdog is alive when one is due:
// `processId` is the process guarded now, 0 during a wait.
void AliveIfDue(Keeping& k, std::uint32_t processId) {
    const std::uint64_t now = Guard::Now();
    if (!Limits::AliveDue(now, k.lastAliveMs, k.settings.AliveHours)) return;
    k.lastAliveMs = now;
    const std::size_t recoveries = Limits::RecoveriesInLastDay(k.recoveryTimes, now);
    Records::Write(k.guarded, EventLog::AliveRecord(Stamp(), now - k.startedAtMs, recoveries, processId));
}

void WaitUnguarded(Keeping& k, std::uint64_t ms) {
    const bool held = HoldAsked(k);
    const std::uint64_t end = Guard::Now() + ms;
    for (;;) {
        const std::uint64_t now = Guard::Now();
        if (now >= end || Session::StopRequested() || HoldAsked(k) != held) return;
        std::uint64_t wake = std::min(end, std::max(now, Limits::NextAliveAt(k.lastAliveMs, k.settings.AliveHours)));
        // A folder that cannot be watched: the hold file is looked for now and then.
        if (Hold::LooksNeeded()) wake = std::min(wake, now + Hold::kLookMs);
        if (wake > now) Guard::Pause(static_cast<int>(std::min<std::uint64_t>(wake - now, INT_MAX)));
        Wake::Woke(k.guarded, 0);
        AliveIfDue(k, 0);
    }
}

namespace {

// With R nothing is started while the session may be ending (KeepRules); a
// start held back is recorded once. False when the watchdog is stopped meanwhile.
bool SessionAllowsStart(Keeping& k) {
    bool recorded = false;
    for (;;) {
        if (Session::StopRequested()) return false;
        // A hold that comes meanwhile is the caller's to follow.
        if (!KeepRules::StartsHeldBack(Session::EndState(), Guard::Now()) || HoldAsked(k)) return true;
        if (!recorded) Records::Write(k.guarded, EventLog::SessionWaitRecord(Stamp()));
        recorded = true;
        WaitUnguarded(k, kSessionCheckMs);
    }
}

void TellRestart(const Keeping& k, Cause cause) {
    const WatchdogConfig& c = k.guarded;
    if (!c.ShowMessages) return;
    if (cause == Cause::Hang) Warn::WarnBox(Recovery::RestartedMessage(c, k.missCount));
    if (cause == Cause::End)
        Warn::WarnBox(ProgramText(c) + " ended with code " + Text::HexText(k.exitCode, 8) + " and was restarted...");
    if (cause == Cause::NoWindow)
        Warn::WarnBox(ProgramText(c) + " showed no window in " + Text::DecimalText(k.settings.WindowSeconds) + " seconds and was restarted...");
    if (cause == Cause::Dialog)
        Warn::WarnBox(ProgramText(c) + " stayed in a box for " + Text::DecimalText(k.settings.DialogSeconds) + " seconds and was restarted...");
}

std::string LoopMessage(const Keeping& k) {
    return ProgramText(k.guarded) + " was restarted " +
           Text::DecimalText(static_cast<std::int32_t>(k.paceRules.limit)) + " times in " +
           Text::DecimalText(static_cast<std::int32_t>(k.paceRules.loopMs / 60000)) + " minutes. Guarding ends...";
}

Step Resume(Keeping& k, const Look& look) {
    if (Session::StopRequested()) return Step::Exit0;
    // The launcher's own end is not watched from here on: it is no end of the program.
    if (look.launcher)
        Records::Write(k.guarded, EventLog::HandOverRecord(Stamp(), look.launcher, k.guarded.ProcessId));
    Records::Write(k.guarded, EventLog::ResumeRecord(Stamp(), k.guarded.ProcessId, look.window));
    // Misses from zero, the new window's title, and no popup of the old one.
    InfoWin::InfoWinClose();
    k.guarded.WindowHandle = look.window;
    return Step::Watch;
}

}  // namespace

Step Follow(Keeping& k, const Look& look) {
    switch (look.found) {
    case Found::Window: return Resume(k, look);
    case Found::Hung:
        k.missCount = look.misses;
        k.guarded.WindowHandle = look.window;
        return Step::Hung;
    case Found::Ended: return Step::Ended;
    case Found::Held: return Step::Hold;
    case Found::Stopped:
    case Found::None: break;
    }
    return Step::Exit0;
}

// With R a process without a main window serves nobody: it is recovered as a hung one.
Step NoMainWindow(const Keeping& k) {
    Records::Write(k.guarded, EventLog::NoWindowInRecord(Stamp(), k.settings.WindowSeconds, k.guarded.ProcessId));
    return Step::NoWindow;
}

// Notes a recovery and, with R, waits as the pace asks. False when the
// watchdog is stopped meanwhile.
bool WaitAtPace(Keeping& k) {
    const std::uint64_t now = Guard::Now();
    const KeepRules::PaceDecision pace = KeepRules::NoteRecovery(k.pace, now, k.guarded.KeepRunning, k.paceRules);
    k.loop = pace.loop;
    // Kept for the alive records only, and only the last day's: the list
    // would otherwise grow by one at every recovery, for months.
    if (k.settings.AliveHours > 0) {
        k.recoveryTimes.push_back(now);
        Limits::RecoveriesInLastDay(k.recoveryTimes, now);
    }
    if (pace.waitMs > 0 && !Session::StopRequested()) {
        Records::Write(k.guarded, EventLog::WaitRecord(Stamp(), pace.waitMs / 1000));
        // A hold ends the wait: the program is held now, and started afresh after.
        WaitUnguarded(k, pace.waitMs);
    }
    return !Session::StopRequested();
}

namespace {

// With R a copy of the program that runs already in the session (after a
// stop, an update, a watchdog started again, or started by a person or an
// updater during a wait) is guarded instead of a second one started; a copy
// that another watchdog guards is left to it, and a launcher let go here is
// none. A copy is one that runs the program's file, whatever the spelling of
// its path. True when one was taken on; `step` is where it leads (a copy met
// by a hold's start is held).
bool TakeOnCopy(Keeping& k, Step* step) {
    WatchdogConfig& c = k.guarded;
    std::vector<std::uint32_t> copies = Guard::ProcessesOfProgram(Guard::ProgramIdentity(c.ProgramPath));
    if (!k.launchersLetGo.empty()) {
        std::vector<std::uint32_t> ids;
        for (const Identity::ProcessEntry& launcher : k.launchersLetGo) ids.push_back(launcher.id);
        copies = Identity::CopiesNotLetGo(k.launchersLetGo, copies, Guard::ProcessesAround(ids));
    }
    for (std::uint32_t processId : copies) {
        const std::string name = Limits::ProcessKeeperName(processId);
        if (Guard::NameHeld(name) || Guard::HoldProcess(processId) != 0 ||
            !Guard::ClaimName(Guard::Claim::Process, name))
            continue;
        c.ProcessId = processId;
        KeepRules::NoteStart(k.pace, Guard::Now());
        NoteGuardedFrom(k, Guard::Now(), false);
        if (HoldAsked(k)) {
            *step = Step::Hold;
            return true;
        }
        const Look look = LookAtCopy(k);
        *step = look.found == Found::None ? NoMainWindow(k) : Follow(k, look);
        return true;
    }
    return false;
}

}  // namespace

// Starts the program and finds its main window. With R a start that fails is
// tried again, at the pace the recoveries set. The caller has paced this start.
Step Start(Keeping& k, Cause cause) {
    WatchdogConfig& c = k.guarded;
    for (;;) {
        Step takenOn = Step::Watch;
        if (c.KeepRunning && TakeOnCopy(k, &takenOn)) return takenOn;
        if (HoldAsked(k)) return Step::Hold;
        if (c.KeepRunning && !SessionAllowsStart(k)) return Step::Exit0;
        if (HoldAsked(k)) return Step::Hold;
        // Windows gives a program started by an idle-priority process the idle
        // class as well; guarding goes on in the background afterwards.
        Guard::RaiseOwnPriority();
        const Guard::StartedProgram program = Guard::StartProgramKept(c.ProgramPath, c.RestartParameters);
        Guard::LowerOwnPriority();
        KeepRules::NoteStart(k.pace, Guard::Now());
        NoteGuardedFrom(k, Guard::Now(), program.started);
        if (!program.started) {
            Fail(c, Recovery::CannotExecuteMessage(c),
                 EventLog::CannotExecuteRecord(Stamp(), c.ProgramPath, c.Parameters));
            if (!c.KeepRunning) return Step::Exit1;
            if (!WaitAtPace(k)) return Step::Exit0;
            cause = Cause::FailedStart;
            continue;
        }
        if (program.processId == 0) {
            // The shell handed the file to a program already running: nothing to guard.
            if (!c.KeepRunning)
                return EndGuarding(c, ProgramText(c) + " was opened by a program already running. Guarding ends...",
                                   EventLog::NoProcessRecord(Stamp()));
            Records::Write(c, EventLog::NoProcessOfItsOwnRecord(Stamp(), c.ProgramPath, c.Parameters));
            if (!WaitAtPace(k)) return Step::Exit0;
            cause = Cause::FailedStart;
            continue;
        }
        c.ProcessId = program.processId;
        // Held under its new id, so that no second watchdog takes it on.
        Guard::ClaimName(Guard::Claim::Process, Limits::ProcessKeeperName(c.ProcessId));
        TellRestart(k, cause);
        if (k.loop && !c.KeepRunning) return EndGuarding(c, LoopMessage(k), EventLog::GiveUpRecord(Stamp()));
        const Look look = LookForMainWindow(k, true);
        if (look.found != Found::None) return Follow(k, look);
        if (c.KeepRunning) return NoMainWindow(k);
        return EndGuarding(c, ProgramText(c) + " shows no window in " + Text::DecimalText(k.settings.WindowSeconds) + " seconds. Guarding ends...",
                           EventLog::NoWindowRecord(Stamp()));
    }
}

// With R, after the program ended with exit code 0, a copy started by
// someone else (its updater) is looked for every half second: no notice comes
// of a process's start.
bool AwaitUpdatersCopy(Keeping& k, Step* step) {
    constexpr std::uint64_t kCopyLookMs = 500;
    const std::uint64_t end = Guard::Now() + static_cast<std::uint64_t>(k.settings.UpdaterWaitSeconds) * 1000;
    for (;;) {
        if (TakeOnCopy(k, step)) return true;
        const std::uint64_t now = Guard::Now();
        if (now >= end || Session::StopRequested() || HoldAsked(k)) return false;
        WaitUnguarded(k, std::min(kCopyLookMs, end - now));
    }
}

// With R the program runs already, and another watchdog guards every copy of
// it (one with K, say): a copy started beside them would be a second one.
bool KeptElsewhere(const WatchdogConfig& config) {
    const std::vector<std::uint32_t> copies =
        Guard::ProcessesOfProgram(Guard::ProgramIdentity(config.ProgramPath));
    return !copies.empty() && std::all_of(copies.begin(), copies.end(), [](std::uint32_t processId) {
        return Guard::NameHeld(Limits::ProcessKeeperName(processId));
    });
}

}  // namespace Keeper
