// The terminal program where a new user first meets trouble, tried as a person does: Xvfb with a window
// manager, the program's window on it, only real X pointer and key events. Connect on a new session that
// names no host, cancelled in the connection sheet, leaves the program running; Kermit's Get asks for the
// files within moments instead of freezing the window; the host's words are drawn behind an open dialog;
// and a flood of the host's print requests to a printer that does not exist shows one message and
// leaves the keyboard with the session.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "../connections/TelnetPeer.h"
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
using qrt::test::WindowScript;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

QMenuBar* BarOf(RunningTerminal& terminal) {
    return qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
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

// While it lives, answers the first window of this process with that title (none: the modal one) as a
// person would: the window is activated and the keys pressed through real X events. With a condition,
// the window is answered once that holds while the window is up (or 10 s after it came, should it
// never hold).
class WindowAnswerer {
public:
    WindowAnswerer(const std::string& title, std::vector<std::string> keys,
                   std::function<bool()> whenShown = nullptr) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this, title, keys, whenShown] {
            if (m_answer > 0)
                return;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                const bool named = title.empty() ? window == QApplication::activeModalWidget()
                                                 : window->windowTitle().toStdString() == title;
                if (!window->isVisible() || !named)
                    continue;
                if (!m_seen)
                    m_seen = std::chrono::steady_clock::now();
                // A message box takes keys once they have rested a moment since it came up.
                if (qobject_cast<QMessageBox*>(window) && !qrt::test::ShownByWindowManager(window))
                    return;
                if (whenShown && !whenShown() &&
                    std::chrono::steady_clock::now() - *m_seen <
                        std::chrono::milliseconds(qrt::test::Scaled(10000)))
                    return;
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
    // When the window was first seen.
    std::optional<std::chrono::steady_clock::time_point> Seen() const { return m_seen; }
    // Whether the window came and its keys have been pressed.
    bool Answered() {
        if (m_answer > 0 && !m_ended && waitpid(m_answer, &m_status, WNOHANG) == m_answer)
            m_ended = true;
        return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

private:
    QTimer m_timer;
    std::optional<std::chrono::steady_clock::time_point> m_seen;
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
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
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

// Transfers cancelled in their windows, each followed by Kermit's Get: every window comes within
// moments, and the Get Files dialog comes while the host starts its server, whose first words reach the
// session's screen while the dialog is up. A transfer that left the reader held, or a Get that held it
// before asking for the names, keeps the host's words off the screen until the dialog is gone.
QRT_TEST_CHILD(RealWindowTransfersAfterCancelled) {
    LoopbackHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    struct Step {
        const char* submenu;
        const char* item;
        const char* window;
    };
    const Step steps[] = {
        {"&Kermit", "&Receive File(s)", "Receiving File(s)"},
        {"&Kermit", "&Get File(s)", "Get Files"},
        {"&ZModem", "&Receive File(s)", "Receiving File(s)"},
        {"&Kermit", "&Get File(s)", "Get Files"},
        {"&Kermit", "&Get File(s)", "Get Files"},
    };
    // A cancelled transfer tells so in a box, answered as a person would.
    qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "trouble-cancelled");
    int round = 0;
    for (const Step& step : steps) {
        const std::string name = std::string(step.submenu) + " " + step.item;
        const bool get = std::string(step.window) == "Get Files";
        const std::string words = "server " + std::to_string(++round) + " ready";
        host.Clear();
        bool wordsShown = false;
        {
            // The host answers the server command once it has it; the dialog is closed once its words
            // are on the screen.
            bool answered = false;
            WindowAnswerer answer(step.window, {"Escape"}, [&] {
                if (!get)
                    return true;
                if (!answered && host.Data().find("kermit -x\r") != std::string::npos) {
                    host.Send("\r\n" + words + "\r\n");
                    answered = true;
                }
                wordsShown = wordsShown || FindRow(terminal.TeData(), words) >= 0;
                return wordsShown;
            });
            if (!ChooseFromSubmenu(BarOf(terminal), "&Tools", step.submenu, step.item)) {
                fail("Tools, " + name + " was not found");
                break;
            }
            const auto chosen = std::chrono::steady_clock::now();
            if (!PumpUntil([&] { return answer.Answered(); }, 20000)) {
                fail(name + ": its window did not come");
                break;
            }
            // Wide enough for a loaded machine, yet under the reader's pause bound (15 s, which does not
            // scale): a window that waited for it came too late.
            if (*answer.Seen() - chosen > std::chrono::milliseconds(std::min(qrt::test::Scaled(5000), 12000)))
                fail(name + ": its window came only after " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(*answer.Seen() - chosen)
                             .count()) +
                     " ms");
        }
        if (!PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000)) {
            fail(name + ": its window stayed after Escape");
            break;
        }
        if (get && !wordsShown)
            fail(name + ": the host's words were not shown while the Get Files dialog was up");
    }
    Shoot("trouble-transfers-after-cancelled");
    for (const std::string& text : boxes.Texts())
        if (text.find("could not start") != std::string::npos)
            fail("a transfer was refused: " + text);
    if (!TypedTextReachesHost(terminal, host, "after-transfers"))
        fail("typed keys did not reach the host after the transfers");
    return failures == 0 ? 0 : 20;
}

