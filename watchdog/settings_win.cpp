// Win32 half of the settings file: its bytes read and brought to the ANSI
// code page, and the log folder expanded and made.
#include <windows.h>

#include <vector>

#include "watchdog/settings.h"

namespace IniFile {

// UTF-8 and UTF-16 text in the ANSI code page, as the watchdog's paths and
// records are. A character the code page lacks becomes '?' (so a folder with
// one cannot be made, and is reported), never a look-alike of another: no
// best fit, which might turn a foreign slash into a backslash.
std::string AnsiText(const Unmarked& unmarked) {
    if (unmarked.encoding == Encoding::Ansi || unmarked.body.empty()) return unmarked.body;
    std::wstring wide;
    if (unmarked.encoding == Encoding::Utf16) {
        wide.resize(unmarked.body.size() / 2);
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(unmarked.body[2 * i]) |
                                           static_cast<unsigned char>(unmarked.body[2 * i + 1]) << 8);
    } else {
        const int size = static_cast<int>(unmarked.body.size());
        const int length = MultiByteToWideChar(CP_UTF8, 0, unmarked.body.data(), size, nullptr, 0);
        if (length <= 0) return std::string();
        wide.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, unmarked.body.data(), size, &wide[0], length);
    }
    if (wide.empty()) return std::string();
    // The flag is refused where the ANSI code page is UTF-8 itself.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int units = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), units, &text[0], length, nullptr, nullptr);
    return text;
}

}  // namespace IniFile

namespace Settings {

namespace {

// The file is read whole; a settings file is a few hundred bytes, and one of
// more than this is cut rather than take the watchdog's memory.
constexpr DWORD kLongestFile = 16 * 1024 * 1024;

// The file's bytes, shared as the profile calls share it (an editor may hold
// it open). An existing file that cannot be read reads as empty, as it does
// for them.
std::string FileBytes(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    std::vector<char> chunk(64 * 1024);
    DWORD read = 0;
    while (bytes.size() < kLongestFile && ::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) &&
           read > 0)
        bytes.append(chunk.data(), read);
    CloseHandle(file);
    if (bytes.size() > kLongestFile) bytes.resize(kLongestFile);
    return bytes;
}

// Upper case as the system folds names for the profile calls.
std::string SystemFold(std::string text) {
    if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ExpandEnvironmentStringsA leaves a variable that is not set as it stands,
// which would make a folder named "%NAME%" wherever the watchdog was started.
// Paired as the call pairs them; a '%' is never a trail byte.
bool EveryVariableIsSet(const std::string& folder) {
    for (std::size_t open = folder.find('%'); open != std::string::npos;) {
        const std::size_t close = folder.find('%', open + 1);
        if (close == std::string::npos) return true;
        const std::string name = folder.substr(open + 1, close - open - 1);
        if (!name.empty() && GetEnvironmentVariableA(name.c_str(), nullptr, 0) == 0 &&
            GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return false;
        open = folder.find('%', close + 1);
    }
    return true;
}

}  // namespace

File ReadFile(const std::string& iniPath, const std::string& programSection) {
    const DWORD attributes = GetFileAttributesA(iniPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return File();
    const Arguments::CharStep step = Arguments::SystemCharStep();
    const std::string text = IniFile::AnsiText(IniFile::Unmark(FileBytes(iniPath)));
    return FileOf(IniFile::Parse(text, step), programSection, SystemFold, step);
}

std::string MakeLogFolder(const std::string& folder, const std::string& watchdogFolder) {
    if (!EveryVariableIsSet(folder)) return std::string();
    std::string expanded;
    for (DWORD size = 256;;) {
        std::vector<char> buffer(size);
        const DWORD needed = ExpandEnvironmentStringsA(folder.c_str(), buffer.data(), size);
        if (needed == 0) return std::string();
        // The count includes the terminating zero; one byte is kept spare, as
        // the ANSI call may need one more for a double-byte code page.
        if (needed < size) {
            expanded = buffer.data();
            break;
        }
        size = needed + 1;
    }
    // Relative only now that its variables are expanded: one that names a
    // relative folder lies beside the watchdog too.
    expanded = BesideWatchdog(expanded, watchdogFolder);

    // Where each separator is, stepping by character so that a trail byte of
    // a double-byte character is never taken for a backslash.
    std::vector<std::size_t> separators;
    for (std::size_t at = 0; at < expanded.size();) {
        if (IsSeparator(expanded[at])) separators.push_back(at);
        const std::size_t next = static_cast<std::size_t>(CharNextA(expanded.c_str() + at) - expanded.c_str());
        at = next > at ? next : at + 1;
    }
    // Trailing separators go; the root ("c:\", "\") keeps its own.
    std::size_t end = expanded.size();
    while (!separators.empty() && separators.back() + 1 == end && end > 1 && expanded[end - 2] != ':') {
        --end;
        separators.pop_back();
    }
    const std::string path = expanded.substr(0, end);
    if (path.empty()) return std::string();

    // Each level in turn, from the top. A level that cannot be made is not
    // reported on its own: a drive, a share or a level already there fails
    // here too; whether the whole folder is there in the end decides.
    for (const std::size_t at : separators)
        if (at > 0) CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string();
    // Only a root still ends in a separator (a last byte 0x5C may be a trail byte).
    const bool root = !separators.empty() && separators.back() + 1 == end;
    return root ? path : path + "\\";
}

}  // namespace Settings
