// The local date-and-time text of the log records, in the user's own formats.
#pragma once
#include <string>

namespace DateTime {

struct Moment {
    int year, month, day;       // month 1-12, day 1-31
    int dayOfWeek;              // 0 = Sunday
    int hour, minute, second;
};

// The user's short-date and long-time pictures ("M/d/yyyy", "h:mm:ss tt") with
// the names and designators they may refer to.
struct LocaleFormats {
    std::string shortDate;
    std::string longTime;
    std::string am, pm;
    std::string monthNames[12], monthAbbreviations[12];
    std::string dayNames[7], dayAbbreviations[7];
};

LocaleFormats UnitedStatesFormats();

std::string FormatDate(const Moment& moment, const LocaleFormats& formats);
std::string FormatTime(const Moment& moment, const LocaleFormats& formats);
// The date, then a blank and the time unless the moment is exactly midnight.
std::string DateTimeText(const Moment& moment, const LocaleFormats& formats);

// The current local date and time, and that in the user's formats (platform layer).
Moment LocalMoment();
std::string LocalDateTimeText();

}  // namespace DateTime