QRT_TEST_CHILD(RealWindowKermitGetFromServer) {
    const std::string folder = qrt::test::TestHome() + "/kermit-server";
    std::filesystem::create_directories(folder + "/host");
    qrt::test::WriteFile(folder + "/host/fetched.txt",
                         "fetched from the host's Kermit server\r\nin binary\n\x01\xff");
    // Text the server sends with CR LF and its name in Kermit's upper case: kept with LF, named in lower case.
    std::string notes;
    for (int i = 0; i < 200; ++i)
        notes += "line " + std::to_string(i) + " of the host's notes\n";
    qrt::test::WriteFile(folder + "/host/notes.txt", notes);
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Xdo({"type", "--delay", "20", "cd '" + folder + "/host'; echo CD-DONE\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "CD-DONE") >= 0; }, 10000))
        return 13;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    const std::string destination = folder + "/kept.txt";
    const std::string notesDestination = folder + "/notes-kept.txt";
    std::string offeredName;
    {
        // The name in binary mode, then where the file goes; the notes in text mode (Binary cleared),
        // the name offered for them noted; then Finish ends the host's server.
        const std::string save = "Select destination for the received file(s)";
        WindowScript script(
            {{"Get Files", {"type", "--delay", "30", "fetched.txt"}},
             {"Get Files", {"key", "alt+b", "Return"}},
             {save, {"key", "ctrl+a", "type", "--delay", "20", destination}},
             {save, {"key", "Return"}},
             {"Get Files", {"key", "ctrl+a", "type", "--delay", "30", "notes.txt"}},
             {"Get Files", {"key", "alt+b", "Return"}},
             {save,
              {"key", "ctrl+a", "type", "--delay", "20", notesDestination},
              [&](QWidget* dialog) {
                  if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                      offeredName = name->text().toStdString();
              }},
             {save, {"key", "Return"}},
             {"Get Files", {"key", "alt+f"}}});
        if (!ChooseFromSubmenu(BarOf(terminal), "&Tools", "&Kermit", "&Get File(s)"))
            fail("Tools, Kermit, Get File(s) was not found");
        if (!script.AllDone(60000))
            fail("the Get went only " + std::to_string(script.Done()) + " windows far");
    }
    Shoot("trouble-kermit-get-server");
    const std::string kept =
        std::filesystem::exists(destination) ? qrt::test::ReadFile(destination) : "(none)";
    if (kept != qrt::test::ReadFile(folder + "/host/fetched.txt"))
        fail("the fetched file was not kept as the host has it: " + kept);
    if (offeredName != "notes.txt")
        fail("the text file was offered to keep as \"" + offeredName + "\", not notes.txt");
    const std::string keptNotes =
        std::filesystem::exists(notesDestination) ? qrt::test::ReadFile(notesDestination) : "(none)";
    if (keptNotes != notes)
        fail("the text file was not kept with the host's lines and LF ends: " + keptNotes.substr(0, 80));
    return failures == 0 ? 0 : 20;
}

// Whether the band of the screen holds more than one colour: text drawn there, not a blank row.
bool BandShowsText(const QRect& band) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || band.isEmpty())
        return false;
    const QImage image = screen->grabWindow(0, band.x(), band.y(), band.width(), band.height()).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// The program's own message loop runs here, as it does for a person: rows the screen rules hold back are
// released by their sweep in the loop's idle time, which a test's own pumping never gives (the rows would
// wait out the forced-update time). The steps run from within the loop.
QRT_TEST_CHILD(RealWindowHostTextBehindADialog) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    int result = 0;
    QTimer::singleShot(0, [&] {
        result = [&]() -> int {
            if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
                return 11;
            if (!WindowReady(terminal))
                return 12;
            CZnltermView* view = terminal.View();
            // The row the words take, on the screen, left of wherever the dialog stands.
            auto band = [&](const std::string& words, QWidget* dialog) {
                const int row = FindRow(terminal.TeData(), words);
                if (row < 0)
                    return QRect();
                const RECT cells = view->CellRectToPixels(row, 0, static_cast<int>(words.size()), 1);
                POINT corner{cells.left, cells.top};
                view->ClientToScreen(&corner);
                QRect shown(corner.x, corner.y, cells.right - cells.left, cells.bottom - cells.top);
                const QRect covered = dialog ? qrt::test::FrameOf(dialog) : QRect();
                if (covered.intersects(shown))
                    shown.setRight(std::min(shown.right(), covered.left() - 1));
                return shown.width() >= view->GetCellWidth() ? shown : QRect();
            };
            struct Step {
                const char* title;
                const char* submenu; // none: the item is on the title's own menu
                const char* item;
            };
            const Step steps[] = {
                {"&Help", nullptr, "&About..."},
                {"&Tools", "&Kermit", "&Get File(s)"},
            };
            // A cancelled Get tells so in a box, answered as a person would.
            qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "trouble-behind-dialog");
            int failures = 0;
            int round = 0;
            for (const Step& step : steps) {
                const std::string words = "shown behind dialog " + std::to_string(++round);
                bool sent = false;
                bool drawn = false;
                bool stillUp = false;
                {
                    WindowAnswerer answer(std::string(), {"Escape"}, [&] {
                        QWidget* dialog = QApplication::activeModalWidget();
                        if (!sent) {
                            host.Send("\r\n" + words + "\r\n");
                            sent = true;
                        }
                        stillUp = dialog && dialog->isVisible();
                        if (!drawn && stillUp && BandShowsText(band(words, dialog))) {
                            drawn = true;
                            Shoot("trouble-text-behind-dialog-" + std::to_string(round));
                        }
                        return drawn;
                    });
                    const bool chosen =
                        step.submenu ? ChooseFromSubmenu(BarOf(terminal), step.title, step.submenu, step.item)
                                     : qrt::test::ChooseFromMenu(BarOf(terminal), step.title, step.item);
                    if (!chosen)
                        return 13;
                    if (!PumpUntil([&] { return answer.Answered(); }, 20000))
                        return 14;
                }
                if (!PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000))
                    return 15;
                if (!drawn) {
                    fprintf(stderr, "%s: the host's words %s while its dialog was up (held from row %d)\n",
                            step.item,
                            FindRow(terminal.TeData(), words) >= 0
                                ? "reached the screen's rows but were not drawn"
                                : "did not reach the screen",
                            terminal.Document()->GetHeldRow());
                    ++failures;
                }
            }
            if (failures)
                return 20;
            return 0;
        }();
        ::PostQuitMessage(0);
    });
    terminal.App().Run();
    return result;
}

