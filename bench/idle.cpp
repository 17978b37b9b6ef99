// One healthy application guarded for a minute: how evenly the heartbeats come
// (cycle accuracy) and what the watchdog costs meanwhile (idle cost), against
// empty programs of the same build that wait as long beside it.
#include <algorithm>

#include "bench/bench.h"

namespace Bench {

namespace {

constexpr int kCyclePauseMs = 900;
// The watchdog closes its popup, shown or not, on every answered heartbeat,
// and that close pauses 5 ms: part of every healthy cycle.
constexpr int kClosePauseMs = 5;
constexpr int kAnswerProbes = 50;
constexpr int kMinCycles = 50;
// Start-up is over by then; its cost is the start-up figure's business.
constexpr DWORD kSettleMs = 2000;
constexpr DWORD kFirstBeatWaitMs = 30000;

}  // namespace

void IdleRun(const Settings& settings, Results& results) {
    const std::string dir = Proc::FreshDir("idle");
    const App app = StartApp(dir, "app", "");
    const double answerMs = AnswerMs(app.window, kAnswerProbes);
    const DWORD windowMs = static_cast<DWORD>(settings.windowSeconds) * 1000;
    const std::string wait = " --wait " + std::to_string(windowMs + kSettleMs + 10000);

    Proc::Child watchdog = StartWatchdog(WatchdogPath(), "", app, 20);
    Proc::Child empty = Proc::Start(Proc::Quote(EmptyPath()) + wait);
    Proc::Child emptyUser32 = Proc::Start(Proc::Quote(EmptyPath()) + wait + " --load user32.dll");
    // The same calls without the watchdog, on an application of their own.
    const App bareTarget = StartApp(dir, "bare-target", "");
    Proc::Child bare = StartBareCycle(bareTarget.window);
    Proc::WaitForLines(app.beats, "beat", kAnswerProbes + 1, kFirstBeatWaitMs);
    Sleep(kSettleMs);

    const std::vector<Proc::Child> measured = {watchdog, empty, emptyUser32, bare};
    const std::vector<double> before = Proc::CpuMs(measured);
    // Meanwhile the bench sleeps the healthy cycle's two pauses in turn, to
    // show what the same sleeps cost under Wine without any work between them.
    const double startMs = Proc::NowMs();
    int turns = 0;
    while (Proc::NowMs() - startMs + kClosePauseMs + kCyclePauseMs <= windowMs) {
        Sleep(kClosePauseMs);
        Sleep(kCyclePauseMs);
        ++turns;
    }
    const double pausesMs = (Proc::NowMs() - startMs) / turns;
    Sleep(static_cast<DWORD>(windowMs - (Proc::NowMs() - startMs)));
    const double elapsedMs = Proc::NowMs() - startMs;
    const std::vector<double> after = Proc::CpuMs(measured);
    std::vector<double> cpu;
    std::vector<Proc::Memory> memory;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        cpu.push_back(after[i] - before[i]);
        memory.push_back(Proc::MemoryOf(measured[i]));
    }
    // Evidence for the way CPU time is read: what GetProcessTimes says of the
    // watchdog, beside what it says of the bench itself.
    const double reportedMs = Proc::ProcessTimesMs(watchdog.process);
    const double ownMs = Proc::ProcessTimesMs(GetCurrentProcess());

    Proc::End(watchdog);
    Proc::End(empty);
    Proc::End(emptyUser32);
    Proc::End(bare);
    Proc::Child bareTargetChild = bareTarget.child;
    Proc::End(bareTargetChild);
    Proc::Child appChild = app.child;
    Proc::End(appChild);

