// The soak: one watchdog with /LMR keeps the test application running through
// a thousand recoveries of every kind in turn, and what it holds is read from
// outside every 50 of them. Run by scripts/soak.sh, which puts the figures
// into bench/README.md and plots the series.
//   soak.exe [--recoveries N] [--every N] [--endings hang,crash,close,remake,memory]
//            --figures FILE --series FILE
// Progress on stdout; the figures (Markdown) and the series (columns for
// gnuplot) into the files.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/soak_figures.h"
#include "tests/support/census.h"
#include "tests/support/soak.h"

namespace {

using Bench::Format;
using Census::HandleCounts;
using SoakFigures::kPlainStartsPerSample;
using SoakFigures::Kib;
using SoakFigures::Options;
using SoakFigures::Sample;
using SoakFigures::Tally;

constexpr DWORD kFirstResumeMs = 60000;
// Beyond the bound, how long a late resume is still waited for before the soak gives up.
constexpr DWORD kLateResumeMs = 120000;
// After a resume the watchdog's threads of the recovery (the wait for
// readiness) end: its figures are read once it has watched a while.
constexpr DWORD kSettleMs = 2000;
// The program that only calls WaitForInputIdle (idle_waiter.exe).
struct Waiter {
    Proc::Child child;
    DWORD threadId = 0;
    std::string report;
    long calls = 0;
};

void Progress(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::printf("soak: ");
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
}

[[noreturn]] void GiveUp(const std::string& why) {
    Progress("%s", why.c_str());
    Proc::EndAll();
    std::exit(2);
}

Waiter StartWaiter(const std::string& dir) {
    Waiter waiter;
    waiter.report = dir + "waiter.txt";
    waiter.child = Proc::Start(Proc::Quote(Proc::BinDir() + "idle_waiter.exe") + " " + waiter.report);
    for (const std::string& line : Proc::WaitForLines(waiter.report, "ready", 1, 30000))
        if (line.rfind("ready ", 0) == 0) waiter.threadId = std::strtoul(line.c_str() + 6, nullptr, 10);
    if (!waiter.threadId) GiveUp("the idle waiter did not start");
    return waiter;
}

// As many calls on the current copy as the watchdog has made starts.
void WaitLikeTheWatchdog(Waiter& waiter, DWORD processId, long calls) {
    if (calls <= 0) return;
    waiter.calls += calls;
    PostThreadMessageA(waiter.threadId, WM_APP, processId, calls);
    Proc::WaitForLines(waiter.report, "waited " + std::to_string(waiter.calls), 1, 60000);
}

Sample Take(const Soak::Keeper& keeper, const Waiter& waiter, long recovery, long starts) {
    Sample sample;
    sample.recovery = recovery;
    sample.starts = starts;
    sample.handles = Census::HandlesOf(keeper.processId);
    sample.threads = Census::ThreadsOf(keeper.processId);
    sample.memory = Census::MemoryOf(keeper.process);
    sample.waiterHandles = Census::HandlesOf(waiter.child.id);
    sample.waiterCalls = waiter.calls;
    return sample;
}

struct WindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner != search->processId || !IsWindowVisible(window) || std::strcmp(className, "ZorvaGuardedApp") != 0)
        return TRUE;
    search->found = true;
    return FALSE;
}

// A plain start of the application, as the watchdog starts it, to its first
// window: from CreateProcess until it is ready for input with its main window.
double PlainStartMs(const std::string& app, const std::string& report) {
    const double start = Proc::NowMs();
    Proc::Child child = Proc::Start(Proc::Quote(app) + " --report " + report + " --show");
    WaitForInputIdle(child.process, 30000);
    double ready = -1;
    for (int look = 0; look < 30000 && ready < 0; ++look) {
        WindowSearch search{child.id, false};
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) ready = Proc::NowMs() - start;
        if (ready < 0) Sleep(1);
    }
    Proc::End(child);
    return ready;
}

