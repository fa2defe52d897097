// The LPD server's configuration sheet used with the mouse, as a person does: a click on each tab
// shows that tab's page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QTabBar>
#include <QTimer>

#include "lpd/CLpd95Doc.h"
#include "lpd/app/CConfigSheet.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"

namespace qrt::test {
namespace {

QRT_TEST_CHILD(RealWindowLpdSheetTabs) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    qrt::lpd::CLpd95Doc document;
    document.SetSpoolDirectory(TestHome() + "/tabs-spool");
    document.OnNewDocument();
    qrt::lpd::CConfigSheet sheet(document);
    int failures = 0;
    QTimer::singleShot(0, [&] {
        QTabBar* tabs = nullptr;
        PumpEvents([&] {
            QWidget* window = sheet.m_hWnd ? qrt::ui::WidgetOf(sheet.m_hWnd) : nullptr;
            // Placed, framed and activated by the window manager: only then is where it shows final.
            tabs = window && ShownByWindowManager(window) ? window->findChild<QTabBar*>() : nullptr;
            return tabs && tabs->count() == 4;
        });
        if (!tabs) {
            std::fprintf(stderr, "the sheet did not come up with its four tabs\n");
            ++failures;
        } else {
            // Last to first and back, so that every tab is clicked while another page shows.
            for (int index : {3, 2, 1, 0, 1, 2, 3}) {
                ClickAt(tabs->mapToGlobal(tabs->tabRect(index).center()));
                if (!PumpEvents([&] { return sheet.GetActiveIndex() == index; }, 5000)) {
                    std::fprintf(stderr, "a click on tab %d left page %d showing\n", index,
                                 sheet.GetActiveIndex());
                    ++failures;
                }
            }
            Shoot(TestHome(), "lpd-sheet-network");
        }
        sheet.PressButton(PSBTN_CANCEL);
    });
    sheet.DoModal();
    return failures == 0 ? 0 : 20;
}

TEST(LpdConfigRealWindow, EachTabClickedShowsItsPage) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowLpdSheetTabs", {desktop.Display()}, 90000), 0);
}

} // namespace
} // namespace qrt::test
