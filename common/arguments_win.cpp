// Win32 half of the argument list: the real command line, stepped with CharNextA.
#include <windows.h>

#include "common/arguments.h"

namespace Arguments {

namespace {

std::size_t CharNextStep(std::string_view text, std::size_t at) {
    // CharNextA needs the terminating zero, which GetCommandLineA provides.
    return static_cast<std::size_t>(CharNextA(text.data() + at) - text.data());
}

std::vector<std::string> SplitOwnCommandLine() {
    return SplitCommandLine(GetCommandLineA(), CharNextStep);
}

std::string ExecutablePath() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : MAX_PATH);
}

}  // namespace

int ArgumentCount() {
    const std::size_t found = SplitOwnCommandLine().size();
    return found == 0 ? 0 : static_cast<int>(found - 1);
}

std::string Argument(int i) {
    if (i == 0) return ExecutablePath();
    return ArgumentAt(SplitOwnCommandLine(), static_cast<std::size_t>(i));
}

std::vector<std::string> ArgumentList() {
    std::vector<std::string> list = SplitOwnCommandLine();
    if (list.empty()) list.emplace_back();
    list[0] = ExecutablePath();
    return list;
}

CharStep SystemCharStep() { return CharNextStep; }

}  // namespace Arguments