QRT_TEST_CHILD(RealWindowPrintFlood) {
    LoopbackHost host;
    // The session prints to a printer that does not exist, closing each job at once, so that every
    // request of the host is a new start that fails.
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(
            args, host.Port(), started, [&] { return host.Connected(); },
            [](CZnltermDoc& document) {
                document.GetTeData()->m_Printer.m_strPrinterName = "No Such Printer";
                document.GetTeData()->m_Printer.m_byCloseDelay = 0;
            }))
        return problem;
    RunningTerminal& terminal = *started;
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
    // A box that opens all the same is pictured and answered with Return, as a person would.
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
    // A box would take the keyboard at the host's will: the failure goes to the status bar instead.
    if (boxes != 0)
        fail("the host's print requests opened " + std::to_string(boxes) + " boxes, not none");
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

TEST(TerminalTroubleRealWindow, TransferCommandsAfterACancelledOneStartAtOnce) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/transfers-cancelled.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowTransfersAfterCancelled", {desktop.Display(), session}, 110000),
              0);
}

TEST(TerminalTroubleRealWindow, KermitGetFetchesAFileFromTheHostsServer) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/kermit"))
        GTEST_SKIP() << "inetutils telnetd, socat or C-Kermit is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/kermit-server.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowKermitGetFromServer", {desktop.Display(), session}, 110000), 0);
}

TEST(TerminalTroubleRealWindow, AFloodOfPrintRequestsOpensNoBoxAndKeepsTheKeyboard) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/print-flood.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowPrintFlood", {desktop.Display(), session}, 110000), 0);
}

TEST(TerminalTroubleRealWindow, HostTextIsDrawnBehindAnOpenDialog) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/text-behind-dialog.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowHostTextBehindADialog", {desktop.Display(), session}, 110000),
              0);
}

} // namespace
