// The settings file's encoding mark, sections and keys; see inifile.h. The
// rules are those of Windows' own profile calls, which a file written for them
// is read with: a line that begins with ';' is a comment, a section name ends
// at its first ']', names and values lose the blanks around them, names match
// in any case, the first of two keys (or sections) of one name is the one read,
// and a value in a pair of quotes loses them.
#include "watchdog/inifile.h"

#include <utility>

namespace IniFile {

namespace {

// The blanks that Windows trims around names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

// No blank, CR or LF is ever the trail byte of a double-byte character (those
// are 0x40 and above), so trimming byte by byte is safe in every code page.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Windows keeps names and values as C strings: each ends at a zero byte.
std::string UpToZero(std::string text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.erase(zero);
    return text;
}

// Where the first ']' is, stepping by character so that the trail byte of a
// double-byte character (']' is 0x5D) is never taken for one; npos for none.
std::size_t FirstCloseBracket(const std::string& line, Arguments::CharStep step) {
    for (std::size_t at = 1; at < line.size();) {
        if (line[at] == ']') return at;
        const std::size_t next = step(line, at);
        at = next <= at ? at + 1 : next;
    }
    return std::string::npos;
}

}  // namespace

Unmarked Unmark(const std::string& bytes) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return {Encoding::Utf8, bytes.substr(3)};
    // An odd byte at the end of UTF-16 is half a character: dropped.
    const std::size_t units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return {Encoding::Utf16, bytes.substr(2, units * 2)};
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        std::string body = bytes.substr(2, units * 2);
        for (std::size_t at = 0; at < body.size(); at += 2) std::swap(body[at], body[at + 1]);
        return {Encoding::Utf16, body};
    }
    return {Encoding::Ansi, bytes};
}

std::vector<Section> Parse(const std::string& text, Arguments::CharStep step) {
    std::vector<Section> sections;
    for (std::size_t at = 0; at < text.size();) {
        // CR LF, LF or a lone CR ends a line; neither is ever a trail byte.
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Without its ']' the name runs to the end of the line; what
            // follows the ']' is not read.
            const std::size_t close = FirstCloseBracket(line, step);
            const std::size_t length = close == std::string::npos ? std::string::npos : close - 1;
            sections.push_back({UpToZero(Trimmed(line.substr(1, length))), {}});
            continue;
        }
        // Keys before the first section belong to none and are never read;
        // a line without '=' is no key. An '=' (0x3D) is never a trail byte.
        const std::size_t equals = line.find('=');
        if (sections.empty() || equals == std::string::npos) continue;
        Key key{UpToZero(Trimmed(line.substr(0, equals))), UpToZero(Trimmed(line.substr(equals + 1)))};
        if (!key.name.empty()) sections.back().keys.push_back(key);
    }
    return sections;
}

const Section* FindSection(const std::vector<Section>& sections, const std::string& name, Fold fold) {
    const std::string folded = fold(name);
    for (const Section& section : sections)
        if (fold(section.name) == folded) return &section;
    return nullptr;
}

bool FindValue(const Section& section, const std::string& name, Fold fold, std::string* value) {
    const std::string folded = fold(name);
    for (const Key& key : section.keys) {
        if (fold(key.name) != folded) continue;
        const std::string& v = key.value;
        // Both quotes the same (' or "): neither is ever a trail byte.
        const bool quoted = v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0];
        *value = quoted ? v.substr(1, v.size() - 2) : v;
        return true;
    }
    return false;
}

}  // namespace IniFile
