// Win32 half of the hang dumps: dbghelp's MiniDumpWriteDump on a thread of its
// own that recovery waits for at most 10 s, into a private partial file renamed
// when whole.
#include <windows.h>
// Types only: dbghelp is loaded for the dump alone.
#include <dbghelp.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/arguments.h"
#include "watchdog/hangdump.h"
#include "watchdog/session_win.h"
#include "watchdog/systemdll_win.h"

namespace HangDump {

namespace {

constexpr DWORD kDumpLimitMs = 10000;
// Where each thread stood and what the process had loaded and open; not its memory.
constexpr MINIDUMP_TYPE kDumpContent = static_cast<MINIDUMP_TYPE>(
    MiniDumpNormal | MiniDumpWithHandleData | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
constexpr DWORD kDumpAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE;

using MiniDumpWriteDumpCall = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                            PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
using SymCleanupCall = BOOL(WINAPI*)(HANDLE);

// One dump, shared by recovery and the dump thread. Whoever lets go last
// frees it: recovery after the thread has ended, or the thread itself when
// recovery abandoned it at the limit (DumpThreadFinishes, RecoveryAbandons).
struct DumpJob {
    MiniDumpWriteDumpCall write = nullptr;
    SymCleanupCall cleanup = nullptr;
    HANDLE process = nullptr;
    DWORD processId = 0;
    HANDLE file = nullptr;
    std::string partialPath, finalPath;
    std::atomic<int> state{kDumpRunning};
    bool written = false;
    DWORD error = 0;
};

// dbghelp takes one caller at a time, and an abandoned dump may still be in it.
std::atomic<bool> dumpBusy{false};

Outcome Failed(DWORD error) {
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

// dbghelp reports some failures as HRESULTs; the record shows the Windows code inside.
DWORD WindowsErrorOf(DWORD error) {
    if ((error & 0xFFFF0000u) == 0x80070000u) return error & 0xFFFFu;
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

void FreeJob(DumpJob* job) {
    if (job->file) CloseHandle(job->file);
    if (job->process) CloseHandle(job->process);
    delete job;
}

// The file as the dump left it, for DumpIsWhole; "" when it cannot be read.
std::string DumpContent(HANDLE file) {
    LARGE_INTEGER size = {}, start = {};
    // No memory is dumped: a file past this is no dump of ours.
    constexpr LONGLONG kLargest = 1LL << 30;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kLargest || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return std::string();
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    for (std::size_t at = 0; at < content.size();) {
        DWORD read = 0;
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(content.size() - at, 1 << 20));
        if (!ReadFile(file, &content[at], step, &read, nullptr) || read == 0) return std::string();
        at += read;
    }
    return content;
}

DWORD WINAPI DumpThread(LPVOID context) {
    DumpJob* job = static_cast<DumpJob*>(context);
    SetLastError(ERROR_SUCCESS);
    job->written =
        job->write(job->process, job->processId, job->file, kDumpContent, nullptr, nullptr, nullptr) != FALSE;
    const DWORD seen = GetLastError();
    if (!job->written) job->error = WindowsErrorOf(seen);
    // A success is not taken on trust: Wine's dbghelp reports one when its
    // writes failed (a full disk) and leaves the file empty or cut short.
    // The error its writes left, if any, says why; a full disk otherwise.
    if (job->written && !DumpIsWhole(DumpContent(job->file))) {
        job->written = false;
        job->error = seen != ERROR_SUCCESS ? WindowsErrorOf(seen) : ERROR_DISK_FULL;
    }
    // Wine's dbghelp keeps what it read of the process (its modules' files and
    // sections) after a dump that failed; let go of it, or every failed dump
    // costs the watchdog 16 handles and about 1 MB for good. Where nothing
    // is kept the call does nothing.
    if (job->cleanup) job->cleanup(job->process);
    CloseHandle(job->file);
    job->file = nullptr;
    if (DumpThreadFinishes(job->state)) {
        if (job->written && !MoveFileA(job->partialPath.c_str(), job->finalPath.c_str())) {
            job->written = false;
            job->error = GetLastError();
        }
        if (!job->written) DeleteFileA(job->partialPath.c_str());
    } else {
        // Abandoned: recovery has deleted the partial file and gone on.
        FreeJob(job);
    }
    dumpBusy = false;
    return 0;
}

// The 32-bit dbghelp cannot walk a 64-bit process.
bool IsBeyondOurBitness(HANDLE process) {
    BOOL ownWow64 = FALSE, otherWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &ownWow64) && ownWow64 && IsWow64Process(process, &otherWow64) &&
           !otherWow64;
}

// Wide: the ANSI call fails (error 123) on a name that the code page cannot hold.
std::u16string ImagePath(HANDLE process) {
    std::vector<wchar_t> path(32768);
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return std::u16string();
    return std::u16string(path.data(), path.data() + length);
}

bool AnsiCharacterOf(std::u16string_view character, std::string* bytes) {
    wchar_t wide[2] = {};
    for (std::size_t i = 0; i < character.size() && i < 2; ++i) wide[i] = static_cast<wchar_t>(character[i]);
    char ansi[8] = {};  // a character is at most 4 bytes in UTF-8, 2 in a double-byte code page
    // No best fit: "ä" must not turn into "a", nor a full-width backslash into a separator.
    // A UTF-8 code page holds every character and takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide,
                                           static_cast<int>(character.size()), ansi, sizeof ansi, nullptr,
                                           utf8 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault) return false;
    bytes->assign(ansi, static_cast<std::size_t>(length));
    return true;
}

// Only the user, Administrators and SYSTEM may open a dump: it holds every
// thread's stack and the names of open handles, where passwords and keys can
// be. Protected, so that nothing is inherited from a shared folder. The
// Windows error when it cannot be made; the caller frees it with LocalFree.
DWORD MakePrivateDescriptor(PSECURITY_DESCRIPTOR* descriptor) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    char* userSid = nullptr;
    const bool known = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                       ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &userSid);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!known) return error != 0 ? error : ERROR_INVALID_SID;
    // Full access for the user, Administrators (BA) and SYSTEM (SY); P: protected.
    const std::string sddl = std::string("D:P(A;;FA;;;") + userSid + ")(A;;FA;;;BA)(A;;FA;;;SY)";
    LocalFree(userSid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor, nullptr))
        return GetLastError();
    return ERROR_SUCCESS;
}

