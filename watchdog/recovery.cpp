// Terminating and restarting the guarded application.
#include "watchdog/recovery.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/records.h"

namespace Recovery {

HangDump::Outcome DumpIfAsked(const WatchdogConfig& config) {
    return config.HangDumps ? HangDump::WriteHangDump(config.ProcessId, config.EvidenceFolder) : HangDump::Outcome();
}

void WriteCrashRecord(const WatchdogConfig& config) {
    Records::Write(config, EventLog::CrashRecord(DateTime::LocalDateTimeText(), config.ProgramPath,
                                                 config.Parameters, config.MissLimit + 1, config.ProcessId));
}

void WriteDumpRecord(const WatchdogConfig& config, const HangDump::Outcome& dump) {
    if (config.HangDumps) {
        Records::Write(config, dump.written ? EventLog::DumpRecord(DateTime::LocalDateTimeText(), dump.fileName)
                                            : EventLog::DumpFailedRecord(DateTime::LocalDateTimeText(), dump.error));
    }
}

std::string CannotExecuteMessage(const WatchdogConfig& config) {
    return "Can not execute program:\n" + config.ProgramPath + "\n" + config.Parameters;
}

std::string RestartedMessage(const WatchdogConfig& config, int missCount) {
    return "No answer in " + Text::DecimalText(missCount) + " seconds. Program >" + config.ProgramPath +
           "< was restarted...";
}

void Recover(const WatchdogConfig& config, int missCount) {
    const HangDump::Outcome dump = DumpIfAsked(config);
    // The restart is tried even when the old process could not be ended.
    if (Guard::TerminateGuardedProcess(config.ProcessId) == Guard::Kill::Killed)
        Guard::AwaitProcessEnd(kKillEndWaitMs);
    else
        Warn::WarnBox(EventLog::CannotTerminateText(config.ProcessId));
    if (!config.ProgramPath.empty()) {
        // Windows gives a program started by an idle-priority process the idle
        // class as well, which would starve the restarted application.
        Guard::RaiseOwnPriority();
        if (!Guard::StartProgram(config.ProgramPath, config.RestartParameters))
            Warn::WarnBox(CannotExecuteMessage(config));
        else if (config.ShowMessages)
            Warn::WarnBox(RestartedMessage(config, missCount));
    }
    WriteCrashRecord(config);
    WriteDumpRecord(config, dump);
}

}  // namespace Recovery
