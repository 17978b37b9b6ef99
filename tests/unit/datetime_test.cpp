// The date-time text with the user's pictures.
#include <gtest/gtest.h>

#include "common/datetime.h"

namespace {

using namespace DateTime;

TEST(DateTimeText, UnitedStates) {
    const LocaleFormats us = UnitedStatesFormats();
    struct Case {
        Moment moment;
        const char* expected;
    } cases[] = {
        {{2026, 12, 16, 3, 13, 19, 5}, "12/16/2026 1:19:05 PM"},
        {{2026, 1, 2, 5, 0, 0, 0}, "1/2/2026"},  // midnight: the date alone
        {{2026, 1, 2, 5, 0, 0, 1}, "1/2/2026 12:00:01 AM"},
        {{2026, 1, 2, 5, 12, 0, 0}, "1/2/2026 12:00:00 PM"},
        {{2026, 7, 4, 6, 23, 59, 59}, "7/4/2026 11:59:59 PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.moment, us), c.expected);
}

TEST(DateTimeText, OtherPictures) {
    LocaleFormats f = UnitedStatesFormats();
    f.shortDate = "dd.MM.yy 'week' ddd MMM gg";
    f.longTime = "HH:mm:ss t ''";
    const Moment m{2026, 3, 5, 4, 7, 8, 9};
    EXPECT_EQ(DateTimeText(m, f), "05.03.26 week Thu Mar  07:08:09 A '");
    f.shortDate = "dddd d MMMM yyyy";
    EXPECT_EQ(FormatDate(m, f), "Thursday 5 March 2026");
}

}  // namespace
