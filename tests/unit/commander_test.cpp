// The commander's switch table, help text and dispatch, with the Windows edge
// replaced by the recording stand-ins of stubs/commander_stubs.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "commander/commander.h"
#include "common/warnbox.h"
#include "tests/unit/stubs/commander_stubs.h"

namespace {

using Commander::SwitchAction;

struct ExpectedRow {
    std::string Switch;
    int Code;
};

// The contract's table, written out independently of the program's copy.
const ExpectedRow kExpectedTable[] = {
    {"/HLT", 253}, {"/RLD", 254}, {"/U", 255},   {"/WTR", 251}, {"/WTH", 252}, {"/WTM", 200}, {"/WTS", 201},
    {"/WBS", 202}, {"/WAS", 203}, {"/SHD", 204}, {"/SHS", 205}, {"/SHB", 206}, {"/SSD", 207}, {"/SSS", 208},
    {"/SSB", 209}, {"/SKD", 210}, {"/SKE", 211}, {"/MP", 212},  {"/MS", 213},  {"/ME", 214},  {"/IR", 215},
    {"/-IR", 216}, {"/IN", 217},  {"/IS", 218},  {"/-IS", 219}, {"/-UI", 220}, {"/SFL", 221}, {"/SFR", 222},
    {"/SFD", 223}, {"/FSL", 225}, {"/FSR", 226}, {"/DCT", 227}, {"/DCS", 228},
};

constexpr Shell::ShellWindow kShell = 0x1A0;
const std::string kBox = "box Zorva commander|";

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Runs the commander over `arguments` (program name added) against a shell
// found as `windows` says; returns the recorded events.
std::vector<std::string> RunWith(const std::vector<std::string>& arguments,
                             const std::vector<Shell::ShellWindow>& windows = {kShell}) {
    CommanderStubs::Reset(windows);
    Warn::SetWarnCaption("");
    std::vector<std::string> list = {"C:\\Zorva\\Zorvacmd.exe"};
    list.insert(list.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(Commander::RunCommander(list), 0);
    return CommanderStubs::Events();
}

std::vector<std::string> Sends(const std::vector<std::string>& events) {
    std::vector<std::string> sends;
    for (const std::string& event : events)
        if (event.rfind("send ", 0) == 0) sends.push_back(event);
    return sends;
}

TEST(CommanderSwitchTable, HoldsTheContractsRowsInOrder) {
    const std::vector<Commander::SwitchRow>& table = Commander::SwitchTable();
    ASSERT_EQ(table.size(), std::size(kExpectedTable));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(table[i].Switch, kExpectedTable[i].Switch);
        EXPECT_EQ(table[i].Code, kExpectedTable[i].Code);
        EXPECT_EQ(table[i].Action, table[i].Code == 254 ? SwitchAction::Reload : SwitchAction::Send);
    }
}

TEST(CommanderSwitchTable, CodesRunFrom200To228WithoutGapsBut224And251To255) {
    std::set<int> codes;
    for (const Commander::SwitchRow& row : Commander::SwitchTable()) codes.insert(row.Code);
    std::set<int> expected;
    for (int code = 200; code <= 228; ++code)
        if (code != 224) expected.insert(code);
    for (int code = 251; code <= 255; ++code) expected.insert(code);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(codes.size(), Commander::SwitchTable().size()) << "two rows share a code";
}

// Prefix matching is only unambiguous because of this.
TEST(CommanderSwitchTable, NoSwitchBeginsAnother) {
    for (const Commander::SwitchRow& a : Commander::SwitchTable())
        for (const Commander::SwitchRow& b : Commander::SwitchTable())
            if (&a != &b) EXPECT_NE(std::string(b.Switch).rfind(a.Switch, 0), 0u) << a.Switch << " begins " << b.Switch;
}

TEST(CommanderSwitchTable, EverySwitchSendsItsCodeOnceInAnyCaseAndWithATail) {
    for (const ExpectedRow& row : kExpectedTable) {
        for (const std::string& argument : {row.Switch, Lower(row.Switch), row.Switch + "X", Lower(row.Switch) + "9"}) {
            SCOPED_TRACE(argument);
            EXPECT_EQ(Sends(RunWith({argument})), (std::vector<std::string>{"send 1A0 " + std::to_string(row.Code)}));
        }
    }
}

TEST(CommanderSwitchTable, ArgumentsAndTheCodesTheySend) {
    const struct {
        std::string argument;
        std::vector<int> codes;  // empty: reported as unknown
    } cases[] = {
        {"/wtm", {200}},  {"/WTMX", {200}}, {"/UNLOAD", {255}}, {"/ui", {255}},   {"/-IR", {216}},
        {"/-ir", {216}},  {"/IR", {215}},   {"/irx", {215}},    {"/-IS", {219}},  {"/IS", {218}},
        {"/-UI", {220}},  {"/wtm/skd", {200}}, {"/sdt", {}},    {"/SDT", {}},     {"hello", {}},
        {"/", {}},        {"WTM", {}},      {"/WT", {}},        {"-IR", {}},      {"/-", {}},
        {" /WTM", {}},    {"/\xe9", {}},    {"/M\xc9", {}},     {"\xff/WTM", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("argument '" + c.argument + "'");
        const std::vector<std::string> events = RunWith({c.argument});
        std::vector<std::string> expected;
        for (int code : c.codes) expected.push_back("send 1A0 " + std::to_string(code));
        EXPECT_EQ(Sends(events), expected);
        const bool reported = std::find(events.begin(), events.end(), "beep") != events.end();
        EXPECT_EQ(reported, c.codes.empty());
    }
}

TEST(CommanderDispatch, EventsInOrder) {
    const Shell::ShellWindow wide = static_cast<Shell::ShellWindow>(0x7FF612340000ull);
    const std::string notInMemory = "\nError: Zorva not in memory!";
    const std::string unknown = "\nParameters is unknown, wrong or missing...";
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<Shell::ShellWindow> windows;
        std::vector<std::string> events;
    } cases[] = {
        {"two switches, one look-up and one pause each",
         {"/wtm", "/skd"},
         {kShell},
         {"find 1A0", "send 1A0 200", "pause 500", "find 1A0", "send 1A0 210", "pause 500"}},
        {"no shell: beep and the upper-cased switch above the error",
         {"/wtm"},
         {0},
         {"find 0", "beep", kBox + "/WTM" + notInMemory, "pause 500"}},
        {"the shell is looked up again for every argument",
         {"/wtm", "/skd", "/ske"},
         {kShell, 0, 0x2B0},
         {"find 1A0", "send 1A0 200", "pause 500", "find 0", "beep", kBox + "/SKD" + notInMemory, "pause 500",
          "find 2B0", "send 2B0 211", "pause 500"}},
        {"reload: 5 s for the shell to come back, then a new look-up",
         {"/rld", "/wtm"},
         {kShell, wide},
         {"find 1A0", "send 1A0 254", "pause 5000", "find 7FF612340000", "pause 500", "find 7FF612340000",
          "send 7FF612340000 200", "pause 500"}},
        {"reload without a shell still pauses and looks again",
         {"/Rld"},
         {0},
         {"find 0", "beep", kBox + "/RLD" + notInMemory, "pause 5000", "find 0", "pause 500"}},
        {"unknown arguments are reported and the known ones around them still sent",
         {"/wtm", "hello", "/sdt", "/skd"},
         {kShell},
         {"find 1A0", "send 1A0 200", "pause 500", "find 1A0", "beep", kBox + "HELLO" + unknown, "pause 500",
          "find 1A0", "beep", kBox + "/SDT" + unknown, "pause 500", "find 1A0", "send 1A0 210", "pause 500"}},
        {"an unknown argument is reported even without a shell",
         {"hello"},
         {0},
         {"find 0", "beep", kBox + "HELLO" + unknown, "pause 500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunWith(c.arguments, c.windows), c.events);
        EXPECT_EQ(Warn::WarnCaption(), "Zorva commander");
    }
}

TEST(CommanderDispatch, WithoutArgumentsOnlyTheHelpIsShown) {
    EXPECT_EQ(RunWith({}), (std::vector<std::string>{kBox + Commander::HelpText()}));
}

TEST(CommanderHelp, TextIsExact) {
    const std::string expected =
        " /U\t- Unload Zorva from Memory\n"
        " /RLD\t- Reload Zorva\n"
        " /WTM\t- Zorva minimize\n"
        " /HLT\t- Zorva halt\n"
        " /WTR\t- Zorva restore\n"
        " /WTH\t- Zorva hide\n"
        " /WBS\t- Show Blank Screen\n"
        " /WTS\t- Show Task Window\n"
        " /WAS\t- Show Applications Window\n"
        " /IR\t- Set Zorva to Load on MS Windows start\n"
        " /-IR\t- Disable Zorva Load on MS Windows start\n"
        " /IN\t- Show Configuration and Create Shortcuts\n"
        " /IS\t- Make Shortcuts in Start Menu\n"
        " /-IS\t- Remove Shortcuts from Start Menu\n"
        " /-UI\t- Uninstall\n"
        " /SFL\t- Log Off\n"
        " /SFD\t- ShutDown\n"
        " /SFR\t- ShutDown and Reboot /FSL\t- Force Load\n"
        " /FSR\t- Force Reboot\n"
        " /SHD\t- Hide Desktop\n"
        " /SHS\t- Hide Start Menu\n"
        " /SHB\t- Hide Start Button\n"
        " /SSD\t- Show Desktop\n"
        " /SSS\t- Show Start Menu\n"
        " /SSB\t- Show Start Button\n"
        " /SKD\t- Disable System Keys\n"
        " /SKE\t- Enable System Keys\n"
        " /SDT\t- Destroy TaskBar & StartMenu\n"
        " /DCT\t- Set Desktop icons captions transparent\n"
        " /DCS\t- Show Desktop Contents\n"
        " /MS\t- Stop CD\n"
        " /ME\t- Eject CD\n"
        " /MP\t- Play CD";
    EXPECT_EQ(Commander::HelpText(), expected);
}

// Every switch the table handles is listed, and /SDT is the one listed extra.
TEST(CommanderHelp, ListsEverySwitchOfTheTableAndSdt) {
    std::istringstream lines(Commander::HelpText());
    std::set<std::string> listed;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        for (std::size_t at = line.find(" /"); at != std::string::npos; at = line.find(" /", at + 1)) {
            const std::size_t tab = line.find('\t', at);
            if (tab != std::string::npos) listed.insert(line.substr(at + 1, tab - at - 1));
        }
    }
    EXPECT_EQ(count, 33);
    std::set<std::string> expected = {"/SDT"};
    for (const ExpectedRow& row : kExpectedTable) expected.insert(row.Switch);
    EXPECT_EQ(listed, expected);
}

}  // namespace
