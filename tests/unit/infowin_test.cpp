// Where the info popup and its text line go: centred, stacked below another
// watchdog's popup, the default size, and the text line inside the frame, at
// 96 DPI as ever and in proportion at a raised system DPI.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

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
    int dpi;
    int x, y, width, height;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PopupCase& c, std::ostream* out) { *out << c.name; }

class PopupPlacementTest : public testing::TestWithParam<PopupCase> {};

TEST_P(PopupPlacementTest, GoesToTheCentreOrBelowTheOtherPopup) {
    const PopupCase& c = GetParam();
    const Placement at = InfoWin::PopupPlacement(c.screenWidth, c.screenHeight, c.size, c.previous, c.dpi);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(at.width, c.width);
    EXPECT_EQ(at.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    InfoWin, PopupPlacementTest,
    testing::Values(
        PopupCase{"CentredOn1024x768", 1024, 768, {400, 40}, std::nullopt, 96, 312, 364, 400, 40},
        PopupCase{"BelowTheFirstPopup", 1024, 768, {400, 40}, ScreenRect{312, 364, 712, 404}, 96, 317, 405, 400, 40},
        // The third watchdog's popup goes below the second, whatever its own size.
        PopupCase{"BelowTheSecondPopup", 1024, 768, {200, 30}, ScreenRect{317, 405, 717, 445}, 96, 322, 446, 200, 30},
        // The screen does not matter once another popup shows, even off screen.
        PopupCase{"BelowAPopupOffScreen", 1024, 768, {400, 40}, ScreenRect{900, 760, 1300, 800}, 96, 905, 801, 400,
                  40},
        PopupCase{"OddSpareRoomRoundsDown", 1023, 767, {400, 40}, std::nullopt, 96, 311, 363, 400, 40},
        PopupCase{"DefaultSizeCentred", 1024, 768, {200, 30}, std::nullopt, 96, 412, 369, 200, 30},
        // Wider and taller than the screen: the halves truncate toward zero, so
        // -1.5 becomes -1 where a floor would give -2.
        PopupCase{"LargerThanTheScreenTruncatesTowardZero", 1024, 768, {1027, 771}, std::nullopt, 96, -1, -1, 1027,
                  771},
        PopupCase{"LargerThanTheScreenEven", 640, 480, {700, 500}, std::nullopt, 96, -30, -10, 700, 500},
        // A raised system DPI: the size and the stacking offsets (5 and 1) in
        // proportion, halves rounded up (7.5 to 8, 1.5 to 2; 6.25 to 6, 1.25 to 1).
        PopupCase{"CentredAt144Dpi", 1536, 1152, {400, 40}, std::nullopt, 144, 468, 546, 600, 60},
        PopupCase{"BelowTheFirstPopupAt144Dpi", 1536, 1152, {400, 40}, ScreenRect{468, 546, 1068, 606}, 144, 476,
                  608, 600, 60},
        PopupCase{"CentredAt120Dpi", 1280, 960, {400, 40}, std::nullopt, 120, 390, 455, 500, 50},
        PopupCase{"BelowTheFirstPopupAt120Dpi", 1280, 960, {400, 40}, ScreenRect{390, 455, 890, 505}, 120, 396, 506,
                  500, 50},
        // A DPI that could not be read (GetDeviceCaps gives 0) leaves the popup as at 96.
        PopupCase{"UnreadableDpiCountsAs96", 1024, 768, {400, 40}, std::nullopt, 0, 312, 364, 400, 40}),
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
        int popupHeight, outerWidth, dpi;
        Placement expected;
    } cases[] = {
        {40, 400, 96, {4, 10, 386, 16}},
        {30, 200, 96, {4, 5, 186, 16}},
        // The width follows the window as it is, not as it was asked for.
        {40, 402, 96, {4, 10, 388, 16}},
        {19, 400, 96, {4, 0, 386, 16}},
        // Lower than the frame: -9 / 2 truncates to -4 (a floor would give -5).
        {10, 14, 96, {4, -4, 0, 16}},
        // 150 %: 4, 19, 14 and 16 become 6, 29, 21 and 24; the popup 60 high.
        {40, 600, 144, {6, 15, 579, 24}},
        // 125 %: 5, 24, 18 and 20; the popup 50 high.
        {40, 500, 120, {5, 13, 482, 20}},
        {40, 800, 192, {8, 21, 772, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.popupHeight << " high, " << c.outerWidth << " wide, " << c.dpi
                                        << " DPI");
        const Placement line = InfoWin::TextPlacement(c.popupHeight, c.outerWidth, c.dpi);
        EXPECT_EQ(line.x, c.expected.x);
        EXPECT_EQ(line.y, c.expected.y);
        EXPECT_EQ(line.width, c.expected.width);
        EXPECT_EQ(line.height, c.expected.height);
    }
}

TEST(InfoWinDpi, LengthsAndTheFontFollowTheSystemDpiRoundedAsMulDivDoes) {
    const struct {
        int length, dpi, expected;
    } cases[] = {
        {400, 96, 400}, {-11, 96, -11}, {400, 144, 600}, {40, 120, 50},
        // Halves away from zero, alike for both signs.
        {-11, 144, -17}, {11, 144, 17}, {5, 144, 8}, {1, 144, 2}, {-1, 144, -2},
        // Below a half, toward zero.
        {-11, 120, -14}, {1, 120, 1}, {0, 144, 0},
        // No DPI to be had: the base.
        {-11, 0, -11}, {400, -1, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InfoWin::ScaleToDpi(c.length, c.dpi), c.expected) << c.length << " at " << c.dpi << " DPI";
    // The popup's font: -11 ("MS Sans Serif", 8 points) at 96 DPI.
    for (const auto& [dpi, height] : {std::pair{96, -11}, {120, -14}, {144, -17}, {192, -22}, {0, -11}})
        EXPECT_EQ(InfoWin::FontHeight(dpi), height) << dpi << " DPI";
}

}  // namespace
