// The modal loop of the framework's dialog objects (CDialog, CPropertySheet): both run their QDialog
// through the automation hook and end it alike. Each object keeps its own result, whether its loop runs
// and whether an end was asked for, and hands them here.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

// Keys typed while a modal dialog comes up are meant for it (a key that opens a box and the rest of a
// word typed after it). Until the window manager has given the shown dialog the keyboard, the window
// system would hand them to the window it blocks, which drops them; so input waits in the queue
// meanwhile, while everything else (painting, timers) goes on. A window manager gives the keyboard as it
// shows the window, however late a busy desktop lets it do that: the wait lasts until the dialog is on
// the screen and a second more (one that shows it without the keyboard is not waited for longer), or
// ten seconds when it is never shown.
inline void HoldInputUntilActive(const QPointer<QDialog>& dialog) {
    if (!dialog || QGuiApplication::platformName() != "xcb" || dialog->windowModality() == Qt::NonModal ||
        (dialog->windowFlags() & Qt::WindowDoesNotAcceptFocus))
        return;
    dialog->show();
    QTimer wake; // the wait below ends at least this often to look at the clock
    wake.start(20);
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer onScreen;
    while (dialog && dialog->isVisible() && QGuiApplication::focusWindow() != dialog->windowHandle()) {
        if (!onScreen.isValid() && dialog->windowHandle() && dialog->windowHandle()->isExposed())
            onScreen.start();
        if ((onScreen.isValid() && onScreen.elapsed() >= 1000) || waited.elapsed() >= 10000)
            break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Lets the request run the dialog's loop: exec while the dialog lives (else the result set before), the
// loop counting as running until an end is asked for or the window is gone. The object's members behind
// the references outlive the request.
inline void SetDialogLoop(ModalRequest& request, const CWnd* object, QDialog* dialog, bool& running,
                          const bool& endRequested, const int& result) {
    QPointer<QDialog> guard(dialog);
    request.run = [&running, &endRequested, &result, guard]() {
        running = true;
        HoldInputUntilActive(guard);
        // An end asked for while the dialog came up leaves no loop to run.
        int r = guard && !endRequested ? guard->exec() : result;
        running = false;
        return r;
    };
    request.running = [object, &running, &endRequested]() {
        return running && !endRequested && object->m_hWnd != nullptr;
    };
}

// Ends a running loop with the result; a dialog whose loop does not run is hidden.
inline void EndDialogLoop(QWidget* widget, bool running, int result) {
    if (auto* dialog = dynamic_cast<QDialog*>(widget)) {
        if (running)
            dialog->done(result);
        else
            dialog->hide();
    }
}

} // namespace qrt::ui
