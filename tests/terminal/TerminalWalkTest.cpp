// Every command of the terminal program tried once as a person would: each menu item, submenu item,
// toolbar button and item of the view's context menu chosen with real X pointer events on Xvfb with
// openbox (and each menu item once more by keys), what it opens closed again, and the program still
// answering after each; once with no connection and once connected to a loopback telnetd. The walk's
// log and pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QMenuBar>
#include <QPoint>

#include "../connections/TelnetPeer.h"
#include "TerminalTestSupport.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::Walker;
using qrt::test::WalkRule;

namespace {

// How often the host's shell has read the character: its input as the host's side logs it.
std::size_t TimesRead(const std::string& inputLog, char c) {
    if (!std::filesystem::exists(inputLog))
        return 0;
    const std::string input = qrt::test::ReadFile(inputLog);
    return static_cast<std::size_t>(std::count(input.begin(), input.end(), c));
}

QRT_TEST_CHILD(WalkTerminal) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string session = args.at(1);
    const std::string inputLog = args.size() > 2 ? args.at(2) : std::string();
    const bool connected = !session.empty();
    // Print and Print Preview find a printer: a file printer whose jobs land in the artefacts.
    const std::string printed = std::string(QRT_TEST_ARTEFACTS) + "/walk-printer/";
    std::filesystem::create_directories(printed);
    setenv("QRT_FILE_PRINTERS", ("Walk Printer=" + printed).c_str(), 1);
    setenv("QRT_DEFAULT_PRINTER", "Walk Printer", 1);
    RunningTerminal terminal(connected ? "\"" + session + "\"" : "");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (connected && !PumpUntil([&] { return terminal.Document()->IsConnected(); }))
        return 11;
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    CZnltermView* view = terminal.View();
    if (!frame || !qrt::test::MenuBarOf(frame))
        return 12;
    const auto unmodified = [&] {
        if (CZnltermDoc* document = terminal.Document())
            document->SetModifiedFlag(FALSE);
    };
    // Full screen hides the menu bar and the toolbar; the walk comes back through the command.
    const auto windowed = [&] {
        QMenuBar* bar = qrt::test::MenuBarOf(frame);
        if (!bar || !bar->isVisible()) {
            qrt::test::Shoot(QRT_TEST_ARTEFACTS,
                             connected ? "terminal-connected-full-screen" : "terminal-full-screen");
            frame->SendMessage(WM_COMMAND, ID_FULL_SCREEN, 0);
        }
    };
    // The toolbar's items that come last find it shown again (View > Toolbar hid it).
    const auto toolbarShown = [&] {
        CControlBar* toolbar = frame->GetControlBar(AFX_IDW_TOOLBAR);
        if (toolbar && !toolbar->IsWindowVisible())
            frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    };
    // Mark-up stays on until it is chosen again, and the rules editor waits for its end: a person leaves it.
    const auto markupLeft = [&] {
        CZnltermDoc* document = terminal.Document();
        if (document && document->GetScreenRules().GetMarkupState() == 2)
            frame->SendMessage(WM_COMMAND, CZnltermDoc::kCommandRuleMarkup, 0);
    };
    // The rules editor is another program: it comes into the view a while after its command, and goes
    // back out a while after Escape.
    const auto editorInPlace = [&] {
        CZnltermDoc* document = terminal.Document();
        CZnltermCntrItem* item = document ? document->GetRulesEditorItem() : nullptr;
        return item && item->IsUIActive();
    };
    std::vector<WalkRule> rules = {
        {"View > Full Screen", WalkRule::Slow, "shows the terminal alone", {}, windowed},
        {"Tools > Rule Markup", WalkRule::Slow, "marks rules on the screen", {}, markupLeft},
        // The editor stays with the session once started (New, Components and the Face-Lifting Wizard
        // wait for it to close): it comes last, and Escape gives the terminal its menus back.
        {"Toolbar > Rules Agent Editor",
         WalkRule::Last,
         "edits the rules in place",
         toolbarShown,
         {},
         "Escape",
         false,
         editorInPlace},
        // Chosen again from the Tools menu, the editor that holds the rules comes back in place.
        {"Tools > Rules Editor...",
         WalkRule::Last,
         "shows the rules editor again",
         {},
         {},
         "Escape",
         false,
         editorInPlace},
    };
    // While the editor holds the session's rules, Exit says so and shows the editor, which the walk closes.
    rules.push_back(
        {"File > Exit", WalkRule::Last, "shows the rules editor that must close first", {}, {}, {}, true});
    if (connected) {
        // The connection is kept for the other items (the rules editor's too): what ends it comes last,
        // each time after a Connect.
        rules.insert(rules.end(),
                     {{"Toolbar > Disconnect", WalkRule::Last, "closes the connection", toolbarShown},
                      {"Toolbar > Connect", WalkRule::Last, "connects again", toolbarShown},
                      {"Connection > Disconnect", WalkRule::Last, "closes the connection"},
                      {"Connection > Connect", WalkRule::Last, "connects again"},
                      {"Connection > Reset Communications", WalkRule::Last, "closes the connection"}});
    }
    rules.push_back({"File > Exit", WalkRule::Last, "ends the program", unmodified});
    Walker walker(QRT_TEST_ARTEFACTS, connected ? "terminal-connected" : "terminal", rules);
    // After every window the walk closed, a person types on: connected, a character (taken back at once)
    // reaches the host's shell; either way the keyboard is the session's.
    walker.AfterEachClosed([&](Walker& w, const std::string& item) {
        if (!w.WaitFor([&] { return !editorInPlace() && ::GetFocus() == view->GetSafeHwnd(); }, 3000)) {
            w.Fail("after " + item + " the keyboard was not the session's");
            return;
        }
        if (inputLog.empty() ||
            !w.OnUi([&] { return terminal.Document() && terminal.Document()->IsConnected(); }))
            return;
        const std::size_t before = TimesRead(inputLog, '%');
        w.Type("%");
        w.Key("BackSpace");
        const auto deadline = qrt::test::Deadline(5000);
        while (TimesRead(inputLog, '%') <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (TimesRead(inputLog, '%') <= before)
            w.Fail("after " + item + " a typed key did not reach the host");
        else
            w.Log("  a key typed then reached the host");
    });
    return walker.Run([&](Walker& w) {
        if (!w.WaitFor(
                [&] {
                    return frame->IsWindowVisible() &&
                           qrt::ui::WidgetOf(frame->GetSafeHwnd())->isActiveWindow();
                },
                15000)) {
            w.Fail("the window did not come up");
            return;
        }
        w.Shoot("start");
        w.WalkToolBars([&] { return qrt::ui::WidgetOf(frame->GetSafeHwnd()); });
        w.WalkContextMenu([&] {
            RECT client;
            view->GetClientRect(&client);
            POINT centre{client.right / 2, client.bottom / 2};
            view->ClientToScreen(&centre);
            return QPoint(centre.x, centre.y);
        });
        w.WalkMenuBar(
            [&] { return qrt::test::MenuBarOf(dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd)); });
        w.Finish([&] { return terminal.App().m_pMainWnd == nullptr; });
    });
}

