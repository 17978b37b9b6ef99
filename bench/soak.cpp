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
#include "tests/support/census.h"
#include "tests/support/soak.h"
#include "tests/support/watchdog_log.h"

namespace {

using Bench::Format;
using Census::HandleCounts;

constexpr DWORD kFirstResumeMs = 60000;
// Beyond the bound, how long a late resume is still waited for before the soak gives up.
constexpr DWORD kLateResumeMs = 120000;
// After a resume the watchdog's threads of the recovery (the wait for
// readiness) end: its figures are read once it has watched a while.
constexpr DWORD kSettleMs = 2000;
constexpr int kPlainStartsPerSample = 3;

struct Options {
    long recoveries = 1000;
    long every = 50;
    std::vector<Soak::Ending> endings{std::begin(Soak::kEndings), std::end(Soak::kEndings)};
    std::string figures, series;
    std::string watchdog;  // another build of the watchdog to soak, to measure a mend
};

// What is read from outside at one moment.
struct Sample {
    long recovery = 0;
    long starts = 0;  // programs the watchdog started so far (each one waited for once)
    HandleCounts handles;
    long threads = 0;
    Census::Memory memory;
    HandleCounts waiterHandles;
    long waiterCalls = 0;
};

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

// "Desktop 1, Event 7, File 4"
std::string CountsText(const HandleCounts& counts) {
    std::string text;
    for (const auto& type : counts) text += (text.empty() ? "" : ", ") + type.first + " " + std::to_string(type.second);
    return text;
}

double Kib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1024.0; }

long OtherThanEvents(const HandleCounts& counts) { return Census::Total(counts) - Census::CountOf(counts, "Event"); }

struct Tally {
    std::vector<Soak::Recovery> recoveries;
    long made = 0, starts = 0, copiesNotOne = 0, mostDumps = 0;
};

// What a recovery's records say: as its ending calls for, a crash that Wine's
// debugger held past the deciding poll (dumped as a hang, then found ended or
// killed), or another way.
enum class Way { AsAsked, CrashHeld, Other };

Way Judge(const Soak::Recovery& recovery) {
    std::vector<std::string> kinds = WatchdogLog::Kinds(recovery.records);
    std::sort(kinds.begin(), kinds.end());
    using Kinds = std::vector<std::string>;
    const Kinds resume{"Watchdog resume"};
    Kinds asked;
    switch (recovery.ending) {
    case Soak::Ending::Hang: asked = {"Crash!", "Hang dump", "Watchdog resume"}; break;
    case Soak::Ending::Crash:
    case Soak::Ending::Close: asked = {"Program end", "Watchdog resume"}; break;
    case Soak::Ending::Remake: asked = resume; break;
    case Soak::Ending::Memory: asked = {"Watchdog limit", "Watchdog resume"}; break;
    }
    if (!recovery.made) return Way::Other;
    if (kinds == asked) return Way::AsAsked;
    if (recovery.ending == Soak::Ending::Crash &&
        (kinds == Kinds{"Hang dump", "Program end", "Watchdog resume"} || kinds == Kinds{"Crash!", "Hang dump", "Watchdog resume"}))
        return Way::CrashHeld;
    return Way::Other;
}

// The dump records of a recovery: written, or the error of each that failed.
void CountDumps(const Soak::Recovery& recovery, long* written, std::map<std::string, long>* failures) {
    for (const std::string& line : recovery.records) {
        if (line.rfind("Hang dump ", 0) != 0) continue;
        const std::size_t failed = line.find(", Failed, Error: ");
        if (failed == std::string::npos) ++*written;
        else ++(*failures)[line.substr(failed + 17)];
    }
}

std::string Verdict(bool met) { return met ? "met" : "**missed**"; }

double Median(std::vector<double> values) { return Bench::Median(std::move(values)); }

