// The caption that every warning box carries, set once per program.
#include "common/warnbox.h"

namespace Warn {

namespace {
std::string caption;
}

void SetWarnCaption(const std::string& text) { caption = text; }
const std::string& WarnCaption() { return caption; }

}  // namespace Warn
