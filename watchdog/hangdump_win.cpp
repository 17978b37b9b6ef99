// Win32 half of the hang dumps: dbghelp's MiniDumpWriteDump on a thread of its
// own that recovery waits for at most 10 s, into a partial file renamed when whole.
#include <windows.h>
// Types only: dbghelp is loaded for the dump alone.
#include <dbghelp.h>

#include <atomic>

#include "watchdog/hangdump.h"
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

enum JobState { kRunning, kFinishing, kAbandoned };

// One dump, shared by recovery and the dump thread. Whoever lets go last
// frees it: recovery after the thread has ended, or the thread itself when
// recovery abandoned it at the limit.
struct DumpJob {
    MiniDumpWriteDumpCall write = nullptr;
    HANDLE process = nullptr;
    DWORD processId = 0;
    HANDLE file = nullptr;
    std::string partialPath, finalPath;
    std::atomic<int> state{kRunning};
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

DWORD WINAPI DumpThread(LPVOID context) {
    DumpJob* job = static_cast<DumpJob*>(context);
    job->written =
        job->write(job->process, job->processId, job->file, kDumpContent, nullptr, nullptr, nullptr) != FALSE;
    if (!job->written) job->error = WindowsErrorOf(GetLastError());
    CloseHandle(job->file);
    job->file = nullptr;
    int running = kRunning;
    if (job->state.compare_exchange_strong(running, kFinishing)) {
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

std::string ImagePath(HANDLE process) {
    char path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    return QueryFullProcessImageNameA(process, 0, path, &length) ? std::string(path, length) : std::string();
}

MiniDumpWriteDumpCall LoadMiniDumpWriteDump() {
    // Left loaded: an abandoned dump may still be running in it.
    const HMODULE dbghelp = SystemDll::Load("dbghelp.dll");
    // A dump needs no symbols: deferred, none are read (Wine's dbghelp would
    // otherwise read the debug information of every module first).
    using SymSetOptionsCall = DWORD(WINAPI*)(DWORD);
    if (const auto setOptions = SystemDll::Function<SymSetOptionsCall>(dbghelp, "SymSetOptions"))
        setOptions(SYMOPT_DEFERRED_LOADS);
    return SystemDll::Function<MiniDumpWriteDumpCall>(dbghelp, "MiniDumpWriteDump");
}

// Everything the dump thread needs; the Windows error when something cannot be had.
DWORD PrepareJob(DumpJob& job, std::uint32_t processId, const std::string& folder, std::string* fileName) {
    job.write = LoadMiniDumpWriteDump();
    if (!job.write) return GetLastError() != 0 ? GetLastError() : ERROR_PROC_NOT_FOUND;
    job.processId = processId;
    job.process = OpenProcess(kDumpAccess, FALSE, processId);
    if (!job.process) return GetLastError();
    if (IsBeyondOurBitness(job.process)) return ERROR_NOT_SUPPORTED;
    const std::string program = ProgramName(ImagePath(job.process), Arguments::SystemCharStep());
    *fileName = DumpFileName(program, DateTime::LocalMoment(), processId);
    job.partialPath = folder + PartialName(*fileName);
    job.finalPath = folder + *fileName;
    // Never over another file; shared for deletion so that an abandoned dump can go.
    job.file = CreateFileA(job.partialPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (job.file == INVALID_HANDLE_VALUE) {
        job.file = nullptr;
        return GetLastError();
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
    if (WaitForSingleObject(thread, kDumpLimitMs) != WAIT_OBJECT_0) {
        int running = kRunning;
        if (job->state.compare_exchange_strong(running, kAbandoned)) {
            // Shared for deletion: the file goes when the thread closes it, or
            // when the watchdog ends, whichever comes first.
            DeleteFileA(job->partialPath.c_str());
            CloseHandle(thread);
            return Failed(ERROR_TIMEOUT);
        }
        // Past the dump already: only the close and the rename are left.
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    Outcome outcome = job->written ? Outcome{true, fileName, 0} : Failed(job->error);
    FreeJob(job);
    return outcome;
}

void RemoveOldDumps(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // A dump that cannot be deleted stays; the next recovery tries again.
    for (const std::string& name : DumpsToRemove(names, kDumpsKept)) DeleteFileA((folder + name).c_str());
}

}  // namespace

Outcome WriteHangDump(std::uint32_t processId) {
    if (dumpBusy.exchange(true)) return Failed(ERROR_BUSY);
    const std::string folder = Arguments::FolderOf(Arguments::Argument(0), Arguments::SystemCharStep());
    DumpJob* job = new DumpJob;
    std::string fileName;
    const DWORD error = PrepareJob(*job, processId, folder, &fileName);
    if (error != ERROR_SUCCESS) {
        FreeJob(job);
        dumpBusy = false;
        return Failed(error);
    }
    const Outcome outcome = RunDump(job, fileName);
    if (outcome.written) RemoveOldDumps(folder);
    return outcome;
}

}  // namespace HangDump
