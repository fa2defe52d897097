// A new user's first steps in the terminal, on a real X server with a window manager and only real
// pointer and key events: what the menus promise about keys holds (the keys a host needs go to the host),
// Return in the Telnet settings box is its OK, and a font size typed by hand is the size the screen takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabBar>
#include <QWidget>

#include "TerminalTestSupport.h"
#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CTeData.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::OpenPopup;
using qrt::test::WindowScript;
using qrt::test::Xdo;

namespace {

// The terminal on the child's display on a session for a loopback host, its window up and active;
// connected when asked. Problem() is 0 when ready.
class NewUser {
public:
    NewUser(const std::vector<std::string>& args, bool connect,
            const std::function<void(CZnltermDoc&)>& adjust = {}) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", args.at(0).c_str(), 1);
        if (host.Port() == 0) {
            m_problem = 9;
            return;
        }
        WriteLoopbackSession(args.at(1), host.Port(), [&](CZnltermDoc& document) {
            if (!connect)
                document.m_Session.startupOption = CZnltermDoc::kStartupNone;
            if (adjust)
                adjust(document);
        });
        terminal.emplace("\"" + args.at(1) + "\"");
        if (!terminal->Started() || !terminal->View()) {
            m_problem = 10;
            return;
        }
        if (connect && !PumpUntil([&] { return terminal->Document()->IsConnected() && host.Connected(); })) {
            m_problem = 11;
            return;
        }
        frame = dynamic_cast<CFrameWnd*>(terminal->App().m_pMainWnd);
        bar = frame ? qrt::test::MenuBarOf(frame) : nullptr;
        QWidget* window = bar ? bar->window() : nullptr;
        if (!window ||
            !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
            m_problem = 12;
    }
    int Problem() const { return m_problem; }
    // Clicks the screen and waits until it has the keyboard.
    void FocusScreen() {
        CZnltermView* view = terminal->View();
        RECT client;
        view->GetClientRect(&client);
        POINT centre{client.right / 2, client.bottom / 2};
        view->ClientToScreen(&centre);
        ClickAt(QPoint(centre.x, centre.y));
        PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
    }

    LoopbackHost host{LoopbackHost::Keep::TypedText};
    std::optional<RunningTerminal> terminal;
    CFrameWnd* frame = nullptr;
    QMenuBar* bar = nullptr;

private:
    int m_problem = 0;
};

struct Failures {
    int count = 0;
    void operator()(const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++count;
    }
    int Result() const { return count == 0 ? 0 : 20; }
};

// The items of a menu and its submenus, as "Title > Item" paths with their shown texts.
void CollectItems(QMenu* menu, const std::string& path, std::vector<std::string>& items) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const std::string item = path + " > " + action->text().toStdString();
        items.push_back(item);
        if (action->menu())
            CollectItems(action->menu(), item, items);
    }
}

// The screen passes every key to the host; a menu item that names a key would name one that does
// something else. The keys such a hint once named reach the host, and open nothing.
QRT_TEST_CHILD(NewUserMenusAndHostKeys) {
    NewUser t(args, true);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    for (QAction* heading : t.bar->actions()) {
        ClickAt(t.bar->mapToGlobal(t.bar->actionGeometry(heading).center()));
        if (!PumpUntil([&] { return OpenPopup() == heading->menu(); }, 5000)) {
            fail("the menu " + heading->text().toStdString() + " did not open");
            continue;
        }
        std::vector<std::string> items;
        CollectItems(heading->menu(), heading->text().toStdString(), items);
        for (const std::string& item : items)
            if (item.find('\t') != std::string::npos)
                fail("the item \"" + item + "\" names a key that the screen sends to the host");
        Xdo({"key", "Escape"});
        PumpUntil([] { return OpenPopup() == nullptr; }, 5000);
    }
    t.FocusScreen();
    t.host.Clear();
    Xdo({"key", "--delay", "40", "ctrl+n", "ctrl+o", "ctrl+s", "ctrl+q", "ctrl+c", "ctrl+v", "x"});
    if (!PumpUntil([&] { return t.host.Data().find('x') != std::string::npos; }, 5000) ||
        t.host.Data() != std::string("\x0e\x0f\x13\x11\x03\x16x"))
        fail("the control keys did not reach the host as typed: got " + std::to_string(t.host.Data().size()) +
             " bytes");
    if (QApplication::activeModalWidget())
        fail("a control key opened a window: " +
             QApplication::activeModalWidget()->windowTitle().toStdString());
    return fail.Result();
}

