// The log over months, in figures: a kiosk's year of records computed from
// their lengths and set against a run of the kiosk under Wine, what a record
// that moves the log on costs, and the soak of twenty watchdogs writing one
// log with LogMaxMB=1 and LogFiles=2 at once. Run by scripts/logbench.sh,
// which puts the figures into bench/README.md.
//   logbench.exe --figures FILE [--rounds N] [--record BYTES] [--no-kiosk]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/datetime.h"
#include "tests/support/logsoak.h"
#include "tests/support/winproc.h"
#include "watchdog/eventlog.h"
#include "watchdog/settings.h"

namespace {

using Bench::Format;

constexpr std::uint64_t kHourMs = 3600000;
constexpr std::uint32_t kProcess = 0x1A4, kWindow = 0x000B0038;
constexpr int kDailyMinute = 4 * 60;  // 04:00
constexpr DWORD kKioskWaitMs = 200000;

struct Options {
    std::string figures;
    int rounds = 25;
    std::size_t recordBytes = 5000;
    bool kiosk = true;
};

std::vector<std::string> rows, notes;

void Row(const std::string& figure, const std::string& measured, const std::string& against,
         const std::string& result) {
    rows.push_back("| " + figure + " | " + measured + " | " + against + " | " + result + " |");
    std::printf("%s\n", rows.back().c_str());
    std::fflush(stdout);
}

std::string Bytes(std::uint64_t bytes) {
    if (bytes >= 1048576) return Format("%.2f MB (%llu bytes)", bytes / 1048576.0, static_cast<unsigned long long>(bytes));
    return Format("%.1f KB (%llu bytes)", bytes / 1024.0, static_cast<unsigned long long>(bytes));
}

// The kiosk of the guide: its program kept with R, an alive record every hour
// and the program restarted politely every day at 04:00.
Settings::KeepSettings KioskSettings() {
    Settings::KeepSettings settings;
    settings.AliveHours = 1;
    settings.DailyRestartMinute = kDailyMinute;
    settings.LogFolder = "%ProgramData%\\Zorva";
    settings.LogMaxMB = 10;
    return settings;
}

const std::vector<std::string> kKioskArguments{"C:\\Program Files\\Zorva\\Zorvadog.exe", "/LR", "10",
                                               "C:\\Program Files\\Player\\player.exe", "/fullscreen"};

// The moments of a year, an hour at a time, from 2027-01-01 00:00 (a Friday).
struct Clock {
    DateTime::Moment moment{2027, 1, 1, 5, 0, 0, 0};
    void NextHour() {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++moment.hour < 24) return;
        moment.hour = 0;
        moment.dayOfWeek = (moment.dayOfWeek + 1) % 7;
        if (++moment.day <= kDays[moment.month - 1]) return;
        moment.day = 1;
        if (++moment.month <= 12) return;
        moment.month = 1;
        ++moment.year;
    }
    std::string Text(int minute = 0, int second = 0) const {
        DateTime::Moment at = moment;
        at.minute = minute;
        at.second = second;
        return DateTime::DateTimeText(at, DateTime::UnitedStatesFormats());
    }
};

struct Year {
    std::uint64_t bytes = 0;
    std::size_t records = 0;
    void Add(const EventLog::Record& record) {
        bytes += record.line.size() + 2;  // its CR LF
        ++records;
    }
};

// Every record of the year, made by the watchdog's own texts: the watchdog
// started once and the program restarted at 04:00 every day, or (`reboots`)
// the machine restarted at 04:00 every day and the watchdog with it.
Year KioskYear(bool reboots) {
    Year year;
    Clock clock;
    const auto boot = [&](const std::string& at) {
        year.Add(EventLog::StartRecord(kKioskArguments, at));
        year.Add(EventLog::SettingsRecord(at, KioskSettings()));
        year.Add(EventLog::ResumeRecord(at, kProcess, kWindow));
    };
    boot(clock.Text(0, 5));
    std::uint64_t upHours = 0;
    for (int hour = 0; hour < 8760; ++hour) {
        clock.NextHour();
        ++upHours;
        if (clock.moment.hour == kDailyMinute / 60) {
            if (reboots) {
                year.Add(EventLog::SessionEndRecord(clock.Text(0, 0), 0));
                boot(clock.Text(1, 30));
                upHours = 0;
                continue;
            }
            year.Add(EventLog::DailyRecord(clock.Text(), kDailyMinute, kProcess));
            year.Add(EventLog::ResumeRecord(clock.Text(0, 3), kProcess, kWindow));
        }
        year.Add(EventLog::AliveRecord(clock.Text(0, 5), upHours * kHourMs, 0, kProcess));
    }
    return year;
}

// The date and time of a record: what comes after its kind's words, up to " --> ".
std::string DateTimeOf(const std::string& line, const std::string& kind) {
    const std::size_t end = line.find(" --> ");
    if (line.rfind(kind + " ", 0) != 0 || end == std::string::npos) return "";
    return line.substr(kind.size() + 1, end - kind.size() - 1);
}

