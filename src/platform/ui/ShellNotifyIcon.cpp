// Notification-area icons on QSystemTrayIcon; see ShellNotifyIcon.h.
#include "platform/ui/ShellNotifyIcon.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>
#include <map>
#include <memory>

#include "platform/MessageQueue.h"
#include "platform/WindowMessages.h"
#include "platform/ui/Icons.h"

namespace {

// Posts a mouse action on the icon to its owner, as the notification area does.
void PostIconAction(HWND owner, UINT id, LPARAM mouse);

// Where the desktop has no notification area, a small window of its own shows the icon and its tip
// and takes the same mouse actions; without it a program that lives in the notification area could
// be neither configured nor ended. Closing it only minimises it: the program's menu has Exit.
class IconStandIn : public QWidget {
public:
    IconStandIn(HWND owner, UINT id) : m_owner(owner), m_id(id) {
        setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(&m_picture);
        layout->addWidget(&m_text);
        layout->addStretch();
    }
    void SetIcon(const QImage& image) {
        QPixmap pixmap = QPixmap::fromImage(image);
        m_picture.setPixmap(pixmap);
        setWindowIcon(QIcon(pixmap));
    }
    void SetTip(const QString& tip) {
        m_text.setText(tip);
        setWindowTitle(tip);
        setToolTip(tip);
        // Wide enough for the title beside the window manager's buttons, in the title bar's bold face.
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        setMinimumWidth(metrics.horizontalAdvance(tip) * 11 / 10 + 10 * metrics.height());
        adjustSize();
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            PostIconAction(m_owner, m_id, WM_LBUTTONDBLCLK);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton)
            PostIconAction(m_owner, m_id, WM_RBUTTONDOWN);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            PostIconAction(m_owner, m_id, WM_LBUTTONDBLCLK);
        else if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))
            PostIconAction(m_owner, m_id, WM_RBUTTONDOWN);
        else
            QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        showMinimized();
    }

private:
    HWND m_owner;
    UINT m_id;
    QLabel m_picture;
    QLabel m_text;
};

struct Entry {
    NOTIFYICONDATAA data;
    std::unique_ptr<QSystemTrayIcon> icon;   // null where there is no notification area
    std::unique_ptr<IconStandIn> standIn;    // its stand-in there, unless nothing is shown at all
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
    if (entry.standIn) {
        if ((data.uFlags & NIF_ICON) && data.hIcon)
            entry.standIn->SetIcon(IconToQImage(data.hIcon));
        if (data.uFlags & NIF_TIP)
            entry.standIn->SetTip(QString::fromUtf8(entry.data.szTip));
    }
    if (!entry.icon)
        return;
    if ((data.uFlags & NIF_ICON) && data.hIcon)
        entry.icon->setIcon(QIcon(QPixmap::fromImage(IconToQImage(data.hIcon))));
    if (data.uFlags & NIF_TIP)
        entry.icon->setToolTip(QString::fromUtf8(entry.data.szTip));
}

void PostIconAction(HWND owner, UINT id, LPARAM mouse) {
    auto found = Icons().find({owner, id});
    if (found == Icons().end() || !found->second.data.uCallbackMessage)
        return;
    PostMessage(owner, found->second.data.uCallbackMessage, id, mouse);
}

// Headless platforms draw nothing: their icons are only kept.
bool HasScreen() {
    QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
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
                                 if (reason == QSystemTrayIcon::Context)
                                     PostIconAction(owner, id, WM_RBUTTONDOWN);
                                 else if (reason == QSystemTrayIcon::DoubleClick)
                                     PostIconAction(owner, id, WM_LBUTTONDBLCLK);
                             });
        } else if (HasScreen()) {
            entry.standIn = std::make_unique<IconStandIn>(data->hWnd, data->uID);
        }
        Apply(entry, *data);
        if (entry.icon)
            entry.icon->show();
        if (entry.standIn)
            entry.standIn->show();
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
