// The soak's figures: what was read from outside the watchdog at each sample
// and how each recovery went, set out as the Markdown of bench/README.md and
// as the series that scripts/soak.sh plots.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/census.h"
#include "tests/support/soak.h"

namespace SoakFigures {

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
    Census::HandleCounts handles;
    long threads = 0;
    Census::Memory memory;
    Census::HandleCounts waiterHandles;
    long waiterCalls = 0;
};

// The recoveries made, as the run counted them.
struct Tally {
    std::vector<Soak::Recovery> recoveries;
    long made = 0, starts = 0, copiesNotOne = 0, mostDumps = 0;
};

double Kib(std::uint64_t bytes);
// The Markdown: the table of what the watchdog held, the table of each
// ending's time to the resume, and the notes below them.
std::string Figures(const Options& options, const Tally& tally, const std::vector<Sample>& samples,
                    const std::vector<double>& plain, const Soak::Keeper& keeper, const std::string& selfCheck,
                    bool selfSeen, double wallMs);
// One line a sample, in columns for gnuplot.
void WriteSeries(const std::string& path, const std::vector<Sample>& samples);

}  // namespace SoakFigures