// The kiosk run for real, its daily minute the minute after the coming one:
// its lines set against the texts the year is computed from, one by one.
void KioskRun() {
    const std::string folder = Proc::FreshDir("kiosk");
    CopyFileA(Bench::WatchdogPath().c_str(), (folder + "Zorvadog.exe").c_str(), FALSE);
    CopyFileA((Proc::BinDir() + "guarded_app.exe").c_str(), (folder + "player.exe").c_str(), FALSE);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int minute = (now.wHour * 60 + now.wMinute + 2) % 1440;
    const std::string daily = EventLog::DailyText(minute);
    Settings::KeepSettings settings = KioskSettings();
    settings.DailyRestartMinute = minute;
    settings.LogFolder.clear();
    WinProc::WriteWholeFile(folder + "Zorvadog.ini",
              "[Defaults]\r\nAliveHours=1\r\nDailyRestart=" + daily + "\r\nLogMaxMB=10\r\n");
    const std::vector<std::string> arguments{folder + "Zorvadog.exe", "/LR", "10", folder + "player.exe", "--show"};
    Proc::Child keeper = Proc::Start(Proc::Quote(arguments[0]) + " /LR 10 " + Proc::Quote(arguments[3]) + " --show");
    const std::string log = folder + "WatchDog.log";
    const double start = Proc::NowMs();
    std::vector<std::string> lines;
    // Start, settings, resume; at the minute, daily and resume.
    while (Proc::NowMs() - start < kKioskWaitMs) {
        lines = WinProc::ReadLines(log);
        if (lines.size() >= 5) break;
        Sleep(500);
    }
    Proc::End(keeper);
    std::size_t same = 0, runBytes = 0, modelBytes = 0;
    std::string kinds;
    std::uint32_t guarded = 0;
    for (const std::string& line : lines) {
        EventLog::Record model{EventLog::RecordKind::Start, ""};
        unsigned long id = 0, window = 0;
        const char* resume = std::strstr(line.c_str(), "--> Process handle: ");
        if (!DateTimeOf(line, "Watchdog start").empty()) {
            model = EventLog::StartRecord(arguments, DateTimeOf(line, "Watchdog start"));
        } else if (!DateTimeOf(line, "Watchdog settings").empty()) {
            model = EventLog::SettingsRecord(DateTimeOf(line, "Watchdog settings"), settings);
        } else if (resume && std::sscanf(resume, "--> Process handle: %lx, Window handle: %lx", &id, &window) == 2) {
            model = EventLog::ResumeRecord(DateTimeOf(line, "Watchdog resume"), static_cast<std::uint32_t>(id),
                                           static_cast<std::uint32_t>(window));
            guarded = static_cast<std::uint32_t>(id);
        } else if (!DateTimeOf(line, "Watchdog daily").empty()) {
            model = EventLog::DailyRecord(DateTimeOf(line, "Watchdog daily"), minute, guarded);
        }
        runBytes += line.size() + 2;
        modelBytes += model.line.size() + 2;
        same += model.line == line;
        kinds += (kinds.empty() ? "" : ", ") + line.substr(0, line.find(" ", 9));
    }
    const bool met = lines.size() == 5 && same == lines.size() && runBytes == modelBytes;
    Row("Kiosk run under Wine, daily minute " + daily + ": its log against the texts the year is computed with",
        Format("%zu records, %zu bytes (%s)", lines.size(), runBytes, kinds.c_str()),
        Format("the same records made by the texts: %zu bytes, %zu of %zu alike byte for byte", modelBytes, same,
               lines.size()),
        met ? "alike" : "**differ**");
}

void YearFigures() {
    const Year restarts = KioskYear(false), reboots = KioskYear(true);
    const std::uint64_t limit = 10 * EventLog::kBytesPerMB;
    Row("A year of a kiosk (2027): R, an alive record every hour, the program restarted daily at 04:00",
        Format("%zu records, ", restarts.records) + Bytes(restarts.bytes),
        Format("LogMaxMB=10: %.1f%% of the log; a full log after %.1f years", 100.0 * restarts.bytes / limit,
               static_cast<double>(limit) / restarts.bytes),
        "within the limit");
    Row("The same kiosk with the machine restarted daily at 04:00 instead (the watchdog with it)",
        Format("%zu records, ", reboots.records) + Bytes(reboots.bytes),
        Format("LogMaxMB=10: %.1f%% of the log; a full log after %.1f years", 100.0 * reboots.bytes / limit,
               static_cast<double>(limit) / reboots.bytes),
        "within the limit");
    notes.push_back(
        "The year: the records' own texts (the watchdog's eventlog.cpp and limits.cpp) for every hour of 2027 in the "
        "United States formats (\"12/31/2027 11:00:05 PM\"), each line with its CR LF: one start, settings and "
        "resume record, then an alive record an hour (\"Up 364 days 23 hours, Recoveries: 0 in 24 hours, Process "
        "handle: 0000001A4\") and a daily and a resume record a day; with the machine restarted, an end of session, "
        "start, settings and resume record a day and 23 alive records. Other formats differ by a few bytes a record "
        "(\"31.12.2027 23:00:05\" is three shorter).");
}

