// The terminal program where a new user first meets trouble, tried as a person does: Xvfb with a window
// manager, the program's window on it, only real X pointer and key events. Connect on a new session that
// names no host, cancelled in the connection sheet, leaves the program running; Kermit's Get asks for the
// files within moments instead of freezing the window; and a flood of the host's print requests to a
// printer that does not exist shows one message and leaves the keyboard with the session.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include "TerminalTestSupport.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::OpenPopup;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

QMenuBar* BarOf(RunningTerminal& terminal) {
    return qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
}

// The window is up and active, and a first click in the terminal has gone through.
bool WindowReady(RunningTerminal& terminal) {
    QMenuBar* bar = BarOf(terminal);
    QWidget* window = bar ? bar->window() : nullptr;
    if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return false;
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    return PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
}

// Clicks the title, the submenu's entry and then the item in the submenu.
bool ChooseFromSubmenu(QMenuBar* bar, const std::string& title, const std::string& submenu,
                       const std::string& item) {
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
        if (!PumpUntil([&] { return OpenPopup() == heading->menu(); }, 5000))
            return false;
        QMenu* popup = OpenPopup();
        for (QAction* entry : popup->actions()) {
            if (entry->text().toStdString() != submenu || !entry->menu())
                continue;
            ClickAt(popup->mapToGlobal(popup->actionGeometry(entry).center()));
            if (!PumpUntil([&] { return OpenPopup() == entry->menu(); }, 5000))
                break;
            QMenu* inner = entry->menu();
            for (QAction* choice : inner->actions())
                if (choice->text().toStdString() == item)
                    return ClickAt(inner->mapToGlobal(inner->actionGeometry(choice).center()));
        }
        Xdo({"key", "Escape", "Escape"});
        return false;
    }
    return false;
}

// While it lives, answers the first window of this process with that title as a person would: the
// window is activated and the keys pressed through real X events.
class WindowAnswerer {
public:
    WindowAnswerer(const std::string& title, std::vector<std::string> keys) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this, title, keys] {
            if (m_answer > 0)
                return;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible() || window->windowTitle().toStdString() != title)
                    continue;
                std::vector<std::string> command{"/usr/bin/xdotool",
                                                 "windowactivate",
                                                 "--sync",
                                                 std::to_string(window->winId()),
                                                 "key",
                                                 "--delay",
                                                 "100"};
                command.insert(command.end(), keys.begin(), keys.end());
                m_answer = qrt::test::Spawn(command);
                return;
            }
        });
        m_timer.start();
    }
    ~WindowAnswerer() {
        m_timer.stop();
        if (m_answer > 0 && !m_ended && !PumpUntil([&] { return Answered(); }, 20000)) {
            kill(m_answer, SIGTERM);
            waitpid(m_answer, nullptr, 0);
        }
    }
    // Whether the window came and its keys have been pressed.
    bool Answered() {
        if (m_answer > 0 && !m_ended && waitpid(m_answer, &m_status, WNOHANG) == m_answer)
            m_ended = true;
        return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

private:
    QTimer m_timer;
    pid_t m_answer = 0;
    bool m_ended = false;
    int m_status = 0;
};

// Types the text into the terminal's view with real keys; whether the host got it.
bool TypedTextReachesHost(RunningTerminal& terminal, LoopbackHost& host, const std::string& text) {
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
    Xdo({"type", "--delay", "30", text});
    return PumpUntil([&] { return host.Data().find(text) != std::string::npos; }, 10000);
}

QRT_TEST_CHILD(RealWindowConnectCancelled) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    // A session as File, New leaves it: an emulation, but no host and no protocol.
    WriteLoopbackSession(args.at(1), 0, [](CZnltermDoc& document) {
        document.GetConnectInfo()->UpdateInfo("", nullptr, nullptr, nullptr, 0, 0, nullptr, 10, 1, 0, nullptr,
                                              1, 1, 0, nullptr);
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
    });
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!WindowReady(terminal))
        return 11;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    // Twice, by the menu and by the toolbar: a cancelled sheet must leave everything as it was for the
    // next try.
    for (const bool byToolbar : {false, true}) {
        // By the menu the user also types into the empty host field and takes it back: the sheet then
        // reports a change, yet still names no protocol when it is cancelled.
        WindowAnswerer answer("Connection Properties",
                              byToolbar ? std::vector<std::string>{"Escape"}
                                        : std::vector<std::string>{"x", "BackSpace", "Escape"});
        if (byToolbar) {
            QToolButton* connect = nullptr;
            for (QToolButton* button : BarOf(terminal)->window()->findChildren<QToolButton*>())
                if (button->isVisible() && button->defaultAction() &&
                    button->defaultAction()->toolTip().startsWith("Connect"))
                    connect = button;
            if (!connect)
                fail("the toolbar has no Connect button");
            else
                ClickAt(connect->mapToGlobal(connect->rect().center()));
        } else if (!qrt::test::ChooseFromMenu(BarOf(terminal), "&Connection", "&Connect")) {
            fail("Connection, Connect was not found");
        }
        // The sheet came and was answered, and the program is still here to tell.
        if (!PumpUntil([&] { return answer.Answered(); }, 20000))
            fail(std::string(byToolbar ? "toolbar" : "menu") +
                 ": the connection sheet did not come for Escape");
        if (terminal.Document()->IsConnected())
            fail("a cancelled sheet connected");
    }
    PumpUntil([] { return false; }, 300);
    Shoot("trouble-connect-cancelled");
    return failures == 0 ? 0 : 20;
}

