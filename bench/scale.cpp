// Many at once: twenty watchdogs guard twenty applications for a minute (their
// total CPU, beside twenty programs that make only the same calls on twenty
// applications of their own), then every application hangs; each must be
// killed and started again, and every record must reach the log the
// watchdogs share.
#include <algorithm>
#include <cmath>

#include "bench/bench.h"

namespace Bench {

namespace {

constexpr int kTimeout = 3;
constexpr DWORD kSettleMs = 2000;
constexpr DWORD kWaitMs = 120000;
constexpr double kCycleMs = 900;

}  // namespace

void ScaleRun(const Settings& settings, Results& results) {
    const std::string dir = Proc::FreshDir("scale");
    // A copy of the watchdog in a folder of its own, so that its log is the bench's.
    const std::string watchdogCopy = dir + "Zorvadog.exe";
    CopyFileA(WatchdogPath().c_str(), watchdogCopy.c_str(), FALSE);
    const std::string restarted = dir + "restarted.txt";
    const DWORD windowMs = static_cast<DWORD>(settings.windowSeconds) * 1000;
    const int count = settings.scaleCount;

    // The applications answer long enough for all to start and the window to
    // pass, then stop answering all at about the same time.
    const double startAllowanceMs = 30000;
    const int answers = static_cast<int>(std::ceil((startAllowanceMs + kSettleMs + windowMs) / kCycleMs));
    std::vector<App> apps;
    for (int i = 0; i < count; ++i)
        apps.push_back(StartApp(dir, "app" + std::to_string(i), "--answer " + std::to_string(answers)));
    std::vector<Proc::Child> watchdogs;
    const std::string program = Proc::Quote(Proc::BinDir() + "guarded_app.exe") + " --report " + restarted;
    for (const App& app : apps) watchdogs.push_back(StartWatchdog(watchdogCopy, "/L", app, kTimeout, program));
    // The baseline in the same minute: the cycle's calls alone, as many times.
    std::vector<App> bareTargets;
    std::vector<Proc::Child> bare;
    for (int i = 0; i < count; ++i) {
        bareTargets.push_back(StartApp(dir, "bare-target" + std::to_string(i), ""));
        bare.push_back(StartBareCycle(bareTargets.back().window));
    }
    for (const App& app : apps) Proc::WaitForLines(app.beats, "beat", 1, kWaitMs);
    for (const App& app : bareTargets) Proc::WaitForLines(app.beats, "beat", 1, kWaitMs);
    Sleep(kSettleMs);

    std::vector<Proc::Child> measured = watchdogs;
    measured.insert(measured.end(), bare.begin(), bare.end());
    const std::vector<double> before = Proc::CpuMs(measured);
    const double startMs = Proc::NowMs();
    Sleep(windowMs);
    const double endMs = Proc::NowMs();
    const std::vector<double> after = Proc::CpuMs(measured);
    double cpuMs = 0, bareMs = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) (i < watchdogs.size() ? cpuMs : bareMs) += after[i] - before[i];
    // Out of the way before the applications hang.
    for (Proc::Child& b : bare) Proc::End(b);
    for (App& app : bareTargets) Proc::End(app.child);

    // Every application hangs; every watchdog must end with a recovery.
    int recovered = 0, hungEarly = 0;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const bool killed = Proc::WaitEnd(apps[i].child, kWaitMs) >= 0;
        const bool watchdogDone = Proc::WaitEnd(watchdogs[i], kWaitMs) >= 0 && Proc::ExitCode(watchdogs[i]) == 1;
        if (killed && watchdogDone) ++recovered;
        const std::vector<double> hang = Proc::Stamps(Proc::ReadLines(apps[i].beats), "hang");
        if (!hang.empty() && hang.front() < endMs) ++hungEarly;
    }
    const std::size_t restarts = Proc::Stamps(Proc::WaitForLines(restarted, "ready", count, 30000), "ready").size();
    std::size_t startRecords = 0, crashRecords = 0, otherLines = 0;
    for (const std::string& line : Proc::ReadLines(dir + "WatchDog.log")) {
        if (line.rfind("Watchdog start ", 0) == 0) {
            ++startRecords;
        } else if (line.rfind("Crash! ", 0) == 0) {
            // Each crash record names its own application's process.
            bool known = false;
            for (const App& app : apps)
                known = known || line.find("Process handle: " + Format("%09X", static_cast<unsigned>(app.processId))) !=
                                     std::string::npos;
            if (known) ++crashRecords; else ++otherLines;
        } else {
            ++otherLines;
        }
    }
    for (Proc::Child& w : watchdogs) Proc::End(w);
    for (App& app : apps) Proc::End(app.child);

    const double elapsedMs = endMs - startMs;
    Row cpu;
    cpu.figure = Format("Scale: total CPU of %d watchdogs over %.0f s", count, elapsedMs / 1000);
    cpu.measured = Format("%.0f ms = %.3f%% of one core", cpuMs, 100 * cpuMs / elapsedMs);
    cpu.baseline = Format("wall time %.0f ms", elapsedMs);
    cpu.ratio = cpuMs / elapsedMs;
    cpu.target = "<= 0.01x (1%)";
    cpu.met = cpu.ratio <= 0.01;
    cpu.why = Format("the same calls alone cost %.0f ms in the same minute (next row)", bareMs);
    results.rows.push_back(cpu);
    Row floor = cpu;
    floor.figure = "Scale: total CPU, against Wine's floor";
    floor.baseline = Format("%d programs making the cycle's calls alone: %.0f ms", count, bareMs);
    floor.ratio = cpuMs / bareMs;
    floor.target = "<= 1.10x";
    floor.met = floor.ratio <= 1.10;
    floor.why = "";
    results.rows.push_back(floor);
    Row lost;
    lost.figure = Format("Scale: %d applications hang at once", count);
    lost.measured = Format("%d recovered, %zu restarted, log %zu + %zu records", recovered, restarts, startRecords,
                           crashRecords);
    lost.baseline = Format("%d, %d, %d + %d", count, count, count, count);
    lost.ratio = (static_cast<double>(recovered) + restarts + startRecords + crashRecords) / (4.0 * count);
    lost.target = "1.00x, no other line";
    lost.met = recovered == count && restarts == static_cast<std::size_t>(count) &&
               startRecords == static_cast<std::size_t>(count) && crashRecords == static_cast<std::size_t>(count) &&
               otherLines == 0 && hungEarly == 0;
    results.rows.push_back(lost);
    results.notes.push_back(Format("Scale: timeout %d, each application answered %d heartbeats; %zu other log "
                                   "lines; %d applications stopped answering inside the CPU window.",
                                   kTimeout, answers, otherLines, hungEarly));
}

}  // namespace Bench
