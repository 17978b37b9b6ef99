// The commander's switch table, its help text, and the command contract with
// the shell's main window. Portable.
#pragma once
#include <string>
#include <vector>

namespace Commander {

// The command contract with the shell's main window.
constexpr char ShellWindowClass[] = "TZorvaWnd";
constexpr unsigned ShellCommandMessage = 0x0400;  // WM_USER
constexpr unsigned ShellCommandWParam = 220;
constexpr int ReloadCode = 254;

enum class SwitchAction { Send, Reload };

struct SwitchRow {
    const char* Switch;
    int Code;
    SwitchAction Action;
};

// Every row, in the order in which an argument is tested against them.
const std::vector<SwitchRow>& SwitchTable();
// The rows whose switch begins the (upper-cased) argument, in table order.
std::vector<SwitchRow> MatchingRows(const std::string& argument);

std::string HelpText();

}  // namespace Commander
