// The keeper's shared state and the steps its loop (keeper.cpp) takes: a
// start and its pace (keepstart.cpp), the look for the main window
// (keeplook.cpp), and the hold (keephold.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "watchdog/config.h"
#include "watchdog/eventlog.h"
#include "watchdog/identity.h"
#include "watchdog/keeprules.h"
#include "watchdog/limits.h"
#include "watchdog/settings.h"

namespace Keeper {

// Why the program is started: what the message with S says after it.
enum class Cause { FirstStart, Hang, End, NoWindow, FailedStart, Planned, Dialog, Released };

// Where the keeper goes next.
enum class Step { Watch, Hung, WindowGone, Ended, NoWindow, Planned, Dialog, Hold, Exit0, Exit1 };

constexpr std::uint64_t kNoDaily = ~std::uint64_t{0};

struct Keeping {
    WatchdogConfig guarded;  // the command line's, with the process and window guarded now
    Settings::KeepSettings settings;
    KeepRules::PaceRules paceRules;
    int windowMs = 0;  // the look for a main window, once the program is ready
    KeepRules::Pace pace;
    bool loop = false;  // the last recovery was the limit-th within the span
    std::uint32_t nonceState = 0;
    int missCount = 0;           // of the last hang
    std::uint32_t exitCode = 0;  // of the last end
    // The settings file's planned restarts and alive records, in awake time.
    std::uint64_t startedAtMs = 0, lastAliveMs = 0;
    std::uint64_t nextMemoryCheckMs = 0;  // FirstWaitSeconds after a start, then every 10 s
    std::vector<std::uint64_t> recoveryTimes;  // those of the last day, for the alive records
    DateTime::Moment dailyLook{};              // the local time at the last look for the daily minute
    std::uint64_t lastDailyMs = kNoDaily;      // the last daily restart or start of the program
    bool memoryUnreadTold = false;  // the ceiling cannot be watched: said once
    bool holdable = false;          // a program to start, which a hold file may hold
    // Launchers started here and let go at a hand-over, while they run on.
    std::vector<Identity::ProcessEntry> launchersLetGo;
};

std::string Stamp();
std::string ProgramText(const WatchdogConfig& config);
// A failure is told in a box as always; with R only when S asks. It is recorded either way.
void Fail(const WatchdogConfig& config, const std::string& message, const EventLog::Record& record);
Step EndGuarding(const WatchdogConfig& config, const std::string& message, const EventLog::Record& record);

// With AliveHours, a record that the watchdog is alive when one is due.
void AliveIfDue(Keeping& k, std::uint32_t processId);
// A new process is guarded from `now` on (started, or taken on): the memory
// ceiling is first looked at FirstWaitSeconds later; a start is also the
// daily restart's last.
void NoteGuardedFrom(Keeping& k, std::uint64_t now, bool started);
// Notes a recovery and, with R, waits as the pace asks; false when the watchdog is stopped meanwhile.
bool WaitAtPace(Keeping& k);
// Waits `ms` while no program is guarded, writing the alive records that fall
// due; a stop ends it, and the hold file's coming or going.
void WaitUnguarded(Keeping& k, std::uint64_t ms);

enum class Found { Window, Ended, None, Hung, Stopped, Held };
struct Look {
    Found found;
    std::uint32_t window = 0;
    // With Window: the launcher that started the process showing it, which
    // is the program from now on; 0 when it is the process guarded before.
    std::uint32_t launcher = 0;
    int misses = 0;  // with Hung: the looks that no window of the copy took
};
// After a start (`justStarted`) the look takes in the processes that the
// started one started, and theirs: a launcher's program.
Look LookForMainWindow(Keeping& k, bool justStarted);
// With R, the look at a copy that runs already, taken on: as after a start,
// and a copy whose windows take no message is found hung.
Look LookAtCopy(Keeping& k);
// Where a look that found something leads: the resume, the end, the stop, the hold.
// A look that found nothing (Found::None) is the caller's to follow.
Step Follow(Keeping& k, const Look& look);
Step NoMainWindow(const Keeping& k);
// Starts the program and finds its main window; the caller has paced this
// start. With R a copy of the program that runs already is taken on instead.
Step Start(Keeping& k, Cause cause);
// With R, after the program ended with 0: up to UpdaterWaitSeconds for a copy
// that someone else starts (its updater), which is taken on. False when none
// came (or the wait was stopped, or a hold came); `step` is where a copy taken on leads.
bool AwaitUpdatersCopy(Keeping& k, Step* step);

// The hold (keephold.cpp). Whether the hold file asks for one now.
bool HoldAsked(const Keeping& k);
// Closes the program, if it runs, records the hold, starts nothing until the
// hold file is gone, then starts the program afresh.
Step HoldProgram(Keeping& k);
// Waits up to `ms` for the held process's end, a hold file's coming or going
// notwithstanding; false at a stop or when the time is up.
bool AwaitEnd(int ms);

}  // namespace Keeper