// Shows that the system's handle list sees a handle of this program come and go.
std::string SelfCheck(bool* seen) {
    const HandleCounts before = Census::HandlesOf(GetCurrentProcessId());
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HandleCounts open = Census::HandlesOf(GetCurrentProcessId());
    CloseHandle(event);
    const HandleCounts after = Census::HandlesOf(GetCurrentProcessId());
    const std::string opened = Census::DifferenceText(Census::Difference(open, before));
    const std::string closed = Census::DifferenceText(Census::Difference(after, before));
    *seen = opened == "Event +1" && closed == "none";
    return Format("an event opened by the soak: %s; closed again: %s against before (%ld handles of %zu types)",
                  opened.c_str(), closed.c_str(), Census::Total(before), before.size());
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

Options ReadOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--recoveries") options.recoveries = std::atol(value.c_str());
        else if (name == "--every") options.every = std::atol(value.c_str());
        else if (name == "--endings") options.endings = Soak::ParseEndings(value);
        else if (name == "--figures") options.figures = value;
        else if (name == "--series") options.series = value;
        else if (name == "--watchdog") options.watchdog = value;
    }
    if (options.recoveries < 1 || options.every < 1 || options.endings.empty() || options.figures.empty() ||
        options.series.empty())
        GiveUp("usage: soak.exe [--recoveries N] [--every N] [--endings hang,crash,close,remake,memory] --figures FILE "
               "--series FILE");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ReadOptions(argc, argv);
    const double began = Proc::NowMs();
    const std::string dir = Proc::FreshDir("soak");
    bool selfSeen = false;
    const std::string selfCheck = SelfCheck(&selfSeen);
    Waiter waiter = StartWaiter(dir);

    const Soak::Layout layout =
        Soak::Prepare(dir + "keeper\\", options.watchdog.empty() ? Bench::WatchdogPath() : options.watchdog,
                      Proc::BinDir() + "guarded_app.exe");
    Proc::Child dog = Proc::Start(Soak::KeeperCommandLine(layout));
    Soak::Keeper keeper = Soak::Attach(layout, dog.process, dog.id);
    if (!Soak::AwaitFirstResume(keeper, kFirstResumeMs)) GiveUp("the watchdog did not start the program");
    Progress("the watchdog keeps %s; %ld recoveries asked, figures every %ld", keeper.appImage.c_str(),
             options.recoveries, options.every);

    Tally tally;
    std::vector<Sample> samples;
    std::vector<double> plain;
    long startsAtLastCall = 0;
    // One call before the first sample: what the first call alone brings stays out of the growth.
    WaitLikeTheWatchdog(waiter, keeper.resumed.back().processId, 1);
    const auto sample = [&](long recovery) {
        WaitLikeTheWatchdog(waiter, keeper.resumed.back().processId, tally.starts - startsAtLastCall);
        startsAtLastCall = tally.starts;
        Sleep(kSettleMs);
        samples.push_back(Take(keeper, waiter, recovery, tally.starts));
        for (int i = 0; i < kPlainStartsPerSample; ++i) plain.push_back(PlainStartMs(layout.app, dir + "plain-report.txt"));
        const Sample& s = samples.back();
        Progress("%ld/%ld: handles %ld (%ld events), threads %ld, private %.0f KiB, working set %.0f KiB", recovery,
                 options.recoveries, Census::Total(s.handles), Census::CountOf(s.handles, "Event"), s.threads,
                 Kib(s.memory.privateBytes), Kib(s.memory.workingSet));
    };
    sample(0);

    for (long i = 1; i <= options.recoveries; ++i) {
        const Soak::Ending ending = options.endings[static_cast<std::size_t>(i - 1) % options.endings.size()];
        Soak::Recovery recovery = Soak::EndAndAwaitResume(keeper, ending);
        if (!recovery.made) {
            Progress("recovery %ld (%s): no resume record in %lu s", i, Soak::EndingName(ending),
                     Soak::kResumeBoundMs / 1000);
            const double late = Proc::NowMs();
            while (keeper.resumed.size() < tally.recoveries.size() + 2 && Proc::NowMs() - late < kLateResumeMs) {
                Sleep(100);
                Soak::ReadLog(keeper);
            }
            if (keeper.resumed.size() < tally.recoveries.size() + 2) {
                Progress("the watchdog has not resumed guarding: the soak ends at recovery %ld", i);
                tally.recoveries.push_back(recovery);
                break;
            }
            recovery.after = keeper.resumed.back();
        }
        tally.made += recovery.made ? 1 : 0;
        const bool started = recovery.after.processId != recovery.before.processId;
        tally.starts += started ? 1 : 0;
        if (started == (ending == Soak::Ending::Remake)) {
            // A copy other than asked (the figures judge it by its records): the
            // application's notes of the heartbeats around it, for the reason.
            std::string beats;
            for (double beat : Proc::Stamps(Proc::ReadLines(layout.beats), "beat"))
                if (beat > recovery.actedAt - 3000 && beat < recovery.resumedAt)
                    beats += Format(" %+.0f", beat - recovery.actedAt);
            Progress("recovery %ld (%s): %s; heartbeats answered at (ms from the command):%s; ended at %+.0f, "
                     "decided at %+.0f, resumed at %+.0f",
                     i, Soak::EndingName(ending), started ? "a new copy was started" : "the same copy was kept",
                     beats.c_str(), recovery.endedAt - recovery.actedAt, recovery.decidedAt - recovery.actedAt,
                     recovery.resumedAt - recovery.actedAt);
        }
        if (recovery.copiesAfter != 1) {
            ++tally.copiesNotOne;
            Progress("recovery %ld (%s): %ld copies alive after the resume", i, Soak::EndingName(ending),
                     recovery.copiesAfter);
        }
        tally.mostDumps = std::max(tally.mostDumps, recovery.dumpsAfter);
        tally.recoveries.push_back(recovery);
        if (i % 10 == 0)
            Progress("%ld/%ld recoveries, the last (%s) resumed %.0f ms after the end", i, options.recoveries,
                     Soak::EndingName(ending), recovery.resumedAt - recovery.endedAt);
        if (i == 5 || i % options.every == 0 || i == options.recoveries) sample(i);
    }
    if (samples.back().recovery != static_cast<long>(tally.recoveries.size())) sample(static_cast<long>(tally.recoveries.size()));
    if (WaitForSingleObject(dog.process, 0) == WAIT_OBJECT_0) Progress("the watchdog ended by itself (exit code %lu)", Proc::ExitCode(dog));

    const double wallMs = Proc::NowMs() - began;
    WriteText(options.figures, SoakFigures::Figures(options, tally, samples, plain, keeper, selfCheck, selfSeen, wallMs));
    SoakFigures::WriteSeries(options.series, samples);
    Soak::Detach(keeper);
    Proc::EndAll();
    Progress("done in %.0f s", wallMs / 1000);
    return 0;
}