// Settings, Connection by keys, its Configure by its letter; in the Telnet box the keys of each case and
// Return (or the keypad's Enter): the box takes what they chose and closes, and the sheet's Return keeps
// it.
QRT_TEST_CHILD(NewUserTelnetConfigureByReturn) {
    NewUser t(args, false);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    struct Case {
        std::vector<std::string> keys;
        WORD port;
        DWORD binary;
    };
    const Case cases[] = {
        {{"ctrl+a", "2", "3", "2", "4", "alt+u", "Return"}, 2324, 1},
        {{"alt+d", "Return"}, 23, 0},
        {{"ctrl+a", "2", "3", "2", "5", "KP_Enter"}, 2325, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.port);
        t.FocusScreen();
        std::vector<std::string> keys{"key", "--delay", "40"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        {
            WindowScript script({{"Session Properties", {"key", "alt+c"}},
                                 {"Configure Telnet Port", keys},
                                 {"Session Properties", {"key", "Return"}}});
            Xdo({"key", "--delay", "80", "alt+s", "o"});
            if (!script.AllDone()) {
                fail(what + ": the Telnet box's Return did not close it as OK (" +
                     std::to_string(script.Done()) + " steps done)");
                qrt::test::Shoot(QRT_TEST_ARTEFACTS, "newuser-telnet-return-" + what);
                Xdo({"key", "Escape"});
                Xdo({"key", "Escape"});
            }
        }
        PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
        const auto* telnet = reinterpret_cast<const str_telnet_data*>(
            t.terminal->Document()->GetConnectInfo()->GetProtocolData());
        if (!telnet || telnet->head.kind != PROTOCOL_DATA_TELNET || telnet->port != c.port ||
            telnet->binary != c.binary)
            fail(what + ": the Telnet box's choice was not kept: port " +
                 std::to_string(telnet ? telnet->port : 0) + ", binary " +
                 std::to_string(telnet ? telnet->binary : 9));
    }
    return fail.Result();
}

// A new session's Connect: the Connection Properties sheet, the Telnet box by its letter, the host's
// port typed and Return, which closes only the box; the host typed and Return connects there.
QRT_TEST_CHILD(NewUserTelnetPortOnConnect) {
    NewUser t(args, false, [](CZnltermDoc& document) {
        const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, 23, {0, 0}, 0};
        document.GetConnectInfo()->UpdateInfo("", nullptr, nullptr, "telnet", 1, 0,
                                              reinterpret_cast<const str_protocol_data*>(&telnet), 10, 1, 0,
                                              nullptr, 1, 1, 0, nullptr);
    });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    t.FocusScreen();
    std::vector<std::string> port{"key", "--delay", "40", "ctrl+a"};
    for (const char digit : std::to_string(t.host.Port()))
        port.push_back(std::string(1, digit));
    port.push_back("Return");
    bool sheetStayed = false;
    {
        WindowScript script({{"Connection Properties", {"key", "alt+c"}},
                             {"Configure Telnet Port", port},
                             {"Connection Properties",
                              {"key", "--delay", "40", "alt+s", "ctrl+a", "1", "2", "7", "period", "0",
                               "period", "0", "period", "1", "Return"},
                              [&](QWidget* sheet) { sheetStayed = sheet->isVisible(); }}});
        Xdo({"key", "--delay", "80", "alt+c", "c"});
        if (!script.AllDone()) {
            fail("Connect by keys with the Telnet box's Return did not come through (" +
                 std::to_string(script.Done()) + " steps done)");
            qrt::test::Shoot(QRT_TEST_ARTEFACTS, "newuser-telnet-connect");
            Xdo({"key", "Escape"});
            Xdo({"key", "Escape"});
        }
    }
    if (!sheetStayed)
        fail("Return in the Telnet box closed the Connection Properties sheet too");
    if (!PumpUntil([&] { return t.terminal->Document()->IsConnected() && t.host.Connected(); }, 15000))
        fail("the session did not connect to the port typed in the Telnet box");
    return fail.Result();
}

