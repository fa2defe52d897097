// Window placements asked for by other programs (ScreenPlacement.h).
#include "terminal/automation/ScreenPlacement.h"

#include <algorithm>
#include <limits>

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowApi.h"

namespace qrt::term {

void FitToScreens(const std::vector<RECT>& screens, SIZE minimum, int titleBar, int& x, int& y, int& width,
                  int& height) {
    // With no screens the placement stays as asked.
    if (screens.empty())
        return;
    // The box around all work areas bounds the size; a gap between screens counts inside it.
    RECT all = screens.front();
    for (const RECT& screen : screens) {
        all.left = std::min(all.left, screen.left);
        all.top = std::min(all.top, screen.top);
        all.right = std::max(all.right, screen.right);
        all.bottom = std::max(all.bottom, screen.bottom);
    }
    // Minimums of at least 1 keep every clamp's low end at or below its high end.
    const long minWidth = std::max<long>(minimum.cx, 1);
    const long minHeight = std::max<long>(minimum.cy, 1);
    width =
        static_cast<int>(std::clamp<long>(width, minWidth, std::max<long>(all.right - all.left, minWidth)));
    height = static_cast<int>(
        std::clamp<long>(height, minHeight, std::max<long>(all.bottom - all.top, minHeight)));
    // After the clamp width is at least minWidth, so this is minWidth: the part of the title bar
    // that must stay on a screen.
    const long grab = std::min<long>(width, minWidth);
    const long title = std::clamp<long>(titleBar, 1, height);
    long long bestDistance = std::numeric_limits<long long>::max();
    long bestX = x, bestY = y;
    for (const RECT& screen : screens) {
        // The left edge may go left until only grab pixels remain: main 0..1024, width 640 and
        // grab 136 give lowX -504, so x -640 becomes -504, and x 5000 becomes 1024 - 136 = 888.
        const long lowX = screen.left - width + grab;
        const long lowY = screen.top;
        const long fitX = std::clamp<long>(x, lowX, std::max<long>(lowX, screen.right - grab));
        // The top stays on the screen and the title bar above its bottom: 768 - 20 = 748.
        const long fitY = std::clamp<long>(y, lowY, std::max<long>(lowY, screen.bottom - title));
        // Wide products keep x near INT_MIN from overflowing the distance.
        const long long dx = fitX - static_cast<long long>(x);
        const long long dy = fitY - static_cast<long long>(y);
        const long long distance = dx * dx + dy * dy;
        // A strict comparison keeps the first screen among equal distances.
        if (distance < bestDistance) {
            bestDistance = distance;
            bestX = fitX;
            bestY = fitY;
        }
    }
    x = static_cast<int>(bestX);
    y = static_cast<int>(bestY);
}

void LimitToScreens(HWND window, int& x, int& y, int& width, int& height) {
    // The frame around the client area as the window manager draws it now (none yet before it was shown).
    long frameWidth = 0, frameHeight = 0, titleBar = 0;
    RECT outer{}, client{};
    // A window not yet shown, or a failed query, leaves frame and title bar at 0.
    if (window && GetWindowRect(window, &outer) && GetClientRect(window, &client)) {
        frameWidth = std::max<long>(0, (outer.right - outer.left) - (client.right - client.left));
        frameHeight = std::max<long>(0, (outer.bottom - outer.top) - (client.bottom - client.top));
        POINT origin{0, 0};
        // The title bar's height is the client origin's distance below the frame's top.
        if (ClientToScreen(window, &origin))
            titleBar = std::max<long>(0, origin.y - outer.top);
    }
    // At least the frame plus one pixel, so some client area shows.
    const SIZE minimum{static_cast<LONG>(std::max<long>(GetSystemMetrics(SM_CXMINTRACK), frameWidth + 1)),
                       static_cast<LONG>(std::max<long>(GetSystemMetrics(SM_CYMINTRACK), frameHeight + 1))};
    FitToScreens(GetScreenWorkAreas(), minimum,
                 static_cast<int>(std::max<long>(titleBar, GetSystemMetrics(SM_CYCAPTION))), x, y, width,
                 height);
}

BOOL PlaceMainWindow(int x, int y, int width, int height) {
    if (width < 1 || height < 1)
        return FALSE;
    // Without a main window nothing moves, yet the size was valid and TRUE is answered.
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
        LimitToScreens(main->GetSafeHwnd(), x, y, width, height);
        main->MoveWindow(x, y, width, height, TRUE);
    }
    return TRUE;
}

} // namespace qrt::term
