// What watching its folder for a hold file costs a watchdog: two watchdogs
// with K guard an application each for a minute, one with a program to start
// (it watches its folder through a change notification) and one without (it
// has nothing to hold and watches nothing), beside the cycle's calls alone.
#include "bench/bench.h"

namespace Bench {

namespace {

constexpr DWORD kSettleMs = 2000;
constexpr DWORD kFirstBeatWaitMs = 30000;
constexpr int kFirstBeats = 3;

}  // namespace

void HoldIdleRun(const Settings& settings, Results& results) {
    const std::string dir = Proc::FreshDir("hold-idle");
    // The watching watchdog's own copy: the folder it watches is its own.
    const std::string watching = Proc::FreshDir("hold-idle-watching") + "Zorvadog.exe";
    CopyFileA(WatchdogPath().c_str(), watching.c_str(), FALSE);
    const std::string program = Proc::Quote(Proc::BinDir() + "guarded_app.exe");
    const App watchedApp = StartApp(dir, "watched", "");
    const App plainApp = StartApp(dir, "plain", "");
    const App bareTarget = StartApp(dir, "bare-target", "");
    Proc::Child holding = StartWatchdog(watching, "/K", watchedApp, 20, program);
    Proc::Child plain = StartWatchdog(WatchdogPath(), "/K", plainApp, 20);
    Proc::Child bare = StartBareCycle(bareTarget.window);
    Proc::WaitForLines(watchedApp.beats, "beat", kFirstBeats, kFirstBeatWaitMs);
    Proc::WaitForLines(plainApp.beats, "beat", kFirstBeats, kFirstBeatWaitMs);
    Sleep(kSettleMs);

    const std::vector<Proc::Child> measured = {holding, plain, bare};
    const std::vector<double> before = Proc::CpuMs(measured);
    const double startMs = Proc::NowMs();
    Sleep(static_cast<DWORD>(settings.windowSeconds) * 1000);
    const double elapsedMs = Proc::NowMs() - startMs;
    const std::vector<double> after = Proc::CpuMs(measured);
    std::vector<double> cpu;
    for (std::size_t i = 0; i < measured.size(); ++i) cpu.push_back(after[i] - before[i]);
    for (Proc::Child child : {holding, plain, bare, watchedApp.child, plainApp.child, bareTarget.child}) Proc::End(child);

    Row row;
    row.figure = Format("Idle CPU of a watchdog with K that watches its folder for a hold, over %.0f s", elapsedMs / 1000);
    row.measured = Format("%.1f ms = %.4f%% of one core", cpu[0], 100 * cpu[0] / elapsedMs);
    row.baseline = Format("the same with nothing to hold (K without a program): %.1f ms", cpu[1]);
    row.ratio = cpu[1] > 0 ? cpu[0] / cpu[1] : 0;
    row.target = "<= 1.10x";
    row.met = cpu[1] > 0 && row.ratio <= 1.10;
    row.why = "see the notes";
    results.rows.push_back(row);
    results.notes.push_back(Format("Hold: over the same window the cycle's calls alone (Wine's floor of the plain "
                                   "cycle) cost %.1f ms; K's pause between polls looks for the window's end in "
                                   "100 ms steps, with or without a hold to watch.",
                                   cpu[2]));
}

}  // namespace Bench
