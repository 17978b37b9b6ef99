// Placement arithmetic of the info popup; see placement.h.
#include "watchdog/infowin/placement.h"

namespace InfoWin {

namespace {
constexpr PopupSize kDefaultSize{200, 30};
constexpr int kStackShiftX = 5;  // a stacked popup sits this far right of the one above
constexpr int kStackGapY = 1;    // and this far below its bottom edge
constexpr int kTextX = 4;
constexpr int kTextHeight = 16;
// The 19 and 14 allow for the popup's dialog frame and a margin, so that the
// line sits centred inside the frame.
constexpr int kTextFrameHeight = 19;
constexpr int kTextFrameWidth = 14;
constexpr int kFontHeight = -11;
}  // namespace

int ScaleToDpi(int length, int dpi) {
    // A DPI that could not be read counts as the base: the popup stays as it was.
    if (dpi <= 0) dpi = kBaseDpi;
    // Halves away from zero, as MulDiv rounds, so that -11 and 11 scale alike.
    const long long product = static_cast<long long>(length) * dpi;
    const long long half = kBaseDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / kBaseDpi : -((-product + half) / kBaseDpi));
}

PopupSize SizeOrDefault(PopupSize configured) {
    // Only 0 means "not set": other values, even odd ones, are the caller's.
    if (configured.width == 0) configured.width = kDefaultSize.width;
    if (configured.height == 0) configured.height = kDefaultSize.height;
    return configured;
}

Placement PopupPlacement(int screenWidth, int screenHeight, PopupSize size,
                         const std::optional<ScreenRect>& previous, int dpi) {
    const int width = ScaleToDpi(size.width, dpi);
    const int height = ScaleToDpi(size.height, dpi);
    // C++ division truncates toward zero, as the popup's centring requires
    // (a popup wider than the screen by 3 goes to x -1, not -2).
    Placement placement{(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
    if (previous) {
        placement.x = previous->left + ScaleToDpi(kStackShiftX, dpi);
        placement.y = previous->bottom + ScaleToDpi(kStackGapY, dpi);
    }
    return placement;
}

Placement TextPlacement(int popupHeight, int outerWidth, int dpi) {
    // Each length scaled on its own, then combined as at the base DPI.
    return {ScaleToDpi(kTextX, dpi),
            (ScaleToDpi(popupHeight, dpi) - ScaleToDpi(kTextFrameHeight, dpi)) / 2,
            outerWidth - ScaleToDpi(kTextFrameWidth, dpi), ScaleToDpi(kTextHeight, dpi)};
}

int FontHeight(int dpi) { return ScaleToDpi(kFontHeight, dpi); }

}  // namespace InfoWin
