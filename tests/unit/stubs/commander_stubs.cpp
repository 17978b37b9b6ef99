// Recording stand-ins for the commander's Windows edge and Warn::WarnBox; linked
// only into commander_tests, so that they meet no other stand-in for the box.
#include "tests/unit/stubs/commander_stubs.h"

#include <cstdio>

#include "common/warnbox.h"

namespace {

std::vector<std::string> events;
std::vector<Shell::ShellWindow> script;
std::size_t nextWindow = 0;

std::string Hex(Shell::ShellWindow window) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(window));
    return text;
}

}  // namespace

namespace CommanderStubs {

void Reset(const std::vector<Shell::ShellWindow>& windows) {
    events.clear();
    script = windows;
    nextWindow = 0;
}

const std::vector<std::string>& Events() { return events; }

}  // namespace CommanderStubs

namespace Shell {

ShellWindow FindShellWindow() {
    ShellWindow window = 0;
    if (!script.empty()) window = script[nextWindow < script.size() ? nextWindow++ : script.size() - 1];
    events.push_back("find " + Hex(window));
    return window;
}

void SendCommand(ShellWindow window, int code) { events.push_back("send " + Hex(window) + " " + std::to_string(code)); }
void Beep() { events.push_back("beep"); }
void Pause(int milliseconds) { events.push_back("pause " + std::to_string(milliseconds)); }

}  // namespace Shell

namespace Warn {

void WarnBox(const std::string& text) { events.push_back("box " + WarnCaption() + "|" + text); }

}  // namespace Warn
