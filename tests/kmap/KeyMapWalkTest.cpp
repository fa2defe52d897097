// Every command of the keyboard mapping program tried once as a person would, with a key map open: each
// menu item, submenu item and toolbar button, and each item of the keyboard picture's context menu,
// chosen with real X pointer events on Xvfb with openbox, and once more with the menus' keys, what it
// opens closed again, and the program still answering after each. The walk's log and pictures are kept
// in the build folder's artefacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>

#include "keymap/CKeyMapInfo.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CMainFrame.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"

namespace qrt::test {
namespace {

// A point on a key of the PC keyboard's picture, on the screen.
QPoint OnAKey(CMainFrame* frame) {
    CKeyMapDoc* document = frame ? frame->GetKeyMapDocument() : nullptr;
    if (!document || document->m_pPCHotSpots.empty())
        return {};
    POSITION position = document->GetFirstViewPosition();
    while (position) {
        auto* view = dynamic_cast<CPCKeyboardView*>(document->GetNextView(position));
        if (!view)
            continue;
        const RECT key = view->ClientKeyRect(*document->m_pPCHotSpots[document->m_pPCHotSpots.size() / 2]);
        POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
        view->ClientToScreen(&centre);
        return QPoint(centre.x, centre.y);
    }
    return {};
}

QRT_TEST_CHILD(WalkKeyMap) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    CKeyMapInfo defaults;
    const std::string file = TestHome() + "/walk.zzk";
    if (!defaults.OpenDefaults("qrtvt220.dll", "VT220") || !defaults.SaveToFile(file.c_str()))
        return 9;
    CKeyMapApp app;
    app.m_arguments = {file};
    if (!app.InitInstance())
        return 10;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (!frame || !MenuBarOf(frame) || !frame->GetKeyMapDocument())
        return 11;
    const auto unmodified = [&] {
        if (CKeyMapDoc* document = frame->GetKeyMapDocument())
            document->SetModifiedFlag(FALSE);
    };
    const std::vector<WalkRule> rules = {
        // New asks for a keyboard first and leaves no map open when that is cancelled; Close closes it.
        {"File > Close", WalkRule::Last, "closes the map", unmodified},
        {"File > New", WalkRule::Last, "starts a new map (cancelled)", unmodified},
        {"File > Exit", WalkRule::Last, "ends the program", unmodified},
        // While the terminal's Alt key is processed, Alt and a letter press keys of the PC picture and
        // open no menu: the walk turns it off again, as a person at the keyboard would with the pointer.
        {"Options > Process Terminal Alt Key",
         WalkRule::Slow,
         "",
         {},
         [&] {
             CKeyMapDoc* document = frame->GetKeyMapDocument();
             if (document && document->m_bProcessTermAlt)
                 frame->SendMessage(WM_COMMAND, ID_OPTIONS_TERMINAL_ALT, 0);
         }},
        // The second window of the map goes again, so that the Window menu lists the map as before.
        {"Window > New Window",
         WalkRule::Slow,
         "",
         {},
         [&] {
             const std::vector<CMDIChildWnd*> children = frame->GetChildFrames();
             if (children.size() > 1)
                 children.back()->DestroyWindow();
         }},
    };
    Walker walker(QRT_TEST_ARTEFACTS, "kmap", rules);
    const int failures = walker.Run([&](Walker& w) {
        if (!w.WaitFor([&] { return ShownByWindowManager(qrt::ui::WidgetOf(frame->GetSafeHwnd())); },
                       15000)) {
            w.Fail("the window did not come up");
            return;
        }
        w.Shoot("start");
        w.WalkToolBars([&] { return qrt::ui::WidgetOf(frame->GetSafeHwnd()); });
        w.WalkContextMenu([&] { return OnAKey(frame); });
        w.WalkMenuBar([&] { return MenuBarOf(dynamic_cast<CMainFrame*>(app.m_pMainWnd)); });
        w.Finish([&] { return app.m_pMainWnd == nullptr; });
    });
    if (app.m_pMainWnd)
        app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    return failures == 0 ? 0 : 20;
}

TEST(KeyMapWalk, EveryCommandWithAMapOpen) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("WalkKeyMap", {desktop.Display()}, 600000), 0);
}

TEST(KeyMapWalk, EveryMenuItemByKeysWithAMapOpen) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunWalkByKeys("WalkKeyMap", {desktop.Display()}, 600000), 0);
}

} // namespace
} // namespace qrt::test
