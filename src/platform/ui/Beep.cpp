// The desktop's bell for MessageBeep (platform/Beep.h), installed when the windowing layer loads.
#include "platform/Beep.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// The toolkit's bell reaches the desktop only on a windowing system of its own.
bool RingDesktopBell() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return false;
    QApplication::beep();
    return true;
}

[[maybe_unused]] const bool g_bellInstalled = (SetDesktopBell(&RingDesktopBell), true);

} // namespace
