// Recovery: kill the hung application, start its program again, report, log.
#pragma once
#include <cstdint>
#include <string>

#include "watchdog/config.h"
#include "watchdog/hangdump.h"

namespace Recovery {

// A killed process may take a while to end (one hung in I/O ends when the
// I/O does) and holds what a single-instance program checks at its start
// until then; the restart waits this long for it at most.
constexpr int kKillEndWaitMs = 5000;

void Recover(const WatchdogConfig& config, int missCount);

// The hang dump with M, taken before the kill destroys the picture.
HangDump::Outcome DumpIfAsked(const WatchdogConfig& config);
void WriteCrashRecord(const WatchdogConfig& config);
// With M: the dump's file, or why there is none.
void WriteDumpRecord(const WatchdogConfig& config, const HangDump::Outcome& dump);
std::string CannotExecuteMessage(const WatchdogConfig& config);
std::string RestartedMessage(const WatchdogConfig& config, int missCount);

}  // namespace Recovery
