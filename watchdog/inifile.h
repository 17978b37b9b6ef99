// The settings file's text read as Windows' profile calls read an INI file:
// the mark of its encoding, then its sections and their keys.
#pragma once
#include <string>
#include <vector>

#include "common/arguments.h"

namespace IniFile {

// Utf16 is little-endian: a big-endian body is turned round when unmarked.
enum class Encoding { Ansi, Utf8, Utf16 };

struct Unmarked {
    Encoding encoding = Encoding::Ansi;
    std::string body;  // the bytes after the mark
};

// The file's bytes without their byte-order mark, and what the mark says;
// bytes without a mark are text in the ANSI code page.
Unmarked Unmark(const std::string& bytes);

struct Key {
    std::string name, value;  // trimmed; the value still in its quotes
};

struct Section {
    std::string name;  // as written between the brackets, trimmed
    std::vector<Key> keys;
};

// The sections of `text` (ANSI code page) in the order of the file, repeats
// included; `step` walks its characters.
std::vector<Section> Parse(const std::string& text, Arguments::CharStep step);

// Upper case as the system compares names (CharUpperBuffA on Windows).
using Fold = std::string (*)(std::string text);

// The first section called `name`, in any case; nullptr when there is none.
// A section named again later is never read.
const Section* FindSection(const std::vector<Section>& sections, const std::string& name, Fold fold);

// The value of the section's first key called `name` (any case), out of a
// pair of quotes around it; false when the section has no such key.
bool FindValue(const Section& section, const std::string& name, Fold fold, std::string* value);

// Platform layer (settings_win.cpp): the text of `unmarked` in the ANSI code
// page, as the watchdog's paths and records are.
std::string AnsiText(const Unmarked& unmarked);

}  // namespace IniFile
