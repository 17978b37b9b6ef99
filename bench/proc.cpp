// Windows side of the benchmarks: processes in a job, their CPU time and memory,
// and the text files the fixtures write.
#include "bench/proc.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/winproc.h"

namespace Proc {

namespace {

HANDLE job = nullptr;

HANDLE Job() {
    if (!job) job = WinProc::KillOnCloseJob();
    return job;
}

double FileTimeMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10000.0;
}

using WinProc::ReadWholeFile;

const char* cpuSource = "";

// Sums GetThreadTimes over the process's threads. Wine 8 answers GetProcessTimes
// on another process with the caller's own times, but reads each thread's from
// the kernel, in 10 ms ticks. A thread that has ended takes its time with it;
// the programs measured here keep theirs.
double ThreadTimesMs(DWORD processId) {
    double total = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(thread, &created, &ended, &kernel, &user)) total += FileTimeMs(kernel) + FileTimeMs(user);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return total;
}

// A command line as Wine hands it to Linux: arguments split, quotes gone.
std::string Normalised(const std::string& commandLine) {
    std::string text;
    for (char c : commandLine) {
        if (c == '"') continue;
        text += c == '\0' ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (entry.cFileName[0] >= '0' && entry.cFileName[0] <= '9') names.push_back(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
}

// Under Wine every Windows process is a Linux process whose arguments are its
// command line; one pass over /proc finds them all. 0 where none matches (and
// on Windows, which has no /proc).
std::vector<int> UnixProcessIds(const std::vector<std::string>& wanted) {
    std::vector<int> ids(wanted.size(), 0);
    for (const std::string& name : Entries("Z:\\proc\\")) {
        const std::string line = Normalised(ReadWholeFile("Z:\\proc\\" + name + "\\cmdline"));
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (line == wanted[i]) ids[i] = std::atoi(name.c_str());
    }
    return ids;
}

// Linux keeps each thread's run time in nanoseconds: the first number of its
// schedstat. Wine's own answers come in 10 ms ticks, too coarse for a minute
// of a program that runs a fraction of a millisecond a second.
double KernelRunMs(int unixId) {
    const std::string tasks = "Z:\\proc\\" + std::to_string(unixId) + "\\task\\";
    double total = 0;
    for (const std::string& thread : Entries(tasks))
        total += std::atof(ReadWholeFile(tasks + thread + "\\schedstat").c_str()) / 1e6;
    return total;
}

}  // namespace

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string BinDir() { return WinProc::OwnFolder(); }

std::string FreshDir(const std::string& name) {
    const std::string root = BinDir() + "bench-tmp\\";
    CreateDirectoryA(root.c_str(), nullptr);
    const std::string dir = root + name + "\\";
    WinProc::EmptyFolder(dir);
    return dir;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

Child Start(const std::string& commandLine) {
    PROCESS_INFORMATION info = {};
    if (!WinProc::StartInJob(Job(), commandLine, "", &info)) {
        std::fprintf(stderr, "bench: cannot start %s (error %lu)\n", commandLine.c_str(), GetLastError());
        EndAll();
        std::exit(2);
    }
    return {info.hProcess, info.dwProcessId, commandLine};
}

double WaitEnd(const Child& child, DWORD ms) {
    if (WaitForSingleObject(child.process, ms) != WAIT_OBJECT_0) return -1;
    return NowMs();
}

DWORD ExitCode(const Child& child) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child.process, &code);
    return code;
}

void End(Child& child) {
    if (!child.process) return;
    TerminateProcess(child.process, 99);
    WaitForSingleObject(child.process, 5000);
    CloseHandle(child.process);
    child = Child();
}

void EndAll() { WinProc::EndJob(job); }

double ProcessTimesMs(HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
    return FileTimeMs(kernel) + FileTimeMs(user);
}

const char* CpuSource() { return cpuSource; }

std::vector<double> CpuMs(const std::vector<Child>& children) {
    std::vector<std::string> wanted;
    for (const Child& child : children) wanted.push_back(Normalised(child.commandLine));
    const std::vector<int> unixIds = UnixProcessIds(wanted);
    std::vector<double> times;
    cpuSource = "the kernel's run time of each thread (Linux schedstat, in ns, through Wine's Z: drive)";
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (unixIds[i] > 0) {
            times.push_back(KernelRunMs(unixIds[i]));
        } else {
            times.push_back(ThreadTimesMs(children[i].id));
            cpuSource = "GetThreadTimes over each thread";
        }
    }
    return times;
}

Memory MemoryOf(const Child& child) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    Memory memory;
    if (!GetProcessMemoryInfo(child.process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return memory;
    memory.peakWorkingSetKb = static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
    // The commit charge is Windows' "private bytes"; Wine 8 leaves PrivateUsage
    // at 0 for other processes and fills only PagefileUsage.
    const SIZE_T privateBytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    memory.privateKb = static_cast<double>(privateBytes) / 1024.0;
    return memory;
}

double ImageKb(const std::string& path) {
    const std::string image = ReadWholeFile(path);
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS nt;
    if (dos.e_lfanew < 0 || image.size() < static_cast<std::size_t>(dos.e_lfanew) + sizeof nt) return 0;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    return nt.OptionalHeader.SizeOfImage / 1024.0;
}

std::vector<std::string> ReadLines(const std::string& path) { return WinProc::ReadLines(path); }

std::vector<std::string> WaitForLines(const std::string& path, const std::string& prefix, std::size_t count,
                                      DWORD ms) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        std::vector<std::string> lines = ReadLines(path);
        std::size_t found = 0;
        for (const std::string& line : lines) found += line.rfind(prefix, 0) == 0 ? 1 : 0;
        if (found >= count || GetTickCount64() - start > ms) return lines;
        Sleep(20);
    }
}

std::vector<double> Stamps(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<double> stamps;
    for (const std::string& line : lines)
        if (line.rfind(prefix + " ", 0) == 0) stamps.push_back(std::atof(line.c_str() + prefix.size() + 1));
    return stamps;
}

}  // namespace Proc
