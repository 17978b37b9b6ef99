// The MSI's custom actions for a kiosk (zorvamsi.dll, in the MSI's Binary
// table, never installed): the data folder's permissions by icacls, and the
// logon task from the installed kiosk-task.xml with the properties put in,
// registered and deleted by schtasks, as the guide has them.
//
// The wide ("W") calls are on purpose: an account or a path outside the ANSI
// code page must reach the task file, which is UTF-8, unchanged.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "installer/kiosktask.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

// A line in the installation's log (msiexec /l*v). Windows Installer formats
// what it logs, where "[...]" names a property (Wine's does so in a record's
// fields too): the lines hold no square brackets of their own.
void Log(MSIHANDLE install, const std::string& line) {
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, L"Zorva: [1]");
    MsiRecordSetStringW(record, 1, Wide(line).c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
    DWORD length = 0;
    wchar_t none[1] = {L'\0'};
    if (MsiGetPropertyW(install, name, none, &length) != ERROR_MORE_DATA) return {};
    std::vector<wchar_t> value(++length);
    if (MsiGetPropertyW(install, name, value.data(), &length) != ERROR_SUCCESS) return {};
    return std::wstring(value.data(), length);
}

bool ReadFile(const std::wstring& path, std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD read = 0;
    bool ok = true;
    text.clear();
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return ok;
}

bool WriteFile(const std::wstring& path, const std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    return CloseHandle(file) && ok;
}

// Runs a command line; its exit code, and what it printed in `output`. ~0u
// when it could not be started.
DWORD Run(std::wstring commandLine, std::string& output) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return ~0u;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // Only the child holds the write end now: its end ends the reading.
    CloseHandle(writeEnd);
    DWORD code = ~0u;
    if (started) {
        char buffer[1024];
        DWORD read = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) output.append(buffer, read);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return code;
}

// A program of Windows' own, by its full path: never one that a folder on the
// search path might hold.
std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder, length) + L"\\" + name;
}

// Runs a program of Windows' own with its arguments and logs what it said;
// true when it ended with 0.
bool RunLogged(MSIHANDLE install, const wchar_t* program, const std::string& arguments) {
    std::string output;
    const DWORD code = Run(L"\"" + SystemProgram(program) + L"\" " + Wide(arguments), output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    Log(install, Utf8(program) + " " + arguments + ": exit code " + std::to_string(static_cast<long>(code)) +
                     (output.empty() ? "" : ": " + output));
    return code == 0;
}

const std::string kTaskArgument = std::string("/tn \"") + KioskTask::kTaskName + "\"";

bool RegisterTask(MSIHANDLE install, const KioskTask::Values& values) {
    const std::wstring templatePath = Wide(values.taskFile);
    std::string templateXml;
    if (!ReadFile(templatePath, templateXml)) {
        const DWORD failure = GetLastError();
        Log(install, "cannot read " + values.taskFile + ", error " + std::to_string(failure));
        return false;
    }
    std::string error;
    const std::string xml = KioskTask::TaskXml(templateXml, values, error);
    if (xml.empty()) {
        Log(install, error);
        return false;
    }
    // Beside the template, where only administrators may write, and gone
    // again once schtasks has read it.
    const std::string taskPath =
        values.taskFile.substr(0, values.taskFile.find_last_of('\\') + 1) + KioskTask::kTaskName + ".xml";
    if (!WriteFile(Wide(taskPath), xml)) {
        const DWORD failure = GetLastError();
        Log(install, "cannot write " + taskPath + ", error " + std::to_string(failure));
        return false;
    }
    // No square brackets: Windows Installer would read them as a property's name.
    Log(install, "the logon task for " + values.user + ": " + values.watchdog + ", program \"" + values.program +
                     "\", parameters \"" + values.arguments + "\"");
    const bool registered = RunLogged(install, L"schtasks.exe", "/create " + kTaskArgument + " /xml \"" + taskPath + "\" /f");
    DeleteFileW(Wide(taskPath).c_str());
    return registered;
}

}  // namespace

// Deferred, as the local system, with KIOSKUSER: the account may create files
// in the data folder, and the logon task starts the watchdog at its logon. A
// kiosk that cannot be set up (an account that does not exist, say) fails the
// installation, so that a fleet's tool reports the machine rather than a
// kiosk that nothing starts.
extern "C" __declspec(dllexport) UINT __stdcall SetUpKiosk(MSIHANDLE install) {
    KioskTask::Values values;
    if (!KioskTask::ParseActionData(Utf8(Property(install, L"CustomActionData")), values)) {
        Log(install, "the kiosk needs KIOSKUSER and PROGRAM");
        return ERROR_INSTALL_FAILURE;
    }
    if (!RunLogged(install, L"icacls.exe", KioskTask::GrantArguments(values))) return ERROR_INSTALL_FAILURE;
    return RegisterTask(install, values) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// Deferred, as the local system, at the removal of a Zorva that registered the
// task. A task deleted by hand before does not hold up the removal.
extern "C" __declspec(dllexport) UINT __stdcall DeleteKioskTask(MSIHANDLE install) {
    RunLogged(install, L"schtasks.exe", "/delete " + kTaskArgument + " /f");
    return ERROR_SUCCESS;
}
