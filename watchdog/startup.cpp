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

namespace Startup {

int RunWatchdog(const std::vector<std::string>& arguments) {
    Warn::SetWarnCaption("vandrel Watch Dog v1.0.5");
    Guard::LowerOwnPriority();
    const WatchdogConfig config = Config::ReadWatchdogConfig(arguments);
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
    Guard::HoldProcess(config.ProcessId);
    Records::Write(config, EventLog::StartRecord(arguments, DateTime::LocalDateTimeText()));
    const int exitCode = Monitor::RunMonitor(config);
    Records::Close();
    return exitCode;
}

}  // namespace Startup
