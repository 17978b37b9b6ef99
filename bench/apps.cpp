// Starting the guarded test application and the watchdog for the benchmarks,
// and the small statistics they share.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "bench/bench.h"

namespace Bench {

namespace {
constexpr UINT kHeartbeatMessage = WM_USER;
constexpr WPARAM kHeartbeatWParam = 1;
constexpr DWORD kReadyWaitMs = 60000;

HWND AsWindow(std::uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(window)));
}

}  // namespace

std::string WatchdogPath() { return Proc::BinDir() + "Zorvadog.exe"; }
std::string EmptyPath() { return Proc::BinDir() + "empty_app.exe"; }

std::string Hex(std::uint32_t value) { return Format("%X", static_cast<unsigned>(value)); }

App StartApp(const std::string& dir, const std::string& name, const std::string& options) {
    App app;
    const std::string report = dir + name + "-report.txt";
    app.beats = dir + name + "-beats.txt";
    app.child = Proc::Start(Proc::Quote(Proc::BinDir() + "guarded_app.exe") + " --report " + report + " --beats " +
                            app.beats + " " + options);
    const std::vector<std::string> lines = Proc::WaitForLines(report, "end", 1, kReadyWaitMs);
    for (const std::string& line : lines) {
        unsigned long id = 0, window = 0;
        if (std::sscanf(line.c_str(), "ready %lx %lx", &id, &window) == 2) {
            app.processId = id;
            app.window = static_cast<std::uint32_t>(window);
        }
    }
    if (!app.window) {
        std::fprintf(stderr, "bench: the guarded application %s did not start\n", name.c_str());
        Proc::EndAll();
        std::exit(2);
    }
    return app;
}

Proc::Child StartWatchdog(const std::string& watchdog, const std::string& flags, const App& app, int timeout,
                          const std::string& rest) {
    std::string line = Proc::Quote(watchdog) + " ";
    if (!flags.empty()) line += flags + " ";
    line += Hex(app.processId) + " " + Hex(app.window) + " " + std::to_string(timeout);
    if (!rest.empty()) line += " " + rest;
    return Proc::Start(line);
}

Proc::Child StartBareCycle(std::uint32_t window) {
    return Proc::Start(Proc::Quote(EmptyPath()) + " --cycle " + Hex(window));
}

double AnswerMs(std::uint32_t window, int count) {
    double total = 0;
    for (int i = 0; i < count; ++i) {
        DWORD_PTR reply = 0;
        const double start = Proc::NowMs();
        SendMessageTimeoutA(AsWindow(window), kHeartbeatMessage, kHeartbeatWParam, i, SMTO_NORMAL, 500, &reply);
        total += Proc::NowMs() - start;
        Sleep(10);
    }
    return total / count;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace Bench
