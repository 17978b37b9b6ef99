// The one way either program tells the user anything: a system-modal warning box.
#pragma once
#include <string>

namespace Warn {

// Set once at start-up; every box carries it as its caption.
void SetWarnCaption(const std::string& caption);
const std::string& WarnCaption();

// Blocks until the user dismisses the box (platform layer).
void WarnBox(const std::string& text);

}  // namespace Warn
