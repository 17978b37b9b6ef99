// Terminating and restarting the guarded application.
#include "watchdog/recovery.h"

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/hangdump.h"

namespace Recovery {

int Recover(const WatchdogConfig& config, int missCount) {
    // The picture of the hang is taken before the kill destroys it.
    const HangDump::Outcome dump = config.HangDumps ? HangDump::WriteHangDump(config.ProcessId) : HangDump::Outcome();
    // The restart is tried even when the old process could not be ended.
    if (!Guard::TerminateGuardedProcess(config.ProcessId))
        Warn::WarnBox("Can not terminate process: " + Text::HexText(config.ProcessId, 8));
    if (!config.ProgramPath.empty()) {
        // Windows gives a program started by an idle-priority process the idle
        // class as well, which would starve the restarted application.
        Guard::RaiseOwnPriority();
        if (!Guard::StartProgram(config.ProgramPath, config.RestartParameters)) {
            Warn::WarnBox("Can not execute program:\n" + config.ProgramPath + "\n" + config.Parameters);
        } else if (config.ShowMessages) {
            Warn::WarnBox("No answer in " + Text::DecimalText(missCount) + " seconds. Program >" +
                          config.ProgramPath + "< was restarted...");
        }
    }
    if (config.LogEnabled) {
        EventLog::EventLogWrite(EventLog::CrashRecord(DateTime::LocalDateTimeText(), config.ProgramPath,
                                                      config.Parameters, config.MissLimit + 1, config.ProcessId));
        if (config.HangDumps) {
            EventLog::EventLogWrite(dump.written ? EventLog::DumpRecord(DateTime::LocalDateTimeText(), dump.fileName)
                                                 : EventLog::DumpFailedRecord(DateTime::LocalDateTimeText(), dump.error));
        }
    }
    return 1;
}

}  // namespace Recovery
