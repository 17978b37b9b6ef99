// Hang-to-kill latency: an application answers a few heartbeats and then stops
// answering; its process ends when the watchdog kills it. The timing model is
// timeout x (500 + 900) ms from its last answer: the first heartbeat it leaves
// unanswered comes one 900 ms pause later, the last one is not followed by a pause.
#include <algorithm>

#include "bench/bench.h"

namespace Bench {

namespace {

constexpr int kAnswered = 3;
constexpr int kCyclePauseMs = 900;
constexpr int kAnswerLimitMs = 500;
constexpr DWORD kEndWaitMs = 60000;

struct Case {
    int timeout;
    App app;
    Proc::Child watchdog;
    double endMs = -1;
};

}  // namespace

void LatencyRun(const Settings&, Results& results) {
    const std::string dir = Proc::FreshDir("latency");
    // Five runs with timeout 3 and three with timeout 10, side by side: each
    // pair spends its time waiting, so they do not disturb one another.
    std::vector<Case> cases;
    for (int timeout : {3, 3, 3, 3, 3, 10, 10, 10}) {
        Case c;
        c.timeout = timeout;
        c.app = StartApp(dir, "app" + std::to_string(cases.size()), "--answer " + std::to_string(kAnswered));
        cases.push_back(c);
    }
    for (Case& c : cases) c.watchdog = StartWatchdog(WatchdogPath(), "", c.app, c.timeout);

    // Each application's end is stamped the moment its handle is signalled.
    std::vector<std::size_t> waiting(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) waiting[i] = i;
    while (!waiting.empty()) {
        std::vector<HANDLE> handles;
        for (std::size_t i : waiting) handles.push_back(cases[i].app.child.process);
        const DWORD got = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kEndWaitMs);
        if (got >= WAIT_OBJECT_0 + handles.size()) break;
        cases[waiting[got - WAIT_OBJECT_0]].endMs = Proc::NowMs();
        waiting.erase(waiting.begin() + (got - WAIT_OBJECT_0));
    }

    for (int timeout : {3, 10}) {
        std::vector<double> fromAnswer, fromHang;
        int lost = 0;
        for (Case& c : cases) {
            if (c.timeout != timeout) continue;
            const std::vector<std::string> lines = Proc::ReadLines(c.app.beats);
            const std::vector<double> beats = Proc::Stamps(lines, "beat");
            const std::vector<double> hang = Proc::Stamps(lines, "hang");
            if (c.endMs < 0 || beats.size() < kAnswered + 1 || hang.empty()) {
                ++lost;
                continue;
            }
            fromAnswer.push_back(c.endMs - beats[kAnswered - 1]);
            fromHang.push_back(c.endMs - hang.front());
        }
        const double model = timeout * (kAnswerLimitMs + kCyclePauseMs);
        const double firstMissModel = timeout * kAnswerLimitMs + (timeout - 1) * kCyclePauseMs;
        Row row;
        row.figure = Format("Hang-to-kill latency, timeout %d", timeout);
        row.measured = Format("%.0f ms (mean of %zu)", Mean(fromAnswer), fromAnswer.size());
        row.baseline = Format("model %d x 1400 = %.0f ms", timeout, model);
        row.ratio = Mean(fromAnswer) / model;
        row.target = "0.97x to 1.03x";
        row.met = lost == 0 && row.ratio >= 0.97 && row.ratio <= 1.03;
        results.rows.push_back(row);
        std::string each;
        for (double ms : fromAnswer) each += Format(" %.0f", ms);
        results.notes.push_back(Format("Hang-to-kill, timeout %d: from the last answer to the end of the process, "
                                       "runs (ms):%s; from the first unanswered heartbeat %.0f ms against "
                                       "%d x 500 + %d x 900 = %.0f ms (%.4fx)%s.",
                                       timeout, each.c_str(), Mean(fromHang), timeout, timeout - 1, firstMissModel,
                                       Mean(fromHang) / firstMissModel,
                                       lost ? Format("; %d runs without an end", lost).c_str() : ""));
    }
    for (Case& c : cases) {
        Proc::End(c.watchdog);
        Proc::End(c.app.child);
    }
}

}  // namespace Bench
