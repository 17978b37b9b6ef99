// The commander's pass over its arguments: each switch becomes a command for
// the shell, each unknown argument a report. Portable.
#pragma once
#include <string>
#include <vector>

#include "commander/switches.h"

namespace Commander {

// `arguments[0]` is the executable's path. Returns the exit code, always 0.
int RunCommander(const std::vector<std::string>& arguments);

}  // namespace Commander
