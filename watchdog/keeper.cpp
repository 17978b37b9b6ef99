// The keeper: a loop of steps (watch, recover, restart, look for the main
// window, hold) whose rules are in keeprules.cpp and limits.cpp and whose
// calls go to the edge; the steps it shares are declared in keeping.h.
#include "watchdog/keeper.h"

#include <algorithm>

#include "common/datetime.h"
#include "watchdog/dialogrule.h"
#include "watchdog/guard.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/keeping.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"
#include "watchdog/session.h"
#include "watchdog/wake.h"

namespace Keeper {

namespace {

constexpr std::uint64_t kMemoryCheckMs = 10000;

enum class Killing { Killed, Ended, Stopped, Failed };

// Kills the held process. With R one that cannot be killed is never joined
// by a second copy: the kill is tried again after the pace's wait (and
// `paced` says that the start that follows has been paced already).
// `dump` is the hang dump to record, or nullptr.
Killing Kill(Keeping& k, const HangDump::Outcome* dump, bool* paced) {
    const WatchdogConfig& c = k.guarded;
    for (;;) {
        switch (Guard::TerminateGuardedProcess(c.ProcessId)) {
        case Guard::Kill::Killed:
            AwaitEnd(Recovery::kKillEndWaitMs);
            return Killing::Killed;
        case Guard::Kill::AlreadyEnded:
            if (dump) Recovery::WriteDumpRecord(c, *dump);
            return Killing::Ended;
        case Guard::Kill::Failed:
            break;
        }
        Fail(c, EventLog::CannotTerminateText(c.ProcessId), EventLog::CannotTerminateRecord(Stamp(), c.ProcessId));
        if (!c.KeepRunning) {
            if (dump) Recovery::WriteDumpRecord(c, *dump);
            return Killing::Failed;
        }
        *paced = true;
        if (!WaitAtPace(k)) return Killing::Stopped;
        if (Guard::HeldProcessEnded(&k.exitCode)) {
            if (dump) Recovery::WriteDumpRecord(c, *dump);
            return Killing::Ended;
        }
    }
}

// A hung process (or with R one without a main window, or one stuck in a
// box): dumped with M, killed, and started again.
Step Recover(Keeping& k, Cause cause) {
    const WatchdogConfig& c = k.guarded;
    // No stale popup while the dump, the restart and the look go on.
    InfoWin::InfoWinClose();
    if (Session::StopRequested()) return Step::Exit0;
    // An end on the deciding poll is an end, not a hang.
    if (Guard::HeldProcessEnded(&k.exitCode)) return Step::Ended;
    const HangDump::Outcome dump = Recovery::DumpIfAsked(c);
    // A stop during the dump: nothing is killed, the program runs on.
    if (Session::StopRequested()) return Step::Exit0;
    bool paced = false;
    switch (Kill(k, &dump, &paced)) {
    case Killing::Killed: break;
    case Killing::Ended: return Step::Ended;
    case Killing::Stopped: return Step::Exit0;
    case Killing::Failed: return Step::Exit1;  // with K: guarding ends after the fail record
    }
    // Recorded even when a stop came during the wait for the killed
    // process's end: what was done is told before the end record.
    if (cause == Cause::Hang) Recovery::WriteCrashRecord(c);
    Recovery::WriteDumpRecord(c, dump);
    if (Session::StopRequested()) return Step::Exit0;
    // Without a program to start, the kill was the whole recovery.
    if (c.ProgramPath.empty()) return Step::Exit1;
    if (!paced && !WaitAtPace(k)) return Step::Exit0;
    return Start(k, cause);
}

Step AfterEnd(Keeping& k) {
    Guard::HeldProcessEnded(&k.exitCode);
    InfoWin::InfoWinClose();
    if (KeepRules::DecideAfterEnd(k.exitCode, k.guarded.KeepRunning) == KeepRules::AfterEnd::EndGuarding) {
        Records::Write(k.guarded, EventLog::CloseRecord(Stamp()));
        return Step::Exit0;
    }
    Records::Write(k.guarded, EventLog::ProgramEndRecord(Stamp(), k.exitCode, k.guarded.ProcessId));
    if (k.guarded.ProgramPath.empty()) return Step::Exit1;
    // A program that ended with 0 to be updated: its updater's copy is
    // guarded when it comes, and is no recovery.
    if (k.exitCode == 0 && k.settings.UpdaterWaitSeconds > 0) {
        Step step = Step::Watch;
        if (AwaitUpdatersCopy(k, &step)) return step;
        if (Session::StopRequested()) return Step::Exit0;
    }
    if (!WaitAtPace(k)) return Step::Exit0;
    return Start(k, Cause::End);
}

// The window went: the process may have ended, or made another main window.
Step AfterWindowGone(Keeping& k) {
    if (Guard::HeldProcessEnded(&k.exitCode)) return Step::Ended;
    const Look look = LookForMainWindow(k, false);
    if (look.found != Found::None) return Follow(k, look);
    if (k.guarded.KeepRunning) return NoMainWindow(k);
    // It lives on without a window (in the notification area, say): guarding
    // ends as when a window goes.
    Records::Write(k.guarded, EventLog::CloseRecord(Stamp()));
    return Step::Exit0;
}

// The held process's private bytes, or 0 (never over a ceiling) when they
// cannot be read: the ceiling is then not watched, and one record says so.
std::uint64_t PrivateBytesOf(Keeping& k) {
    std::uint64_t bytes = 0;
    const std::uint32_t error = Guard::PrivateBytes(&bytes);
    if (error != 0 && !k.memoryUnreadTold) {
        k.memoryUnreadTold = true;
        Records::Write(k.guarded, EventLog::MemoryUnreadRecord(Stamp(), k.settings.MemoryLimitMB, error,
                                                               k.guarded.ProcessId));
    }
    return bytes;
}

// The settings file's reasons to restart the program politely, checked
// between polls: its private bytes over the ceiling (read FirstWaitSeconds
// after its start, then every 10 s), or the daily minute. It needs a program
// to start.
bool PlannedRestartDue(Keeping& k) {
    const WatchdogConfig& c = k.guarded;
    if (c.ProgramPath.empty()) return false;
    const std::uint64_t now = Guard::Now();
    if (k.settings.MemoryLimitMB > 0 && now >= k.nextMemoryCheckMs) {
        k.nextMemoryCheckMs = now + kMemoryCheckMs;
        const std::uint64_t bytes = PrivateBytesOf(k);
        if (Limits::MemoryOverLimit(bytes, k.settings.MemoryLimitMB)) {
            Records::Write(c, EventLog::MemoryLimitRecord(Stamp(), bytes, k.settings.MemoryLimitMB, c.ProcessId));
            return true;
        }
    }
    if (k.settings.DailyRestartMinute >= 0) {
        const DateTime::Moment moment = DateTime::LocalMoment();
        const std::uint64_t sinceLast = k.lastDailyMs == kNoDaily ? kNoDaily : now - k.lastDailyMs;
        const bool due = Limits::DailyDue(k.dailyLook, moment, k.settings.DailyRestartMinute, sinceLast);
        k.dailyLook = moment;
        if (due) {
            k.lastDailyMs = now;
            Records::Write(c, EventLog::DailyRecord(Stamp(), k.settings.DailyRestartMinute, c.ProcessId));
            return true;
        }
    }
    return false;
}

// A stop during a planned restart: the program, asked to close or killed, is
// not started again. Its end, when it has come within a moment, is recorded
// before the end record, so that the log says that the program is closed.
Step StoppedDuringRestart(Keeping& k, int leftMs) {
    constexpr int kEndAfterStopMs = 3000;
    if (Guard::AwaitProcessEndThroughStop(std::max(0, std::min(leftMs, kEndAfterStopMs))) &&
        Guard::HeldProcessEnded(&k.exitCode))
        Records::Write(k.guarded, EventLog::ProgramEndRecord(Stamp(), k.exitCode, k.guarded.ProcessId));
    return Step::Exit0;
}

// A planned restart: the program is not hung, so it is asked to close (and
// may save first) and killed only when it has not closed in time; with
// CloseSeconds=0 it is killed without asking. It writes no crash or dump
// record, but it is a restart: it counts toward the pace and the alive
// records as a recovery does.
Step RestartPolitely(Keeping& k) {
    const WatchdogConfig& c = k.guarded;
    InfoWin::InfoWinClose();
    const int closeMs = k.settings.CloseSeconds * 1000;
    bool closed = false;
    if (closeMs > 0) {
        Guard::CloseWindow(c.WindowHandle);
        const std::uint64_t asked = Guard::Now();
        closed = AwaitEnd(closeMs);
        if (Session::StopRequested())
            return StoppedDuringRestart(k, closeMs - static_cast<int>(std::min<std::uint64_t>(Guard::Now() - asked, closeMs)));
    }
    bool paced = false;
    if (!closed) {
        if (closeMs > 0) Records::Write(c, EventLog::NoCloseRecord(Stamp(), k.settings.CloseSeconds, c.ProcessId));
        switch (Kill(k, nullptr, &paced)) {
        case Killing::Killed:
        case Killing::Ended: break;
        case Killing::Stopped: return Step::Exit0;
        case Killing::Failed: return Step::Exit1;
        }
    }
    if (Session::StopRequested()) return StoppedDuringRestart(k, Recovery::kKillEndWaitMs);
    if (!paced && !WaitAtPace(k)) return StoppedDuringRestart(k, 0);
    return Start(k, Cause::Planned);
}

// With DialogSeconds, whether the program has been in a box that long while
// it answered; the limit is recorded here, with the box's title.
bool DialogLimitReached(const Keeping& k, const Monitor::MonitorState& monitor, DialogRule::State& state) {
    if (k.settings.DialogSeconds <= 0) return false;
    const WatchdogConfig& c = k.guarded;
    const DialogRule::Box box = DialogRule::LookForBox(c.ProcessId, c.WindowHandle);
    const DialogRule::Decision decision = DialogRule::Step(state, monitor.MissCount == 0, box.seen, Guard::Now(),
                                                           static_cast<std::uint64_t>(k.settings.DialogSeconds) * 1000);
    if (!decision.recover) return false;
    Records::Write(c, EventLog::DialogLimitRecord(Stamp(), box.title, decision.seconds, c.ProcessId));
    return true;
}

Step Watch(Keeping& k) {
    Monitor::MonitorState monitor;
    Monitor::BeginWatch(k.guarded, monitor);
    DialogRule::State box;
    for (;;) {
        if (HoldAsked(k)) return Step::Hold;
        switch (Monitor::WatchCycle(k.guarded, monitor, k.nonceState)) {
        case Monitor::WatchEnd::Going: break;
        case Monitor::WatchEnd::WindowGone: return Step::WindowGone;
        case Monitor::WatchEnd::Stopped: return Step::Exit0;
        case Monitor::WatchEnd::Hung: k.missCount = monitor.MissCount; return Step::Hung;
        }
        if (HoldAsked(k)) return Step::Hold;
        AliveIfDue(k, k.guarded.ProcessId);
        if (DialogLimitReached(k, monitor, box)) return Step::Dialog;
        if (PlannedRestartDue(k)) return Step::Planned;
    }
}

}  // namespace

void NoteGuardedFrom(Keeping& k, std::uint64_t now, bool started) {
    // Not at once: a ceiling below the program's fresh size would restart it
    // as fast as it starts. A FirstWaitSeconds apart, and counted toward the
    // pace, such restarts slow down as failing starts do.
    k.nextMemoryCheckMs = now + k.paceRules.firstWaitMs;
    if (started) k.lastDailyMs = now;
}

int KeepGuarding(const WatchdogConfig& config, const Settings::KeepSettings& settings) {
    Keeping k;
    k.guarded = config;
    k.settings = settings;
    k.paceRules.limit = static_cast<std::size_t>(settings.RestartLimit);
    k.paceRules.loopMs = static_cast<std::uint64_t>(settings.RestartMinutes) * 60000;
    k.paceRules.firstWaitMs = static_cast<std::uint32_t>(settings.FirstWaitSeconds) * 1000u;
    k.paceRules.longestWaitMs = static_cast<std::uint32_t>(settings.LongestWaitMinutes) * 60000u;
    k.windowMs = settings.WindowSeconds * 1000;
    k.nonceState = Guard::NonceSeed();
    Wake::Begin();
    k.startedAtMs = k.lastAliveMs = Guard::Now();
    // The first look for the daily minute: a watchdog started within it does not restart at once.
    if (settings.DailyRestartMinute >= 0) k.dailyLook = DateTime::LocalMoment();
    // With K the program was started before the watchdog: when, nobody says.
    NoteGuardedFrom(k, k.startedAtMs, false);
    // Without a program to start there is nothing a hold could start again.
    k.holdable = !config.ProgramPath.empty();
    Step step = config.KeepRunning ? Start(k, Cause::FirstStart) : Step::Watch;
    for (;;) {
        switch (step) {
        case Step::Watch: step = Watch(k); break;
        case Step::Hung: step = Recover(k, Cause::Hang); break;
        case Step::NoWindow: step = Recover(k, Cause::NoWindow); break;
        case Step::Dialog: step = Recover(k, Cause::Dialog); break;
        case Step::WindowGone: step = AfterWindowGone(k); break;
        case Step::Ended: step = AfterEnd(k); break;
        case Step::Planned: step = RestartPolitely(k); break;
        case Step::Hold: step = HoldProgram(k); break;
        case Step::Exit0: return 0;
        case Step::Exit1: return 1;
        }
    }
}

}  // namespace Keeper
