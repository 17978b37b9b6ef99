// The commander's pass over its arguments: when the shell is looked up, what is
// sent, what the user is told, and how long it waits; the calls go through Shell.
#include "commander/commander.h"

#include "commander/shell.h"
#include "common/text.h"
#include "common/warnbox.h"

namespace Commander {

namespace {

constexpr int kArgumentPauseMs = 500;
// Time the shell is given to end and start again before it is looked for anew.
constexpr int kReloadPauseMs = 5000;

const char kNotInMemory[] = "Error: Zorva not in memory!";
const char kUnknown[] = "Parameters is unknown, wrong or missing...";

// Without a shell the user hears and reads which switch could not be sent.
void SendShellCommand(Shell::ShellWindow window, const std::string& argument, int code) {
    if (window != 0) {
        Shell::SendCommand(window, code);
        return;
    }
    Shell::Beep();
    Warn::WarnBox(argument + "\n" + kNotInMemory);
}

// The pause and the new look-up happen whether or not the command reached a shell.
Shell::ShellWindow Reload(Shell::ShellWindow window, const std::string& argument) {
    SendShellCommand(window, argument, ReloadCode);
    Shell::Pause(kReloadPauseMs);
    return Shell::FindShellWindow();
}

// One argument: every matching row's action; an argument that matches none is
// reported, so that a mistyped switch is not passed over in silence.
void HandleArgument(const std::string& argument) {
    Shell::ShellWindow window = Shell::FindShellWindow();
    const std::vector<SwitchRow> rows = MatchingRows(argument);
    for (const SwitchRow& row : rows) {
        if (row.Action == SwitchAction::Reload)
            window = Reload(window, argument);
        else
            SendShellCommand(window, argument, row.Code);
    }
    if (rows.empty()) {
        Shell::Beep();
        Warn::WarnBox(argument + "\n" + kUnknown);
    }
}

}  // namespace

int RunCommander(const std::vector<std::string>& arguments) {
    Warn::SetWarnCaption("Zorva commander");
    if (arguments.size() <= 1) {
        Warn::WarnBox(HelpText());
        return 0;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        HandleArgument(Text::UpperCaseAscii(arguments[i]));
        // After every argument, the last included, whether or not it matched.
        Shell::Pause(kArgumentPauseMs);
    }
    return 0;
}

}  // namespace Commander
