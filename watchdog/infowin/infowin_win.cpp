// Win32 half of the info popup: the popup thread with its window and message
// loop, and the three calls the monitor makes on it from the main thread.
#include <windows.h>

#include <atomic>
#include <optional>

#include "watchdog/infowin/infowin.h"
#include "watchdog/infowin/placement.h"
#include "watchdog/infowin/stopgate.h"

namespace InfoWin {

namespace {

constexpr char kClassName[] = "~InfoWin";
constexpr char kTitle[] = "Information!";
constexpr UINT kClassStyle = CS_CLASSDC | CS_PARENTDC | CS_NOCLOSE;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr DWORD kStyle = WS_POPUP | WS_DLGFRAME;
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | SS_CENTER;
constexpr WPARAM kEndControl = 0x4401;
constexpr WPARAM kHideControl = 0x4402;
constexpr DWORD kShowStepMs = 25;
// InfoWinShow gives up after this long, so that the monitor's loop never hangs
// on a popup that cannot be made.
constexpr DWORD kShowLimitMs = 2000;
constexpr DWORD kClosePauseMs = 5;

// Shared by the main thread and the popup thread without a lock: each is one
// word, and no decision needs two of them at once. Atomic words, so that the
// two threads never race on them. The stop flag lives in stopgate.cpp.
std::atomic<HANDLE> popupThread{nullptr};
std::atomic<DWORD> popupThreadId{0};
// Cleared before the popup is destroyed: a window handle's value comes back
// in time as another program's window, which must never get our posts.
std::atomic<HWND> popupWindow{nullptr};
// Read by InfoWinSetText on the main thread.
std::atomic<HWND> textControl{nullptr};
// Set by the main thread; the popup thread turns 0 into the default.
std::atomic<int> popupWidth{0};
std::atomic<int> popupHeight{0};

// Popup thread only.
HFONT font = nullptr;
// The system DPI, read when the popup is made; the manifest makes the
// watchdog aware of it, so Windows leaves the scaling to the popup.
int popupDpi = kBaseDpi;

// `window` if it still is one of the popup thread's windows, else nullptr.
HWND OnPopupThread(HWND window) {
    if (!window) return nullptr;
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    return thread != 0 && thread == popupThreadId.load() && process == GetCurrentProcessId() ? window : nullptr;
}

void LayOutText(HWND popup) {
    const HWND text = textControl.load();
    if (!text) return;  // WM_SIZE comes during creation, before the control exists
    RECT outer;
    GetWindowRect(popup, &outer);
    const Placement line = TextPlacement(popupHeight.load(), outer.right - outer.left, popupDpi);
    MoveWindow(text, line.x, line.y, line.width, line.height, TRUE);
}

LRESULT CALLBACK PopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
        // Nobody but the popup thread's clean-up may end the popup.
        return 1;
    case WM_SIZE:
        LayOutText(window);
        return 0;
    case WM_LBUTTONUP:
        OutputDebugStringA("click");
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterPopupClass(HINSTANCE instance) {
    WNDCLASSA popupClass = {};
    popupClass.style = kClassStyle;
    popupClass.lpfnWndProc = PopupProcedure;
    popupClass.hInstance = instance;
    popupClass.hIcon = LoadIconA(instance, "MAINICON");
    popupClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    popupClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    popupClass.lpszClassName = kClassName;
    RegisterClassA(&popupClass);
}

// The other watchdog's popup that this one goes below, if one is showing.
std::optional<ScreenRect> PopupAbove() {
    const HWND other = FindWindowA(kClassName, nullptr);
    RECT rect;
    if (!other || !GetWindowRect(other, &rect)) return std::nullopt;
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

HWND CreatePopup(HINSTANCE instance) {
    const HDC screen = GetDC(nullptr);
    const int screenWidth = GetDeviceCaps(screen, HORZRES);
    const int screenHeight = GetDeviceCaps(screen, VERTRES);
    // One figure for both directions: Windows' system DPI is the same across and down.
    popupDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    const PopupSize size = SizeOrDefault({popupWidth.load(), popupHeight.load()});
    popupWidth = size.width;
    popupHeight = size.height;
    const Placement at = PopupPlacement(screenWidth, screenHeight, size, PopupAbove(), popupDpi);
    return CreateWindowExA(kExStyle, kClassName, kTitle, kStyle, at.x, at.y, at.width, at.height, nullptr,
                           nullptr, instance, nullptr);
}

void DressPopup(HWND popup, HINSTANCE instance) {
    textControl = CreateWindowExA(0, "Static", ": :", kTextStyle, 5, 5, 30, 30, popup, nullptr, instance, nullptr);
    font = CreateFontA(FontHeight(popupDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_RASTER_PRECIS, CLIP_STROKE_PRECIS, DEFAULT_QUALITY, 0, "MS Sans Serif");
    if (font) {
        SendMessageA(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        SendMessageA(textControl.load(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    LayOutText(popup);
    ShowWindow(popup, SW_SHOWNORMAL);
    SetForegroundWindow(popup);
}

void RunMessageLoop(HWND popup) {
    MSG message;
    for (;;) {
        // A close that came before the loop began posted nothing that would wake it.
        if (StopRequested()) break;
        // -1 (a failed fetch) ends the loop like 0 does: trying again would spin.
        if (GetMessageA(&message, popup, 0, 0) <= 0) break;
        // The message that woke a stopping loop is dropped.
        if (StopRequested()) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (message.message == WM_SYSCOMMAND && message.wParam == kEndControl) break;
        if (message.message == WM_SYSCOMMAND && message.wParam == kHideControl) ShowWindow(popup, SW_HIDE);
    }
}

// `closeTicket` is CloseTicket() as InfoWinShow started the thread.
DWORD WINAPI PopupThread(LPVOID closeTicket) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterPopupClass(instance);
    const HWND popup = CreatePopup(instance);
    if (popup) {
        DressPopup(popup, instance);
        StartRunning(static_cast<unsigned>(reinterpret_cast<UINT_PTR>(closeTicket)));
        // Published only now: InfoWinShow then returns to a popup that takes
        // its text and a close straight away. After StartRunning: a close that
        // saw no window yet has been counted there, one that sees it wakes the loop.
        popupWindow = popup;
        RunMessageLoop(popup);
        popupWindow = nullptr;
        textControl = nullptr;
        DestroyWindow(popup);
    }
    UnregisterClassA(kClassName, instance);
    if (font) DeleteObject(font);
    font = nullptr;
    CloseHandle(popupThread.load());
    RequestStop();
    // Cleared last: from here InfoWinShow may start the next popup thread,
    // whose own start clears the stop flag, which this thread must not set after it.
    popupThread = nullptr;
    return 0;
}

}  // namespace

void SetInfoWinSize(int width, int height) {
    popupWidth = width;
    popupHeight = height;
}

void InfoWinShow() {
    if (popupThread.load()) return;
    // Started suspended so that its handle is stored before the thread can
    // reach its clean-up, which closes and clears that handle.
    const LPVOID closeTicket = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(CloseTicket()));
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, PopupThread, closeTicket, CREATE_SUSPENDED, &threadId);
    if (!thread) return;
    popupThread = thread;
    popupThreadId = threadId;
    ResumeThread(thread);
    const DWORD start = GetTickCount();
    for (;;) {
        Sleep(kShowStepMs);
        if (OnPopupThread(popupWindow.load())) return;
        // The thread ended without a window, or is not getting there.
        if (!popupThread.load() || GetTickCount() - start >= kShowLimitMs) return;
    }
}

bool InfoWinSetText(const std::string& text) {
    if (const HWND control = OnPopupThread(textControl.load())) SetWindowTextA(control, text.c_str());
    if (!OnPopupThread(popupWindow.load())) RequestStop();
    return StopRequested();
}

void InfoWinClose() {
    RequestClose();
    // Only to a popup that is still ours: a post to no window would land in the
    // main thread's own queue, and a sent rename to another program's window
    // (an old handle value come back) could block the watchdog for good.
    if (const HWND popup = OnPopupThread(popupWindow.load())) {
        // Any message wakes the loop, which then sees the stop.
        PostMessageA(popup, WM_MOUSEMOVE, 5, 5);
        SetWindowTextA(popup, "End");
    }
    Sleep(kClosePauseMs);
}

}  // namespace InfoWin
