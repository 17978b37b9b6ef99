// What the end-to-end tests need from Windows: start programs inside a job that
// dies with the test, wait for them, and read and dismiss their message boxes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Harness {

struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
};

struct Box {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    bool topmost = false;
};

// The folder of the test executable, with a trailing backslash; the programs
// under test are built there.
std::string BuildDir();
// The folder of the programs under test, with a trailing backslash: the one
// ZORVA_PROGRAM_DIR names when set, otherwise BuildDir(). The fixtures stay in BuildDir().
std::string ProgramDir();
// A fresh, empty folder for one test, with a trailing backslash.
std::string FreshDir(const std::string& name);

// Starts a raw command line; every process ends when the test ends.
Process Start(const std::string& commandLine, const std::string& currentDir = "");
// The same with a wide command line, for a program whose name the ANSI code page cannot hold.
Process Start(const std::wstring& commandLine);
// The same with WINEDEBUG set to `channels` in the program's environment (and
// so in its children's): Wine prints those debug channels of the program on
// the Unix standard error of the test program, which the program inherits
// whatever STARTUPINFO says.
Process StartWithWineDebug(const std::string& commandLine, const std::string& currentDir,
                           const std::string& channels);
// A process started elsewhere (from the Unix side, say), whose image is the
// file at `path` (any case), taken into the test's job; waits `ms` for it.
// A process of none when there is none.
Process Adopt(const std::string& path, DWORD ms);
// The exit code, or STILL_ACTIVE when the process has not ended within `ms`.
DWORD WaitExit(const Process& process, DWORD ms);
bool IsRunning(DWORD processId);
// Ends every process the current test started.
void EndAll();

// The first message box of the process, or nullptr after `ms`.
bool WaitForBox(DWORD processId, DWORD ms, Box* box);
// Presses OK.
void Dismiss(const Box& box);
// Presses OK on every box of the process as it comes, until the process ends
// or `ms` pass; returns the boxes' texts in order.
std::vector<std::string> DismissBoxesUntilExit(const Process& process, DWORD ms);
std::vector<HWND> TopLevelWindows(DWORD processId, const char* className);

// True once `done` holds, checked every 10 ms; false after `ms`.
bool WaitUntil(const std::function<bool()>& done, DWORD ms);
// A window handle as the programs write it (32 bits), sign-extended as 64-bit Windows does.
HWND AsWindow(std::uint32_t window);
// Another process's window's text, read without a message, as GetWindowTextA
// reads it; "" for a window that is gone or going. (Wine's GetWindowTextA then
// converts a buffer that nobody filled: the tests saw bytes of its heap.)
std::string CaptionOf(HWND window);

std::string ReadWholeFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
// Makes the file anew with `text`; a file that cannot be written whole fails the test.
void WriteWholeFile(const std::string& path, const std::string& text);
// The first of `lines` that starts with `prefix` ("" when none does), and how many do.
std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& prefix);
std::size_t LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);
// Waits until the file holds at least `count` lines; returns them.
std::vector<std::string> WaitForLines(const std::string& path, std::size_t count, DWORD ms);
std::string Quote(const std::string& text);
// VALUE of " NAME=VALUE" in a line of a fixture's log; "" when the line has none.
std::string Field(const std::string& line, const std::string& name);

}  // namespace Harness
