// Start-up: read the command line, check the window, hand over to the monitor.
#include "watchdog/startup.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/config.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/monitor.h"
#include "watchdog/records.h"
#include "watchdog/session.h"

namespace Startup {

namespace {

// The checks before guarding; false when the watchdog is to end at once.
bool CanGuard(const WatchdogConfig& config) {
    if (config.KeepRunning) {
        // It starts the program itself, and has nothing to do without one.
        if (config.ProgramPath.empty()) {
            Warn::WarnBox(Config::UsageText());
            return false;
        }
        return true;
    }
    if (config.ProcessId == 0 || config.WindowHandle == 0) {
        Warn::WarnBox(Config::UsageText());
        return false;
    }
    // A window of another process is as wrong as no window: the watchdog would
    // otherwise kill a process that has nothing to do with what it watches.
    if (!Guard::WindowExists(config.WindowHandle) || Guard::WindowOwner(config.WindowHandle) != config.ProcessId) {
        Warn::WarnBox("Handle: " + Text::HexText(config.WindowHandle, 8) + " is not correct window handle.");
        return false;
    }
    // A process that may not be killed (one running at a higher integrity
    // level, say) cannot be guarded: every recovery would fail to kill it and
    // start a second copy beside it.
    if (const std::uint32_t error = Guard::HoldProcess(config.ProcessId)) {
        Warn::WarnBox("Process: " + Text::HexText(config.ProcessId, 8) + " can not be guarded (Error: " +
                      Text::DecimalText(static_cast<std::int32_t>(error)) + ").");
        return false;
    }
    return true;
}

}  // namespace

int RunWatchdog(const std::vector<std::string>& arguments) {
    Warn::SetWarnCaption("vandrel Watch Dog v1.0.5");
    Guard::LowerOwnPriority();
    const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
    if (!CanGuard(config)) return 0;
    if (config.KeepRunning) Session::Watch(config);
    Records::Write(config, EventLog::StartRecord(arguments, DateTime::LocalDateTimeText()));
    const int exitCode = Monitor::RunMonitor(config);
    Records::Close();
    return exitCode;
}

}  // namespace Startup
