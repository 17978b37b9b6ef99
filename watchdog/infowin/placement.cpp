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
}  // namespace

PopupSize SizeOrDefault(PopupSize configured) {
    // Only 0 means "not set": other values, even odd ones, are the caller's.
    if (configured.width == 0) configured.width = kDefaultSize.width;
    if (configured.height == 0) configured.height = kDefaultSize.height;
    return configured;
}

Placement PopupPlacement(int screenWidth, int screenHeight, PopupSize size,
                         const std::optional<ScreenRect>& previous) {
    // C++ division truncates toward zero, as the popup's centring requires
    // (a popup wider than the screen by 3 goes to x -1, not -2).
    Placement placement{(screenWidth - size.width) / 2, (screenHeight - size.height) / 2, size.width,
                        size.height};
    if (previous) {
        placement.x = previous->left + kStackShiftX;
        placement.y = previous->bottom + kStackGapY;
    }
    return placement;
}

Placement TextPlacement(int popupHeight, int outerWidth) {
    return {kTextX, (popupHeight - kTextFrameHeight) / 2, outerWidth - kTextFrameWidth, kTextHeight};
}

}  // namespace InfoWin
