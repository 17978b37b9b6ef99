// Start-up: read the command line, check the window, hand over to the monitor
// or, with K and R, to the keeper.
#include "watchdog/startup.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/config.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/hold.h"
#include "watchdog/keeper.h"
#include "watchdog/limits.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/session.h"
#include "watchdog/settings.h"

namespace Startup {

namespace {

constexpr int kGuard = -1;

// The checks before guarding: kGuard, or the exit code when the watchdog is
// to end at once.
int Refusal(const WatchdogConfig& config, const std::vector<std::string>& arguments) {
    if (config.KeepRunning) {
        // It starts the program itself, and has nothing to do without one. On
        // an unattended machine a box would wait for nobody, and a success
        // would hide the fault from whatever started the watchdog.
        if (config.ProgramPath.empty()) {
            Records::Write(config, EventLog::UsageRecord(DateTime::LocalDateTimeText(),
                                                         Config::JoinParameters(arguments, 1)));
            if (config.ShowMessages) Warn::WarnBox(Config::UsageText());
            return 2;
        }
        return kGuard;
    }
    if (config.ProcessId == 0 || config.WindowHandle == 0) {
        Warn::WarnBox(Config::UsageText());
        return 0;
    }
    // A window of another process is as wrong as no window: the watchdog would
    // otherwise kill a process that has nothing to do with what it watches.
    if (!Guard::WindowExists(config.WindowHandle) || Guard::WindowOwner(config.WindowHandle) != config.ProcessId) {
        Warn::WarnBox("Handle: " + Text::HexText(config.WindowHandle, 8) + " is not correct window handle.");
        return 0;
    }
    // A process that may not be killed (one running at a higher integrity
    // level, say) cannot be guarded: every recovery would fail to kill it and
    // start a second copy beside it.
    if (const std::uint32_t error = Guard::HoldProcess(config.ProcessId)) {
        Warn::WarnBox("Process: " + Text::HexText(config.ProcessId, 8) + " can not be guarded (Error: " +
                      Text::DecimalText(static_cast<std::int32_t>(error)) + ").");
        return 0;
    }
    return kGuard;
}

// Zorvadog.ini beside the watchdog, when there is one: every watchdog takes
// the log's keys from it; K and R take the rest too, and the records that
// say what is in force (written after the start record). A log folder it
// names takes the records of K and R from the start.
struct KeepFile {
    Settings::KeepSettings settings;
    std::vector<EventLog::Record> records;
};

KeepFile ReadKeepFile(const std::vector<std::string>& arguments, WatchdogConfig& config) {
    const Arguments::CharStep step = Arguments::SystemCharStep();
    const std::string folder = Arguments::FolderOf(Arguments::ArgumentAt(arguments, 0), step);
    const std::string section = Settings::ProgramSection(config.ProgramPath, step);
    const Settings::File file = Settings::ReadFile(folder + "Zorvadog.ini", section);
    KeepFile kept;
    if (!file.exists) return kept;
    Settings::Checked checked = Settings::CheckSettings(file.defaults, file.program, section);
    Settings::KeepSettings& settings = checked.settings;
    config.LogMaxBytes = static_cast<std::uint64_t>(settings.LogMaxMB) * EventLog::kBytesPerMB;
    config.LogFiles = settings.LogFiles;
    config.LogGapsTold = true;
    // Without K and R the log's keys are all: the other keys are theirs, and
    // so are the records of what is in force. A log's key that is not used is
    // said all the same.
    if (!config.KeepGuarding) {
        for (const Settings::Ignored& ignored : checked.ignored)
            if (ignored.key == "LogMaxMB" || ignored.key == "LogFiles")
                kept.records.push_back(EventLog::SettingIgnoredRecord(DateTime::LocalDateTimeText(), ignored));
        return kept;
    }
    if (!settings.LogFolder.empty()) {
        // A folder that cannot be made is not used: the records stay beside the watchdog.
        config.EvidenceFolder = Settings::MakeLogFolder(settings.LogFolder, folder);
        if (config.EvidenceFolder.empty()) {
            const bool own = file.program.count("LogFolder") != 0;
            checked.ignored.push_back({own ? section : Settings::kDefaultsSection, "LogFolder", settings.LogFolder});
            settings.LogFolder.clear();
        }
    }
    const std::string stamp = DateTime::LocalDateTimeText();
    // The sections never read come first, in the file's order, then the values.
    for (const std::string& name : file.ignoredSections)
        kept.records.push_back(EventLog::SettingIgnoredRecord(stamp, Settings::IgnoredSection(name)));
    for (const Settings::Ignored& ignored : checked.ignored)
        kept.records.push_back(EventLog::SettingIgnoredRecord(stamp, ignored));
    kept.records.push_back(EventLog::SettingsRecord(stamp, settings));
    kept.settings = settings;
    return kept;
}

// One keeper per program: a second watchdog for what one guards already ends
// at once and leaves the first alone. kGuard, or the exit code.
int OneKeeper(const WatchdogConfig& config) {
    if (config.KeepRunning) {
        // One name per file, whatever the spelling of its path.
        const std::string name = Limits::ProgramKeeperName(Guard::ProgramIdentity(config.ProgramPath));
        if (Guard::ClaimName(Guard::Claim::Program, name) && !Keeper::KeptElsewhere(config)) return kGuard;
        Records::Write(config, EventLog::AlreadyKeptRecord(DateTime::LocalDateTimeText()));
        if (config.ShowMessages)
            Warn::WarnBox("Program >" + config.ProgramPath + "< is kept running by another watchdog already.");
        return 0;
    }
    if (Guard::ClaimName(Guard::Claim::Process, Limits::ProcessKeeperName(config.ProcessId))) return kGuard;
    Warn::WarnBox("Process: " + Text::HexText(config.ProcessId, 8) + " is guarded by another watchdog.");
    return 0;
}

}  // namespace

int RunWatchdog(const std::vector<std::string>& arguments) {
    Warn::SetWarnCaption("vandrel Watch Dog v1.0.5");
    Guard::LowerOwnPriority();
    Records::Begin();
    WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
    // Read first, so that every record goes where and as the file says.
    const KeepFile kept = ReadKeepFile(arguments, config);
    int refusal = Refusal(config, arguments);
    if (refusal == kGuard && config.KeepGuarding) refusal = OneKeeper(config);
    if (refusal != kGuard) return refusal;
    if (config.KeepRunning) Session::Watch(config);
    // The hold file lies beside the settings file; a program to start is what it holds.
    if (config.KeepGuarding) {
        const Arguments::CharStep step = Arguments::SystemCharStep();
        Hold::Watch(Arguments::FolderOf(Arguments::ArgumentAt(arguments, 0), step), Hold::FileName(config.ProgramPath, step));
    }
    Records::Write(config, EventLog::StartRecord(arguments, DateTime::LocalDateTimeText()));
    for (const EventLog::Record& record : kept.records) Records::Write(config, record);
    // One guarded run, or (letters K and R) guarding through the restarts.
    const int exitCode =
        config.KeepGuarding ? Keeper::KeepGuarding(config, kept.settings) : Monitor::RunMonitor(config);
    Session::Finish();
    Records::Close();
    return exitCode;
}

}  // namespace Startup
