// Win32 half of the event reports: one event source, opened by the first
// report and closed at the watchdog's end, shared by the threads that write records.
#include <windows.h>

#include "watchdog/eventreport.h"

namespace EventReport {

static_assert(static_cast<WORD>(EventType::Error) == EVENTLOG_ERROR_TYPE, "Windows' error type");
static_assert(static_cast<WORD>(EventType::Warning) == EVENTLOG_WARNING_TYPE, "Windows' warning type");
static_assert(static_cast<WORD>(EventType::Information) == EVENTLOG_INFORMATION_TYPE, "Windows' information type");

namespace {

// Records come from the main thread and from the hidden window's thread: the
// lock lets only one of them open the source, and none report through a
// source that CloseSource is closing.
SRWLOCK sourceLock = SRWLOCK_INIT;
HANDLE source = nullptr;
bool openTried = false;  // a source that cannot be opened is not asked for again at every record

}  // namespace

void ReportRecord(const EventKind& kind, const std::string& line) {
    AcquireSRWLockExclusive(&sourceLock);
    if (!openTried) {
        source = RegisterEventSourceA(nullptr, "Zorvadog");
        openTried = true;
    }
    const char* strings[] = {line.c_str()};
    // An event log that cannot take the event (no service, no rights) loses it
    // without a word, as a log file that cannot be written does: the record is
    // in the file already when there is one, and the watchdog's work matters more.
    if (source) ReportEventA(source, static_cast<WORD>(kind.type), 0, kind.id, nullptr, 1, 0, strings, nullptr);
    ReleaseSRWLockExclusive(&sourceLock);
}

void CloseSource() {
    AcquireSRWLockExclusive(&sourceLock);
    if (source) DeregisterEventSource(source);
    source = nullptr;
    // A record of the other thread after this opens the source again; the
    // process's end closes that one.
    openTried = false;
    ReleaseSRWLockExclusive(&sourceLock);
}

}  // namespace EventReport
