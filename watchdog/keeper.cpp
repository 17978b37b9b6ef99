// The keeper: a loop of steps (watch, recover, restart, look for the main
// window) whose rules are in keeprules.cpp and whose calls go to the edge.
#include "watchdog/keeper.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/keeprules.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"
#include "watchdog/session.h"

namespace Keeper {

namespace {

constexpr int kMainWindowWaitMs = 30000;
constexpr int kLookStepMs = 100;
constexpr int kSessionCheckMs = 1000;

// Why the program is started: what the message with S says after it.
enum class Cause { FirstStart, Hang, End, NoWindow, FailedStart };

// Where the keeper goes next.
enum class Step { Watch, Hung, WindowGone, Ended, NoWindow, Exit0, Exit1 };

struct Keeping {
    WatchdogConfig guarded;  // the settings, with the process and window guarded now
    KeepRules::Pace pace;
    std::uint32_t nonceState = 0;
    int missCount = 0;          // of the last hang
    std::uint32_t exitCode = 0;  // of the last end
};

std::string Stamp() { return DateTime::LocalDateTimeText(); }

std::string ProgramText(const WatchdogConfig& config) { return "Program >" + config.ProgramPath + "<"; }

std::string ProgramAndParameters(const WatchdogConfig& config) {
    return "[" + config.ProgramPath + "], Parameters: [" + config.Parameters + "]";
}

// A failure is told in a box as always; with R, where nobody may be there to
// press OK, only when S asks, and it is written to the records instead.
void Fail(const WatchdogConfig& config, const std::string& message, const std::string& what) {
    if (!config.KeepRunning || config.ShowMessages) Warn::WarnBox(message);
    if (config.KeepRunning) Records::Write(config, EventLog::FailRecord(Stamp(), what));
}

Step EndGuarding(const WatchdogConfig& config, const std::string& message, const std::string& record) {
    if (config.ShowMessages) Warn::WarnBox(message);
    Records::Write(config, record);
    return Step::Exit1;
}

enum class Found { Window, Ended, None, Stopped };
struct Look {
    Found found;
    std::uint32_t window = 0;
};

// The held process's main window: a visible top-level window without owner
// that answers the poll the watchdog will use (a splash or a palette that does
// not echo is passed over), within `limitMs`.
Look LookForMainWindow(Keeping& k, bool justStarted) {
    const std::uint64_t start = Guard::Now();
    // A program is ready for its user once it waits for input.
    if (justStarted) Guard::WaitUntilIdle(kMainWindowWaitMs);
    for (;;) {
        for (std::uint32_t window : Guard::MainWindowCandidates(k.guarded.ProcessId))
            if (Monitor::Poll(k.guarded.NoEcho, window, k.nonceState)) return {Found::Window, window};
        if (Session::StopRequested()) return {Found::Stopped};
        if (Guard::Now() - start >= static_cast<std::uint64_t>(kMainWindowWaitMs)) return {Found::None};
        if (Guard::AwaitProcessEnd(kLookStepMs)) return {Found::Ended};
    }
}

Step Resume(Keeping& k, std::uint32_t window) {
    Records::Write(k.guarded, EventLog::ResumeRecord(Stamp(), k.guarded.ProcessId, window));
    // Misses from zero, the new window's title, and no popup of the old one.
    InfoWin::InfoWinClose();
    k.guarded.WindowHandle = window;
    return Step::Watch;
}

// With R a process without a main window serves nobody: it is recovered as a hung one.
Step NoMainWindow(const Keeping& k) {
    Records::Write(k.guarded, EventLog::FailRecord(Stamp(), "No window in " + Text::DecimalText(kMainWindowWaitMs / 1000) +
                                                                " seconds, Process handle: " +
                                                                Text::HexText(k.guarded.ProcessId, 9)));
    return Step::NoWindow;
}

// With R nothing is started while the session may be ending: the watchdog
// waits for it to end (false) or to be called off (true).
bool SessionGoesOn() {
    while (Session::Ending() && !Session::StopRequested()) Guard::Pause(kSessionCheckMs);
    return !Session::StopRequested();
}

void TellRestart(const Keeping& k, Cause cause) {
    const WatchdogConfig& c = k.guarded;
    if (!c.ShowMessages) return;
    if (cause == Cause::Hang) Warn::WarnBox(Recovery::RestartedMessage(c, k.missCount));
    if (cause == Cause::End)
        Warn::WarnBox(ProgramText(c) + " ended with code " + Text::HexText(k.exitCode, 8) + " and was restarted...");
    if (cause == Cause::NoWindow)
        Warn::WarnBox(ProgramText(c) + " showed no window in " + Text::DecimalText(kMainWindowWaitMs / 1000) +
                      " seconds and was restarted...");
}

// Starts the program and finds its main window. With R a start that fails is
// tried again, at the pace the recoveries set.
Step Start(Keeping& k, Cause cause) {
    WatchdogConfig& c = k.guarded;
    for (;;) {
        KeepRules::PaceDecision pace;
        if (cause != Cause::FirstStart) pace = KeepRules::NoteRecovery(k.pace, Guard::Now(), c.KeepRunning);
        if (pace.waitMs > 0) {
            Records::Write(c, EventLog::WaitRecord(Stamp(), pace.waitMs / 1000));
            Guard::Pause(static_cast<int>(pace.waitMs));
        }
        if (c.KeepRunning && !SessionGoesOn()) return Step::Exit0;
        // Windows gives a program started by an idle-priority process the idle
        // class as well; guarding goes on in the background afterwards.
        Guard::RaiseOwnPriority();
        const Guard::StartedProgram program = Guard::StartProgramKept(c.ProgramPath, c.RestartParameters);
        Guard::LowerOwnPriority();
        KeepRules::NoteStart(k.pace, Guard::Now());
        if (!program.started) {
            Fail(c, Recovery::CannotExecuteMessage(c), "Can not execute program: " + ProgramAndParameters(c));
            if (!c.KeepRunning) return Step::Exit1;
            cause = Cause::FailedStart;
            continue;
        }
        if (program.processId == 0) {
            // The shell handed the file to a program already running: nothing to guard.
            if (!c.KeepRunning)
                return EndGuarding(c, ProgramText(c) + " was opened by a program already running. Guarding ends...",
                                   EventLog::NoProcessRecord(Stamp()));
            Records::Write(c, EventLog::FailRecord(Stamp(), "No process of its own: " + ProgramAndParameters(c)));
            cause = Cause::FailedStart;
            continue;
        }
        c.ProcessId = program.processId;
        TellRestart(k, cause);
        if (pace.loop && !c.KeepRunning)
            return EndGuarding(c,
                               ProgramText(c) + " was restarted " +
                                   Text::DecimalText(static_cast<std::int32_t>(KeepRules::kMaxRecoveries)) +
                                   " times in " +
                                   Text::DecimalText(static_cast<std::int32_t>(KeepRules::kLoopMs / 60000)) +
                                   " minutes. Guarding ends...",
                               EventLog::GiveUpRecord(Stamp()));
        const Look look = LookForMainWindow(k, true);
        switch (look.found) {
        case Found::Window: return Resume(k, look.window);
        case Found::Ended: return Step::Ended;
        case Found::Stopped: return Step::Exit0;
        case Found::None: break;
        }
        if (c.KeepRunning) return NoMainWindow(k);
        return EndGuarding(c,
                           ProgramText(c) + " shows no window in " + Text::DecimalText(kMainWindowWaitMs / 1000) +
                               " seconds. Guarding ends...",
                           EventLog::NoWindowRecord(Stamp()));
    }
}

// A hung process (or with R one without a main window): dumped with M,
// killed, and started again.
Step Recover(Keeping& k, Cause cause) {
    const WatchdogConfig& c = k.guarded;
    // No stale popup while the dump, the restart and the look go on.
    InfoWin::InfoWinClose();
    if (Session::StopRequested()) return Step::Exit0;
    // An end on the deciding poll is an end, not a hang.
    if (Guard::HeldProcessEnded(&k.exitCode)) return Step::Ended;
    const HangDump::Outcome dump = Recovery::DumpIfAsked(c);
    switch (Guard::TerminateGuardedProcess(c.ProcessId)) {
    case Guard::Kill::Killed:
        Guard::AwaitProcessEnd(Recovery::kKillEndWaitMs);
        break;
    case Guard::Kill::AlreadyEnded:
        Recovery::WriteDumpRecord(c, dump);
        return Step::Ended;
    case Guard::Kill::Failed:
        Fail(c, Recovery::CannotTerminateMessage(c.ProcessId),
             Recovery::CannotTerminateMessage(c.ProcessId));
        break;
    }
    if (cause == Cause::Hang) Recovery::WriteCrashRecord(c);
    Recovery::WriteDumpRecord(c, dump);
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
    return Start(k, Cause::End);
}

// The window went: the process may have ended, or made another main window.
Step AfterWindowGone(Keeping& k) {
    if (Guard::HeldProcessEnded(&k.exitCode)) return Step::Ended;
    const Look look = LookForMainWindow(k, false);
    switch (look.found) {
    case Found::Window: return Resume(k, look.window);
    case Found::Ended: return Step::Ended;
    case Found::Stopped: return Step::Exit0;
    case Found::None: break;
    }
    if (k.guarded.KeepRunning) return NoMainWindow(k);
    // It lives on without a window (in the notification area, say): guarding
    // ends as when a window goes.
    Records::Write(k.guarded, EventLog::CloseRecord(Stamp()));
    return Step::Exit0;
}

Step Watch(Keeping& k) {
    Monitor::MonitorState monitor;
    switch (Monitor::WatchWindow(k.guarded, monitor, k.nonceState)) {
    case Monitor::WatchEnd::WindowGone: return Step::WindowGone;
    case Monitor::WatchEnd::Stopped: return Step::Exit0;
    case Monitor::WatchEnd::Hung: break;
    }
    k.missCount = monitor.MissCount;
    return Step::Hung;
}

}  // namespace

int KeepGuarding(const WatchdogConfig& config) {
    Keeping k;
    k.guarded = config;
    k.nonceState = Guard::NonceSeed();
    Step step = config.KeepRunning ? Start(k, Cause::FirstStart) : Step::Watch;
    for (;;) {
        switch (step) {
        case Step::Watch: step = Watch(k); break;
        case Step::Hung: step = Recover(k, Cause::Hang); break;
        case Step::NoWindow: step = Recover(k, Cause::NoWindow); break;
        case Step::WindowGone: step = AfterWindowGone(k); break;
        case Step::Ended: step = AfterEnd(k); break;
        case Step::Exit0: return 0;
        case Step::Exit1: return 1;
        }
    }
}

}  // namespace Keeper
