// The system beep (see Beep.h).
#include "platform/ui/Beep.h"

#include <QApplication>
#include <QGuiApplication>

#include "platform/Sound.h"

namespace {

constexpr DWORD kToneFrequency = 880; // Hz
constexpr DWORD kToneDuration = 120;  // ms

// The toolkit's bell reaches the desktop only on a windowing system of its own.
bool DesktopBellAvailable() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

BOOL MessageBeep(UINT) {
    if (DesktopBellAvailable()) {
        QApplication::beep();
        return TRUE;
    }
    return Beep(kToneFrequency, kToneDuration);
}
