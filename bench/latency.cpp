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
constexpr int kLettersTimeout = 3;

struct Case {
    std::string letters;  // "" (the heartbeat), "/N" or "/M"
    int timeout;
    App app;
    Proc::Child watchdog;
    double endMs = -1;
};

// Stamps each case's application end the moment its process handle is signalled.
void WaitForEnds(std::vector<Case>& cases) {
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
}

// From the last answer to the end of the process, for the cases of `letters`
// and `timeout`; `fromHang` gets the times from the first unanswered poll.
std::vector<double> HangToKill(std::vector<Case>& cases, const std::string& letters, int timeout, int* lost,
                               std::vector<double>* fromHang = nullptr) {
    std::vector<double> fromAnswer;
    for (Case& c : cases) {
        if (c.letters != letters || c.timeout != timeout) continue;
        const std::vector<std::string> lines = Proc::ReadLines(c.app.beats);
        const std::vector<double> beats = Proc::Stamps(lines, "beat");
        const std::vector<double> hang = Proc::Stamps(lines, "hang");
        if (c.endMs < 0 || beats.size() < kAnswered + 1 || hang.empty()) {
            ++*lost;
            continue;
        }
        fromAnswer.push_back(c.endMs - beats[kAnswered - 1]);
        if (fromHang) fromHang->push_back(c.endMs - hang.front());
    }
    return fromAnswer;
}

std::string Runs(const std::vector<double>& values) {
    std::string each;
    for (double ms : values) each += Format(" %.0f", ms);
    return each;
}

void EndCases(std::vector<Case>& cases) {
    for (Case& c : cases) {
        Proc::End(c.watchdog);
        Proc::End(c.app.child);
    }
}

}  // namespace

void LatencyRun(const Settings&, Results& results) {
    const std::string dir = Proc::FreshDir("latency");
    // Five runs with timeout 3 and three with timeout 10, side by side, and
    // three with N (a program that never echoes, its polls WM_NULL): each
    // spends its time waiting, so they do not disturb one another.
    std::vector<Case> cases;
    const struct {
        const char* letters;
        int timeout;
        const char* appOptions;
    } kinds[] = {{"", 3, ""},   {"", 3, ""},   {"", 3, ""},  {"", 3, ""},
                 {"", 3, ""},   {"", 10, ""},  {"", 10, ""}, {"", 10, ""},
                 {"/N", 3, "--mode ordinary"}, {"/N", 3, "--mode ordinary"}, {"/N", 3, "--mode ordinary"}};
    for (const auto& kind : kinds) {
        Case c;
        c.letters = kind.letters;
        c.timeout = kind.timeout;
        c.app = StartApp(dir, "app" + std::to_string(cases.size()),
                         "--answer " + std::to_string(kAnswered) + " " + kind.appOptions);
        cases.push_back(c);
    }
    for (Case& c : cases) c.watchdog = StartWatchdog(WatchdogPath(), c.letters, c.app, c.timeout);
    WaitForEnds(cases);

    double plainThree = 0;
    for (int timeout : {3, 10}) {
        std::vector<double> fromHang;
        int lost = 0;
        const std::vector<double> fromAnswer = HangToKill(cases, "", timeout, &lost, &fromHang);
        if (timeout == 3) plainThree = Mean(fromAnswer);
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
        results.notes.push_back(Format("Hang-to-kill, timeout %d: from the last answer to the end of the process, "
                                       "runs (ms):%s; from the first unanswered heartbeat %.0f ms against "
                                       "%d x 500 + %d x 900 = %.0f ms (%.4fx)%s.",
                                       timeout, Runs(fromAnswer).c_str(), Mean(fromHang), timeout, timeout - 1,
                                       firstMissModel, Mean(fromHang) / firstMissModel,
                                       lost ? Format("; %d runs without an end", lost).c_str() : ""));
    }

    int lost = 0;
    const std::vector<double> noEcho = HangToKill(cases, "/N", kLettersTimeout, &lost);
    Row row;
    row.figure = Format("Hang-to-kill latency with N (WM_NULL polls), timeout %d", kLettersTimeout);
    row.measured = Format("%.0f ms (mean of %zu)", Mean(noEcho), noEcho.size());
    row.baseline = Format("model %d x 1400 = %d ms", kLettersTimeout, kLettersTimeout * 1400);
    row.ratio = Mean(noEcho) / (kLettersTimeout * 1400.0);
    row.target = "0.97x to 1.03x";
    row.met = lost == 0 && row.ratio >= 0.97 && row.ratio <= 1.03;
    results.rows.push_back(row);
    results.notes.push_back(Format("Hang-to-kill with N, timeout %d: runs (ms):%s; against the heartbeat's %.0f ms "
                                   "in the same run, %.4fx%s.",
                                   kLettersTimeout, Runs(noEcho).c_str(), plainThree, Mean(noEcho) / plainThree,
                                   lost ? Format("; %d runs without an end", lost).c_str() : ""));
    EndCases(cases);

    // With M, one at a time: a dump is CPU work, and side by side the runs
    // would measure one another. The watchdog is a copy in this run's folder,
    // where its dumps go.
    const std::string watchdog = dir + "Zorvadog.exe";
    CopyFileA(WatchdogPath().c_str(), watchdog.c_str(), FALSE);
    std::vector<Case> dumped;
    for (int run = 0; run < 3; ++run) {
        std::vector<Case> one(1);
        one[0].letters = "/M";
        one[0].timeout = kLettersTimeout;
        one[0].app = StartApp(dir, "dumped" + std::to_string(run), "--answer " + std::to_string(kAnswered));
        one[0].watchdog = StartWatchdog(watchdog, "/M", one[0].app, kLettersTimeout);
        WaitForEnds(one);
        dumped.push_back(one[0]);
        EndCases(one);
    }
    lost = 0;
    const std::vector<double> withDumps = HangToKill(dumped, "/M", kLettersTimeout, &lost);
    Row dumpRow;
    dumpRow.figure = Format("Hang-to-kill latency with M (a hang dump first), timeout %d", kLettersTimeout);
    dumpRow.measured = Format("%.0f ms (mean of %zu)", Mean(withDumps), withDumps.size());
    dumpRow.baseline = Format("without M in the same run: %.0f ms", plainThree);
    dumpRow.ratio = Mean(withDumps) / plainThree;
    dumpRow.target = "the dump's own time, within its 10 s limit";
    dumpRow.met = lost == 0 && Mean(withDumps) - plainThree < 10000;
    results.rows.push_back(dumpRow);
    results.notes.push_back(Format("Hang-to-kill with M, timeout %d: runs (ms):%s, so the dump costs %.0f ms under "
                                   "Wine. Wine's dbghelp reads every module of the process (about 0.3 s of CPU each, "
                                   "15 modules for the test application) and Wine's own ELF libraries, where "
                                   "Windows' takes a fraction of a second%s.",
                                   kLettersTimeout, Runs(withDumps).c_str(), Mean(withDumps) - plainThree,
                                   lost ? Format("; %d runs without an end", lost).c_str() : ""));
}

}  // namespace Bench
