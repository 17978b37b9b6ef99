// Win32 half of who the kept program is: the names that keep one keeper per
// program, the identity of a program's file, and the session's processes.
#include <windows.h>
// After windows.h: the list of processes.
#include <tlhelp32.h>

#include <map>

#include "watchdog/guard.h"
#include "watchdog/guard_win.h"

namespace Guard {

namespace {

HANDLE claims[2] = {};  // by Claim: held until replaced or the watchdog ends

}  // namespace

bool ClaimName(Claim claim, const std::string& name) {
    HANDLE& held = claims[static_cast<int>(claim)];
    if (held) CloseHandle(held);
    held = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (held && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(held);
        held = nullptr;
        return false;
    }
    // A name that exists but may not be opened is another keeper's all the
    // same: one that runs elevated, or as another user of the session.
    if (!held && error == ERROR_ACCESS_DENIED) return false;
    // A name that cannot be made at all stops no one: the watchdog keeps its
    // program as it would without the names.
    return true;
}

bool NameHeld(const std::string& name) {
    const HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (!other) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(other);
    return true;
}

namespace {

// The program's full path as a start would find it (a bare name along the
// search path, with ".exe" added when it has no extension), in upper case.
std::string FullProgramPath(const std::string& path) {
    char full[MAX_PATH] = {};
    DWORD length = SearchPathA(nullptr, path.c_str(), ".exe", MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return std::string();
    CharUpperBuffA(full, length);
    return std::string(full, length);
}

// The path Windows resolves for the open file (its long names, the drive that
// a subst or a mapped drive stands for), in upper case; "" when the file
// cannot be opened.
std::string FinalPath(const std::string& fullPath) {
    // Its attributes only: an image that runs may be opened so whatever it shares.
    const HANDLE file = CreateFileA(fullPath.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    char final[1024] = {};
    DWORD length = GetFinalPathNameByHandleA(file, final, sizeof final, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= sizeof final) return std::string();
    CharUpperBuffA(final, length);
    return std::string(final, length);
}

}  // namespace

std::string ProgramIdentity(const std::string& path) {
    const std::string full = FullProgramPath(path);
    return Identity::OfFile(full.empty() ? std::string() : FinalPath(full), full);
}

std::vector<std::uint32_t> ProcessesOfProgram(const std::string& identity) {
    std::vector<std::uint32_t> found;
    DWORD ownSession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &ownSession);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    // Many processes run one image (a browser's, the system's hosts): each
    // file is opened once.
    std::map<std::string, std::string> identities;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        DWORD session = 0;
        if (entry.th32ProcessID == GetCurrentProcessId() || !ProcessIdToSessionId(entry.th32ProcessID, &session) ||
            session != ownSession)
            continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        char image[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        const bool known = QueryFullProcessImageNameA(process, 0, image, &length) != FALSE;
        CloseHandle(process);
        if (!known) continue;
        const std::string path(image, length);
        auto cached = identities.find(path);
        if (cached == identities.end()) cached = identities.emplace(path, ProgramIdentity(path)).first;
        if (cached->second == identity) found.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

std::vector<Identity::ProcessEntry> ProcessesAround(const std::vector<std::uint32_t>& ids) {
    std::vector<Identity::ProcessEntry> found;
    const auto among = [&](DWORD id) {
        for (const std::uint32_t known : ids)
            if (known == id) return true;
        return false;
    };
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (!among(entry.th32ProcessID) && !among(entry.th32ParentProcessID)) continue;
        Identity::ProcessEntry process;
        process.id = entry.th32ProcessID;
        process.parentId = entry.th32ParentProcessID;
        // Unknown (0) when it cannot be opened: such a process could not be held either.
        if (const HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            process.created = CreatedOf(opened);
            CloseHandle(opened);
        }
        found.push_back(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace Guard
