// Window placements asked for by other programs (ScreenPlacement.h).
#include "terminal/automation/ScreenPlacement.h"

#include <algorithm>

#include "platform/ui/WindowApi.h"

namespace qrt::term {

void LimitToScreens(int& x, int& y, int& width, int& height) {
    const long left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const long top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const long screensWidth = std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1);
    const long screensHeight = std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1);
    width = static_cast<int>(std::clamp<long>(width, 0, screensWidth));
    height = static_cast<int>(std::clamp<long>(height, 0, screensHeight));
    x = static_cast<int>(std::clamp<long>(x, left - width, left + screensWidth));
    y = static_cast<int>(std::clamp<long>(y, top - height, top + screensHeight));
}

} // namespace qrt::term