    // Cycle accuracy from every heartbeat the application noted.
    std::vector<double> beats = Proc::Stamps(Proc::ReadLines(app.beats), "beat");
    // The bench's own heartbeats came first.
    beats.erase(beats.begin(), beats.begin() + std::min<std::size_t>(beats.size(), kAnswerProbes));
    const int cycles = static_cast<int>(beats.size()) - 1;
    const double meanCycle = cycles > 0 ? (beats.back() - beats.front()) / cycles : 0;
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        shortest = std::min(shortest, beats[i] - beats[i - 1]);
        longest = std::max(longest, beats[i] - beats[i - 1]);
    }
    const double cycleModel = kCyclePauseMs + answerMs;
    Row cycle;
    cycle.figure = Format("Cycle accuracy: mean heartbeat interval over %d cycles", cycles);
    cycle.measured = Format("%.2f ms", meanCycle);
    cycle.baseline = Format("900 ms + answer time %.2f ms", answerMs);
    cycle.ratio = meanCycle / cycleModel;
    cycle.target = "0.99x to 1.01x";
    cycle.met = cycles >= kMinCycles && cycle.ratio >= 0.99 && cycle.ratio <= 1.01;
    cycle.why = Format("the popup close's 5 ms on every answer, and Wine's sleeps: Sleep(5) and Sleep(900) take %.2f ms",
                       pausesMs);
    results.rows.push_back(cycle);
    results.notes.push_back(Format("Cycle accuracy: intervals from %.2f to %.2f ms; the answer time is the mean of "
                                   "%d heartbeats sent by the bench before the watchdog started. "
                                   "The cycle holds a second pause, the 5 ms of the popup's close on every answer; "
                                   "Sleep(5) and Sleep(900) in turn take %.2f ms in the bench, so the interval "
                                   "against the answer time plus these pauses is %.4fx.",
                                   shortest, longest, kAnswerProbes, pausesMs, meanCycle / (answerMs + pausesMs)));

    Row cpuRow;
    cpuRow.figure = Format("Idle CPU of one watchdog over %.0f s", elapsedMs / 1000);
    cpuRow.measured = Format("%.1f ms = %.4f%% of one core", cpu[0], 100 * cpu[0] / elapsedMs);
    cpuRow.baseline = Format("wall time %.0f ms", elapsedMs);
    cpuRow.ratio = cpu[0] / elapsedMs;
    cpuRow.target = "<= 0.0005x (0.05%)";
    cpuRow.met = cpuRow.ratio <= 0.0005;
    cpuRow.why = Format("the cycle's calls alone cost %.1f ms (next row): Wine's server round trips and sleeps",
                        cpu[3]);
    results.rows.push_back(cpuRow);
    Row bareRow = cpuRow;
    bareRow.figure = "Idle CPU, against Wine's floor";
    bareRow.baseline = Format("the cycle's calls alone, same build: %.1f ms", cpu[3]);
    bareRow.ratio = cpu[0] / cpu[3];
    bareRow.target = "<= 1.10x";
    bareRow.met = bareRow.ratio <= 1.10;
    bareRow.why = "";
    results.rows.push_back(bareRow);

    const Proc::Memory& w = memory[0];
    const Proc::Memory& e = memory[1];
    const Proc::Memory& u = memory[2];
    struct Measure {
        const char* name;
        double watchdog, empty, emptyUser32;
    };
    for (const Measure& m : {Measure{"peak working set", w.peakWorkingSetKb, e.peakWorkingSetKb, u.peakWorkingSetKb},
                             Measure{"private bytes", w.privateKb, e.privateKb, u.privateKb}}) {
        Row row;
        row.figure = Format("Idle memory: %s", m.name);
        row.measured = Format("%.0f KiB", m.watchdog);
        row.baseline = Format("empty program %.0f KiB", m.empty);
        row.ratio = m.watchdog / m.empty;
        row.target = "<= 1.10x";
        row.met = row.ratio <= 1.10;
        row.why = Format("Wine: loading user32.dll alone takes the empty program to %.0f KiB (next row)",
                         m.emptyUser32);
        results.rows.push_back(row);
        row.why = "";
        row.figure = Format("Idle memory: %s, against Wine's floor", m.name);
        row.baseline = Format("empty program that loads user32.dll: %.0f KiB", m.emptyUser32);
        row.ratio = m.watchdog / m.emptyUser32;
        row.met = row.ratio <= 1.10;
        results.rows.push_back(row);
    }
    results.notes.push_back(Format("Idle cost: CPU over the same window of the empty program %.1f ms, of the empty "
                                   "program that loads user32.dll %.1f ms, of the cycle's calls alone %.1f ms. CPU "
                                   "time read from %s: GetProcessTimes on the watchdog answers %.0f ms, and on the "
                                   "bench itself %.0f ms.",
                                   cpu[1], cpu[2], cpu[3], Proc::CpuSource(), reportedMs, ownMs));
    const double imageKb = Proc::ImageKb(WatchdogPath()) - Proc::ImageKb(EmptyPath());
    results.notes.push_back(Format("Idle memory: the watchdog's image is %.0f KiB larger than the empty program's. "
                                   "Wine copies an image whose sections are aligned to 512 bytes in the file into "
                                   "private memory, where Windows would map it shared from the file; beyond user32 "
                                   "and that copy the watchdog holds %.0f KiB of private bytes.",
                                   imageKb, w.privateKb - u.privateKb - imageKb));
}

}  // namespace Bench