TEST(TerminalWalk, EveryCommandUnconnected) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunChild("WalkTerminal", {desktop.Display(), ""}, 600000), 0);
}

TEST(TerminalWalk, EveryMenuItemByKeysUnconnected) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunWalkByKeys("WalkTerminal", {desktop.Display(), ""}, 600000), 0);
}

// The walk connected to a loopback telnetd, by the pointer or by keys.
void WalkConnected(bool byKeys) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/script"))
        GTEST_SKIP() << "inetutils telnetd, socat or script is not installed";
    QRT_REAL_DESKTOP(desktop);
    // The host's shell runs under script, which logs what the shell reads: the host's side of the keys.
    const std::string inputLog = qrt::test::TestHome() + "/walk-host-input.log";
    const std::string login = qrt::test::TestHome() + "/walk-login";
    qrt::test::WriteFile(login, "#!/bin/sh\nexec /usr/bin/script -q -f -I '" + inputLog +
                                    "' -O /dev/null -c '/bin/bash --norc --noprofile -i'\n");
    std::filesystem::permissions(login, std::filesystem::perms::owner_all);
    TelnetPeer peer(TelnetPeer::Server::Inetutils, login);
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    const std::string session = qrt::test::TestHome() + "/walk.zzt";
    WriteLoopbackSession(session, peer.Port());
    const std::vector<std::string> args{desktop.Display(), session, inputLog};
    EXPECT_EQ(byKeys ? qrt::test::RunWalkByKeys("WalkTerminal", args, 600000)
                     : qrt::test::RunChild("WalkTerminal", args, 600000),
              0);
}

TEST(TerminalWalk, EveryCommandConnectedToTelnetd) {
    WalkConnected(false);
}

TEST(TerminalWalk, EveryMenuItemByKeysConnectedToTelnetd) {
    WalkConnected(true);
}

} // namespace
