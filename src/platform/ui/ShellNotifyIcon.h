// Icons in the notification area of the desktop's panel (the system tray), Shell_NotifyIcon-shaped.
// A mouse action on an icon posts the icon's callback message to its owner window with wParam = the
// icon's identifier and lParam = WM_LBUTTONDBLCLK or WM_RBUTTONDOWN. Where the desktop has no
// notification area, a small window stands in for each icon (double-click or Return, right-click or
// the menu key); headless, the icons are kept and reported by NotifyIconState but not shown.
#pragma once

#include "platform/ui/WindowTypes.h"

struct NOTIFYICONDATAA {
    DWORD cbSize = sizeof(NOTIFYICONDATAA);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char szTip[128] = {};
};
using NOTIFYICONDATA = NOTIFYICONDATAA;

enum : DWORD { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : UINT { NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4 };

// The icon is copied; the caller may destroy its handle after the call.
BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATAA* data);

namespace qrt::ui {
// Whether the owner's icon exists, and its tip text (tests and the headless case).
bool NotifyIconState(HWND owner, UINT id, CString* tip);
} // namespace qrt::ui
