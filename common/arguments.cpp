// Command-line splitting. Kept free of Windows so the rules can be tested natively.
#include "common/arguments.h"

namespace Arguments {

namespace {

bool IsSeparator(char c) {
    const unsigned char code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// A step that goes nowhere or past the end would hang or overrun the walk.
std::size_t Next(std::string_view text, std::size_t at, CharStep step) {
    const std::size_t next = step(text, at);
    if (next <= at) return at + 1;
    return next > text.size() ? text.size() : next;
}

}  // namespace

std::size_t ByteStep(std::string_view, std::size_t at) { return at + 1; }

std::vector<std::string> SplitCommandLine(std::string_view line, CharStep step) {
    std::vector<std::string> list;
    std::size_t at = 0;
    for (;;) {
        // Separators, and quote pairs where an argument would begin.
        while (at < line.size()) {
            if (IsSeparator(line[at])) {
                at = Next(line, at, step);
            } else if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
                at += 2;
            } else {
                break;
            }
        }
        std::string argument;
        bool quoted = false;
        while (at < line.size()) {
            const char c = line[at];
            const std::size_t next = Next(line, at, step);
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && IsSeparator(c)) {
                break;
            } else {
                argument.append(line.substr(at, next - at));
            }
            at = next;
        }
        // Only the end of the line yields an empty argument.
        if (argument.empty()) return list;
        list.push_back(std::move(argument));
    }
}

std::string FolderOf(std::string_view path, CharStep step) {
    std::size_t end = 0;
    for (std::size_t at = 0; at < path.size(); at = Next(path, at, step))
        if (path[at] == '\\' || path[at] == ':') end = at + 1;
    return std::string(path.substr(0, end));
}

const std::string& ArgumentAt(const std::vector<std::string>& list, std::size_t i) {
    static const std::string kEmpty;
    return i < list.size() ? list[i] : kEmpty;
}

}  // namespace Arguments
