// The look for a kept program's main window (letters K and R): the held
// process's windows, after a start its descendants' (a launcher's program),
// and whether a copy taken on is hung. See keeping.h.
#include <string>
#include <vector>

#include "watchdog/guard.h"
#include "watchdog/identity.h"
#include "watchdog/keeping.h"
#include "watchdog/limits.h"
#include "watchdog/monitor.h"
#include "watchdog/session.h"
#include "watchdog/wake.h"

namespace Keeper {

namespace {

constexpr int kLookStepMs = 100;
// The wait for readiness in steps, between which a launcher's descendants are followed.
constexpr int kReadyStepMs = 500;

// What a look for the main window follows besides the held process: after a
// start, and after an adoption, the processes it started, and theirs (a
// launcher starts the program and may end); after an adoption, too, whether
// the copy is hung.
enum class LookAfter { Start, Adoption, WindowGone };

// A window of the process that answers the poll the watchdog will use; 0 when none does.
std::uint32_t AnsweringWindow(Keeping& k, const std::vector<std::uint32_t>& windows) {
    for (std::uint32_t window : windows)
        if (Monitor::Poll(k.guarded.NoEcho, window, k.nonceState)) return window;
    return 0;
}

// Windows that take no message at all in time: a hung copy, not one without a
// main window (a window that takes messages but does not echo is the latter).
bool NoneTakesMessages(const std::vector<std::uint32_t>& windows) {
    for (std::uint32_t window : windows)
        if (Guard::WindowTakesMessage(window)) return false;
    return true;
}

// A descendant that shows the main window is the program from now on: held,
// and claimed under its id, in place of the process that started it. One that
// another watchdog guards, or that has gone, is passed over.
bool HandOver(Keeping& k, const Identity::ProcessEntry& descendant) {
    const std::string name = Limits::ProcessKeeperName(descendant.id);
    Identity::ProcessEntry launcher;
    launcher.id = k.guarded.ProcessId;
    launcher.created = Guard::HeldProcessCreated();
    if (Guard::NameHeld(name) || !Guard::TakeOver(descendant.id, descendant.created)) return false;
    Guard::ClaimName(Guard::Claim::Process, name);
    k.guarded.ProcessId = descendant.id;
    // A launcher that runs on (waiting for its program, say) is no copy to
    // take on at the next start.
    if (launcher.created != 0) k.launchersLetGo.push_back(launcher);
    return true;
}

// The descendants alive now, in `alive`; and the main window of the first
// that shows one, which is the program from then on.
Look FollowDescendants(Keeping& k, Identity::Family& family, std::vector<Identity::ProcessEntry>& alive) {
    alive = Identity::Grow(family, Guard::ProcessesAround(Identity::Ids(family)));
    const std::uint32_t launcher = k.guarded.ProcessId;
    for (const Identity::ProcessEntry& descendant : alive) {
        const std::uint32_t window = AnsweringWindow(k, Guard::MainWindowCandidates(descendant.id));
        if (window && HandOver(k, descendant)) return {Found::Window, window, launcher};
    }
    return {Found::None};
}

// A program is ready for its user once it waits for input: a slow starter's
// time to get there (up to the look's own time) is not taken from the look. A
// launcher may never get there (it waits for its program): meanwhile what it
// started is followed, and the main window that shows there ends the wait.
Look AwaitReadiness(Keeping& k, Identity::Family& family) {
    Guard::BeginIdleWait(k.windowMs);
    std::vector<Identity::ProcessEntry> alive;
    while (!Guard::IdleWaitEnded(kReadyStepMs)) {
        if (Session::StopRequested()) return {Found::Stopped};
        if (HoldAsked(k)) return {Found::Held};
        const Look look = FollowDescendants(k, family, alive);
        if (look.found == Found::Window) return look;
    }
    return {Found::None};
}

// The held process's main window: a visible top-level window without owner
// that answers the poll the watchdog will use (a splash or a palette that does
// not echo is passed over), within the look's time. After a start or an
// adoption a descendant's main window counts too, when the held process has
// none: the started process may be a launcher that ends, or lives on without
// a window. Its end ends the look only once no descendant runs.
Look LookAround(Keeping& k, LookAfter after) {
    WatchdogConfig& c = k.guarded;
    const bool followDescendants = after != LookAfter::WindowGone;
    Identity::ProcessEntry started;
    started.id = c.ProcessId;
    started.created = Guard::HeldProcessCreated();
    Identity::Family family = Identity::FamilyOf(started);
    if (followDescendants) {
        const Look ready = AwaitReadiness(k, family);
        if (ready.found != Found::None) return ready;
    }
    const std::uint64_t start = Guard::Now();
    int unanswered = 0;
    for (;;) {
        if (Session::StopRequested()) return {Found::Stopped};
        if (HoldAsked(k)) return {Found::Held};
        std::uint32_t exitCode = 0;
        const bool ended = Guard::HeldProcessEnded(&exitCode);
        const std::vector<std::uint32_t> own =
            ended ? std::vector<std::uint32_t>() : Guard::MainWindowCandidates(c.ProcessId);
        // An adopted copy whose windows take no message is hung: recovered as
        // a hang once as many looks as the timeout's polls found it so. Those
        // messages, or the last step, may have held a sleep: the misses count
        // from 0 after it, and none counts in the grace.
        const bool hung = after == LookAfter::Adoption && !own.empty() && NoneTakesMessages(own);
        if (Wake::Woke(c, c.ProcessId)) unanswered = 0;
        if (hung) {
            if (!Wake::InGrace() && ++unanswered > c.MissLimit) return {Found::Hung, own.front(), 0, unanswered};
        } else {
            unanswered = 0;
            if (const std::uint32_t window = AnsweringWindow(k, own)) return {Found::Window, window};
        }
        std::vector<Identity::ProcessEntry> descendants;
        if (followDescendants) {
            const Look look = FollowDescendants(k, family, descendants);
            if (look.found == Found::Window) return look;
        }
        if (ended && descendants.empty()) return {Found::Ended};
        if (Wake::Woke(c, c.ProcessId)) unanswered = 0;
        // Its time is awake time, and it does not end in the grace after a
        // sleep: a program thawed late is not taken for one without a window.
        // Nor while a hung copy's misses are counted (after a grace they start
        // from 0): the count decides, and a copy still hung is a hang.
        if (Guard::Now() - start >= static_cast<std::uint64_t>(k.windowMs) && !Wake::InGrace() && unanswered == 0)
            return {ended ? Found::Ended : Found::None};
        if (ended) Guard::Pause(kLookStepMs);
        else Guard::AwaitProcessEnd(kLookStepMs);
    }
}

}  // namespace

Look LookForMainWindow(Keeping& k, bool justStarted) {
    return LookAround(k, justStarted ? LookAfter::Start : LookAfter::WindowGone);
}

Look LookAtCopy(Keeping& k) { return LookAround(k, LookAfter::Adoption); }

}  // namespace Keeper
