// Win32 half of the event log: appends whole lines, and past the settings
// file's limit moves the log's content to the older files first.
#include <windows.h>

#include <vector>

#include "common/arguments.h"
#include "common/datetime.h"
#include "watchdog/eventlog.h"

namespace EventLog {

namespace {

// Watchdogs that share the file take turns through a lock on one byte far
// beyond any content, so readers of the text are never blocked.
constexpr DWORD kTurnLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kTurnWaitMs = 1000;
constexpr DWORD kTurnRetryMs = 5;
constexpr DWORD kCopyStep = 1 << 20;
// Older files past LogFiles (a count lowered since they were made) go at a
// start again; this many are looked for at most.
constexpr std::int32_t kMostOlderFiles = 1000;

bool TakeTurn(HANDLE file, OVERLAPPED* turn) {
    for (DWORD waited = 0;; waited += kTurnRetryMs) {
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, turn)) return true;
        if (waited >= kTurnWaitMs) return false;
        Sleep(kTurnRetryMs);
    }
}

bool SetEnd(HANDLE file, LONGLONG at) {
    LARGE_INTEGER position = {};
    position.QuadPart = at;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// At the end of the file, under the turn. A write that does not arrive whole
// (a disk that filled meanwhile) is cut off again: the file holds whole lines only.
bool Append(HANDLE file, const std::string& text) {
    LARGE_INTEGER zero = {}, end = {};
    if (!SetFilePointerEx(file, zero, &end, FILE_END)) return false;
    DWORD written = 0;
    if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size())
        return true;
    if (written > 0) SetEnd(file, end.QuadPart);
    return false;
}

// The log's first `size` bytes into `target`, made anew, and on the disk
// before the log is emptied: a power cut then costs no record. A copy that
// fails is deleted.
bool CopyLog(const std::string& logPath, const std::string& target, LONGLONG size) {
    const HANDLE from = CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (from == INVALID_HANDLE_VALUE) return false;
    const HANDLE to = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (to == INVALID_HANDLE_VALUE) {
        CloseHandle(from);
        return false;
    }
    std::vector<char> buffer(kCopyStep);
    bool copied = true;
    for (LONGLONG left = size; copied && left > 0;) {
        const DWORD step = left < kCopyStep ? static_cast<DWORD>(left) : kCopyStep;
        DWORD read = 0, written = 0;
        copied = ReadFile(from, buffer.data(), step, &read, nullptr) && read == step &&
                 WriteFile(to, buffer.data(), step, &written, nullptr) && written == step;
        left -= step;
    }
    copied = copied && FlushFileBuffers(to);
    CloseHandle(to);
    CloseHandle(from);
    if (!copied) DeleteFileA(target.c_str());
    return copied;
}

// Under the turn: each older file one place on (the last one's place taken
// means it is deleted), then the log's content copied to WatchDog.1.log. The
// content is copied rather than the log renamed: the other watchdogs hold the
// log open, waiting for their turn, and each of them then writes into the
// one file that is still the log, where a rename would leave them the moved
// file (and no rename of an open file succeeds unless every opener, readers
// included, shares it for deletion). False when something is in the way (a
// file held open by a reader, a full disk): the log is then left as it is,
// and grows past its limit rather than lose a record.
bool MoveToOlderFiles(const std::string& folder, const std::string& logPath, LONGLONG size, std::int32_t files) {
    for (std::int32_t number = files + 1; number <= kMostOlderFiles; ++number)
        if (!DeleteFileA((folder + OlderLogName(number)).c_str()) && GetLastError() == ERROR_FILE_NOT_FOUND) break;
    for (std::int32_t number = files; number >= 2; --number) {
        const std::string older = folder + OlderLogName(number - 1), newer = folder + OlderLogName(number);
        // A place left empty (a file deleted by hand) is passed over.
        if (!MoveFileExA(older.c_str(), newer.c_str(), MOVEFILE_REPLACE_EXISTING) &&
            GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
    }
    return CopyLog(logPath, folder + OlderLogName(1), size);
}

}  // namespace

LogWritten EventLogWrite(const std::string& folder, const std::vector<std::string>& lines, const LogLimit& limit) {
    LogWritten result;
    const std::string path = LogPathFor(folder, Arguments::Argument(0), Arguments::SystemCharStep());
    // Read and write sharing: other watchdogs append to the same file at once.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A log that cannot be opened loses these lines; the watchdog carries on.
    if (file == INVALID_HANDLE_VALUE) return result;
    OVERLAPPED turn = {};
    turn.OffsetHigh = kTurnLockOffsetHigh;
    if (TakeTurn(file, &turn)) {
        std::string text = LogText(lines);
        LARGE_INTEGER size = {};
        // The size, the move and the emptying under the turn: no other
        // watchdog writes between them, and each writes its lines after them.
        if (limit.maxBytes > 0 && GetFileSizeEx(file, &size) &&
            StartsAgain(static_cast<std::uint64_t>(size.QuadPart), text.size(), limit)) {
            const std::string logFolder = path.substr(0, path.size() - (sizeof kLogFileName - 1));
            if (MoveToOlderFiles(logFolder, path, size.QuadPart, limit.files) && SetEnd(file, 0)) {
                result.continued = ContinuedRecord(DateTime::LocalDateTimeText());
                text = LogText({result.continued.line}) + text;
            }
        }
        result.written = Append(file, text);
        // Not started again after all: the caller reports no such record.
        if (!result.written) result.continued.line.clear();
        UnlockFileEx(file, 0, 1, 0, &turn);
    }
    CloseHandle(file);
    return result;
}

}  // namespace EventLog
