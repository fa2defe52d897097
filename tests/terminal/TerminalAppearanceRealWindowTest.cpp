// The terminal's appearance settings as a person changes them on a real X server with a window manager,
// with only real pointer and key events: the Color Intensity page, opened from the colour intensity
// bar's button, changes the screen's colours and the bar's sliders as soon as the sheet is closed with
// OK, shown in the pixels of the text on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include "TerminalTestSupport.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::Xdo;

namespace {

QPoint CentreOnScreen(CWnd* window) {
    RECT place;
    window->GetWindowRect(&place);
    return QPoint((place.left + place.right) / 2, (place.top + place.bottom) / 2);
}

// The lightest pixel of a band of the screen (by the sum of its channels): the ink of the text there.
int LightestInk(const QRect& band) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || band.isEmpty())
        return -1;
    const QImage image = screen->grabWindow(0, band.x(), band.y(), band.width(), band.height()).toImage();
    int lightest = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            lightest = std::max(lightest, qRed(pixel) + qGreen(pixel) + qBlue(pixel));
        }
    return lightest;
}

QRT_TEST_CHILD(RealWindowColourIntensity) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    CZnltermDoc* document = terminal.Document();
    if (!PumpUntil([&] { return document->IsConnected() && host.Connected(); }))
        return 11;
    auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
    auto* window = dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->GetSafeHwnd()));
    auto* menus = window ? qobject_cast<QMenuBar*>(window->menuBar) : nullptr;
    if (!menus || !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && menus->isVisible(); }))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };

    // Text in the default colour, whose ink a brightness above the middle lightens.
    const std::string words = "IIIIIIIIIIIIIIIIIIII";
    host.Send(words + "\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), words) >= 0; }))
        return 13;
    CZnltermView* view = terminal.View();
    auto band = [&] {
        const RECT cells =
            view->CellRectToPixels(FindRow(terminal.TeData(), words), 0, static_cast<int>(words.size()), 1);
        POINT corner{cells.left, cells.top};
        view->ClientToScreen(&corner);
        return QRect(corner.x, corner.y, cells.right - cells.left, cells.bottom - cells.top);
    };
    int before = -1;
    // New rows show once the rules have seen them, which the program's idle time sees to; this loop,
    // not the program's, stands in for it.
    if (!PumpUntil(
            [&] {
                document->RulesPass(TRUE);
                return (before = LightestInk(band())) > 0;
            },
            5000))
        return 14;

    // View, Color Intensity Bar, then the bar's button opens the sheet at Color Intensity.
    if (!qrt::test::ChooseFromMenu(menus, "&View", "C&olor Intensity Bar") ||
        !PumpUntil([&] { return frame->GetBrightnessBar().IsWindowVisible(); }, 5000))
        return 15;
    CWnd* button = frame->GetBrightnessBar().GetDlgItem(IDC_BAR_APPEARANCE);
    if (!button || !PumpUntil([&] { return button->IsWindowVisible(); }, 5000))
        return 16;
    // The sheet is modal: its steps run from a timer inside its loop once the window manager shows it.
    bool answered = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (answered || !sheet || !qrt::test::ShownByWindowManager(sheet))
            return;
        QSlider* brightness = nullptr;
        QPushButton* ok = nullptr;
        for (QSlider* slider : sheet->findChildren<QSlider*>())
            if (slider->isVisible() && slider->maximum() == 80)
                brightness = slider;
        for (QPushButton* push : sheet->findChildren<QPushButton*>())
            if (push->isVisible() && push->text() == "OK")
                ok = push;
        if (!brightness || !ok)
            return;
        answered = true;
        watch.stop();
        ClickAt(brightness->mapToGlobal(brightness->rect().center()));
        Xdo({"key", "End"});
        qrt::test::Shoot(QRT_TEST_ARTEFACTS, "appearance-colour-intensity");
        ClickAt(ok->mapToGlobal(ok->rect().center()));
    });
    watch.start();
    ClickAt(CentreOnScreen(button));
    if (!PumpUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 30000))
        fail("the bar's button did not open the Color Intensity page, or OK did not close it");
    watch.stop();

    // At once: the session, the bar's slider and the ink of the text.
    if (document->m_Session.brightness != 0.8)
        fail("the session's brightness is " + std::to_string(document->m_Session.brightness) + ", not 0.8");
    auto* slider = static_cast<CSliderCtrl*>(frame->GetBrightnessBar().GetDlgItem(IDC_BAR_BRIGHTNESS));
    if (!slider || slider->GetPos() != 80)
        fail("the brightness bar does not show the page's brightness");
    int after = -1;
    if (!PumpUntil([&] { return (after = LightestInk(band())) > before; }, 5000))
        fail("the text on the screen did not get lighter: " + std::to_string(before) + " then " +
             std::to_string(after));
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, "appearance-colour-intensity-applied");
    document->SetModifiedFlag(FALSE);
    return failures == 0 ? 0 : 20;
}

TEST(TerminalAppearanceRealWindow, ColourIntensityOkChangesTheScreenAtOnce) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/colours.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowColourIntensity", {desktop.Display(), session}, 90000), 0);
}

} // namespace
