// Where the info popup and its text line go: plain arithmetic on sizes and
// rectangles, kept apart from the Win32 popup so that it is tested natively.
#pragma once
#include <optional>

namespace InfoWin {

// The DPI at which the popup's figures hold as written; at any other system
// DPI every length and the font follow it in proportion.
constexpr int kBaseDpi = 96;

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

// A length given at kBaseDpi, in pixels at `dpi`.
int ScaleToDpi(int length, int dpi);
PopupSize SizeOrDefault(PopupSize configured);
// Where a new popup of `size` (at kBaseDpi) goes on a screen of `dpi`;
// `previous` is another watchdog's popup when one is showing.
Placement PopupPlacement(int screenWidth, int screenHeight, PopupSize size,
                         const std::optional<ScreenRect>& previous, int dpi);
// The text control inside a popup of configured height `popupHeight` (at
// kBaseDpi) whose window is `outerWidth` pixels wide.
Placement TextPlacement(int popupHeight, int outerWidth, int dpi);
// The popup font's height for CreateFont (negative: the character height).
int FontHeight(int dpi);

}  // namespace InfoWin
