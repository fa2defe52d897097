// Notification-area icons on QSystemTrayIcon; see ShellNotifyIcon.h.
#include "platform/ui/ShellNotifyIcon.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstring>
#include <map>
#include <memory>

#include "platform/MessageQueue.h"
#include "platform/WindowMessages.h"
#include "platform/ui/Icons.h"

namespace {

struct Entry {
    NOTIFYICONDATAA data;
    std::unique_ptr<QSystemTrayIcon> icon; // null where there is no notification area
};

// Icons belong to the user-interface thread, as their windows do.
std::map<std::pair<HWND, UINT>, Entry>& Icons() {
    static std::map<std::pair<HWND, UINT>, Entry> icons;
    return icons;
}

void Apply(Entry& entry, const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE)
        entry.data.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_TIP)
        std::memcpy(entry.data.szTip, data.szTip, sizeof data.szTip);
    entry.data.szTip[sizeof entry.data.szTip - 1] = 0;
    if (!entry.icon)
        return;
    if ((data.uFlags & NIF_ICON) && data.hIcon)
        entry.icon->setIcon(QIcon(QPixmap::fromImage(IconToQImage(data.hIcon))));
    if (data.uFlags & NIF_TIP)
        entry.icon->setToolTip(QString::fromUtf8(entry.data.szTip));
}

} // namespace

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATAA* data) {
    if (!data)
        return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto& icons = Icons();
    auto it = icons.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != icons.end())
            return FALSE;
        Entry& entry = icons[key];
        entry.data.hWnd = data->hWnd;
        entry.data.uID = data->uID;
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            entry.icon = std::make_unique<QSystemTrayIcon>();
            HWND owner = data->hWnd;
            UINT id = data->uID;
            QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated,
                             [owner, id](QSystemTrayIcon::ActivationReason reason) {
                                 auto found = Icons().find({owner, id});
                                 if (found == Icons().end() || !found->second.data.uCallbackMessage)
                                     return;
                                 LPARAM mouse = 0;
                                 if (reason == QSystemTrayIcon::Context)
                                     mouse = WM_RBUTTONDOWN;
                                 else if (reason == QSystemTrayIcon::DoubleClick)
                                     mouse = WM_LBUTTONDBLCLK;
                                 if (mouse)
                                     PostMessage(owner, found->second.data.uCallbackMessage, id, mouse);
                             });
        }
        Apply(entry, *data);
        if (entry.icon)
            entry.icon->show();
        return TRUE;
    }
    case NIM_MODIFY:
        if (it == icons.end())
            return FALSE;
        Apply(it->second, *data);
        return TRUE;
    case NIM_DELETE:
        if (it == icons.end())
            return FALSE;
        icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

namespace qrt::ui {

bool NotifyIconState(HWND owner, UINT id, CString* tip) {
    auto it = Icons().find({owner, id});
    if (it == Icons().end())
        return false;
    if (tip)
        *tip = it->second.data.szTip;
    return true;
}

} // namespace qrt::ui
