// The commander: wall time for N switches sent to the stand-in shell, against
// N x 500 ms (its pause after every switch) plus the start and end of an empty
// program of the same build, measured in the same run.
#include <algorithm>
#include <cstdlib>

#include "bench/bench.h"

namespace Bench {

namespace {

constexpr int kArgumentPauseMs = 500;
constexpr int kRuns = 2;
constexpr DWORD kEndWaitMs = 60000;
// Codes the stand-in shell only records: minimize, task window, blank screen and so on.
const char* const kSwitches[] = {"/WTM", "/WTS", "/WBS", "/WAS", "/SHD", "/SHS", "/SHB", "/SSD", "/SSS", "/SSB"};

double RunMs(const std::string& commandLine) {
    const double start = Proc::NowMs();
    Proc::Child child = Proc::Start(commandLine);
    const double end = Proc::WaitEnd(child, kEndWaitMs);
    Proc::End(child);
    return end < 0 ? -1 : end - start;
}

}  // namespace

void CommanderRun(const Settings& settings, Results& results) {
    const std::string dir = Proc::FreshDir("commander");
    const std::string log = dir + "shell.log";
    Proc::Child shell = Proc::Start(Proc::Quote(Proc::BinDir() + "standin_shell.exe") + " --log " + log);
    Proc::WaitForLines(log, "ready", 1, kEndWaitMs);

    const int count = std::min<int>(settings.commanderSwitches, sizeof kSwitches / sizeof kSwitches[0]);
    std::string line = Proc::Quote(Proc::BinDir() + "Zorvacmd.exe");
    for (int i = 0; i < count; ++i) line += std::string(" ") + kSwitches[i];
    std::vector<double> commander, empty;
    for (int run = 0; run < kRuns; ++run) {
        empty.push_back(RunMs(Proc::Quote(EmptyPath())));
        commander.push_back(RunMs(line));
    }
    Proc::End(shell);

    // The gaps between the commands as the shell received them.
    std::vector<double> stamps;
    for (const std::string& entry : Proc::ReadLines(log)) {
        const std::size_t at = entry.find(" t=");
        if (entry.rfind("command ", 0) == 0 && at != std::string::npos) stamps.push_back(std::atof(entry.c_str() + at + 3));
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        if (i % count != 0) gaps.push_back(stamps[i] - stamps[i - 1]);

    const double model = count * kArgumentPauseMs + Median(empty);
    Row row;
    row.figure = Format("Commander: wall time for %d switches", count);
    row.measured = Format("%.0f ms (median of %d)", Median(commander), kRuns);
    row.baseline = Format("%d x 500 + empty program %.0f ms = %.0f ms", count, Median(empty), model);
    row.ratio = Median(commander) / model;
    row.target = "about 1.00x";
    row.met = row.ratio >= 0.97 && row.ratio <= 1.03;
    results.rows.push_back(row);
    results.notes.push_back(Format("Commander: %zu commands received by the stand-in shell, %.2f ms apart on the "
                                   "mean (500 ms pause plus the send).",
                                   stamps.size(), Mean(gaps)));
}

}  // namespace Bench
