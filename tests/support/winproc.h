// Windows helpers shared by the test harness, the benchmarks and the demo:
// processes kept in a kill-on-close job or hung from outside, the program's own
// folder, whole files.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace WinProc {

// The folder of the running executable, with a trailing backslash.
std::string OwnFolder();

// A job whose processes all end when the job is closed or ended.
HANDLE KillOnCloseJob();
// Starts a raw command line suspended, puts it into `job` (so nothing it starts
// escapes the job), then lets it run. False when it could not be started.
// `environment` is a block for CreateProcessA, or nullptr for this process's own.
bool StartInJob(HANDLE job, const std::string& commandLine, const std::string& currentDir,
                PROCESS_INFORMATION* started, const char* environment = nullptr);
// The same with a wide command line, for a program whose name the ANSI code page cannot hold.
bool StartInJob(HANDLE job, const std::wstring& commandLine, PROCESS_INFORMATION* started);
// Ends every process of the job and closes it; `job` becomes null.
void EndJob(HANDLE& job);

// Suspends or resumes every thread of the process, a hang from outside: its
// windows then take no message at all. Returns the threads touched.
int SuspendProcess(DWORD processId);
int ResumeProcess(DWORD processId);

// The whole file, shared for writing: its writer may still have it open.
std::string ReadWholeFile(const std::string& path);
// Its lines, without their line ends (LF or CR LF).
std::vector<std::string> ReadLines(const std::string& path);
// Makes the file anew with `text`; false when it could not be written whole.
bool WriteWholeFile(const std::string& path, const std::string& text);
// Makes the folder if needed and deletes everything in it, its folders too.
void EmptyFolder(const std::string& folder);

}  // namespace WinProc
