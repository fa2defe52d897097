// The terminal program end to end, headless: it opens a session file, connects to a loopback telnetd,
// keys typed into its window reach the shell, and the shell's answer is painted where the page has it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../connections/TelnetPeer.h"
#include "TerminalTestSupport.h"
#include "connections/settings/ConnectSettingsResources.h"
#include "connections/telnet/TelnetResources.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/view/CZnltermView.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"
#include "utils/tests/RegistryFixture.h"

using namespace qrt::term::testing;

namespace {

std::string TestFolder() {
    return std::string(std::getenv("HOME"));
}

// Types text into a window as the window system would deliver it: a key press and release per
// character, with the character's text.
void Type(CZnltermView* view, const std::string& text) {
    QWidget* widget = view->GetWidget();
    for (char c : text) {
        int key = c == '\r' ? Qt::Key_Return : c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c;
        if (c >= '0' && c <= '9')
            key = Qt::Key_0 + (c - '0');
        const QString characters = c == '\r' ? QStringLiteral("\r") : QString(QChar(c));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, characters);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, characters);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Pixels of a cell that differ from the background colour.
int Ink(const QImage& image, const RECT& cell, QRgb background) {
    int count = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    return count;
}

TEST(TerminalProgram, TypedCommandReachesTheShellAndItsAnswerIsPainted) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    const std::string session = TestFolder() + "/loopback.zzt";
    WriteLoopbackSession(session, peer.Port());

    RunningTerminal terminal("\"" + session + "\"");
    ASSERT_TRUE(terminal.Started());
    ASSERT_NE(terminal.View(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return terminal.Document()->IsConnected(); }))
        << ScreenText(terminal.TeData());
    ASSERT_TRUE(PumpUntil([&] {
        const std::string screen = ScreenText(terminal.TeData());
        return screen.find('#') != std::string::npos || screen.find('$') != std::string::npos;
    })) << ScreenText(terminal.TeData());

    terminal.View()->SetFocus();
    Type(terminal.View(), "echo he''llo\r");
    ASSERT_TRUE(PumpUntil([&] { return FindRow(terminal.TeData(), "hello") >= 0; }))
        << ScreenText(terminal.TeData());
    ASSERT_TRUE(PumpUntil([&] {
        CGenTePage* page = terminal.TeData()->GetCurrentPage();
        return page->m_nCursorRow > FindRow(terminal.TeData(), "hello") && page->m_nCursorCol > 0;
    }));

    CTeData* data = terminal.TeData();
    CGenTePage* page = data->GetCurrentPage();
    data->m_bSteadyCursor = 1; // the cursor is then drawn in every frame
    CZnltermView* view = terminal.View();
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-headless.png";
    ASSERT_TRUE(qrt::ui::SaveWindowImage(view->GetSafeHwnd(), png.c_str()));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());

    const int row = FindRow(data, "hello");
    const RECT blank = view->CellRectToPixels(row, page->m_nColumns - 1, 1, 1);
    const QRgb background = image.pixel(blank.left + 1, blank.top + 1);
    for (int column = 0; column < 5; ++column)
        EXPECT_GT(Ink(image, view->CellRectToPixels(row, column, 1, 1), background), 2)
            << "column " << column;
    for (int column = 5; column < 12; ++column)
        EXPECT_EQ(Ink(image, view->CellRectToPixels(row, column, 1, 1), background), 0)
            << "column " << column;

    // The caret is where the page has the cursor, drawn as a block over the cell.
    const RECT cursor = view->CellRectToPixels(page->m_nCursorRow, page->m_nCursorCol, 1, 1);
    const RECT caret = view->GetCaretRect();
    EXPECT_EQ(caret.left, cursor.left);
    EXPECT_EQ(caret.top, cursor.top);
    const int area = (cursor.right - cursor.left) * (cursor.bottom - cursor.top);
    EXPECT_GT(Ink(image, cursor, background), area / 2);
}

