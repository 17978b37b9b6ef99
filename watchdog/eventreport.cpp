// The event type and id of each kind of record; see eventreport.h.
#include "watchdog/eventreport.h"

namespace EventReport {

namespace {

using EventLog::RecordKind;
constexpr EventType kInformation = EventType::Information;
constexpr EventType kWarning = EventType::Warning;
constexpr EventType kError = EventType::Error;

struct Row {
    RecordKind kind;
    EventKind event;
};

// The ids are a promise to collectors (docs/eventlog.md's table): a kind of record
// keeps its id, and an id its type, from release to release. The ends of
// guarding and the failures have a decade each (19 and 29 were the catch-alls
// of releases that read a record's kind from its words). A new id gets its
// message in eventmessages.mc too, which Event Viewer shows the line by.
constexpr Row kEvents[] = {
    {RecordKind::Start, {kInformation, 1}},
    {RecordKind::Recovery, {kError, 2}},
    {RecordKind::Close, {kInformation, 3}},
    {RecordKind::Resume, {kInformation, 4}},
    {RecordKind::DumpWritten, {kInformation, 5}},
    {RecordKind::DumpFailed, {kWarning, 6}},
    {RecordKind::AbnormalEnd, {kError, 7}},
    {RecordKind::CleanEnd, {kInformation, 8}},
    {RecordKind::Wait, {kInformation, 9}},
    {RecordKind::EndNoWindow, {kInformation, 10}},
    {RecordKind::EndTooManyRestarts, {kInformation, 11}},
    {RecordKind::EndNoProcess, {kInformation, 12}},
    {RecordKind::EndOfSession, {kInformation, 13}},
    {RecordKind::EndStopped, {kInformation, 14}},
    {RecordKind::EndClosedForUpdate, {kInformation, 15}},
    {RecordKind::EndAlreadyKept, {kInformation, 16}},
    {RecordKind::FailExecute, {kError, 20}},
    {RecordKind::FailTerminate, {kError, 21}},
    {RecordKind::FailNoWindow, {kError, 22}},
    {RecordKind::FailNoProcess, {kError, 23}},
    {RecordKind::FailUsage, {kError, 24}},
    // Neither stops the program being kept: a setting falls back to its
    // default, and a program that does not close in time is killed.
    {RecordKind::FailSettingIgnored, {kWarning, 25}},
    {RecordKind::FailNoClose, {kWarning, 26}},
    // The log missed records; the watchdog's work went on.
    {RecordKind::FailLogGap, {kWarning, 27}},
    {RecordKind::Settings, {kInformation, 30}},
    {RecordKind::MemoryLimit, {kWarning, 31}},
    // A box's limit is a limit as the memory's is: collectors that watch the
    // limits watch one id. This one ends in a recovery.
    {RecordKind::DialogLimit, {kWarning, 31}},
    {RecordKind::DailyRestart, {kInformation, 32}},
    {RecordKind::Alive, {kInformation, 33}},
    {RecordKind::Woke, {kInformation, 34}},
    {RecordKind::LogContinued, {kInformation, 35}},
    // Who the program is.
    {RecordKind::HandOver, {kInformation, 40}},
    // The holds for an update have a decade of their own.
    {RecordKind::Hold, {kInformation, 50}},
    {RecordKind::Release, {kInformation, 51}},
};

}  // namespace

EventKind EventOf(RecordKind kind) {
    for (const Row& row : kEvents)
        if (row.kind == kind) return row.event;
    // Every kind has its row (a test walks them all); this is never reached.
    return {kInformation, 100};
}

}  // namespace EventReport
