// The heartbeat loop and its per-cycle decisions.
#include "watchdog/monitor.h"

#include "common/datetime.h"
#include "common/text.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/infowin/infowin.h"
#include "watchdog/records.h"
#include "watchdog/recovery.h"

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

namespace {

// One poll of the window: true when it was answered.
bool Poll(const WatchdogConfig& config, std::uint32_t& nonceState) {
    // With N any window answers by taking a message in time; otherwise it must
    // echo this poll's own number.
    if (config.NoEcho) return Guard::WindowTakesMessage(config.WindowHandle);
    const std::uint32_t nonce = NextNonce(nonceState);
    return Guard::SendHeartbeat(config.WindowHandle, nonce) == nonce;
}

// Polls the window until it is gone (true) or recovery is due (false, with
// the misses in `monitor`).
bool WatchUntilGoneOrHung(const WatchdogConfig& config, MonitorState& monitor, std::uint32_t& nonceState) {
    monitor.InfoTitle = Guard::WindowTitle(config.WindowHandle);
    InfoWin::SetInfoWinSize(400, 40);
    monitor.MissCount = 0;
    for (;;) {
        const bool answered = Poll(config, nonceState);
        const CycleDecision cycle = DecideCycle(monitor.MissCount, answered, config.Inform, config.MissLimit);
        if (cycle.rereadTitle) monitor.InfoTitle = Guard::WindowTitle(config.WindowHandle);
        if (cycle.closePopup) InfoWin::InfoWinClose();
        if (cycle.showPopup) {
            InfoWin::InfoWinShow();
            InfoWin::InfoWinSetText(CountdownText(monitor.InfoTitle, cycle.countdown));
        }
        // Recovery comes before the existence test: a window that went away on
        // the deciding miss is still recovered.
        if (cycle.recover) return false;
        Guard::Pause(kCyclePauseMs);
        if (!Guard::WindowExists(config.WindowHandle)) return true;
    }
}

}  // namespace

int RunMonitor(const WatchdogConfig& config) {
    // With K the guarded process and window change at every recovery.
    WatchdogConfig guarded = config;
    std::vector<std::uint32_t> recoveryTimes;
    std::uint32_t nonceState = Guard::NonceSeed();
    for (;;) {
        MonitorState monitor;
        if (WatchUntilGoneOrHung(guarded, monitor, nonceState)) break;
        const Recovery::Outcome next = Recovery::Recover(guarded, monitor.MissCount, recoveryTimes);
        if (!next.resume) return 1;
        // The restarted program starts afresh: no misses, its own title, no popup.
        InfoWin::InfoWinClose();
        guarded.ProcessId = next.processId;
        guarded.WindowHandle = next.window;
    }
    Records::Write(config, EventLog::CloseRecord(DateTime::LocalDateTimeText()));
    return 0;
}

}  // namespace Monitor
