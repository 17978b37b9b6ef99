// Win32 half of the hold: the watchdog's folder watched for the hold file
// through a change notification, which the edge's waits wait on beside the
// stop, and the file's text read for the hold record.
#include "watchdog/hold_win.h"

#include "watchdog/hold.h"
#include "watchdog/inifile.h"
#include "watchdog/session_win.h"

namespace Hold {

namespace {

// Enough for the first line's 200 characters in any encoding, and more.
constexpr DWORD kTextBytes = 4096;

std::string holdPath;  // empty: there is nothing to hold
HANDLE change = INVALID_HANDLE_VALUE;
bool present = false;  // as the last look at the file saw it

bool FileThere() {
    const DWORD attributes = GetFileAttributesA(holdPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void Watch(const std::string& folder, const std::string& fileName) {
    if (fileName.empty()) return;
    // A watchdog started by its bare name reads its settings file from the
    // current folder: the hold file lies there too.
    std::string watched = folder;
    if (watched.empty()) {
        char current[MAX_PATH] = {};
        const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
        if (length == 0 || length >= MAX_PATH) return;
        watched.assign(current, length);
        if (watched.back() != '\\') watched += '\\';
    }
    holdPath = watched + fileName;
    // The folder without its trailing separator, but a root keeps its own.
    if (watched.size() > 3 && (watched.back() == '\\' || watched.back() == '/')) watched.pop_back();
    // Names only (a file made, deleted or renamed): the log and the dumps
    // written beside the watchdog change no name once they are made.
    change = FindFirstChangeNotificationA(watched.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    present = FileThere();
}

bool Requested() {
    if (holdPath.empty()) return false;
    // A folder that cannot be watched (the call refused it): the file is
    // looked at each time, and the keeper asks often enough (LooksNeeded).
    if (change == INVALID_HANDLE_VALUE) return FileThere();
    // A change that no wait has taken yet is taken here.
    if (WaitForSingleObject(change, 0) == WAIT_OBJECT_0) Changed();
    return present;
}

bool LooksNeeded() { return !holdPath.empty() && change == INVALID_HANDLE_VALUE; }

std::string Text() {
    const HANDLE file = CreateFileA(holdPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes(kTextBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file, &bytes[0], kTextBytes, &read, nullptr)) read = 0;
    CloseHandle(file);
    bytes.resize(read);
    // Written as the settings file may be: ANSI, or UTF-8 or UTF-16 with a mark.
    return FirstLine(IniFile::AnsiText(IniFile::Unmark(bytes)), Arguments::SystemCharStep());
}

HANDLE ChangeHandle() { return change == INVALID_HANDLE_VALUE ? nullptr : change; }

bool Changed() {
    // Watched on before the look, so that a change between the two is not lost.
    FindNextChangeNotification(change);
    const bool was = present;
    present = FileThere();
    return present != was;
}

DWORD WaitEnding(const HANDLE* objects, DWORD count, DWORD ms) {
    HANDLE waitFor[4];
    DWORD n = 0;
    for (; n < count && n < 2; ++n) waitFor[n] = objects[n];
    const DWORD own = n;
    if (const HANDLE stop = Session::StopEvent()) waitFor[n++] = stop;
    const DWORD changeAt = n;
    if (const HANDLE changed = ChangeHandle()) waitFor[n++] = changed;
    if (n == 0) {
        Sleep(ms);
        return WAIT_TIMEOUT;
    }
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = ms == INFINITE ? INFINITE : static_cast<DWORD>(end > now ? end - now : 0);
        const DWORD result = WaitForMultipleObjects(n, waitFor, FALSE, left);
        // Another file of the folder: the wait goes on for the rest of its time.
        if (changeAt < n && result == WAIT_OBJECT_0 + changeAt && !Changed()) {
            if (left == 0) return WAIT_TIMEOUT;
            continue;
        }
        if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + own) return result;
        if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + n) return WAIT_OBJECT_0 + own;
        // The time, or a wait that failed: nothing more to wait for here.
        return WAIT_TIMEOUT;
    }
}

}  // namespace Hold