// A first start: no offers (no desktop Telnet handler to replace, the wizard's offer answered before),
// and a disconnected page that is black where it is blank and dimmed, not striped, where
// it has text: every other pixel of a letter turns black, in a checkerboard.
TEST(TerminalProgram, FirstStartShowsABlackPageAndDimsTextWhileDisconnected) {
    qrt::ui::ResetAutomation();
    // A desktop whose own files name no Telnet handler.
    setenv("XDG_CONFIG_DIRS", (TestFolder() + "/no-system-config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (TestFolder() + "/no-system-data").c_str(), 1);
    RunningTerminal terminal("");
    ASSERT_TRUE(terminal.Started());
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    CZnltermView* view = terminal.View();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(terminal.Document()->IsConnected());
    terminal.App().m_pMainWnd->ShowWindow(SW_SHOW);
    CTeData* data = terminal.TeData();
    ASSERT_NE(data, nullptr);
    CGenTePage* page = data->GetCurrentPage();
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-first-start.png";
    ASSERT_TRUE(qrt::ui::SaveWindowImage(view->GetSafeHwnd(), png.c_str()));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    const RECT whole = view->CellRectToPixels(0, 0, page->m_nColumns, page->m_nRows);
    ASSERT_GT(whole.bottom - whole.top, page->m_nRows);
    EXPECT_EQ(Ink(image, whole, qRgb(0, 0, 0)), 0);

    const std::string text = "MWMWMWMW";
    terminal.Document()->ProcessReceivedData(text.data(), static_cast<UINT>(text.size()));
    ASSERT_TRUE(qrt::ui::SaveWindowImage(view->GetSafeHwnd(), png.c_str()));
    image.load(QString::fromStdString(png));
    const RECT letters = view->CellRectToPixels(0, 0, static_cast<int>(text.size()), 1);
    int even = 0;
    int odd = 0;
    for (int y = letters.top; y < letters.bottom; ++y)
        for (int x = letters.left; x < letters.right; ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                ((x + y) % 2 == 0 ? even : odd) += 1;
    EXPECT_GT(even + odd, 20);
    EXPECT_TRUE(even == 0 || odd == 0) << even << " and " << odd;
}

// A new session has no host: Connect asks for one with the Connection Properties sheet, and the
// session then reaches the host. Output that scrolls lines off the top puts them in the scroll-back,
// and the scroll bar comes to show them.
TEST(TerminalProgram, ConnectOnANewSessionAsksForTheHostAndTheScrollBarFollowsOutput) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("");
    ASSERT_TRUE(terminal.Started());
    const std::string port = std::to_string(peer.Port());
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Connection Properties"), [](qrt::ui::ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_CONNECT_HOST, "127.0.0.1"));
        EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "telnet"));
        EXPECT_TRUE(w.Press(IDC_CONNECT_CONFIGURE));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [&](qrt::ui::ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, port.c_str()));
        EXPECT_TRUE(w.Press(IDOK));
    });
    ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    ASSERT_TRUE(terminal.Document()->IsConnected());
    EXPECT_TRUE(terminal.Document()->IsModified());
    ASSERT_TRUE(PumpUntil([&] {
        const std::string screen = ScreenText(terminal.TeData());
        return screen.find('#') != std::string::npos || screen.find('$') != std::string::npos;
    })) << ScreenText(terminal.TeData());

    // A new session keeps no scroll-back until its terminal settings give it some.
    terminal.TeData()->SetScrollbackSize(200);
    CZnltermView* view = terminal.View();
    view->SetFocus();
    Type(view, "seq 1 99\r");
    ASSERT_TRUE(PumpUntil([&] { return FindRow(terminal.TeData(), "99") >= 0; }))
        << ScreenText(terminal.TeData());
    CGenTePage* page = terminal.TeData()->GetCurrentPage();
    ASSERT_GT(page->m_nScrollbackLines, 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    ASSERT_TRUE(GetScrollInfo(view->GetSafeHwnd(), SB_VERT, &info));
    EXPECT_EQ(info.nMax, page->m_nScrollbackLines + page->m_nRows - 1);
    EXPECT_EQ(info.nPos, page->m_nViewTop);
    EXPECT_EQ(static_cast<int>(info.nPage), page->m_nRows);
    qrt::ui::ResetAutomation();
}