// The dump's calls, from one load of dbghelp; MiniDumpWriteDump's looked up
// last, so that the error of its lookup is the one left when it is missing.
void LoadDumpCalls(DumpJob& job) {
    // Left loaded: an abandoned dump may still be running in it.
    const HMODULE dbghelp = SystemDll::Load("dbghelp.dll");
    // A dump needs no symbols: deferred, none are read (Wine's dbghelp would
    // otherwise read the debug information of every module first).
    using SymSetOptionsCall = DWORD(WINAPI*)(DWORD);
    if (const auto setOptions = SystemDll::Function<SymSetOptionsCall>(dbghelp, "SymSetOptions"))
        setOptions(SYMOPT_DEFERRED_LOADS);
    job.cleanup = SystemDll::Function<SymCleanupCall>(dbghelp, "SymCleanup");
    job.write = SystemDll::Function<MiniDumpWriteDumpCall>(dbghelp, "MiniDumpWriteDump");
}

// Everything the dump thread needs; the Windows error when something cannot be had.
DWORD PrepareJob(DumpJob& job, std::uint32_t processId, const std::string& folder, std::string* program,
                 std::string* fileName) {
    LoadDumpCalls(job);
    if (!job.write) return GetLastError() != 0 ? GetLastError() : ERROR_PROC_NOT_FOUND;
    job.processId = processId;
    job.process = OpenProcess(kDumpAccess, FALSE, processId);
    if (!job.process) return GetLastError();
    if (IsBeyondOurBitness(job.process)) return ERROR_NOT_SUPPORTED;
    *program = ProgramName(ImagePath(job.process), AnsiCharacterOf);
    *fileName = DumpFileName(*program, DateTime::LocalMoment(), processId);
    job.partialPath = folder + PartialName(*fileName);
    job.finalPath = folder + *fileName;
    // No dump rather than one that anyone may read.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = MakePrivateDescriptor(&descriptor)) return error;
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    // Never over another file; shared for deletion so that an abandoned dump can go.
    // The rename keeps the descriptor: it stays on the same volume.
    job.file = CreateFileA(job.partialPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (job.file == INVALID_HANDLE_VALUE) {
        job.file = nullptr;
        return error;
    }
    return ERROR_SUCCESS;
}

// Runs the job's thread and waits for it within the limit. Takes the job.
Outcome RunDump(DumpJob* job, const std::string& fileName) {
    const HANDLE thread = CreateThread(nullptr, 0, DumpThread, job, 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        CloseHandle(job->file);
        job->file = nullptr;
        DeleteFileA(job->partialPath.c_str());
        FreeJob(job);
        dumpBusy = false;
        return Failed(error);
    }
    // With R a stop ends the wait as the limit does: the watchdog is to end.
    const HANDLE stop = Session::StopEvent();
    const HANDLE waitFor[] = {thread, stop};
    if (WaitForMultipleObjects(stop ? 2 : 1, waitFor, FALSE, kDumpLimitMs) != WAIT_OBJECT_0) {
        const bool stopped = stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
        // Copied before the swap: once recovery has abandoned the job, the
        // thread, finishing, may free it at any moment.
        const std::string partialPath = job->partialPath;
        if (RecoveryAbandons(job->state)) {
            // Shared for deletion: the file goes when the thread closes it, or
            // when the watchdog ends, whichever comes first.
            DeleteFileA(partialPath.c_str());
            CloseHandle(thread);
            return Failed(stopped ? ERROR_CANCELLED : ERROR_TIMEOUT);
        }
        // Past the dump already: only the close and the rename are left.
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    Outcome outcome = Failed(job->error);
    if (job->written) {
        outcome.written = true;
        outcome.fileName = fileName;
        outcome.error = 0;
    }
    FreeJob(job);
    return outcome;
}

// The program's dumps beyond the newest kDumpsKept, the one just written kept.
void RemoveOldDumps(const std::string& folder, const std::string& program, const std::string& justWritten) {
    std::vector<DumpFile> files;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::uint64_t time =
            static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime;
        files.push_back({found.cFileName, time});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // A dump that cannot be deleted stays; the next recovery tries again.
    for (const std::string& name : DumpsToRemove(files, program, justWritten, kDumpsKept))
        DeleteFileA((folder + name).c_str());
}

}  // namespace

Outcome WriteHangDump(std::uint32_t processId, const std::string& evidenceFolder) {
    if (dumpBusy.exchange(true)) return Failed(ERROR_BUSY);
    const std::string folder = evidenceFolder.empty()
                                   ? Arguments::FolderOf(Arguments::Argument(0), Arguments::SystemCharStep())
                                   : evidenceFolder;
    DumpJob* job = new DumpJob;
    std::string program, fileName;
    const DWORD error = PrepareJob(*job, processId, folder, &program, &fileName);
    if (error != ERROR_SUCCESS) {
        FreeJob(job);
        dumpBusy = false;
        return Failed(error);
    }
    const Outcome outcome = RunDump(job, fileName);
    if (outcome.written) RemoveOldDumps(folder, program, outcome.fileName);
    return outcome;
}

}  // namespace HangDump
