// The soak's figures, set out from its samples and its recoveries; see soak_figures.h.
#include "bench/soak_figures.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/bench.h"
#include "tests/support/watchdog_log.h"

namespace SoakFigures {

namespace {

using Bench::Format;
using Census::HandleCounts;

// "Desktop 1, Event 7, File 4"
std::string CountsText(const HandleCounts& counts) {
    std::string text;
    for (const auto& type : counts) text += (text.empty() ? "" : ", ") + type.first + " " + std::to_string(type.second);
    return text;
}

long OtherThanEvents(const HandleCounts& counts) { return Census::Total(counts) - Census::CountOf(counts, "Event"); }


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

}  // namespace

double Kib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1024.0; }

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

}  // namespace SoakFigures
