// Win32 half of the hold: the watchdog's folder watched for the hold file
// through a change notification, which the edge's waits wait on beside the
// stop, and the file's text read for the hold record.
#include "watchdog/hold_win.h"

#include "watchdog/hold.h"
#include "watchdog/inifile.h"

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
    if (fileName.empty() || folder.empty()) return;
    holdPath = folder + fileName;
    // The folder without its trailing separator, but a root keeps its own.
    std::string watched = folder;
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

}  // namespace Hold
