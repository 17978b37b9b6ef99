// The benchmarks' driver: runs each measurement in turn and prints the table
// (Markdown) on stdout, progress on stderr.
//   bench.exe [--window SECONDS] [--only startup,latency,idle,hold,commander,scale]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench.h"

namespace {

struct Step {
    const char* name;
    void (*run)(const Bench::Settings&, Bench::Results&);
};

// Start-up first, while nothing of the bench's own runs beside it; the scale
// run last, with nothing else of the bench beside it either.
const Step kSteps[] = {
    {"startup", Bench::StartupRun},     {"latency", Bench::LatencyRun}, {"idle", Bench::IdleRun},
    {"hold", Bench::HoldIdleRun},
    {"commander", Bench::CommanderRun}, {"scale", Bench::ScaleRun},
};

void PrintTable(const Bench::Results& results) {
    std::printf("| Figure | Measured | Baseline | Ratio | Target | Result |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Bench::Row& row : results.rows) {
        const std::string result = row.met ? "met" : "**missed**: " + (row.why.empty() ? "see the notes" : row.why);
        std::printf("| %s | %s | %s | %.5gx | %s | %s |\n", row.figure.c_str(), row.measured.c_str(),
                    row.baseline.c_str(), row.ratio, row.target.c_str(), result.c_str());
    }
    std::printf("\n");
    for (const std::string& note : results.notes) std::printf("- %s\n", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Bench::Settings settings;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window") == 0) settings.windowSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0) only = std::string(",") + argv[i + 1] + ",";
    }
    Bench::Results results;
    for (const Step& step : kSteps) {
        if (!only.empty() && only.find(std::string(",") + step.name + ",") == std::string::npos) continue;
        std::fprintf(stderr, "bench: %s\n", step.name);
        const double start = Proc::NowMs();
        step.run(settings, results);
        std::fprintf(stderr, "bench: %s took %.0f s\n", step.name, (Proc::NowMs() - start) / 1000);
    }
    Proc::EndAll();
    PrintTable(results);
    return 0;
}
