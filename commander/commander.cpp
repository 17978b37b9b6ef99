// The commander's decisions: which switch sends which code, what the user is
// told, and how long it waits; the calls themselves go through Shell.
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

// The order is part of the contract: every row is tried for every argument.
const std::vector<SwitchRow> kSwitchTable = {
    {"/HLT", 253, SwitchAction::Send},  {"/RLD", 254, SwitchAction::Reload}, {"/U", 255, SwitchAction::Send},
    {"/WTR", 251, SwitchAction::Send},  {"/WTH", 252, SwitchAction::Send},   {"/WTM", 200, SwitchAction::Send},
    {"/WTS", 201, SwitchAction::Send},  {"/WBS", 202, SwitchAction::Send},   {"/WAS", 203, SwitchAction::Send},
    {"/SHD", 204, SwitchAction::Send},  {"/SHS", 205, SwitchAction::Send},   {"/SHB", 206, SwitchAction::Send},
    {"/SSD", 207, SwitchAction::Send},  {"/SSS", 208, SwitchAction::Send},   {"/SSB", 209, SwitchAction::Send},
    {"/SKD", 210, SwitchAction::Send},  {"/SKE", 211, SwitchAction::Send},   {"/MP", 212, SwitchAction::Send},
    {"/MS", 213, SwitchAction::Send},   {"/ME", 214, SwitchAction::Send},    {"/IR", 215, SwitchAction::Send},
    {"/-IR", 216, SwitchAction::Send},  {"/IN", 217, SwitchAction::Send},    {"/IS", 218, SwitchAction::Send},
    {"/-IS", 219, SwitchAction::Send},  {"/-UI", 220, SwitchAction::Send},   {"/SFL", 221, SwitchAction::Send},
    {"/SFR", 222, SwitchAction::Send},  {"/SFD", 223, SwitchAction::Send},   {"/FSL", 225, SwitchAction::Send},
    {"/FSR", 226, SwitchAction::Send},  {"/DCT", 227, SwitchAction::Send},   {"/DCS", 228, SwitchAction::Send},
};

// Line 18 holds two entries, and /SDT is listed although no row handles it:
// the list is shown as users have always seen it.
const char* const kHelpLines[] = {
    " /U\t- Unload Zorva from Memory",
    " /RLD\t- Reload Zorva",
    " /WTM\t- Zorva minimize",
    " /HLT\t- Zorva halt",
    " /WTR\t- Zorva restore",
    " /WTH\t- Zorva hide",
    " /WBS\t- Show Blank Screen",
    " /WTS\t- Show Task Window",
    " /WAS\t- Show Applications Window",
    " /IR\t- Set Zorva to Load on MS Windows start",
    " /-IR\t- Disable Zorva Load on MS Windows start",
    " /IN\t- Show Configuration and Create Shortcuts",
    " /IS\t- Make Shortcuts in Start Menu",
    " /-IS\t- Remove Shortcuts from Start Menu",
    " /-UI\t- Uninstall",
    " /SFL\t- Log Off",
    " /SFD\t- ShutDown",
    " /SFR\t- ShutDown and Reboot /FSL\t- Force Load",
    " /FSR\t- Force Reboot",
    " /SHD\t- Hide Desktop",
    " /SHS\t- Hide Start Menu",
    " /SHB\t- Hide Start Button",
    " /SSD\t- Show Desktop",
    " /SSS\t- Show Start Menu",
    " /SSB\t- Show Start Button",
    " /SKD\t- Disable System Keys",
    " /SKE\t- Enable System Keys",
    " /SDT\t- Destroy TaskBar & StartMenu",
    " /DCT\t- Set Desktop icons captions transparent",
    " /DCS\t- Show Desktop Contents",
    " /MS\t- Stop CD",
    " /ME\t- Eject CD",
    " /MP\t- Play CD",
};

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

const std::vector<SwitchRow>& SwitchTable() { return kSwitchTable; }

std::vector<SwitchRow> MatchingRows(const std::string& argument) {
    std::vector<SwitchRow> rows;
    for (const SwitchRow& row : kSwitchTable)
        if (Text::StartsWith(argument, row.Switch)) rows.push_back(row);
    return rows;
}

std::string HelpText() {
    std::string text;
    for (const char* line : kHelpLines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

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
