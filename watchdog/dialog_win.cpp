// Win32 half of the box rule: whether the guarded process is in a box, read
// from its windows without sending them anything (a hung program's windows
// answer nothing).
#include <windows.h>

#include "watchdog/dialogrule.h"
#include "watchdog/guard_win.h"

namespace DialogRule {

namespace {

struct Search {
    DWORD processId;
    HWND main;
    HWND topEnabled = nullptr;  // the process's enabled window shown last (the topmost)
    HWND loneDialog = nullptr;  // a dialog of the process without an owner
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || window == search->main || !IsWindowVisible(window)) return TRUE;
    // EnumWindows goes from the top of the Z order down.
    if (!search->topEnabled && IsWindowEnabled(window)) search->topEnabled = window;
    if (!search->loneDialog && !GetWindow(window, GW_OWNER)) {
        char className[8] = {};
        // "#32770", the dialog class: message boxes and the dialogs of the dialog manager.
        if (GetClassNameA(window, className, sizeof className) == 6 && lstrcmpA(className, "#32770") == 0)
            search->loneDialog = window;
    }
    return TRUE;
}

std::string TitleOf(HWND window) {
    if (!window) return std::string();
    // Of another process's window, Windows reads the title it keeps without
    // sending WM_GETTEXT: a hung program cannot hold this up. Room for 100
    // characters of any code page, double-byte and UTF-8 included.
    char title[512] = {};
    const int length = GetWindowTextA(window, title, sizeof title);
    return BoxTitle(std::string_view(title, length > 0 ? static_cast<std::size_t>(length) : 0),
                    Arguments::SystemCharStep());
}

}  // namespace

Box LookForBox(std::uint32_t processId, std::uint32_t mainWindow) {
    const HWND main = Guard::AsWindow(mainWindow);
    Search search{processId, main};
    // A disabled main window: a modal window owns the input. IsWindowEnabled
    // of a window that is gone is false too; that window's end is the
    // monitor's to see, not a box.
    const bool disabled = IsWindow(main) && !IsWindowEnabled(main);
    EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&search));
    Box box;
    if (disabled) {
        box.seen = true;
        // The window the main window's input went to: the box it owns. One
        // that the main window does not own (a dialog of another toolkit, of
        // another thread) is the process's enabled window shown last.
        const HWND popup = GetLastActivePopup(main);
        const bool owned = popup && popup != main && IsWindowVisible(popup) && IsWindowEnabled(popup);
        box.title = TitleOf(owned ? popup : search.topEnabled);
    } else if (search.loneDialog) {
        box.seen = true;
        box.title = TitleOf(search.loneDialog);
    }
    return box;
}

}  // namespace DialogRule
