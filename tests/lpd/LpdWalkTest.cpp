// The LPD server's window tried as a person would: every page of its configuration sheet shown by a
// click on its tab and every button of each page pressed, then every item of the window's right-click
// menu chosen, Exit last, all with real X pointer events on Xvfb with openbox (the menu's items once
// more by keys); what opens is closed again and the server answers after each. The walk's log and
// pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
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

// The same window by keys alone: Return on the window opens the configuration, whose pages Ctrl+Tab
// goes through and whose fields take typed text (a listen address that is no address keeps the sheet
// open with the text as typed); the menu key opens the menu, where each item's letter chooses it, Exit
// (x) last.
QRT_TEST_CHILD(WalkLpdByKeys) {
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
    Walker walker(QRT_TEST_ARTEFACTS, "lpd-keys");
    const int failures = walker.Run([&](Walker& w) {
        const std::optional<SeenWindow> standIn = w.WaitForWindow(kStandIn, 15000);
        if (!standIn) {
            w.Fail("no window stands in for the icon");
            return;
        }
        w.Keep(standIn->id);
        // Keys reach a window once the window manager has framed it and made it the active one (the
        // toolkit may call it active sooner). Run on the program's thread, as WaitFor's conditions are.
        const auto inFront = [](quintptr id) {
            QWidget* active = QApplication::activeWindow();
            return active && reinterpret_cast<quintptr>(active) == id && ShownByWindowManager(active);
        };
        // The person brings the window to the front (Alt+Tab), then uses keys only.
        const auto focus = [&] {
            w.OnUi([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (reinterpret_cast<quintptr>(top) == standIn->id)
                        top->activateWindow();
            });
            return w.WaitFor([&] { return inFront(standIn->id); });
        };
        if (!focus()) {
            w.Fail("the window could not be brought to the front");
            return;
        }
        w.Log("Return on the window");
        w.Key("Return");
        std::optional<SeenWindow> sheet = w.WaitForWindow(kSheet);
        if (sheet)
            sheet = w.Placed(sheet->id);
        if (!sheet) {
            w.Fail("Return did not open the configuration");
        } else if (!w.WaitFor([&] { return inFront(sheet->id); })) {
            w.Fail("the configuration did not come to the front");
        } else {
            w.Keep(sheet->id);
            // Conditions of WaitFor run on the program's thread.
            const auto shown = [&](quintptr id) -> QWidget* {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (reinterpret_cast<quintptr>(top) == id && top->isVisible())
                        return top;
                return nullptr;
            };
            const auto page = [&] {
                if (QWidget* top = shown(sheet->id))
                    for (QTabBar* bar : top->findChildren<QTabBar*>())
                        if (bar->isVisible())
                            return bar->currentIndex();
                return -1;
            };
            // Keys go to the active window: the box counts once it is.
            const auto boxShown = [] {
                QWidget* active = QApplication::activeWindow();
                return qobject_cast<QMessageBox*>(active) != nullptr && ShownByWindowManager(active);
            };
            for (int next = 1; next <= 3; ++next) {
                w.Key("ctrl+Tab");
                if (!w.WaitFor([&] { return page() == next; }, 2000))
                    w.Fail("Ctrl+Tab did not go to page " + std::to_string(next));
            }
            // Network: the address field by its letter, its text replaced by what the person types.
            const std::string typed = "adr-\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD"; // adr-ü€中
            w.Key("alt+a");
            w.Key("ctrl+a");
            w.Key("BackSpace");
            // A character at a time, each seen in the field before the next.
            const auto fieldText = [] {
                auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return field ? field->text().toStdString() : std::string("(no field)");
            };
            for (size_t at = 0; at < typed.size();) {
                size_t next = at + 1;
                while (next < typed.size() && (static_cast<unsigned char>(typed[next]) & 0xC0) == 0x80)
                    ++next;
                w.Type(typed.substr(at, next - at));
                if (!w.WaitFor([&] { return fieldText() == typed.substr(0, next); }, 3000)) {
                    w.Fail("typing left \"" + w.OnUi(fieldText) + "\" in the address field");
                    break;
                }
                at = next;
            }
            w.Key("Return");
            std::optional<SeenWindow> refusal;
            if (w.WaitFor(boxShown))
                for (const SeenWindow& open : w.Opened())
                    if (open.kind == "message box")
                        refusal = open;
            if (refusal)
                refusal = w.Placed(refusal->id);
            if (!refusal)
                w.Fail("an address that is none closed the sheet");
            else if (refusal->text.find("cannot listen on '" + typed + "'") == std::string::npos)
                w.Fail("the refusal does not name the address as typed: " + refusal->text);
            // Over the sheet it came from: the server's own frame, which owns it, is never shown.
            const QRect middle = sheet->frame.adjusted(sheet->frame.width() / 4, sheet->frame.height() / 4,
                                                       -sheet->frame.width() / 4, -sheet->frame.height() / 4);
            if (refusal && !middle.contains(refusal->frame.center()))
                w.Fail("the refusal stands at " + std::to_string(refusal->frame.x()) + "," +
                       std::to_string(refusal->frame.y()) + " " + std::to_string(refusal->frame.width()) + "x" +
                       std::to_string(refusal->frame.height()) + ", not over the sheet at " +
                       std::to_string(sheet->frame.x()) + "," + std::to_string(sheet->frame.y()) + " " +
                       std::to_string(sheet->frame.width()) + "x" + std::to_string(sheet->frame.height()));
            w.Shoot("keys-refused-address");
            w.Key("Return");
            if (!w.WaitFor([&] { return !boxShown(); }))
                w.Fail("Return did not close the refusal");
            if (!w.WaitFor([&] { return inFront(sheet->id); }))
                w.Fail("the sheet did not come back to the front");
            w.Key("Escape");
            if (!w.WaitFor([&] { return shown(sheet->id) == nullptr; }, 5000))
                w.Fail("Escape did not close the configuration");
            w.Release(sheet->id);
        }
        for (const char* item : {"c", "f", "a"}) {
            if (!focus())
                w.Fail("the window could not be brought to the front again");
            w.Key("Menu");
            if (!w.WaitFor([] { return QApplication::activePopupWidget() != nullptr; })) {
                w.Fail("the menu key opened no menu");
                return;
            }
            w.Log(std::string("menu key, then ") + item);
            w.Key(item);
            w.Settle(std::string("Context (keys) > ") + item);
        }
        focus();
        w.Key("Menu");
        w.WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
        w.Log("menu key, then x");
        w.Key("x");
        if (!w.WaitFor([&] { return app.m_pMainWnd == nullptr; }, 5000))
            w.Fail("Exit chosen by its letter did not end the server");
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

TEST(LpdWalk, TheWindowAndItsMenuByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkLpdByKeys", {desktop.Display()}, 300000), 0);
}

TEST(LpdWalk, EveryMenuItemByKeys) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunWalkByKeys("WalkLpd", {desktop.Display()}, 300000), 0);
}

} // namespace
} // namespace qrt::test