// A line typed but not sent stays the user's when OK in Terminal Properties changes the terminal type
// or only the TERM name: the screen is cleared and nothing goes to the host, so the shell runs the line
// once, when the user ends it.
TEST(TerminalProgram, ATypeChangeRunsNoLineTheUserHadNotFinished) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    ASSERT_NE(peer.Port(), 0) << peer.Log();
    const std::string session = TestFolder() + "/halftyped.zzt";
    // A VT100 session, whatever type an earlier OK made the default; that default is put back at the end.
    WriteLoopbackSession(session, peer.Port(),
                         [](CZnltermDoc& document) { document.LoadEmulator("VT100", nullptr); });
    CString defaultType;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "", REG_SZ + REG_CSTRING, &defaultType, 0, 1);
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("\"" + session + "\"");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(PumpUntil([&] { return terminal.Document()->IsConnected(); }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::string screen = ScreenText(terminal.TeData());
        return screen.find('#') != std::string::npos || screen.find('$') != std::string::npos;
    })) << ScreenText(terminal.TeData());
    const std::string log = TestFolder() + "/k.log";
    std::remove(log.c_str());
    const auto logged = [&] {
        return std::filesystem::exists(log) ? qrt::test::ReadFile(log) : std::string();
    };
    CZnltermView* view = terminal.View();
    view->SetFocus();

    const struct {
        const char* type;
        const char* term; // nullptr: the type's own
        const char* word;
    } changes[] = {{"VT220", nullptr, "typed"}, {"VT220", "vt220-am", "term"}};
    std::string wanted;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.word);
        Type(view, "echo PARTIAL-LINE-RAN >> " + log);
        ASSERT_TRUE(PumpUntil([&] {
            return ScreenText(terminal.TeData()).find("PARTIAL") != std::string::npos;
        })) << ScreenText(terminal.TeData());
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Properties"), [&](qrt::ui::ModalWindow& w) {
            EXPECT_TRUE(w.SelectText(qrt::term::options::IDC_TERMINAL_TYPE, change.type));
            if (change.term) {
                EXPECT_TRUE(w.SetText(qrt::term::options::IDC_TERM_VARIABLE, change.term));
            }
            EXPECT_TRUE(w.Press(IDOK));
        });
        ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND,
                      qrt::term::options::ID_TERMINAL_PROPERTIES, 0);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_EQ(ScreenText(terminal.TeData()).find("PARTIAL"), std::string::npos)
            << "the screen is cleared";
        // The user ends the line; a marker command after it says when the shell has run both.
        Type(view, std::string(" ") + change.word + "\recho END >> " + log + "\r");
        ASSERT_TRUE(PumpUntil([&] { return logged().find("END\n", wanted.size()) != std::string::npos; }))
            << ScreenText(terminal.TeData());
        wanted += std::string("PARTIAL-LINE-RAN ") + change.word + "\nEND\n";
        EXPECT_EQ(logged(), wanted);
    }
    EXPECT_EQ(terminal.TeData()->GetTerminalType(), "vt220-am");
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "", REG_SZ + REG_CSTRING, &defaultType, 0, 1);
    qrt::ui::ResetAutomation();
}

// A serial session needs no host name: OK in the sheet that asks for the missing details, with the host
// left empty, goes on to the port (it used to end the program).
TEST(TerminalProgram, ASerialSessionConnectsWithoutAHostName) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The master only: a process with the slave open would hold the port. Nobody has opened the slave
    // yet, so the master does not read as hung up.
    const std::string port = ptsname(master);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "COM1", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                  static_cast<DWORD>(port.size() + 1));
    RegCloseKey(key);
    // No host remembered from another test's connection fills the field.
    qrt::test::DeleteTree(HKEY_CURRENT_USER, kRemoteSystemMRUKey);

    qrt::ui::ResetAutomation();
    {
        RunningTerminal terminal("");
        ASSERT_TRUE(terminal.Started());
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Connection Properties"),
                             [](qrt::ui::ModalWindow& w) {
                                 EXPECT_TRUE(w.SelectText(IDC_CONNECT_PROTOCOL, "RS232"));
                                 EXPECT_EQ(w.GetText(IDC_CONNECT_HOST), "");
                                 EXPECT_TRUE(w.Press(IDOK));
                             });
        ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_TRUE(terminal.Document()->IsConnected());
        const char line[] = "from the port\r\n";
        ASSERT_EQ(write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
        EXPECT_TRUE(PumpUntil([&] { return FindRow(terminal.TeData(), "from the port") >= 0; }))
            << ScreenText(terminal.TeData());
    }
    qrt::ui::ResetAutomation();
    close(master);
}

