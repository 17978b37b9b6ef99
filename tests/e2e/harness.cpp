// Windows side of the end-to-end tests.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include <tlhelp32.h>

#include "tests/support/winproc.h"

namespace Harness {

namespace {

HANDLE job = nullptr;

HANDLE TestJob() {
    if (!job) job = WinProc::KillOnCloseJob();
    return job;
}

// The test's job takes every process, started with `environment` (a
// CreateProcessA block, or nullptr for this process's own).
Process StartWith(const std::string& commandLine, const std::string& currentDir, const char* environment) {
    PROCESS_INFORMATION info = {};
    const bool started = WinProc::StartInJob(TestJob(), commandLine, currentDir, &info, environment);
    EXPECT_TRUE(started) << "cannot start: " << commandLine << " (error " << GetLastError() << ")";
    if (!started) return {};
    return {info.hProcess, info.dwProcessId};
}

// This process's environment block with WINEDEBUG set to `channels`.
std::string EnvironmentWithWineDebug(const std::string& channels) {
    std::string block;
    char* const own = GetEnvironmentStringsA();
    for (const char* entry = own; *entry; entry += std::strlen(entry) + 1)
        if (_strnicmp(entry, "WINEDEBUG=", 10) != 0) block.append(entry).push_back('\0');
    FreeEnvironmentStringsA(own);
    block.append("WINEDEBUG=" + channels).push_back('\0');
    block.push_back('\0');
    return block;
}

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == search->processId && std::string(className) == "#32770" && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Ends each test's processes after the test, whatever its outcome.
class EndProcessesAfterEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { EndAll(); }
};

}  // namespace

std::string CaptionOf(HWND window) {
    wchar_t wide[4096] = {};
    InternalGetWindowText(window, wide, static_cast<int>(sizeof wide / sizeof wide[0]));
    char text[2 * 4096] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text - 1, nullptr, nullptr);
    return text;
}

std::string BuildDir() { return WinProc::OwnFolder(); }

std::string ProgramDir() {
    // The 32-bit smoke suite drives the i686 programs from this x86_64 test program.
    char dir[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("ZORVA_PROGRAM_DIR", dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return BuildDir();
    std::string text(dir, length);
    if (text.back() != '\\') text += '\\';
    return text;
}

std::string FreshDir(const std::string& name) {
    const std::string root = BuildDir() + "e2e-tmp\\";
    CreateDirectoryA(root.c_str(), nullptr);
    // Tests run in parallel: each test's folders carry its name.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string owner = test ? std::string(test->test_suite_name()) + "." + test->name() + "." : "";
    for (char& c : owner)
        if (c == '/') c = '_';
    const std::string dir = root + owner + name + "\\";
    WinProc::EmptyFolder(dir);
    return dir;
}

Process Start(const std::string& commandLine, const std::string& currentDir) {
    return StartWith(commandLine, currentDir, nullptr);
}

Process StartWithWineDebug(const std::string& commandLine, const std::string& currentDir,
                           const std::string& channels) {
    const std::string environment = EnvironmentWithWineDebug(channels);
    return StartWith(commandLine, currentDir, environment.c_str());
}

Process Start(const std::wstring& commandLine) {
    PROCESS_INFORMATION info = {};
    const bool started = WinProc::StartInJob(TestJob(), commandLine, &info);
    EXPECT_TRUE(started) << "cannot start a program of a wide name (error " << GetLastError() << ")";
    if (!started) return {};
    return {info.hProcess, info.dwProcessId};
}

Process Adopt(const std::string& path, DWORD ms) {
    Process adopted;
    WaitUntil(
        [&] {
            const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
            PROCESSENTRY32 entry = {};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32First(snapshot, &entry); more && !adopted.handle;
                 more = Process32Next(snapshot, &entry)) {
                const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
                if (!process) continue;
                char image[MAX_PATH] = {};
                DWORD length = MAX_PATH;
                if (QueryFullProcessImageNameA(process, 0, image, &length) && _stricmp(image, path.c_str()) == 0 &&
                    AssignProcessToJobObject(TestJob(), process))
                    adopted = {process, entry.th32ProcessID};
                else
                    CloseHandle(process);
            }
            CloseHandle(snapshot);
            return adopted.handle != nullptr;
        },
        ms);
    return adopted;
}

DWORD WaitExit(const Process& process, DWORD ms) {
    if (WaitForSingleObject(process.handle, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.handle, &code);
    return code;
}

bool IsRunning(DWORD processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void EndAll() { WinProc::EndJob(job); }

bool WaitForBox(DWORD processId, DWORD ms, Box* box) {
    const DWORD start = GetTickCount();
    for (;;) {
        BoxSearch search{processId, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            box->window = search.found;
            box->caption = CaptionOf(search.found);
            box->text = CaptionOf(GetDlgItem(search.found, 0xFFFF));
            box->topmost = (GetWindowLongA(search.found, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            return true;
        }
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
}

void Dismiss(const Box& box) {
    PostMessageA(GetDlgItem(box.window, IDOK), BM_CLICK, 0, 0);
}

std::vector<std::string> DismissBoxesUntilExit(const Process& process, DWORD ms) {
    std::vector<std::string> texts;
    WaitUntil(
        [&] {
            Box box;
            if (WaitForBox(process.id, 0, &box)) {
                texts.push_back(box.text);
                Dismiss(box);
                // Gone before the next look, so that it is not taken twice.
                WaitUntil([&] { return !IsWindow(box.window); }, 5000);
            }
            return WaitExit(process, 0) != STILL_ACTIVE;
        },
        ms);
    return texts;
}

std::vector<HWND> TopLevelWindows(DWORD processId, const char* className) {
    std::vector<HWND> found;
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window;
         window = FindWindowExA(nullptr, window, className, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (processId == 0 || owner == processId) found.push_back(window);
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(10);
    }
    return true;
}

HWND AsWindow(std::uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(window)));
}

std::string ReadWholeFile(const std::string& path) { return WinProc::ReadWholeFile(path); }

std::vector<std::string> ReadLines(const std::string& path) { return WinProc::ReadLines(path); }

void WriteWholeFile(const std::string& path, const std::string& text) {
    EXPECT_TRUE(WinProc::WriteWholeFile(path, text)) << "cannot write " << path;
}

std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

std::size_t LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0;
    return count;
}

std::vector<std::string> WaitForLines(const std::string& path, std::size_t count, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<std::string> lines = ReadLines(path);
        if (lines.size() >= count || GetTickCount() - start > ms) return lines;
        Sleep(50);
    }
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

}  // namespace Harness

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new Harness::EndProcessesAfterEachTest);
    return RUN_ALL_TESTS();
}