QRT_TEST_CHILD(RealWindowKermitGet) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    if (!WindowReady(terminal))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    // The server command goes to the host, the reader pauses, and the dialog for the names comes while
    // the host's program starts; Cancel ends the command. A reader that did not pause would be refused
    // with a message after a long wait, and no Get Files dialog would come in the bound.
    const auto start = std::chrono::steady_clock::now();
    {
        WindowAnswerer answer("Get Files", {"Escape"});
        if (!ChooseFromSubmenu(BarOf(terminal), "&Tools", "&Kermit", "&Get File(s)"))
            fail("Tools, Kermit, Get File(s) was not found");
        if (!PumpUntil([&] { return answer.Answered(); }, 12000))
            fail("the Get Files dialog did not come");
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    fprintf(stderr, "Get File(s) to its dialog and back: %lld ms\n", static_cast<long long>(waited.count()));
    Shoot("trouble-kermit-get");
    if (host.Data().find("kermit") == std::string::npos)
        fail("the host was not asked to start its Kermit server");
    // The session is the user's again.
    if (!TypedTextReachesHost(terminal, host, "after-get"))
        fail("typed keys did not reach the host after Get File(s)");
    return failures == 0 ? 0 : 20;
}

QRT_TEST_CHILD(RealWindowPrintFlood) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    // The session prints to a printer that does not exist, closing each job at once, so that every
    // request of the host is a new start that fails.
    WriteLoopbackSession(args.at(1), host.Port(), [](CZnltermDoc& document) {
        document.GetTeData()->m_Printer.m_strPrinterName = "No Such Printer";
        document.GetTeData()->m_Printer.m_byCloseDelay = 0;
    });
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    if (!WindowReady(terminal))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    // Random text with printer-controller requests (CSI 5 i ... CSI 4 i) all through it.
    std::mt19937 random(20070);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::string flood;
    for (int request = 0; request < 3000; ++request) {
        for (int i = 0; i < 120; ++i)
            flood += static_cast<char>(printable(random));
        flood += "\r\n\x1B[5iprinted\x1B[4i";
    }
    flood += "\x1B[2J\x1B[Hflood over\r\n";
    // Every box that opens is pictured and answered with Return, as a person would.
    std::size_t boxes = 0;
    bool over = false;
    {
        qrt::test::MessageBoxAnswerer answerer(QRT_TEST_ARTEFACTS, "trouble-print");
        host.SendInBackground(flood);
        over = PumpUntil(
            [&] {
                return host.AllSent() && QApplication::activeModalWidget() == nullptr &&
                       FindRow(terminal.TeData(), "flood over") >= 0;
            },
            60000);
        host.EndSending();
        boxes = answerer.Texts().size();
        for (const std::string& text : answerer.Texts())
            fprintf(stderr, "box: %s\n", text.c_str());
    }
    Shoot("trouble-print-flood");
    if (!over)
        fail("the flood was not shown to its end with no box open");
    if (boxes != 1)
        fail("the host's print requests opened " + std::to_string(boxes) + " boxes, not one");
    if (!TypedTextReachesHost(terminal, host, "after-flood"))
        fail("typed keys did not reach the host after the flood");
    return failures == 0 ? 0 : 20;
}

QRT_TEST_CHILD(RealWindowPipeAsSession) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string pipe = args.at(1);
    std::filesystem::remove(pipe);
    if (mkfifo(pipe.c_str(), 0600) != 0)
        return 9;
    qrt::ui::EnsureApplication();
    std::vector<std::string> texts;
    bool shown = false;
    {
        qrt::test::MessageBoxAnswerer answerer(QRT_TEST_ARTEFACTS, "trouble-pipe");
        // Nobody ever writes to the pipe: the program must not wait for it.
        RunningTerminal terminal("\"" + pipe + "\"");
        shown = terminal.Started() && PumpUntil([&] { return WindowReady(terminal); }, 20000);
        Shoot("trouble-pipe-after");
        texts = answerer.Texts();
    }
    int failures = 0;
    if (texts.size() != 1 || texts[0].find(pipe) == std::string::npos) {
        fprintf(stderr, "%zu boxes; the first: %s\n", texts.size(), texts.empty() ? "" : texts[0].c_str());
        ++failures;
    }
    if (!shown) {
        fprintf(stderr, "the program's window did not come after the message\n");
        ++failures;
    }
    return failures == 0 ? 0 : 20;
}

TEST(TerminalTroubleRealWindow, ANamedPipeAsTheSessionFileIsRefusedWithAMessage) {
    QRT_REAL_DESKTOP(desktop);
    const std::string pipe = qrt::test::TestHome() + "/pipe.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowPipeAsSession", {desktop.Display(), pipe}, 60000), 0);
}

TEST(TerminalTroubleRealWindow, ACancelledConnectOnANewSessionLeavesTheProgramRunning) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/no-host.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowConnectCancelled", {desktop.Display(), session}, 90000), 0);
}

TEST(TerminalTroubleRealWindow, KermitGetAsksForTheFilesWithoutFreezingTheWindow) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/kermit-get.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowKermitGet", {desktop.Display(), session}, 90000), 0);
}

TEST(TerminalTroubleRealWindow, AFloodOfPrintRequestsShowsOneMessageAndKeepsTheKeyboard) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/print-flood.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowPrintFlood", {desktop.Display(), session}, 110000), 0);
}

} // namespace