// File > Exit closes the main window, and with it the program's message loop ends.
TEST(TerminalProgram, ExitClosesTheWindowAndEndsTheMessageLoop) {
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("");
    ASSERT_TRUE(terminal.Started());
    const HWND frame = terminal.App().m_pMainWnd->GetSafeHwnd();
    ::PostMessage(frame, WM_COMMAND, ID_APP_EXIT, 0);
    // A lost quit request would leave the loop running: a deadline ends it and fails the test.
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        late = true;
        ::PostQuitMessage(1);
    });
    deadline.start(10000);
    terminal.App().Run();
    EXPECT_FALSE(late);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(terminal.App().m_pMainWnd, nullptr);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

// Full Screen chosen from the View menu takes the menu bar away while its own item is still being
// handled: the menus must outlive that item's signal, and come back when full screen ends.
TEST(TerminalProgram, FullScreenFromTheMenuKeepsTheMenuAliveUntilItsItemIsHandled) {
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("");
    ASSERT_TRUE(terminal.Started());
    auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    QMenuBar* bar = frame->GetWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* fullScreen = nullptr;
    QPointer<QMenu> viewMenu;
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        // A menu's items are made when it is about to show.
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text().remove('&') == "Full Screen") {
                fullScreen = action;
                viewMenu = menu;
            }
    }
    ASSERT_NE(fullScreen, nullptr);
    fullScreen->trigger();
    qrt::ui::DispatchQueuedMessages(); // a menu's command is posted
    EXPECT_TRUE(frame->IsFullScreen());
    EXPECT_FALSE(viewMenu.isNull()) << "deleted inside its own item's signal";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewMenu.isNull());
    EXPECT_EQ(frame->GetWidget()->findChild<QMenuBar*>(), nullptr);

    ::SendMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_FULL_SCREEN, 0);
    EXPECT_FALSE(frame->IsFullScreen());
    bar = frame->GetWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->actions().isEmpty());
}

TEST(TerminalProgram, SessionFileChoosesTheBarsAndTheTitleBar) {
    const std::string session = TestFolder() + "/plain.zzt";
    WriteLoopbackSession(session, 1, [](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
        document.m_Session.toolbarShown = 0;
        document.m_Session.statusBarShown = 0;
        document.m_Session.showWindowTitle = 0;
    });
    RunningTerminal terminal("\"" + session + "\"");
    ASSERT_TRUE(terminal.Started());
    auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->GetBar(ID_BAR_MAIN)->IsVisible());
    EXPECT_FALSE(frame->GetBar(ID_BAR_STATUS)->IsVisible());
    EXPECT_FALSE(frame->GetStyle() & WS_CAPTION);
    EXPECT_FALSE(terminal.Document()->IsConnected());
}

TEST(TerminalProgram, DamagedOrMissingSessionFileEndsWithAMessageNotACrash) {
    const std::string damaged = TestFolder() + "/damaged.zzt";
    std::ofstream(damaged, std::ios::binary) << std::string("\x44\xEB\x00\x00garbage that is no session", 30);
    for (const std::string& path : {damaged, TestFolder() + "/missing/none.zzt"}) {
        qrt::ui::ResetAutomation();
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        RunningTerminal terminal("\"" + path + "\"");
        EXPECT_TRUE(terminal.Started()) << path;
        EXPECT_FALSE(shown.empty()) << path;
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << path;
        ASSERT_NE(terminal.Document(), nullptr);
        EXPECT_NE(terminal.Document()->GetPathName(), path);
        qrt::ui::ResetAutomation();
    }
}

} // namespace
