// Drives the demonstration: starts the example application and a watchdog that
// guards it, and tells on the terminal what happens as the application hangs
// and is recovered; then Wine's notepad, which knows nothing of the heartbeat,
// kept running by a watchdog that started it. Everything it starts ends with it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/watchdog_log.h"
#include "tests/support/winproc.h"

namespace {

HANDLE job = nullptr;
const DWORD startTick = GetTickCount();

void Say(const char* format, const std::string& a = "", const std::string& b = "") {
    std::printf("[%5.1f s] ", (GetTickCount() - startTick) / 1000.0);
    std::printf(format, a.c_str(), b.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string Folder() { return WinProc::OwnFolder(); }

PROCESS_INFORMATION Start(const std::string& commandLine) {
    PROCESS_INFORMATION info = {};
    if (!WinProc::StartInJob(job, commandLine, "", &info)) {
        Say("cannot start %s", commandLine);
        ExitProcess(2);
    }
    return info;
}

// The example application's window that belongs to another process than `not`.
HWND FindExampleWindow(DWORD notProcess, DWORD* owner) {
    for (HWND w = FindWindowExA(nullptr, nullptr, "ZorvaExampleApp", nullptr); w;
         w = FindWindowExA(nullptr, w, "ZorvaExampleApp", nullptr)) {
        GetWindowThreadProcessId(w, owner);
        if (*owner != notProcess) return w;
    }
    return nullptr;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND FindOwnedWindow(DWORD process, const char* className) {
    for (HWND w = FindWindowExA(nullptr, nullptr, className, nullptr); w;
         w = FindWindowExA(nullptr, w, className, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == process && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// A message box of the process, if one shows: its text told, then OK pressed.
void TellAndPressBox(DWORD process) {
    if (HWND box = FindOwnedWindow(process, "#32770")) {
        Say("message box \"%s\": %s", TextOf(box), TextOf(GetDlgItem(box, 0xFFFF)));
        Say("pressing OK");
        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        Sleep(300);
    }
}

// The first file in `folder` whose name matches `pattern`, or "".
std::string FirstFile(const std::string& folder, const char* pattern) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return found.cFileName;
}

void PrintFile(const std::string& path, const char* prefix) {
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, file)) std::printf("%s%s", prefix, line);
        std::fclose(file);
    }
}

// Wine's notepad, kept running with R and N: started by the watchdog itself,
// left alone while it takes messages, started again after a hang and after a
// crash, and left running when the watchdog is stopped. True when all of that held.
bool ShowKeepRunning(const std::string& work) {
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string watchdog = work + "Zorvadog.exe";
    const std::string log = work + "WatchDog.log";
    CopyFileA((Folder() + "Zorvadog.exe").c_str(), watchdog.c_str(), FALSE);
    DeleteFileA(log.c_str());

    const PROCESS_INFORMATION dog = Start("\"" + watchdog + "\" /LNR 3 notepad.exe");
    Say("Zorvadog /LNR 3 notepad.exe");
    Say("  (R: the watchdog starts notepad itself and keeps it running, with nobody at the machine;");
    Say("   N: notepad knows nothing of the heartbeat, a poll is answered when its window takes WM_NULL in time)");
    constexpr DWORD kStepMs = 40000;
    std::vector<WatchdogLog::Guarding> guarded = WatchdogLog::WaitForResumed(log, 1, kStepMs);
    if (guarded.empty()) {
        Say("notepad was not guarded; the second act is left out");
        return false;
    }
    Say("notepad started and guarded: process %s, window %s", Hex(guarded[0].processId), Hex(guarded[0].window));
    Sleep(4000);
    Say("4 s later it still runs: without N it would have been killed after 1.8 s");

    WinProc::SuspendProcess(guarded[0].processId);
    Say("notepad now hangs: its threads are suspended from outside, so its window takes no message");
    guarded = WatchdogLog::WaitForResumed(log, 2, kStepMs);
    if (guarded.size() < 2) return false;
    Say("killed, and started again: process %s, window %s", Hex(guarded[1].processId), Hex(guarded[1].window));

    const HANDLE crashing = OpenProcess(PROCESS_TERMINATE, FALSE, guarded[1].processId);
    if (crashing) {
        TerminateProcess(crashing, 0xC0000005);
        CloseHandle(crashing);
    }
    Say("notepad now ends as a crash ends it, with the exception code C0000005");
    guarded = WatchdogLog::WaitForResumed(log, 3, kStepMs);
    if (guarded.size() < 3) return false;
    Say("started again: process %s, window %s", Hex(guarded[2].processId), Hex(guarded[2].window));

    Say("taskkill /pid %s (without /f: a polite stop)", std::to_string(dog.dwProcessId));
    const PROCESS_INFORMATION taskkill = Start("taskkill.exe /pid " + std::to_string(dog.dwProcessId));
    WaitForSingleObject(taskkill.hProcess, kStepMs);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(dog.hProcess, kStepMs) == WAIT_OBJECT_0) GetExitCodeProcess(dog.hProcess, &code);
    const HANDLE last = OpenProcess(SYNCHRONIZE, FALSE, guarded[2].processId);
    const bool running = last && WaitForSingleObject(last, 0) == WAIT_TIMEOUT;
    if (last) CloseHandle(last);
    Say("Zorvadog exited with code %s; notepad %s", std::to_string(code), running ? "runs on" : "is gone");
    Say("its WatchDog.log reads:");
    PrintFile(log, "    ");
    return code == 0 && running;
}

// The commander sends a few switches to the stand-in shell; a mistyped one is reported.
void ShowCommander(const std::string& work) {
    const std::string log = work + "shell.log";
    DeleteFileA(log.c_str());
    Start("\"" + Folder() + "standin_shell.exe\" --log \"" + log + "\" --lifetime 30000");
    while (!FindWindowA("TZorvaWnd", nullptr)) Sleep(50);
    Say("stand-in shell started: a window of class TZorvaWnd that records what it receives");
    const std::string switches = "/wtm /SKD /hello /dcs";
    const PROCESS_INFORMATION commander = Start("\"" + Folder() + "Zorvacmd.exe\" " + switches);
    Say("Zorvacmd %s", switches);
    while (WaitForSingleObject(commander.hProcess, 100) == WAIT_TIMEOUT) {
        TellAndPressBox(commander.dwProcessId);
    }
    DWORD code = 0;
    GetExitCodeProcess(commander.hProcess, &code);
    Say("Zorvacmd exited with code %s; the shell received (wparam 220, code per switch):", std::to_string(code));
    PrintFile(log, "    ");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : Folder();
    job = WinProc::KillOnCloseJob();

    // The watchdog writes its log and dumps beside itself: a copy in the demo's folder.
    const std::string watchdog = work + "Zorvadog.exe";
    CopyFileA((Folder() + "Zorvadog.exe").c_str(), watchdog.c_str(), FALSE);
    DeleteFileA((work + "WatchDog.log").c_str());
    for (std::string old; !(old = FirstFile(work, "*.dmp")).empty();) DeleteFileA((work + old).c_str());

    const std::string app = Folder() + "heartbeat_app.exe";
    const PROCESS_INFORMATION appProcess = Start("\"" + app + "\" --hang-after 5");
    DWORD owner = 0;
    HWND window = nullptr;
    while (!(window = FindExampleWindow(0, &owner))) Sleep(50);
    Say("example application started: process %s, window %s", Hex(appProcess.dwProcessId),
        Hex(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window))));

