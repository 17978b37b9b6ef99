// Recording stand-ins for the watchdog's Win32 edge: each call is noted as a
// short line, and what the "platform" answers follows a script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Stub {

struct Script {
    std::vector<bool> answers;       // per poll; polls past the end go unanswered
    int windowGoneAfterPolls = -1;   // the window stops existing after this many polls
    bool windowExists = true;        // at start-up
    std::uint32_t windowOwner = 0xEF5;
    std::vector<std::string> titles{"Editor"};  // successive title reads; the last repeats
    bool terminateSucceeds = true;
    bool startSucceeds = true;
    bool dumpWritten = true;  // otherwise the dump fails with error 5
    // With K: the restarted processes are F00, F01, ... and their main windows
    // B00, B01, ... (0: none comes), each found after this long.
    bool mainWindowComes = true;
    std::uint32_t mainWindowWaitMs = 1000;
};

void Reset(const Script& script);
const std::vector<std::string>& Calls();
// The calls that start with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace Stub
