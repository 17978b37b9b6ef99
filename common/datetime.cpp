// Formats a moment with Windows date and time pictures, so the text follows the
// user's locale without asking Windows to format it (and can be tested natively).
#include "common/datetime.h"

#include <cstdio>

namespace DateTime {

namespace {

std::string Padded(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Runs of the same picture letter; text in single quotes stands as written
// ('' is one quote); any other character is copied.
template <typename Expand>
std::string ApplyPicture(const std::string& picture, Expand expand) {
    std::string out;
    for (std::size_t at = 0; at < picture.size();) {
        const char c = picture[at];
        if (c == '\'' && at + 1 < picture.size() && picture[at + 1] == '\'') {
            out += '\'';
            at += 2;
            continue;
        }
        if (c == '\'') {
            ++at;
            while (at < picture.size()) {
                if (picture[at] == '\'') {
                    if (at + 1 < picture.size() && picture[at + 1] == '\'') {
                        out += '\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                out += picture[at++];
            }
            continue;
        }
        std::size_t run = 1;
        while (at + run < picture.size() && picture[at + run] == c) ++run;
        if (!expand(c, static_cast<int>(run), out)) out.append(run, c);
        at += run;
    }
    return out;
}

}  // namespace

LocaleFormats UnitedStatesFormats() {
    LocaleFormats f;
    f.shortDate = "M/d/yyyy";
    f.longTime = "h:mm:ss tt";
    f.am = "AM";
    f.pm = "PM";
    static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    static const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        f.monthNames[i] = kMonths[i];
        f.monthAbbreviations[i] = std::string(kMonths[i]).substr(0, 3);
    }
    for (int i = 0; i < 7; ++i) {
        f.dayNames[i] = kDays[i];
        f.dayAbbreviations[i] = std::string(kDays[i]).substr(0, 3);
    }
    return f;
}

std::string FormatDate(const Moment& m, const LocaleFormats& f) {
    return ApplyPicture(f.shortDate, [&](char c, int run, std::string& out) {
        switch (c) {
        case 'd':
            if (run <= 2) out += Padded(m.day, run);
            else out += (run == 3 ? f.dayAbbreviations : f.dayNames)[m.dayOfWeek % 7];
            return true;
        case 'M':
            if (run <= 2) out += Padded(m.month, run);
            else out += (run == 3 ? f.monthAbbreviations : f.monthNames)[(m.month + 11) % 12];
            return true;
        case 'y':
            if (run <= 2) out += Padded(m.year % 100, run);
            else out += Padded(m.year, 4);
            return true;
        case 'g':  // the era: nothing to show for the Gregorian calendar
            return true;
        default:
            return false;
        }
    });
}

std::string FormatTime(const Moment& m, const LocaleFormats& f) {
    return ApplyPicture(f.longTime, [&](char c, int run, std::string& out) {
        const int width = run >= 2 ? 2 : 1;
        switch (c) {
        case 'h': {
            const int twelve = m.hour % 12 == 0 ? 12 : m.hour % 12;
            out += Padded(twelve, width);
            return true;
        }
        case 'H': out += Padded(m.hour, width); return true;
        case 'm': out += Padded(m.minute, width); return true;
        case 's': out += Padded(m.second, width); return true;
        case 't': {
            const std::string& designator = m.hour < 12 ? f.am : f.pm;
            out += run == 1 ? designator.substr(0, 1) : designator;
            return true;
        }
        default:
            return false;
        }
    });
}

std::string DateTimeText(const Moment& m, const LocaleFormats& f) {
    std::string text = FormatDate(m, f);
    if (m.hour != 0 || m.minute != 0 || m.second != 0) text += " " + FormatTime(m, f);
    return text;
}

}  // namespace DateTime
