// What the tests of keeping a program share, run against the recording stand-ins.
#include "tests/unit/keeping_steps.h"

#include "common/warnbox.h"
#include "watchdog/keeper.h"
#include "watchdog/records.h"
#include "watchdog/startup.h"

namespace KeepSteps {

List Logs() { return Stub::CallsStartingWith("log"); }

std::string Resume(const char* process, const char* window) {
    return "log Watchdog resume " + kDate + " --> Process handle: " + process + ", Window handle: " + window;
}

WatchdogConfig KeepConfig(bool show) {
    WatchdogConfig c;
    c.ProcessId = 0xEF5;
    c.WindowHandle = 0x1A0;
    c.Timeout = 1;
    c.MissLimit = 0;
    c.ProgramPath = "c:\\program.exe";
    c.Parameters = c.RestartParameters = "/s";
    c.KeepGuarding = true;
    c.LogEnabled = true;
    c.ShowMessages = show;
    return c;
}

// Keeper::KeepGuarding is what Startup runs after its checks: the caption
// and the records' gate are Startup's to set, so they are set here.
int RunKeeper(const Stub::Script& script, const WatchdogConfig& config, const Settings::KeepSettings& settings) {
    Stub::Reset(script);
    Warn::SetWarnCaption(kCaption);
    Records::Begin();
    return Keeper::KeepGuarding(config, settings);
}

List RunKeepRunning(const Stub::Script& script, const char* letters, int* exitCode) {
    Stub::Reset(script);
    const int code = Startup::RunWatchdog({"dog.exe", letters, "3", "c:\\kiosk\\player.exe", "/fullscreen"});
    if (exitCode) *exitCode = code;
    return Logs();
}

int RunKiosk(const Stub::Script& script, const char* letters) {
    Stub::Reset(script);
    return Startup::RunWatchdog({"c:\\kiosk\\Zorvadog.exe", letters, "3", "c:\\kiosk\\player.exe", "/fullscreen"});
}

Stub::Script WithSettings(const std::map<std::string, std::string>& defaults,
                          const std::map<std::string, std::string>& program) {
    Stub::Script script;
    script.iniExists = true;
    script.iniDefaults = defaults;
    script.iniProgram = program;
    return script;
}

}  // namespace KeepSteps
