// The heartbeat loop and its per-cycle decisions.
#include "watchdog/monitor.h"

#include "common/datetime.h"
#include "common/text.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"
#include "watchdog/session.h"
#include "watchdog/wake.h"

namespace Monitor {

namespace {
constexpr int kCyclePauseMs = 900;
constexpr std::uint32_t kNonceRange = 0xFFFFFF;  // upper bound excluded
}  // namespace

CycleDecision DecideCycle(int& missCount, bool answered, bool inform, int missLimit) {
    CycleDecision decision;
    if (answered) {
        decision.rereadTitle = missCount > 1 && inform;
        // Closed on every answer: a close without a popup does nothing.
        decision.closePopup = true;
        missCount = 0;
    } else {
        ++missCount;
    }
    decision.showPopup = missCount > 1 && inform;
    decision.countdown = missLimit - missCount + 1;
    decision.recover = missCount > missLimit;
    return decision;
}

std::string CountdownText(const std::string& title, int countdown) {
    return title + "  :ERR:  " + Text::DecimalText(countdown);
}

std::uint32_t NextNonce(std::uint32_t& state) {
    // xorshift32: its state must never be zero.
    if (state == 0) state = 0x9E3779B9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % kNonceRange;
}

bool Poll(bool noEcho, std::uint32_t window, std::uint32_t& nonceState) {
    if (noEcho) return Guard::WindowTakesMessage(window);
    const std::uint32_t nonce = NextNonce(nonceState);
    return Guard::SendHeartbeat(window, nonce) == nonce;
}

void BeginWatch(const WatchdogConfig& config, MonitorState& monitor) {
    monitor.InfoTitle = Guard::WindowTitle(config.WindowHandle);
    InfoWin::SetInfoWinSize(400, 40);
    monitor.MissCount = 0;
}

namespace {

// After a sleep the misses count from 0, and the popup of the old ones goes.
void AfterWake(const WatchdogConfig& config, MonitorState& monitor) {
    if (!Wake::Woke(config, config.ProcessId)) return;
    monitor.MissCount = 0;
    InfoWin::InfoWinClose();
}

}  // namespace

WatchEnd WatchCycle(const WatchdogConfig& config, MonitorState& monitor, std::uint32_t& nonceState) {
    const bool answered = Poll(config.NoEcho, config.WindowHandle, nonceState);
    // The poll's own wait may have held the sleep.
    AfterWake(config, monitor);
    // Within the grace after a sleep a miss does not count: every program is
    // thawed at once after a sleep, and some answer late.
    if (answered || !Wake::InGrace()) {
        const CycleDecision cycle = DecideCycle(monitor.MissCount, answered, config.Inform, config.MissLimit);
        if (cycle.rereadTitle) monitor.InfoTitle = Guard::WindowTitle(config.WindowHandle);
        if (cycle.closePopup) InfoWin::InfoWinClose();
        if (cycle.showPopup) {
            InfoWin::InfoWinShow();
            InfoWin::InfoWinSetText(CountdownText(monitor.InfoTitle, cycle.countdown));
        }
        // Recovery comes before the existence test: a window that went away on
        // the deciding miss is still recovered. With K and R a window that is gone
        // is followed instead: a program that makes its main window again (a
        // switch to full screen, say) is not hung, and one that ended is an end.
        if (cycle.recover)
            return config.KeepGuarding && !Guard::WindowExists(config.WindowHandle) ? WatchEnd::WindowGone
                                                                                    : WatchEnd::Hung;
    }
    // With K and R an end seen early is a restart sooner; without them the
    // pause is the plain one.
    if (config.KeepGuarding) Guard::PauseWatching(kCyclePauseMs, config.WindowHandle);
    else Guard::Pause(kCyclePauseMs);
    if (Session::StopRequested()) return WatchEnd::Stopped;
    AfterWake(config, monitor);
    if (!Guard::WindowExists(config.WindowHandle)) return WatchEnd::WindowGone;
    return WatchEnd::Going;
}

int RunMonitor(const WatchdogConfig& config) {
    Wake::Begin();
    MonitorState monitor;
    std::uint32_t nonceState = Guard::NonceSeed();
    BeginWatch(config, monitor);
    WatchEnd end;
    while ((end = WatchCycle(config, monitor, nonceState)) == WatchEnd::Going) {
    }
    if (end == WatchEnd::Hung) {
        Recovery::Recover(config, monitor.MissCount);
        return 1;
    }
    if (end == WatchEnd::Stopped) return 0;
    Records::Write(config, EventLog::CloseRecord(DateTime::LocalDateTimeText()));
    return 0;
}

}  // namespace Monitor