std::string Figures(const Options& options, const Tally& tally, const std::vector<Sample>& samples,
                    const std::vector<double>& plain, const Soak::Keeper& keeper, const std::string& selfCheck,
                    bool selfSeen, double wallMs) {
    std::string out;
    const Sample& last = samples.back();
    // The comparison starts at recovery 100 in a long run, past what the first
    // recoveries load once (dbghelp, shell32); a short one starts at its fifth.
    const Sample* base = &samples.front();
    for (const Sample& sample : samples)
        if (sample.recovery == (last.recovery > 100 ? 100 : 5) && sample.recovery < last.recovery) base = &sample;
    const HandleCounts grown = Census::Difference(last.handles, base->handles);
    const HandleCounts waiterGrown = Census::Difference(last.waiterHandles, base->waiterHandles);
    const long wineShare = Census::CountOf(waiterGrown, "Event");
    const long handleGrowth = Census::Total(last.handles) - Census::Total(base->handles);
    const long otherGrowth = OtherThanEvents(last.handles) - OtherThanEvents(base->handles);
    const long waiterOther = OtherThanEvents(last.waiterHandles) - OtherThanEvents(base->waiterHandles);
    const long calls = last.waiterCalls - base->waiterCalls;
    const double privateGrowth = Kib(last.memory.privateBytes) - Kib(base->memory.privateBytes);

    out += Format("| Figure | At recovery %ld | At recovery %ld | Change | Target | Result |\n", base->recovery, last.recovery);
    out += "|---|---|---|---|---|---|\n";
    out += Format("| Recoveries made of those asked (resume record within %lu s) | - | %ld of %ld | %.3f | 1.000 | %s |\n",
                  Soak::kResumeBoundMs / 1000, tally.made, options.recoveries,
                  static_cast<double>(tally.made) / static_cast<double>(options.recoveries),
                  Verdict(tally.made == options.recoveries).c_str());
    out += Format("| Handles of the watchdog | %ld | %ld | %+ld (%s) | +0 beyond Wine's event per WaitForInputIdle: %+ld "
                  "(%ld starts) | %s |\n",
                  Census::Total(base->handles), Census::Total(last.handles), handleGrowth,
                  Census::DifferenceText(grown).c_str(), wineShare, last.starts - base->starts,
                  Verdict(handleGrowth - wineShare <= 0).c_str());
    out += Format("| Handles of every type but Event | %ld | %ld | %+ld | +0 | %s |\n", OtherThanEvents(base->handles),
                  OtherThanEvents(last.handles), otherGrowth, Verdict(otherGrowth <= 0).c_str());
    out += Format("| Wine's share: a program that only calls WaitForInputIdle, as often as the watchdog started the "
                  "program | %ld | %ld | Event %+ld over %ld calls, other types %+ld | (the baseline) | - |\n",
                  Census::Total(base->waiterHandles), Census::Total(last.waiterHandles), wineShare, calls, waiterOther);
    out += Format("| Threads of the watchdog | %ld | %ld | %+ld | +0 | %s |\n", base->threads, last.threads,
                  last.threads - base->threads, Verdict(last.threads <= base->threads).c_str());
    out += Format("| Private bytes of the watchdog | %.0f KiB | %.0f KiB | %+.0f KiB | <= +64 KiB | %s |\n",
                  Kib(base->memory.privateBytes), Kib(last.memory.privateBytes), privateGrowth,
                  Verdict(privateGrowth <= 64).c_str());
    out += Format("| Working set of the watchdog | %.0f KiB | %.0f KiB | %+.0f KiB | none (shown) | - |\n",
                  Kib(base->memory.workingSet), Kib(last.memory.workingSet),
                  Kib(last.memory.workingSet) - Kib(base->memory.workingSet));

    // The log: each recovery's records as its ending calls for, and nothing else.
    long asAsked = 0, crashHeld = 0, crashes = 0, hangs = 0, hangDumps = 0, crashHeldDumps = 0;
    std::map<std::string, long> hangDumpFailures, crashDumpFailures;
    std::string otherWays;
    for (std::size_t i = 0; i < tally.recoveries.size(); ++i) {
        const Soak::Recovery& r = tally.recoveries[i];
        const Way way = Judge(r);
        asAsked += way == Way::AsAsked ? 1 : 0;
        crashHeld += way == Way::CrashHeld ? 1 : 0;
        crashes += r.ending == Soak::Ending::Crash ? 1 : 0;
        if (r.ending == Soak::Ending::Hang) {
            ++hangs;
            CountDumps(r, &hangDumps, &hangDumpFailures);
        }
        if (way == Way::CrashHeld) CountDumps(r, &crashHeldDumps, &crashDumpFailures);
        if (way == Way::Other && std::count(otherWays.begin(), otherWays.end(), ';') < 5) {
            std::string kinds;
            for (const std::string& kind : WatchdogLog::Kinds(r.records)) kinds += (kinds.empty() ? "" : ", ") + kind;
            otherWays += Format("%s%zu (%s): %s", otherWays.empty() ? "" : "; ", i + 1, Soak::EndingName(r.ending), kinds.c_str());
        }
    }
    const long others = static_cast<long>(tally.recoveries.size()) - asAsked - crashHeld;
    std::string kinds;
    for (const auto& kind : keeper.records) kinds += (kinds.empty() ? "" : ", ") + kind.first + " " + std::to_string(kind.second);
    out += Format("| Each recovery's records, as its ending calls for | - | %ld as asked, %ld crashes held by Wine's "
                  "debugger, %ld another way | - | every one (a crash held by Wine's debugger may be dumped) | %s |\n",
                  asAsked, crashHeld, others, Verdict(others == 0).c_str());
    out += Format("| Copies of the program alive after each resume | - | 1 after %ld of %zu resumes | - | always 1 | %s |\n",
                  static_cast<long>(tally.recoveries.size()) - tally.copiesNotOne, tally.recoveries.size(),
                  Verdict(tally.copiesNotOne == 0).c_str());
    const auto failuresText = [](const std::map<std::string, long>& failures) {
        std::string text;
        for (const auto& failure : failures)
            text += Format("%s%ld with error %s", text.empty() ? "" : ", ", failure.second, failure.first.c_str());
        return text.empty() ? std::string("none failed") : text;
    };
    out += Format("| Hang dumps: written for the hangs, kept in the folder | - | %ld of %ld (%s); %ld at most kept, %ld at "
                  "the end | - | every hang's; 10 kept at most | %s |\n",
                  hangDumps, hangs, failuresText(hangDumpFailures).c_str(), tally.mostDumps,
                  Soak::DumpsIn(keeper.layout.folder), Verdict(hangDumps == hangs && tally.mostDumps <= 10).c_str());
    out += "\n";

    // Times: from the end (or the decision) to the new copy's resume record.
    const double plainMedian = Median(plain);
    out += Format("| Ending | Recoveries | Timed from | Median to the resume | Mean | Most | Plain start to its window "
                  "(median of %zu) | Ratio | Target | Result |\n",
                  plain.size());
    out += "|---|---|---|---|---|---|---|---|---|---|\n";
    std::string detail;
    for (Soak::Ending ending : options.endings) {
        std::vector<double> toResume, action, dump, closing, endToResume;
        for (const Soak::Recovery& r : tally.recoveries) {
            if (r.ending != ending || !r.made || r.endedAt < 0) continue;
            const double from = ending == Soak::Ending::Memory ? r.decidedAt : r.endedAt;
            toResume.push_back(r.resumedAt - from);
            action.push_back((ending == Soak::Ending::Memory || ending == Soak::Ending::Hang ? r.decidedAt : r.endedAt) -
                             r.actedAt);
            if (ending == Soak::Ending::Hang) dump.push_back(r.endedAt - r.decidedAt);
            if (ending == Soak::Ending::Memory) {
                closing.push_back(r.endedAt - r.decidedAt);
                endToResume.push_back(r.resumedAt - r.endedAt);
            }
        }
        if (toResume.empty()) continue;
        const char* from = ending == Soak::Ending::Hang     ? "the kill (after the dump)"
                           : ending == Soak::Ending::Memory ? "the decision (the limit record)"
                           : ending == Soak::Ending::Remake ? "the old window's end"
                                                            : "the process's end";
        const double median = Median(toResume);
        const double ratio = median / plainMedian;
        out += Format("| %s | %zu | %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.2fx | <= 1.10x%s | %s |\n",
                      Soak::EndingName(ending), toResume.size(), from, median, Bench::Mean(toResume),
                      *std::max_element(toResume.begin(), toResume.end()), plainMedian, ratio,
                      ending == Soak::Ending::Hang ? " (the dump's time apart)" : "", Verdict(ratio <= 1.10).c_str());
        detail += Format("- %s: from the command to %s, median %.0f ms", Soak::EndingName(ending),
                         ending == Soak::Ending::Hang     ? "the watchdog's decision (its dump begun)"
                         : ending == Soak::Ending::Memory ? "the watchdog's decision"
                                                          : "the end",
                         Median(action));
        if (!dump.empty())
            detail += Format("; the dump and the kill, median %.0f ms (most %.0f ms); from the decision to the resume "
                             "%.0f ms",
                             Median(dump), *std::max_element(dump.begin(), dump.end()), median + Median(dump));
        // A polite restart's time holds the program's own close after WM_CLOSE: shown apart.
        if (!closing.empty())
            detail += Format("; the program's close after the decision, median %.0f ms; from its end to the resume, "
                             "median %.0f ms (%.2fx)",
                             Median(closing), Median(endToResume), Median(endToResume) / plainMedian);
        detail += ".\n";
    }
    out += "\n";
    out += detail;
    std::vector<double> sortedPlain = plain;
    std::sort(sortedPlain.begin(), sortedPlain.end());
    out += Format("- Plain starts of the application (guarded_app.exe --report FILE --show, CreateProcess to its "
                  "visible main window, ready for input): %zu, %.0f to %.0f ms, taken %d at a time beside each sample.\n",
                  plain.size(), sortedPlain.front(), sortedPlain.back(), kPlainStartsPerSample);
    out += Format("- The watchdog's handles by type at recovery %ld: %s; at recovery %ld: %s.\n", base->recovery,
                  CountsText(base->handles).c_str(), last.recovery, CountsText(last.handles).c_str());
    DWORD wineCount = 0;
    GetProcessHandleCount(keeper.process, &wineCount);
    out += Format("- The handle list seen working: %s. Wine's own count for the watchdog: GetProcessHandleCount %lu, "
                  "GetGuiResources %lu GDI and %lu USER objects.\n",
                  selfCheck.c_str(), wineCount, GetGuiResources(keeper.process, GR_GDIOBJECTS),
                  GetGuiResources(keeper.process, GR_USEROBJECTS));
    if (!selfSeen) out += "- **The handle list did not show the check's event as expected: the handle figures above are not to be trusted.**\n";
    out += Format("- The log's records: %s.\n", kinds.c_str());
    if (crashHeld)
        out += Format("- %ld of the %ld crashes %s taken for a hang first: Wine's debugger holds a crashing program "
                      "for about a second, and with timeout 1 one unanswered poll decides. Each was dumped (%ld "
                      "written, %s; the program is being debugged) and then found ended, or killed.\n",
                      crashHeld, crashes, crashHeld == 1 ? "was" : "were", crashHeldDumps,
                      failuresText(crashDumpFailures).c_str());
    if (others)
        out += Format("- **%ld recoveries went another way than their ending calls for**; the first: %s.\n", others,
                      otherWays.c_str());
    out += Format("- The whole soak took %.0f s (%.1f s a recovery).\n", wallMs / 1000,
                  wallMs / 1000 / static_cast<double>(std::max<std::size_t>(tally.recoveries.size(), 1)));
    return out;
}

void WriteSeries(const std::string& path, const std::vector<Sample>& samples) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    std::fprintf(file, "# recovery handles events other_handles wine_share threads private_kib working_set_kib\n");
    const Sample& first = samples.front();
    for (const Sample& s : samples) {
        // Wine's share laid on the watchdog's events at the first sample: where they would stand with nothing else.
        const long share = Census::CountOf(first.handles, "Event") + Census::CountOf(s.waiterHandles, "Event") -
                           Census::CountOf(first.waiterHandles, "Event");
        std::fprintf(file, "%ld %ld %ld %ld %ld %ld %.0f %.0f\n", s.recovery, Census::Total(s.handles),
                     Census::CountOf(s.handles, "Event"), OtherThanEvents(s.handles), share, s.threads,
                     Kib(s.memory.privateBytes), Kib(s.memory.workingSet));
    }
    std::fclose(file);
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
    WriteText(options.figures, Figures(options, tally, samples, plain, keeper, selfCheck, selfSeen, wallMs));
    WriteSeries(options.series, samples);
    Soak::Detach(keeper);
    Proc::EndAll();
    Progress("done in %.0f s", wallMs / 1000);
    return 0;
}
