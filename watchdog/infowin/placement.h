// Where the info popup and its text line go: plain arithmetic on sizes and
// rectangles, kept apart from the Win32 popup so that it is tested natively.
#pragma once
#include <optional>

namespace InfoWin {

struct PopupSize {
    int width = 0;
    int height = 0;
};

// A window's screen rectangle, edges as Windows gives them.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

PopupSize SizeOrDefault(PopupSize configured);
// Where a new popup of `size` goes; `previous` is another watchdog's popup
// when one is showing.
Placement PopupPlacement(int screenWidth, int screenHeight, PopupSize size,
                         const std::optional<ScreenRect>& previous);
// The text control inside a popup of configured height `popupHeight` whose
// window is `outerWidth` wide.
Placement TextPlacement(int popupHeight, int outerWidth);

}  // namespace InfoWin
