// The rules of keeping a program guarded; see keeprules.h.
#include "watchdog/keeprules.h"

#include <algorithm>

namespace KeepRules {

AfterEnd DecideAfterEnd(std::uint32_t exitCode, bool keepRunning) {
    return exitCode == 0 && !keepRunning ? AfterEnd::EndGuarding : AfterEnd::Restart;
}

PaceDecision NoteRecovery(Pace& pace, std::uint64_t now, bool keepRunning) {
    pace.recoveries.erase(std::remove_if(pace.recoveries.begin(), pace.recoveries.end(),
                                         [now](std::uint64_t at) { return now - at >= kLoopMs; }),
                          pace.recoveries.end());
    pace.recoveries.push_back(now);
    // Ten minutes of running since the last start: the waits begin again from none.
    // (The time is the run's, not the recoveries': a wait longer than ten
    // minutes is not a quiet run.)
    if (now - pace.lastStart >= kLoopMs) pace.waitMs = 0;

    PaceDecision decision;
    decision.loop = pace.recoveries.size() >= kMaxRecoveries;
    if (keepRunning) {
        if (pace.waitMs > 0) pace.waitMs = std::min(2 * pace.waitMs, kLongestWaitMs);
        else if (pace.recoveries.size() > kMaxRecoveries) pace.waitMs = kFirstWaitMs;
        decision.waitMs = pace.waitMs;
    }
    return decision;
}

void NoteStart(Pace& pace, std::uint64_t now) { pace.lastStart = now; }

}  // namespace KeepRules