    const std::string arguments = "/LSIM " + Hex(appProcess.dwProcessId) + " " +
                                  Hex(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window))) + " 4 \"" +
                                  app + "\"";
    const PROCESS_INFORMATION dog = Start("\"" + watchdog + "\" " + arguments);
    Say("Zorvadog %s", arguments);
    Say("  (heartbeat about once a second; after 4 unanswered polls it takes a hang dump, then kills and "
        "restarts the application)");

    std::string lastTitle = TextOf(window), lastPopup;
    bool killed = false, restarted = false;
    for (int tick = 0; tick < 600; ++tick, Sleep(100)) {
        const std::string title = TextOf(window);
        if (!killed && title != lastTitle && !title.empty()) {
            Say("poll answered: the title now reads \"%s\"", title);
            if (title == "Example application - 5 heartbeats")
                Say("the application now hangs on cue: the next polls go unanswered (500 ms each)");
            lastTitle = title;
        }
        if (HWND popup = FindOwnedWindow(dog.dwProcessId, "~InfoWin")) {
            const std::string text = TextOf(FindWindowExA(popup, nullptr, "Static", nullptr));
            const std::size_t count = text.rfind(' ');
            if (text != lastPopup && text.find(":ERR:") != std::string::npos && count != std::string::npos)
                Say("miss %s of 4; the watchdog's popup counts down: \"%s\"",
                    std::to_string(4 - std::atoi(text.c_str() + count + 1)), text);
            lastPopup = text;
        }
        if (!killed && WaitForSingleObject(appProcess.hProcess, 0) == WAIT_OBJECT_0) {
            killed = true;
            Say("process %s has been terminated by the watchdog", Hex(appProcess.dwProcessId));
        }
        DWORD newOwner = 0;
        if (killed && !restarted && FindExampleWindow(appProcess.dwProcessId, &newOwner)) {
            restarted = true;
            Say("the program was started again: new process %s", Hex(newOwner));
        }
        TellAndPressBox(dog.dwProcessId);
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(dog.hProcess, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(dog.hProcess, &code)) {
            Say("Zorvadog exited with code %s", std::to_string(code));
            for (int wait = 0; !restarted && wait < 100; ++wait, Sleep(100)) {
                if (FindExampleWindow(appProcess.dwProcessId, &newOwner)) {
                    restarted = true;
                    Say("the program was started again: new process %s", Hex(newOwner));
                }
            }
            break;
        }
    }

    Say("WatchDog.log beside the watchdog now reads:");
    PrintFile(work + "WatchDog.log", "    ");
    const std::string dump = FirstFile(work, "heartbeat_app_*.dmp");
    Say("the hang dump beside it: %s", dump.empty() ? "none" : dump);

    std::printf("\n");
    const bool notepadRecovered = ShowKeepRunning(work + "notepad\\");
    std::printf("\n");
    ShowCommander(work);
    CloseHandle(job);  // ends the restarted application too
    Say("done: every process the demo started has ended");
    return killed && restarted && notepadRecovered ? 0 : 1;
}
