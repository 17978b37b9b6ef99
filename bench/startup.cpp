// Start-up: from process start to the first heartbeat the guarded application
// receives, against the start of an empty program of the same build.
#include <algorithm>

#include "bench/bench.h"

namespace Bench {

namespace {

constexpr DWORD kStartWaitMs = 30000;

// From CreateProcess to the empty program's first instruction in WinMain.
double EmptyStartMs(const std::string& note, const std::string& extra) {
    const std::size_t before = Proc::Stamps(Proc::ReadLines(note), "start").size();
    const double start = Proc::NowMs();
    Proc::Child empty = Proc::Start(Proc::Quote(EmptyPath()) + extra + " --note " + note);
    Proc::WaitEnd(empty, kStartWaitMs);
    Proc::End(empty);
    const std::vector<double> stamps = Proc::Stamps(Proc::ReadLines(note), "start");
    return stamps.size() > before ? stamps.back() - start : -1;
}

// From CreateProcess to the application's note of the first heartbeat.
double WatchdogStartMs(const App& app) {
    const std::size_t before = Proc::Stamps(Proc::ReadLines(app.beats), "beat").size();
    const double start = Proc::NowMs();
    Proc::Child watchdog = StartWatchdog(WatchdogPath(), "", app, 20);
    const std::vector<double> beats =
        Proc::Stamps(Proc::WaitForLines(app.beats, "beat", before + 1, kStartWaitMs), "beat");
    Proc::End(watchdog);
    return beats.size() > before ? beats[before] - start : -1;
}

}  // namespace

void StartupRun(const Settings& settings, Results& results) {
    const std::string dir = Proc::FreshDir("startup");
    const App app = StartApp(dir, "app", "");
    std::vector<double> empty, emptyUser32, watchdog;
    // Interleaved, so that a busy moment of the machine touches all three alike.
    for (int run = 0; run < settings.startupRuns; ++run) {
        empty.push_back(EmptyStartMs(dir + "empty.txt", ""));
        emptyUser32.push_back(EmptyStartMs(dir + "empty-user32.txt", " --load user32.dll"));
        watchdog.push_back(WatchdogStartMs(app));
    }
    Proc::Child appChild = app.child;
    Proc::End(appChild);

    // The least of the runs is the figure: the machine is shared, and the least
    // is the run that waited for nobody. The medians follow in the notes.
    const auto least = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
    const double first = least(watchdog);
    Row row;
    row.figure = "Start-up: process start to first heartbeat";
    row.measured = Format("%.1f ms (least of %d)", first, settings.startupRuns);
    row.baseline = Format("empty program starts in %.1f ms", least(empty));
    row.ratio = first / least(empty);
    row.target = "<= 1.10x";
    row.met = row.ratio <= 1.10;
    row.why = Format("Wine: loading user32.dll alone takes the empty program from %.1f to %.1f ms (next row)",
                     least(empty), least(emptyUser32));
    results.rows.push_back(row);
    Row floor = row;
    floor.figure = "Start-up, against Wine's floor";
    floor.baseline = Format("empty program that loads user32.dll: %.1f ms", least(emptyUser32));
    floor.ratio = first / least(emptyUser32);
    floor.met = floor.ratio <= 1.10;
    floor.why = "";
    results.rows.push_back(floor);
    results.notes.push_back(Format("Start-up, medians of the %d interleaved runs: watchdog %.1f ms, empty program "
                                   "%.1f ms, empty program that loads user32.dll %.1f ms (%.2fx and %.2fx).",
                                   settings.startupRuns, Median(watchdog), Median(empty), Median(emptyUser32),
                                   Median(watchdog) / Median(empty), Median(watchdog) / Median(emptyUser32)));
}

}  // namespace Bench
