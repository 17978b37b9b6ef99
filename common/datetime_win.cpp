// Win32 half of the date-time text: the local time and the user's locale formats.
#include <windows.h>

#include "common/datetime.h"

namespace DateTime {

namespace {

std::string LocaleText(LCTYPE item) {
    char buffer[128] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length - 1)) : std::string();
}

LocaleFormats ReadUserFormats() {
    LocaleFormats f;
    f.shortDate = LocaleText(LOCALE_SSHORTDATE);
    f.longTime = LocaleText(LOCALE_STIMEFORMAT);
    f.am = LocaleText(LOCALE_S1159);
    f.pm = LocaleText(LOCALE_S2359);
    for (int i = 0; i < 12; ++i) {
        f.monthNames[i] = LocaleText(LOCALE_SMONTHNAME1 + i);
        f.monthAbbreviations[i] = LocaleText(LOCALE_SABBREVMONTHNAME1 + i);
    }
    // Windows counts day names from Monday.
    for (int i = 0; i < 7; ++i) {
        f.dayNames[(i + 1) % 7] = LocaleText(LOCALE_SDAYNAME1 + i);
        f.dayAbbreviations[(i + 1) % 7] = LocaleText(LOCALE_SABBREVDAYNAME1 + i);
    }
    return f;
}

}  // namespace

Moment LocalMoment() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond};
}

std::string LocalDateTimeText() {
    // The formats are read once; only the watchdog's log asks for them.
    static const LocaleFormats formats = ReadUserFormats();
    return DateTimeText(LocalMoment(), formats);
}

}  // namespace DateTime
