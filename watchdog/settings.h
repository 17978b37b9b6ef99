// The settings file Zorvadog.ini: which keys, their defaults and ranges, and
// what is in force once [Defaults] and the program's own section are read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "watchdog/inifile.h"

namespace Settings {

struct KeepSettings {
    std::int32_t RestartLimit = 5;  // 0: no limit
    std::int32_t RestartMinutes = 10;
    std::int32_t FirstWaitSeconds = 60;
    std::int32_t LongestWaitMinutes = 30;
    std::int32_t WindowSeconds = 30;
    std::int32_t MemoryLimitMB = 0;        // 0: off
    std::int32_t DailyRestartMinute = -1;  // minutes after local midnight; -1: off
    std::int32_t CloseSeconds = 10;
    std::string LogFolder;  // as given in the file; empty: beside the watchdog
    std::int32_t AliveHours = 0;  // 0: off
    std::int32_t DialogSeconds = 0;  // 0: off
    // Read by every watchdog that finds the file, with K and R or without.
    std::int32_t LogMaxMB = 0;  // 0: no limit
    std::int32_t LogFiles = 5;
    // After an end with exit code 0 (R), how long to wait for a copy that
    // someone else starts (an updater) before starting one; 0: no wait.
    std::int32_t UpdaterWaitSeconds = 0;
};

// One section of the file: the value of each key it holds, keys spelled as in kKeys.
using Section = std::map<std::string, std::string>;

// Every key, in the order the settings record shows them.
extern const char* const kKeys[14];

struct Ignored {
    std::string section, key, value;  // section without brackets: "player.exe", "Defaults"
};
// A whole section that is never read has no key: IgnoredSection("c:\\kiosk\\player.exe").
Ignored IgnoredSection(const std::string& section);

struct Checked {
    KeepSettings settings;
    std::vector<Ignored> ignored;
};

constexpr char kDefaultsSection[] = "Defaults";

// The program's section name: its file name without its folder
// ("c:\\kiosk\\player.exe" -> "player.exe"; "" for an empty path). The folder
// ends at the last '\\', '/' or ':'. This form steps byte by byte; the one
// with a CharStep (CharNextA on Windows) never takes a trail byte for a '\\'.
std::string ProgramSection(const std::string& programPath);
std::string ProgramSection(const std::string& programPath, Arguments::CharStep step);

// Built-in defaults, then [Defaults], then the program's section: a valid
// value wins over what came before; an invalid one is ignored (the earlier
// value stays) and listed in `ignored`: [Defaults]' keys in kKeys order, then
// the program section's. A LogFolder with a '%' that no second one closes is
// invalid: unexpanded, it would name a folder wherever the watchdog started.
Checked CheckSettings(const Section& defaults, const Section& program, const std::string& programSection);

// A LogFolder, its environment variables expanded, as the watchdog uses it:
// a relative one ("logs") lies in the watchdog's folder (with its trailing
// separator), as the file itself does; one that names a drive, a root or a
// share stays as it is.
std::string BesideWatchdog(const std::string& logFolder, const std::string& watchdogFolder);

struct File {
    bool exists = false;
    Section defaults, program;
    // Sections that are never read, as written: a name with a folder in it, or
    // one that another section before it has already (in any case).
    std::vector<std::string> ignoredSections;
};
// What the watchdog takes from the file's sections: every key of kKeys from
// the first [Defaults] and the first [programSection] (none without a program).
// A key absent from a section is absent from its Section; one present with an
// empty value is there as "". `step` walks a name's characters.
File FileOf(const std::vector<IniFile::Section>& sections, const std::string& programSection, IniFile::Fold fold,
            Arguments::CharStep step);

// Platform layer (settings_win.cpp).
// FileOf the file at `iniPath`, a full path, read as Windows reads an INI file
// with or without a byte-order mark (UTF-8, UTF-16), in the ANSI code page.
// When the file does not exist `exists` is false and the rest empty.
File ReadFile(const std::string& iniPath, const std::string& programSection);
// The folder with environment variables expanded (BesideWatchdog then) and a
// trailing backslash, made (each missing level) if missing; "" when it cannot
// be expanded or made.
std::string MakeLogFolder(const std::string& folder, const std::string& watchdogFolder);

}  // namespace Settings
