// An application that Zorvadog can guard. Its main window answers the
// heartbeat: the message WM_USER with wParam 1, whose lParam it returns.
// With --hang-after N it stops answering after N heartbeats, as a hung
// application would; its title counts the heartbeats it has answered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT HeartbeatMessage = WM_USER;
constexpr WPARAM HeartbeatWParam = 1;

long hangAfter = -1;  // never
long answered = 0;

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case HeartbeatMessage:
        if (wParam != HeartbeatWParam) break;
        if (hangAfter >= 0 && answered >= hangAfter) {
            // Stuck in an endless wait, as a hung application is: no answer any more.
            for (;;) Sleep(INFINITE);
        }
        ++answered;
        char title[64];
        std::snprintf(title, sizeof title, "Example application - %ld heartbeats", answered);
        SetWindowTextA(window, title);
        return lParam;  // the answer: the number that came with the heartbeat
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    for (int i = 1; i + 1 < __argc; ++i)
        if (std::strcmp(__argv[i], "--hang-after") == 0) hangAfter = std::atol(__argv[i + 1]);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "ZorvaExampleApp";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "ZorvaExampleApp", "Example application - 0 heartbeats", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 360, 120, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
