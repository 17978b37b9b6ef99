// The switch table and the help text: what the commander knows, kept apart
// from what it does with it.
#include "commander/switches.h"

#include "common/text.h"

namespace Commander {

namespace {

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

}  // namespace Commander