// Settings, Appearance, the Font tab; a size typed into the size box is the size the screen's font
// takes, and what is no size is refused with a word.
QRT_TEST_CHILD(NewUserFontSizeTyped) {
    const std::string garbage = "\xc3\xbc\xe2\x82\xac\xe4\xb8\xad"; // ü€中
    if (!qrt::test::KeysForText(garbage))
        return 8;
    NewUser t(args, false);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    t.FocusScreen();
    const auto fontTab = [](QWidget* sheet) -> std::vector<std::string> {
        for (QTabBar* tabs : sheet->findChildren<QTabBar*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove('&') == "Font") {
                    const QPoint at = tabs->mapToGlobal(tabs->tabRect(i).center());
                    return {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()),
                            "click",     "1"};
                }
        return {"key", "Escape"};
    };
    // What is no size is refused with a word, and the size box has the keyboard again for the mend.
    std::string refusal;
    // A message box is titled as the program's boxes are: its name, or its window's title when it is
    // named by its file alone.
    std::string boxTitle = AfxGetAppName();
    if (AfxGetApp()->m_pszExeName && boxTitle == AfxGetApp()->m_pszExeName && !t.frame->GetTitle().empty())
        boxTitle = t.frame->GetTitle();
    {
        WindowScript script({{"Application Appearance", {}, {}, fontTab},
                             {"Application Appearance",
                              {"key", "--delay", "40", "alt+z", "ctrl+a", "type", "--delay", "40", garbage}},
                             {"Application Appearance", {"key", "Return"}},
                             {boxTitle,
                              {"key", "Return"},
                              [&](QWidget* box) {
                                  if (auto* message = qobject_cast<QMessageBox*>(box))
                                      refusal = message->text().toStdString();
                              }},
                             {"Application Appearance",
                              {"key", "--delay", "40", "ctrl+a", "1", "3", "comma", "5", "Return"}}});
        Xdo({"key", "--delay", "80", "alt+s", "p"});
        if (!script.AllDone()) {
            fail("the Font page could not be reached and left by keys (" + std::to_string(script.Done()) +
                 " steps done)");
            qrt::test::Shoot(QRT_TEST_ARTEFACTS, "newuser-font-size");
            Xdo({"key", "Escape"});
        }
    }
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    if (refusal.find("font size from 6 to") == std::string::npos)
        fail("a size of \"" + garbage + "\" was met with \"" + refusal + "\"");
    HDC screen = GetDC(nullptr);
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LONG height = 0;
    std::memcpy(&height, t.terminal->TeData()->m_TerminalFont.bytes.data(), sizeof height);
    const LONG wanted = static_cast<LONG>(13.5 * perInch / 72);
    if (height != wanted)
        fail("the typed size 13,5 gave the height " + std::to_string(height) + ", not " +
             std::to_string(wanted));
    return fail.Result();
}

// Text beyond ASCII typed into the name field of Settings, Connection is kept by the session: File, Save
// by keys, and the file read again gives it back whole. A serial line's label may hold it; no host name
// does, so the session is a serial one.
QRT_TEST_CHILD(NewUserTextBeyondAsciiKept) {
    const std::string host = "\xc3\xbc\xe2\x82\xac\xe4\xb8\xad.example"; // ü€中.example
    if (!qrt::test::KeysForText(host))
        return 8;
    NewUser t(args, false,
              [](CZnltermDoc& document) { document.GetConnectInfo()->SetProtocolName("RS232"); });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    t.FocusScreen();
    {
        WindowScript script({{"Session Properties", {"key", "--delay", "40", "alt+s", "ctrl+a"}},
                             {"Session Properties", {"type", "--delay", "40", host}},
                             {"Session Properties", {"key", "Return"}}});
        Xdo({"key", "--delay", "80", "alt+s", "o"});
        if (!script.AllDone()) {
            fail("Settings, Connection could not be filled in by keys");
            Xdo({"key", "Escape"});
        }
    }
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    CZnltermDoc* document = t.terminal->Document();
    if (std::string(document->GetConnectInfo()->GetHostName()) != host)
        fail("the host field gave \"" + std::string(document->GetConnectInfo()->GetHostName()) + "\"");
    t.FocusScreen();
    Xdo({"key", "--delay", "80", "alt+f", "s"});
    if (!PumpUntil([&] { return !document->IsModified(); }, 10000))
        fail("File, Save by keys did not save the session");
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    CZnltermDoc reread;
    if (!reread.OnOpenDocument(args.at(1).c_str()))
        fail("the saved session could not be read again");
    else if (std::string(reread.GetConnectInfo()->GetHostName()) != host)
        fail("the saved session gave the host \"" + std::string(reread.GetConnectInfo()->GetHostName()) +
             "\"");
    return fail.Result();
}

void RunNewUser(const std::string& child, const std::string& session) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunChild(child, {desktop.Display(), qrt::test::TestHome() + "/" + session}, 90000),
              0);
}

TEST(TerminalNewUser, MenusNameNoKeyAndTheControlKeysGoToTheHost) {
    RunNewUser("NewUserMenusAndHostKeys", "newuser-keys.zzt");
}

TEST(TerminalNewUser, ReturnInTheTelnetBoxIsItsOk) {
    RunNewUser("NewUserTelnetConfigureByReturn", "newuser-telnet.zzt");
}

TEST(TerminalNewUser, ANewSessionConnectsToThePortTypedInTheTelnetBox) {
    RunNewUser("NewUserTelnetPortOnConnect", "newuser-connect.zzt");
}

TEST(TerminalNewUser, AFontSizeTypedByHandIsTheSizeUsed) {
    RunNewUser("NewUserFontSizeTyped", "newuser-font.zzt");
}

TEST(TerminalNewUser, TextBeyondAsciiInTheHostFieldIsSavedWhole) {
    RunNewUser("NewUserTextBeyondAsciiKept", "newuser-text.zzt");
}

} // namespace
