// Win32 half of the watchdog's hidden window (letter R). It is a top-level
// window, because only those hear the end of the session, and it lives on a
// thread of its own, because the main thread is busy polling and sleeping.
#include "watchdog/session.h"

#include <atomic>

#include "common/datetime.h"
#include "watchdog/eventlog.h"
#include "watchdog/guard.h"
#include "watchdog/records.h"
#include "watchdog/session_win.h"

namespace Session {

namespace {

static_assert(EventLog::kEndSessionCloseApp == ENDSESSION_CLOSEAPP, "Windows' own flag");

constexpr char kClassName[] = "~WatchDog";
// Posted to itself: the watchdog's process ends only once the message that
// stopped it has returned. A program that ends inside WM_ENDSESSION holds the
// session's end up (Wine shows it as not responding).
constexpr UINT kHandled = WM_APP + 1;
constexpr DWORD kReadyWaitMs = 5000;
constexpr DWORD kHandledWaitMs = 5000;
// The main thread sees a stop within a poll (500 ms), or once a killed or
// closing program's end is recorded (3 s at most); a box of S may hold it
// longer, and the end record is not held up for that.
constexpr DWORD kSettledWaitMs = 5000;

WatchdogConfig recordsConfig;  // written before the thread starts
HANDLE stopEvent = nullptr;     // set with stopRequested: every wait ends at it
HANDLE handledEvent = nullptr;  // set once the stopping message has returned
HANDLE settledEvent = nullptr;  // set once the main thread has recorded what it did
std::atomic<bool> stopRequested{false};
std::atomic<bool> resumed{false};
std::atomic<bool> endAsked{false};
std::atomic<std::uint64_t> endAskedAt{0};
std::atomic<bool> endConfirmed{false};
bool recorded = false;  // the window's thread only

// Stops the watchdog, then writes the one end record, for whichever end comes
// first: the main thread kills and starts nothing from here on, and the
// records let nothing follow this one. What the main thread did before it saw
// the stop (a kill, a program that closed) is recorded first.
void StopWith(HWND window, const EventLog::Record& record) {
    stopRequested = true;
    SetEvent(stopEvent);
    if (!recorded) {
        recorded = true;
        WaitForSingleObject(settledEvent, kSettledWaitMs);
        Records::Write(recordsConfig, record);
    }
    PostMessageA(window, kHandled, 0, 0);
}

LRESULT CALLBACK SessionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION:
        // Nothing is started while the answer is out, for a while (KeepRules).
        endAskedAt = Guard::Now();
        endAsked = true;
        return TRUE;
    case WM_ENDSESSION:
        if (!wParam) {
            endAsked = false;  // called off
            return 0;
        }
        endConfirmed = true;
        // With ENDSESSION_CLOSEAPP an installer closes the watchdog; the session goes on.
        StopWith(window, EventLog::SessionEndRecord(DateTime::LocalDateTimeText(), static_cast<std::uint32_t>(lParam)));
        return 0;
    case WM_CLOSE:
        // A polite stop (taskkill without /f): the guarded program runs on.
        StopWith(window, EventLog::StoppedRecord(DateTime::LocalDateTimeText()));
        return 0;
    case kHandled:
        SetEvent(handledEvent);
        return 0;
    case WM_POWERBROADCAST:
        // Misses after a resume count only after a grace (Wake).
        if (wParam == PBT_APMRESUMEAUTOMATIC) resumed = true;
        return TRUE;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Runs for the life of the watchdog: the class, the window and the thread end
// with its process.
DWORD WINAPI SessionThread(LPVOID ready) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SessionWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    // Never shown; a message-only window would hear no session's end.
    const HWND window =
        CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    if (!window) return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

}  // namespace

void Watch(const WatchdogConfig& config) {
    recordsConfig = config;
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    handledEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    settledEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Without the window the watchdog still keeps the program running; it
    // then hears no session's end, as a watchdog without R does not.
    const HANDLE thread = CreateThread(nullptr, 0, SessionThread, ready, 0, nullptr);
    if (thread) {
        // Up before the program is started, so that a session ending meanwhile is heard.
        WaitForSingleObject(ready, kReadyWaitMs);
        CloseHandle(thread);
    }
    if (ready) CloseHandle(ready);
}

bool StopRequested() { return stopRequested; }

KeepRules::SessionEnd EndState() {
    KeepRules::SessionEnd state;
    // The time is written before the flag: read after it, it is this question's.
    state.asked = endAsked;
    state.askedAtMs = endAskedAt;
    state.ending = endConfirmed || GetSystemMetrics(SM_SHUTTINGDOWN) != 0;
    return state;
}

bool TakeResume() { return resumed.exchange(false); }

void Finish() {
    if (settledEvent) SetEvent(settledEvent);
    if (stopRequested && handledEvent) WaitForSingleObject(handledEvent, kHandledWaitMs);
}

HANDLE StopEvent() { return stopEvent; }

}  // namespace Session
