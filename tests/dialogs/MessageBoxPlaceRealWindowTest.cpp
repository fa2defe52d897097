// Where a message box comes up on a desktop with a window manager: the box of a frame never shown (the
// print server's hidden frame) while a dialog of the program is up stands over that dialog, not where
// the toolkit would put a window of the hidden frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Automation.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace qrt::test {
namespace message_box_place {
namespace {

const DialogItem kItems[] = {
    {DialogControl::Static, IDC_STATIC, "The sheet a box comes from."},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDialog = MakeDialogTemplate("Box Owner", 0, 0, 0, kItems);

// Shows a box for `owner` and answers it once the window manager has it up at its size; the box's frame
// on the screen, empty when none came.
QRect BoxFrame(HWND owner) {
    QRect frame;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        PumpEvents([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* each = qobject_cast<QMessageBox*>(top); each && ShownByWindowManager(each))
                    box = each;
            return box != nullptr;
        });
        if (!box)
            return;
        frame = FrameOf(box);
        Shoot(QRT_TEST_ARTEFACTS, "message-box-place");
        box->accept();
    });
    ::MessageBox(owner, "Where does this box stand?", "Message Box Place", MB_OK);
    return frame;
}

QRT_TEST_CHILD(RealWindowMessageBoxPlace) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    CWnd hidden;
    if (!hidden.CreateEx(0, nullptr, "Hidden Frame", WS_OVERLAPPEDWINDOW, RECT{0, 0, 640, 480}, nullptr, 0))
        return 10;
    CDialog dialog;
    dialog.InitModalIndirect(&kDialog);
    int failures = 0;
    QTimer::singleShot(0, [&] {
        QWidget* window = dialog.m_hWnd ? qrt::ui::WidgetOf(dialog.m_hWnd) : nullptr;
        // Away from the middle of the screen, where a box without a window to stand over goes.
        const QPoint place(60, 600);
        if (window) {
            window->move(place);
            // The window manager takes its frame into account: near the place is there.
            PumpEvents(
                [&] {
                    const QPoint off = FrameOf(window).topLeft() - place;
                    return ShownByWindowManager(window) && off.manhattanLength() < 40;
                },
                5000);
        }
        if (!window || !ShownByWindowManager(window)) {
            fprintf(stderr, "the dialog did not come up\n");
            ++failures;
        } else {
            // Centred over the dialog, its frame's title bar aside.
            const QRect box = BoxFrame(hidden.m_hWnd);
            const QRect area = FrameOf(window);
            const QPoint off = box.center() - area.center();
            if (box.isEmpty() || std::abs(off.x()) > 20 || std::abs(off.y()) > 30) {
                fprintf(stderr, "the box stands at %d,%d %dx%d, not over the dialog at %d,%d %dx%d\n",
                        box.x(), box.y(), box.width(), box.height(), area.x(), area.y(), area.width(),
                        area.height());
                ++failures;
            }
        }
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    hidden.DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(MessageBoxPlaceRealWindow, TheBoxOfAHiddenFrameStandsOverTheDialogInFront) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowMessageBoxPlace", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace message_box_place
} // namespace qrt::test
