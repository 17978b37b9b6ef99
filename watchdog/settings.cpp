// The keys of the settings file and their checks; see settings.h. The file
// itself is read in settings_win.cpp; its records are made in eventlog_keep.cpp.
#include "watchdog/settings.h"

namespace Settings {

const char* const kKeys[14] = {"RestartLimit",  "RestartMinutes", "FirstWaitSeconds", "LongestWaitMinutes",
                               "WindowSeconds", "MemoryLimitMB",  "DailyRestart",     "CloseSeconds",
                               "LogFolder",     "AliveHours",     "DialogSeconds",    "LogMaxMB",
                               "LogFiles",      "UpdaterWaitSeconds"};

namespace {

enum class Kind { Number, Daily, Folder };

// How each key is checked and where it goes, in kKeys order.
struct Rule {
    Kind kind;
    std::int32_t least, most;  // of a Number
    std::int32_t KeepSettings::*number;
};

constexpr Rule kRules[] = {
    {Kind::Number, 0, 1000, &KeepSettings::RestartLimit},
    {Kind::Number, 1, 1440, &KeepSettings::RestartMinutes},
    {Kind::Number, 1, 86400, &KeepSettings::FirstWaitSeconds},
    {Kind::Number, 1, 1440, &KeepSettings::LongestWaitMinutes},
    {Kind::Number, 1, 3600, &KeepSettings::WindowSeconds},
    {Kind::Number, 0, 1048576, &KeepSettings::MemoryLimitMB},
    {Kind::Daily, 0, 0, &KeepSettings::DailyRestartMinute},
    {Kind::Number, 0, 3600, &KeepSettings::CloseSeconds},
    {Kind::Folder, 0, 0, nullptr},
    {Kind::Number, 0, 8760, &KeepSettings::AliveHours},
    {Kind::Number, 0, 86400, &KeepSettings::DialogSeconds},
    // The log is copied aside, under the turn the other watchdogs wait up to
    // a second for, when it reaches LogMaxMB.
    {Kind::Number, 0, 100, &KeepSettings::LogMaxMB},
    {Kind::Number, 1, 100, &KeepSettings::LogFiles},
    {Kind::Number, 0, 3600, &KeepSettings::UpdaterWaitSeconds},
};
static_assert(sizeof kRules / sizeof kRules[0] == sizeof kKeys / sizeof kKeys[0], "a rule for every key");

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Decimal digits only: a sign, a blank inside or a hexadecimal prefix is no number.
bool ParseNumber(const std::string& text, std::int32_t least, std::int32_t most, std::int32_t* value) {
    if (text.empty()) return false;
    std::int64_t number = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        number = number * 10 + (c - '0');
        // Stopped here, however many digits follow, so that it never overflows.
        if (number > most) return false;
    }
    if (number < least) return false;
    *value = static_cast<std::int32_t>(number);
    return true;
}

// "H:MM" or "HH:MM", 24-hour; empty is off.
bool ParseDaily(const std::string& text, std::int32_t* minuteOfDay) {
    if (text.empty()) {
        *minuteOfDay = -1;
        return true;
    }
    const std::size_t colon = text.find(':');
    if (colon != 1 && colon != 2) return false;
    if (text.size() != colon + 3) return false;
    std::int32_t hour = 0, minute = 0;
    if (!ParseNumber(text.substr(0, colon), 0, 23, &hour)) return false;
    if (!ParseNumber(text.substr(colon + 1), 0, 59, &minute)) return false;
    *minuteOfDay = hour * 60 + minute;
    return true;
}

// Paired as ExpandEnvironmentStringsA pairs them, from the left. A '%' is
// never the trail byte of a double-byte character.
bool EveryPercentPaired(const std::string& folder) {
    std::size_t count = 0;
    for (const char c : folder) count += c == '%';
    return count % 2 == 0;
}

bool Accept(const Rule& rule, const std::string& value, KeepSettings& settings) {
    switch (rule.kind) {
    case Kind::Number:
        return ParseNumber(value, rule.least, rule.most, &(settings.*rule.number));
    case Kind::Daily:
        return ParseDaily(value, &(settings.*rule.number));
    case Kind::Folder:
        if (!EveryPercentPaired(value)) return false;
        settings.LogFolder = value;
        return true;
    }
    return false;
}

bool HoldsFolder(const std::string& name, Arguments::CharStep step) {
    for (std::size_t at = 0; at < name.size();) {
        if (name[at] == '\\' || name[at] == '/') return true;
        const std::size_t next = step(name, at);
        at = next <= at ? at + 1 : next;
    }
    return false;
}

Section Values(const IniFile::Section* section, IniFile::Fold fold) {
    Section values;
    if (!section) return values;
    for (const char* key : kKeys) {
        std::string value;
        if (IniFile::FindValue(*section, key, fold, &value)) values[key] = value;
    }
    return values;
}

void Apply(const Section& section, const std::string& name, Checked& checked) {
    for (std::size_t i = 0; i < sizeof kRules / sizeof kRules[0]; ++i) {
        const auto found = section.find(kKeys[i]);
        if (found == section.end()) continue;
        const std::string value = Trimmed(found->second);
        if (!Accept(kRules[i], value, checked.settings)) checked.ignored.push_back({name, kKeys[i], value});
    }
}

}  // namespace

std::string ProgramSection(const std::string& programPath) { return ProgramSection(programPath, Arguments::ByteStep); }

std::string ProgramSection(const std::string& programPath, Arguments::CharStep step) {
    std::size_t name = 0;
    for (std::size_t at = 0; at < programPath.size();) {
        const char c = programPath[at];
        if (c == '\\' || c == '/' || c == ':') name = at + 1;
        const std::size_t next = step(programPath, at);
        // A step that goes nowhere or past the end would hang or overrun the walk.
        at = next <= at ? at + 1 : next;
    }
    return programPath.substr(name);
}

Checked CheckSettings(const Section& defaults, const Section& program, const std::string& programSection) {
    Checked checked;
    Apply(defaults, kDefaultsSection, checked);
    Apply(program, programSection, checked);
    return checked;
}

Ignored IgnoredSection(const std::string& section) { return {section, "", ""}; }

File FileOf(const std::vector<IniFile::Section>& sections, const std::string& programSection, IniFile::Fold fold,
            Arguments::CharStep step) {
    File file;
    file.exists = true;
    file.defaults = Values(IniFile::FindSection(sections, kDefaultsSection, fold), fold);
    // Without a program (a process id alone) there is no section of its own.
    if (!programSection.empty()) file.program = Values(IniFile::FindSection(sections, programSection, fold), fold);
    // A section is looked for by a file name alone, and only the first of a
    // name is read: the others would be passed over without a word.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::string& name = sections[i].name;
        bool ignored = HoldsFolder(name, step);
        for (std::size_t before = 0; before < i && !ignored; ++before)
            ignored = fold(sections[before].name) == fold(name);
        if (ignored) file.ignoredSections.push_back(name);
    }
    return file;
}

std::string BesideWatchdog(const std::string& logFolder, const std::string& watchdogFolder) {
    const bool rooted = !logFolder.empty() && (logFolder[0] == '\\' || logFolder[0] == '/');
    const bool drive = logFolder.size() >= 2 && logFolder[1] == ':';
    return rooted || drive ? logFolder : watchdogFolder + logFolder;
}

}  // namespace Settings
