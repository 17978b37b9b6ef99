// What the benchmarks need from Windows: start programs in a job that ends with
// the bench, wait for them, read their CPU time and memory, and read their notes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace Proc {

struct Child {
    HANDLE process = nullptr;
    DWORD id = 0;
    std::string commandLine;
};

// Milliseconds on QueryPerformanceCounter's clock, which every process of the
// machine shares: the fixtures stamp their notes with it.
double NowMs();

// The folder of bench.exe, with a trailing backslash; the programs are built there.
std::string BinDir();
// A fresh, empty folder under the bench's own, with a trailing backslash.
std::string FreshDir(const std::string& name);
std::string Quote(const std::string& text);

// Starts a command line inside the bench's job; exits the bench when it cannot.
Child Start(const std::string& commandLine);
// The moment the process ended (NowMs), or a negative value after `ms`.
double WaitEnd(const Child& child, DWORD ms);
DWORD ExitCode(const Child& child);
void End(Child& child);
// Ends every process the bench started, and those they started.
void EndAll();

// The CPU time each process has used so far, in ms, all read at one moment.
std::vector<double> CpuMs(const std::vector<Child>& children);
// What GetProcessTimes answers for the process: user and kernel time, in ms.
double ProcessTimesMs(HANDLE process);
// How CpuMs read the last time: the kernel's run time or GetThreadTimes.
const char* CpuSource();

struct Memory {
    double peakWorkingSetKb = 0;
    double privateKb = 0;
};
Memory MemoryOf(const Child& child);
// The size of the executable's image in memory (SizeOfImage), in KiB.
double ImageKb(const std::string& path);

std::vector<std::string> ReadLines(const std::string& path);
// Waits until the file holds at least `count` lines starting with `prefix`.
std::vector<std::string> WaitForLines(const std::string& path, const std::string& prefix, std::size_t count, DWORD ms);
// The numbers after `prefix` on the lines that start with it ("beat 12.5").
std::vector<double> Stamps(const std::vector<std::string>& lines, const std::string& prefix);

}  // namespace Proc
