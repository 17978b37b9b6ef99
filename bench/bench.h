// The benchmark runs and the table they fill: each figure is a ratio against a
// baseline measured in the same run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/proc.h"

namespace Bench {

struct Row {
    std::string figure;    // what is measured
    std::string measured;  // the figure itself
    std::string baseline;  // what it is set against
    double ratio = 0;
    std::string target;
    bool met = false;
    std::string why;  // shown when the target is missed
};

struct Results {
    std::vector<Row> rows;
    std::vector<std::string> notes;  // details behind the rows, one line each
};

struct Settings {
    int windowSeconds = 60;  // the idle and scale measurements
    int scaleCount = 20;
    int startupRuns = 9;
    int commanderSwitches = 10;
};

// A guarded test application, started and ready.
struct App {
    Proc::Child child;
    DWORD processId = 0;
    std::uint32_t window = 0;
    std::string beats;  // its --beats file
};

// Starts guarded_app.exe with its report and beats files in `dir` (named after
// `name`) and `options`; waits until its window exists.
App StartApp(const std::string& dir, const std::string& name, const std::string& options);
// Starts `watchdog` on `app`: "[flags] PID HWND TIMEOUT [rest]".
Proc::Child StartWatchdog(const std::string& watchdog, const std::string& flags, const App& app, int timeout,
                          const std::string& rest = "");
std::string WatchdogPath();
std::string EmptyPath();
std::string Hex(std::uint32_t value);
// The empty program making the calls of the watchdog's healthy cycle on
// `window`, and nothing else.
Proc::Child StartBareCycle(std::uint32_t window);
// Mean time of a heartbeat sent to the window from another process until its
// answer is back, the way the watchdog's travels; the application notes each.
double AnswerMs(std::uint32_t window, int count);

double Median(std::vector<double> values);
double Mean(const std::vector<double>& values);
std::string Format(const char* format, ...);

void StartupRun(const Settings& settings, Results& results);
void LatencyRun(const Settings& settings, Results& results);
void IdleRun(const Settings& settings, Results& results);
void HoldIdleRun(const Settings& settings, Results& results);
void CommanderRun(const Settings& settings, Results& results);
void ScaleRun(const Settings& settings, Results& results);

}  // namespace Bench
