// The hold file's name and the text its record shows; see hold.h. The file
// is watched and read in hold_win.cpp.
#include "watchdog/hold.h"

#include "watchdog/settings.h"

namespace Hold {

std::string FileName(const std::string& programPath, Arguments::CharStep step) {
    // Named as the program's section of the settings file is, so that one
    // name stands for the program in both.
    const std::string name = Settings::ProgramSection(programPath, step);
    return name.empty() ? std::string() : name + ".hold";
}

std::string FirstLine(const std::string& text, Arguments::CharStep step) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kLongestText; ++characters) {
        // CR, LF and zero are never the trail byte of a double-byte character.
        const char c = text[at];
        if (c == '\r' || c == '\n' || c == '\0') break;
        const std::size_t next = step(text, at);
        at = next <= at ? at + 1 : next;
    }
    return text.substr(0, at < text.size() ? at : text.size());
}

std::uint64_t HeldMinutes(std::uint64_t ms) { return ms / 60000; }

}  // namespace Hold
