// The LPD server's window tried as a person would: every page of its configuration sheet shown by a
// click on its tab and every button of each page pressed, then every item of the window's right-click
// menu chosen, Exit last, all with real X pointer events on Xvfb with openbox (the menu's items once
// more by keys); what opens is closed again and the server answers after each. The walk's log and
// pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "lpd/LpdSettings.h"
#include "lpd/app/CLpd95App.h"
#include "platform/ui/Automation.h"
#include "support/LoopbackPort.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

// openbox has no notification area: a small window of the server's stands in for its icon.
constexpr const char* kStandIn = "Remote Printer Server";
constexpr const char* kSheet = "Remote Print Server Configuration";

QRT_TEST_CHILD(WalkLpd) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string spool = TestHome() + "/spool";
    std::filesystem::create_directories(spool);
    qrt::lpd::NetworkSettings network;
    network.listenAddress = "127.0.0.1";
    network.port = FreeLoopbackPort();
    qrt::lpd::WriteNetworkSettings(network);
    qrt::lpd::WriteString("SpoolDirectory", spool.c_str());
    qrt::lpd::WriteDword("RunMinimized", 1);
    qrt::lpd::CLpd95App app;
    if (!app.InitInstance())
        return 10;
    const std::vector<WalkRule> rules = {
        {"Context > Exit", WalkRule::Last, "ends the server"},
    };
    Walker walker(QRT_TEST_ARTEFACTS, "lpd", rules);
    const int failures = walker.Run([&](Walker& w) {
        const std::optional<SeenWindow> standIn = w.WaitForWindow(kStandIn, 15000);
        if (!standIn) {
            w.Fail("no window stands in for the icon");
            return;
        }
        w.Keep(standIn->id);
        w.Shoot("start");
        const QPoint where = standIn->frame.center();

        // The sheet, opened by a double-click: each page by its tab, each page's buttons.
        w.Log("double-clicking the window");
        w.Click(where, 1, 2);
        std::optional<SeenWindow> sheet = w.WaitForWindow(kSheet);
        if (sheet)
            sheet = w.Placed(sheet->id);
        if (!sheet) {
            w.Fail("a double-click did not open the configuration");
        } else {
            w.Keep(sheet->id);
            for (std::size_t tab = 0; tab < sheet->tabs.size(); ++tab) {
                w.Click(sheet->tabs[tab]);
                const bool switched = w.WaitFor(
                    [&] {
                        for (QWidget* top : QApplication::topLevelWidgets())
                            if (reinterpret_cast<quintptr>(top) == sheet->id)
                                for (QTabBar* bar : top->findChildren<QTabBar*>())
                                    if (bar->isVisible() &&
                                        bar->count() == static_cast<int>(sheet->tabs.size()))
                                        return bar->currentIndex() == static_cast<int>(tab);
                        return false;
                    },
                    2000);
                if (!switched)
                    w.Fail("the tab \"" + sheet->tabTexts[tab] + "\" did not switch on a click");
                w.Shoot("sheet-" + sheet->tabTexts[tab]);
                w.WalkButtons(sheet->id, {"OK", "Cancel", "Apply", "Help"},
                              "Sheet > " + sheet->tabTexts[tab]);
            }
            w.Release(sheet->id);
            w.Log("closing the sheet");
            w.Settle("the sheet");
        }
        w.WalkContextMenu([&] { return where; });
        w.Finish([&] { return app.m_pMainWnd == nullptr; });
    });
    if (app.m_pMainWnd)
        app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    return failures == 0 ? 0 : 20;
}

TEST(LpdWalk, EveryPageOfTheSheetAndEveryMenuItem) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkLpd", {desktop.Display()}, 300000), 0);
}

TEST(LpdWalk, EveryMenuItemByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunWalkByKeys("WalkLpd", {desktop.Display()}, 300000), 0);
}

} // namespace
} // namespace qrt::test
