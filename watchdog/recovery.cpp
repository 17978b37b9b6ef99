// Terminating and restarting the guarded application, and with K handing the
// restarted one back to the monitor.
#include "watchdog/recovery.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/text.h"
#include "common/warnbox.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/hangdump.h"
#include "watchdog/records.h"

namespace Recovery {

namespace {

constexpr int kMainWindowWaitMs = 30000;

// Starts the program again; with K the new process is kept (0 when none).
bool Restart(const WatchdogConfig& config, int missCount, std::uint32_t* newProcessId) {
    // Windows gives a program started by an idle-priority process the idle
    // class as well, which would starve the restarted application.
    Guard::RaiseOwnPriority();
    bool started = false;
    if (config.KeepGuarding) {
        const Guard::StartedProgram program = Guard::StartProgramKept(config.ProgramPath, config.RestartParameters);
        started = program.started;
        *newProcessId = program.processId;
        // Guarding goes on, in the background as before.
        Guard::LowerOwnPriority();
    } else {
        started = Guard::StartProgram(config.ProgramPath, config.RestartParameters);
    }
    if (!started) {
        Warn::WarnBox("Can not execute program:\n" + config.ProgramPath + "\n" + config.Parameters);
    } else if (config.ShowMessages) {
        Warn::WarnBox("No answer in " + Text::DecimalText(missCount) + " seconds. Program >" + config.ProgramPath +
                      "< was restarted...");
    }
    return started;
}

void EndGuarding(const WatchdogConfig& config, const std::string& message, const std::string& record) {
    if (config.ShowMessages) Warn::WarnBox(message);
    Records::Write(config, record);
}

// With K, after a restart: the new process's main window to guard, unless
// the restarts have become a loop or no window comes.
Outcome Resume(const WatchdogConfig& config, std::uint32_t processId, std::vector<std::uint32_t>& recoveryTimes) {
    if (CrashLoopReached(recoveryTimes, Guard::Now())) {
        EndGuarding(config,
                    "Program >" + config.ProgramPath + "< was restarted " +
                        Text::DecimalText(static_cast<std::int32_t>(kMaxRecoveries)) + " times in " +
                        Text::DecimalText(static_cast<std::int32_t>(kLoopMs / 60000)) + " minutes. Guarding ends...",
                    EventLog::GiveUpRecord(DateTime::LocalDateTimeText()));
        return {};
    }
    const std::uint32_t window = processId ? Guard::WaitForMainWindow(processId, kMainWindowWaitMs) : 0;
    if (window == 0) {
        EndGuarding(config,
                    "Program >" + config.ProgramPath + "< shows no window in " +
                        Text::DecimalText(kMainWindowWaitMs / 1000) + " seconds. Guarding ends...",
                    EventLog::NoWindowRecord(DateTime::LocalDateTimeText()));
        return {};
    }
    Records::Write(config, EventLog::ResumeRecord(DateTime::LocalDateTimeText(), processId, window));
    return {true, processId, window};
}

}  // namespace

bool CrashLoopReached(std::vector<std::uint32_t>& recoveryTimes, std::uint32_t now) {
    // Unsigned differences stay right across the tick count's wrap.
    recoveryTimes.erase(std::remove_if(recoveryTimes.begin(), recoveryTimes.end(),
                                       [now](std::uint32_t at) { return now - at >= kLoopMs; }),
                        recoveryTimes.end());
    recoveryTimes.push_back(now);
    return recoveryTimes.size() >= kMaxRecoveries;
}

Outcome Recover(const WatchdogConfig& config, int missCount, std::vector<std::uint32_t>& recoveryTimes) {
    // The picture of the hang is taken before the kill destroys it.
    const HangDump::Outcome dump = config.HangDumps ? HangDump::WriteHangDump(config.ProcessId) : HangDump::Outcome();
    // The restart is tried even when the old process could not be ended.
    if (!Guard::TerminateGuardedProcess(config.ProcessId))
        Warn::WarnBox("Can not terminate process: " + Text::HexText(config.ProcessId, 8));
    std::uint32_t newProcessId = 0;
    const bool restarted = !config.ProgramPath.empty() && Restart(config, missCount, &newProcessId);
    Records::Write(config, EventLog::CrashRecord(DateTime::LocalDateTimeText(), config.ProgramPath, config.Parameters,
                                      config.MissLimit + 1, config.ProcessId));
    if (config.HangDumps) {
        Records::Write(config, dump.written ? EventLog::DumpRecord(DateTime::LocalDateTimeText(), dump.fileName)
                                 : EventLog::DumpFailedRecord(DateTime::LocalDateTimeText(), dump.error));
    }
    if (!config.KeepGuarding || !restarted) return {};
    return Resume(config, newProcessId, recoveryTimes);
}

}  // namespace Recovery
