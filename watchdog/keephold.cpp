// The hold of a kept program for an update (letters K and R): when the hold
// file comes the program is closed politely and nothing is started while the
// file stays; when it goes, a fresh start. See hold.h and keeping.h.
#include "watchdog/guard.h"
#include "watchdog/hold.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/keeping.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"
#include "watchdog/session.h"

namespace Keeper {

namespace {

// Where the folder is watched, the waits end when the file goes.
constexpr std::uint64_t kHoldWaitMs = 3600000;

bool Running(Keeping& k) {
    std::uint32_t exitCode = 0;
    return k.guarded.ProcessId != 0 && !Guard::HeldProcessEnded(&exitCode);
}

// The program asked to close as its user would close it (every window it
// shows gets WM_CLOSE), then killed when it has not ended within
// CloseSeconds; with CloseSeconds=0 it is killed without asking. False when
// the watchdog is stopped meanwhile.
bool Close(Keeping& k) {
    const WatchdogConfig& c = k.guarded;
    const int closeMs = k.settings.CloseSeconds * 1000;
    if (closeMs > 0) {
        for (std::uint32_t window : Guard::MainWindowCandidates(c.ProcessId)) Guard::CloseWindow(window);
        if (AwaitEnd(closeMs)) return true;
        if (Session::StopRequested()) return false;
        Records::Write(c, EventLog::NoCloseRecord(Stamp(), k.settings.CloseSeconds, c.ProcessId));
    }
    // One that cannot be killed stays held, and the hold goes on: nothing is
    // started beside it, and its files cannot be replaced, as the record says.
    if (Guard::TerminateGuardedProcess(c.ProcessId) == Guard::Kill::Failed)
        Fail(c, EventLog::CannotTerminateText(c.ProcessId), EventLog::CannotTerminateRecord(Stamp(), c.ProcessId));
    else
        AwaitEnd(Recovery::kKillEndWaitMs);
    return !Session::StopRequested();
}

}  // namespace

bool HoldAsked(const Keeping& k) { return k.holdable && Hold::Requested(); }

bool AwaitEnd(int ms) {
    // A hold file that comes or goes ends the edge's wait early; this one
    // goes on to its end all the same.
    const std::uint64_t end = Guard::Now() + static_cast<std::uint64_t>(ms);
    for (;;) {
        const std::uint64_t now = Guard::Now();
        if (Guard::AwaitProcessEnd(static_cast<int>(end > now ? end - now : 0))) return true;
        if (Session::StopRequested() || Guard::Now() >= end) return false;
    }
}

Step HoldProgram(Keeping& k) {
    WatchdogConfig& c = k.guarded;
    InfoWin::InfoWinClose();
    std::uint32_t closed = 0;
    if (Running(k)) {
        if (!Close(k)) return Step::Exit0;
        closed = c.ProcessId;
    }
    if (Session::StopRequested()) return Step::Exit0;
    // Recorded once the program has ended: the record says that its files
    // may be replaced now.
    Records::Write(c, EventLog::HoldRecord(Stamp(), Hold::Text(), closed));
    const std::uint64_t heldAt = Guard::Now();
    while (Hold::Requested()) {
        if (Session::StopRequested()) return Step::Exit0;
        WaitUnguarded(k, Hold::LooksNeeded() ? Hold::kLookMs : kHoldWaitMs);
    }
    if (Session::StopRequested()) return Step::Exit0;
    Records::Write(c, EventLog::ReleaseRecord(Stamp(), Hold::HeldMinutes(Guard::Now() - heldAt)));
    // A fresh start: the restarts before the hold count no more.
    k.pace = KeepRules::Pace();
    k.loop = false;
    return Start(k, Cause::Released);
}

}  // namespace Keeper
