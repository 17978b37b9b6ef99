// Win32 half of the warning box.
#include <windows.h>

#include "common/warnbox.h"

namespace Warn {

namespace {
// Neither program ever gives its boxes an owner window.
const HWND WarnOwner = nullptr;
constexpr UINT kWarnStyle = MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL;  // 0x1030
}  // namespace

void WarnBox(const std::string& text) {
    MessageBoxA(WarnOwner, text.c_str(), WarnCaption().c_str(), kWarnStyle);
}

}  // namespace Warn