// One record written into a log of `size` bytes with the limit `maxMB`: the
// time it takes (ms, least of `runs`), and whether the log moved on.
double TimedWrite(const std::string& folder, std::uint64_t size, int maxMB, int runs, bool* moved) {
    double least = 1e18;
    const std::string content(static_cast<std::size_t>(size), 'x');
    for (int run = 0; run < runs; ++run) {
        WinProc::EmptyFolder(folder);
        WinProc::WriteWholeFile(folder + "WatchDog.log", content);
        const double start = Proc::NowMs();
        const EventLog::LogWritten written = EventLog::EventLogWrite(
            folder, {"Watchdog alive 1/1/2027 5:00:05 AM --> Up 1 hour, Recoveries: 0 in 24 hours"},
            {static_cast<std::uint64_t>(maxMB) * EventLog::kBytesPerMB, 5});
        least = std::min(least, Proc::NowMs() - start);
        *moved = !written.continued.line.empty();
    }
    return least;
}

void MoveCost() {
    const std::string folder = Proc::FreshDir("move");
    for (const int mb : {10, 100}) {
        bool moved = false, movedToo = false;
        const std::uint64_t limit = static_cast<std::uint64_t>(mb) * EventLog::kBytesPerMB;
        const double plain = TimedWrite(folder, limit - 4096, mb, 5, &moved);
        const double moving = TimedWrite(folder, limit - 10, mb, 5, &movedToo);
        Row(Format("A record that moves a log of %d MB on (under the turn the other watchdogs wait up to 1 s for)", mb),
            Format("%.1f ms (least of 5)", moving), Format("a record that does not: %.2f ms", plain),
            !moved && movedToo && moving < 1000 ? "within the turn's second" : "**past it**");
    }
    WinProc::EmptyFolder(folder);
}

void SoakFigures(const Options& options) {
    LogSoak::Plan plan;
    plan.folder = Proc::FreshDir("logsoak");
    plan.watchdog = Bench::WatchdogPath();
    plan.watchdogs = 20;
    plan.rounds = options.rounds;
    plan.recordBytes = options.recordBytes;
    plan.logMaxMB = 1;
    plan.logFiles = 2;
    const LogSoak::Outcome run = LogSoak::Run(plan, [](int round, const LogSoak::Outcome& so) {
        std::fprintf(stderr, "logbench: soak round %d, %zu watchdogs, %.0f s, most files %zu\n", round, so.started,
                     so.seconds, so.mostFiles);
    });
    const std::uint64_t limit = EventLog::kBytesPerMB;
    Row(Format("Soak: 20 watchdogs at once, %d rounds, one record of about %zu bytes each; LogMaxMB=1, LogFiles=2",
               plan.rounds, plan.recordBytes),
        Format("%zu records written, %zu found once, %zu missing, %zu twice, %zu torn lines", run.started,
               run.started - run.missing - run.twice, run.missing, run.twice, run.torn),
        "every record exactly once, no torn line",
        run.missing == 0 && run.twice == 0 && run.torn == 0 && run.exitedWrong == 0 ? "met" : "**missed**");
    Row("Soak: the log started again", Format("%zu times, in %.0f s; %s in the files at the end", run.continued,
                                              run.seconds, Bytes(run.totalBytes).c_str()),
        "every file after the first begins with its \"Continued from\" record",
        run.badFirstLines == 0 && run.continued > 0 ? "met" : "**missed**");
    Row("Soak: the largest file seen, sampled every 5 ms while they wrote", Bytes(run.largestFile),
        Format("LogMaxMB=1, 1048576 bytes; the longest record %zu bytes", run.longestRecord),
        run.largestFile <= limit + run.longestRecord ? "within one record" : "**past it**");
    Row("Soak: the most log files seen at once", Format("%zu", run.mostFiles), "LogFiles + 1 = 3",
        run.mostFiles <= 3 ? "met" : "**missed**");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--figures" && i + 1 < argc) options.figures = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc) options.rounds = std::atoi(argv[++i]);
        else if (arg == "--record" && i + 1 < argc) options.recordBytes = static_cast<std::size_t>(std::atol(argv[++i]));
        else if (arg == "--no-kiosk") options.kiosk = false;
        else {
            std::fprintf(stderr, "usage: logbench.exe --figures FILE [--rounds N] [--record BYTES] [--no-kiosk]\n");
            return 2;
        }
    }
    std::printf("| Figure | Measured | Against | Result |\n|---|---|---|---|\n");
    rows.push_back("| Figure | Measured | Against | Result |");
    rows.push_back("|---|---|---|---|");
    YearFigures();
    if (options.kiosk) KioskRun();
    MoveCost();
    SoakFigures(options);
    Proc::EndAll();
    if (!options.figures.empty()) {
        FILE* file = std::fopen(options.figures.c_str(), "wb");
        if (!file) return 1;
        for (const std::string& row : rows) std::fprintf(file, "%s\n", row.c_str());
        std::fprintf(file, "\n");
        for (const std::string& note : notes) std::fprintf(file, "- %s\n", note.c_str());
        std::fclose(file);
    }
    return 0;
}
