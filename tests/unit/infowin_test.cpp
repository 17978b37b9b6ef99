// Where the info popup and its text line go: centred, stacked below another
// watchdog's popup, the default size, and the text line inside the frame.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "watchdog/infowin/placement.h"

namespace {

using InfoWin::Placement;
using InfoWin::PopupSize;
using InfoWin::ScreenRect;

struct PopupCase {
    const char* name;
    int screenWidth, screenHeight;
    PopupSize size;
    std::optional<ScreenRect> previous;
    int x, y;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PopupCase& c, std::ostream* out) { *out << c.name; }

class PopupPlacementTest : public testing::TestWithParam<PopupCase> {};

TEST_P(PopupPlacementTest, GoesToTheCentreOrBelowTheOtherPopup) {
    const PopupCase& c = GetParam();
    const Placement at = InfoWin::PopupPlacement(c.screenWidth, c.screenHeight, c.size, c.previous);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(at.width, c.size.width);
    EXPECT_EQ(at.height, c.size.height);
}

INSTANTIATE_TEST_SUITE_P(
    InfoWin, PopupPlacementTest,
    testing::Values(
        PopupCase{"CentredOn1024x768", 1024, 768, {400, 40}, std::nullopt, 312, 364},
        PopupCase{"BelowTheFirstPopup", 1024, 768, {400, 40}, ScreenRect{312, 364, 712, 404}, 317, 405},
        // The third watchdog's popup goes below the second, whatever its own size.
        PopupCase{"BelowTheSecondPopup", 1024, 768, {200, 30}, ScreenRect{317, 405, 717, 445}, 322, 446},
        // The screen does not matter once another popup shows, even off screen.
        PopupCase{"BelowAPopupOffScreen", 1024, 768, {400, 40}, ScreenRect{900, 760, 1300, 800}, 905, 801},
        PopupCase{"OddSpareRoomRoundsDown", 1023, 767, {400, 40}, std::nullopt, 311, 363},
        PopupCase{"DefaultSizeCentred", 1024, 768, {200, 30}, std::nullopt, 412, 369},
        // Wider and taller than the screen: the halves truncate toward zero, so
        // -1.5 becomes -1 where a floor would give -2.
        PopupCase{"LargerThanTheScreenTruncatesTowardZero", 1024, 768, {1027, 771}, std::nullopt, -1, -1},
        PopupCase{"LargerThanTheScreenEven", 640, 480, {700, 500}, std::nullopt, -30, -10}),
    [](const testing::TestParamInfo<PopupCase>& info) { return std::string(info.param.name); });

TEST(InfoWinSize, ZeroStandsForTheDefaultEachOnItsOwn) {
    const struct {
        PopupSize configured;
        int width, height;
    } cases[] = {
        {{0, 0}, 200, 30},
        {{400, 40}, 400, 40},
        {{0, 40}, 200, 40},
        {{400, 0}, 400, 30},
        // Only 0 means unset: a negative size is passed on as it is.
        {{-1, -1}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.configured.width << " x " << c.configured.height);
        const PopupSize size = InfoWin::SizeOrDefault(c.configured);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(InfoWinText, LineSitsInsideTheFrameOfTheConfiguredHeightAndActualWidth) {
    const struct {
        int popupHeight, outerWidth;
        Placement expected;
    } cases[] = {
        {40, 400, {4, 10, 386, 16}},
        {30, 200, {4, 5, 186, 16}},
        // The width follows the window as it is, not as it was asked for.
        {40, 402, {4, 10, 388, 16}},
        {19, 400, {4, 0, 386, 16}},
        // Lower than the frame: -9 / 2 truncates to -4 (a floor would give -5).
        {10, 14, {4, -4, 0, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.popupHeight << " high, " << c.outerWidth << " wide");
        const Placement line = InfoWin::TextPlacement(c.popupHeight, c.outerWidth);
        EXPECT_EQ(line.x, c.expected.x);
        EXPECT_EQ(line.y, c.expected.y);
        EXPECT_EQ(line.width, c.expected.width);
        EXPECT_EQ(line.height, c.expected.height);
    }
}

}  // namespace
