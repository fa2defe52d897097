// A person at the terminal, with only real X pointer and key events on Xvfb with openbox: whatever they
// click, drag or close, the keys they type next reach the host (checked on the host's side, with no click
// in the screen first), nothing reaches the host that they did not send, and nothing they keep is lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "../connections/TelnetPeer.h"
#include "InPlaceTestSupport.h"
#include "TerminalTestSupport.h"
#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/ProfileFile.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/WindowSystem.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalCommandLine.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/MRUList.h"
#include "utils/WizardDefaults.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::ShownByWindowManager;
using qrt::test::WindowScript;
using qrt::test::Xdo;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

QPoint CentreOf(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

QPoint CentreOf(CWnd* window) {
    QWidget* widget = window ? qrt::ui::WidgetOf(window->GetSafeHwnd()) : nullptr;
    return widget ? CentreOf(widget) : QPoint();
}

// The terminal on the child's display, started on a session file for a typing host (adjusted as asked),
// its window up and active; connected unless the session says otherwise. Problem() is 0 when ready.
// A peer's port given: the session connects there instead (the typing host then stays unconnected). A
// command line given (made for the typing host's port): the program starts on it instead of the session.
class HandsOn {
public:
    HandsOn(const std::vector<std::string>& args, const std::function<void(CZnltermDoc&)>& adjust = {},
            bool connect = true, unsigned short peerPort = 0,
            const std::function<std::string(unsigned short)>& commandLine = {}) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", args.at(0).c_str(), 1);
        m_session = args.at(1);
        if (host.Port() == 0) {
            m_problem = 9;
            return;
        }
        if (commandLine) {
            terminal.emplace(commandLine(host.Port()));
        } else {
            WriteLoopbackSession(m_session, peerPort ? peerPort : host.Port(), adjust);
            terminal.emplace("\"" + m_session + "\"");
        }
        if (!terminal->Started() || !terminal->View()) {
            m_problem = 10;
            return;
        }
        if (connect && !PumpUntil([&] {
                return terminal->Document()->IsConnected() && (peerPort || host.Connected());
            })) {
            m_problem = 11;
            return;
        }
        frame = dynamic_cast<CMainFrame*>(terminal->App().m_pMainWnd);
        QMenuBar* bar = frame ? qrt::test::MenuBarOf(frame) : nullptr;
        QWidget* window = bar ? bar->window() : nullptr;
        if (!window || !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
            m_problem = 12;
    }
    int Problem() const { return m_problem; }
    const std::string& Session() const { return m_session; }
    CZnltermView* View() const { return terminal->View(); }
    QMenuBar* Bar() const { return qrt::test::MenuBarOf(frame); }
    QPoint ViewCentre() const { return CentreOf(View()); }
    // The centre of a cell of the screen, on the screen.
    QPoint CellCentre(int row, int column) const {
        const RECT cell = View()->CellRectToPixels(row, column, 1, 1);
        POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        View()->ClientToScreen(&centre);
        return QPoint(centre.x, centre.y);
    }
    // The top left corner of a cell, on the screen.
    QPoint CellCorner(int row, int column) const {
        const RECT cell = View()->CellRectToPixels(row, column, 1, 1);
        POINT corner{cell.left, cell.top};
        View()->ClientToScreen(&corner);
        return QPoint(corner.x, corner.y);
    }
    // Typed with nothing clicked first: whether the host got the word (else where the keys went is told).
    bool TypingReachesHost(const std::string& word) { return TypingReaches(host, word); }
    static bool TypingReaches(LoopbackHost& to, const std::string& word) {
        to.Clear();
        // As a person does, type once a window has the keyboard again: right after a box closes, the
        // window manager may not yet have given it back, and X drops keys that no window has.
        PumpUntil(
            [] {
                QWidget* active = QApplication::activeWindow();
                return active && !QApplication::activeModalWidget() && ShownByWindowManager(active);
            },
            5000);
        Xdo({"type", "--delay", "30", word});
        if (PumpUntil([&] { return to.Data().find(word) != std::string::npos; }, 5000))
            return true;
        QWidget* focus = QApplication::focusWidget();
        QWidget* active = QApplication::activeWindow();
        fprintf(stderr, "typed \"%s\": the host got \"%s\"; the keyboard was with %s in \"%s\"\n", word.c_str(),
                to.Data().c_str(), focus ? focus->metaObject()->className() : "nothing",
                active ? active->windowTitle().toStdString().c_str() : "no active window");
        return false;
    }

    LoopbackHost host{LoopbackHost::Keep::TypedText};
    std::optional<RunningTerminal> terminal;
    CMainFrame* frame = nullptr;

private:
    std::string m_session;
    int m_problem = 0;
};

// Counts failures and says what each was.
struct Failures {
    int count = 0;
    void operator()(const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++count;
    }
    int Result() const { return count == 0 ? 0 : 20; }
};

// Clicks the title, the submenu's entry and then the item in the submenu; whether all were there.
bool ChooseNested(QMenuBar* bar, const std::string& title, const std::string& submenu, const std::string& item) {
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
        if (!PumpUntil([&] { return qrt::test::OpenPopup() == heading->menu(); }, 5000))
            return false;
        QMenu* popup = heading->menu();
        for (QAction* entry : popup->actions()) {
            if (entry->text().toStdString() != submenu || !entry->menu())
                continue;
            ClickAt(popup->mapToGlobal(popup->actionGeometry(entry).center()));
            if (!PumpUntil([&] { return qrt::test::OpenPopup() == entry->menu(); }, 5000))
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

// In the open popup menu, clicks the entries of the path in turn (each but the last opens a submenu).
bool ChooseFromPopup(const std::vector<std::string>& path) {
    QMenu* menu = nullptr;
    for (const std::string& text : path) {
        if (!PumpUntil([&] { return (menu = qrt::test::OpenPopup()) && menu->isVisible(); }, 5000))
            return false;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == text)
                chosen = action;
        if (!chosen)
            return false;
        ClickAt(menu->mapToGlobal(menu->actionGeometry(chosen).center()));
        if (chosen->menu() && !PumpUntil([&] { return qrt::test::OpenPopup() == chosen->menu(); }, 5000))
            return false;
    }
    return true;
}

// Marks the cells of a row from the first column up to (not with) the end one by dragging the pointer.
void MarkWithPointer(HandsOn& t, int row, int first, int end) {
    const QPoint from = t.CellCorner(row, first) + QPoint(1, 1);
    const QPoint to = t.CellCorner(row, end) + QPoint(1, 1);
    Xdo({"mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"});
    Xdo({"mousemove", "--sync", std::to_string(from.x() + 3), std::to_string(from.y())});
    Xdo({"mousemove", "--sync", std::to_string(to.x()), std::to_string(to.y()), "mouseup", "1"});
}

// Right-clicks at the point and, once the context menu is up (it runs its own loop there), chooses the
// path in it; whether all of it was there.
bool ChooseFromContextMenu(QPoint at, const std::vector<std::string>& path) {
    bool chosen = false;
    bool done = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (done || !qrt::test::OpenPopup())
            return;
        done = true;
        timer.stop();
        chosen = ChooseFromPopup(path);
        if (!chosen)
            Xdo({"key", "Escape", "Escape"});
    });
    timer.start();
    Xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "3"});
    PumpUntil([&] { return done; }, 10000);
    timer.stop();
    return chosen;
}

// While it lives, answers each message box this process opens with the keys its text calls for (through
// real X events); the texts are kept.
class BoxAnswers {
public:
    explicit BoxAnswers(std::function<std::string(const std::string&)> keyFor) : m_keyFor(std::move(keyFor)) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_answering > 0) {
                if (waitpid(m_answering, nullptr, WNOHANG) != m_answering)
                    return;
                m_answering = 0;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == m_last || !qrt::test::ShownByWindowManager(box))
                return;
            m_last = box;
            m_texts.push_back(box->text().toStdString());
            m_answering = qrt::test::Spawn({"/usr/bin/xdotool", "windowactivate", "--sync",
                                            std::to_string(box->winId()), "key", m_keyFor(m_texts.back())});
        });
        m_timer.start();
    }
    ~BoxAnswers() {
        m_timer.stop();
        if (m_answering > 0 && !PumpUntil([&] { return waitpid(m_answering, nullptr, WNOHANG) == m_answering; },
                                          10000)) {
            kill(m_answering, SIGTERM);
            waitpid(m_answering, nullptr, 0);
        }
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::function<std::string(const std::string&)> m_keyFor;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    pid_t m_answering = 0;
    std::vector<std::string> m_texts;
};

bool NoModalWindow() {
    return PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
}

// ---------------------------------------------------------------- bars' buttons

// A click on a button or slider of the terminal's bars leaves the keyboard with the session, as does the
// sheet that the colour bar's button opens.
QRT_TEST_CHILD(HandsOnBarButtons) {
    HandsOn t(args, [](CZnltermDoc& document) {
        auto* send = new CceSendSequence;
        send->SetTitle("Who");
        send->SetResourceID(202);
        send->SetSequence("who\\r");
        document.GetConfigToolbar().GetUserEntries().push_back(std::unique_ptr<CceBase>(send));
        document.m_Session.configToolbarShown = 1;
    });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    ClickAt(t.ViewCentre());
    if (!PumpUntil([&] { return ::GetFocus() == t.View()->GetSafeHwnd(); }, 5000))
        return 13;
    if (!t.TypingReachesHost("first"))
        fail("typed text did not reach the host: \"" + t.host.Data() + "\"");

    CConfigToolBar* toolbar = t.frame->GetConfigToolBar();
    if (!toolbar || toolbar->GetButtonCount() != 1 ||
        !PumpUntil([&] { return toolbar->IsWindowVisible() != FALSE; }, 5000))
        return 14;
    ClickAt(CentreOf(toolbar->GetButton(0)));
    if (!PumpUntil([&] { return t.host.Data().find("who\r") != std::string::npos; }, 5000))
        fail("the toolbar button's sequence did not reach the host: \"" + t.host.Data() + "\"");
    if (!t.TypingReachesHost("after-toolbar"))
        fail("after a click on a toolbar button, typed text did not reach the host");

    t.frame->SendMessage(WM_COMMAND, ID_VIEW_COLOUR_INTENSITY_BAR, 0);
    CControlBar* colours = t.frame->GetControlBar(ID_BAR_COLOUR_INTENSITY);
    if (!colours || !PumpUntil([&] { return colours->IsWindowVisible() != FALSE; }, 5000))
        return 15;
    ClickAt(CentreOf(colours->GetDlgItem(IDC_BAR_BRIGHTNESS)));
    if (!t.TypingReachesHost("after-slider"))
        fail("after a click on the brightness slider, typed text did not reach the host");
    {
        WindowScript script({{"", {"key", "Escape"}}});
        ClickAt(CentreOf(colours->GetDlgItem(IDC_BAR_APPEARANCE)));
        if (!script.AllDone())
            fail("the colour bar's button opened no sheet for Escape");
    }
    if (!NoModalWindow())
        return 16;
    Shoot("hands-on-bar-buttons");
    if (!t.TypingReachesHost("after-appearance"))
        fail("after the colour bar's sheet, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- dragging marked text

// A drag of marked text dropped in the screen types all of it to the host, once.
QRT_TEST_CHILD(HandsOnDragSelection) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    t.host.Send("\x1b[2J\x1b[3;5Hfile165\r\n");
    int row = -1;
    if (!PumpUntil([&] { return (row = FindRow(t.terminal->TeData(), "    file165")) >= 0; }, 5000))
        return 13;
    MarkWithPointer(t, row, 4, 11);
    std::string marked;
    if (!PumpUntil([&] { return t.View()->GetSelectionText(&marked), marked == "file165"; }, 5000))
        fail("the pointer marked \"" + marked + "\", not file165");
    t.host.Clear();
    // Dragged from its middle to a row below and dropped there, by one run of xdotool: the press starts
    // the drag's own loop, which this process runs until the release.
    const QPoint from = t.CellCentre(row, 7);
    const QPoint to = t.CellCentre(row + 6, 20);
    std::vector<std::string> drag{"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(from.x()),
                                  std::to_string(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 4; ++step)
        drag.insert(drag.end(), {"sleep", "0.2", "mousemove", std::to_string(from.x() + (to.x() - from.x()) * step / 4),
                                 std::to_string(from.y() + (to.y() - from.y()) * step / 4)});
    drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
    const pid_t dragging = qrt::test::Spawn(drag);
    if (!PumpUntil([&] { return waitpid(dragging, nullptr, WNOHANG) == dragging; }, 20000)) {
        kill(dragging, SIGTERM);
        waitpid(dragging, nullptr, 0);
        fail("the drag did not end");
    }
    PumpUntil([&] { return t.host.Data().size() >= 7; }, 5000);
    PumpUntil([] { return false; }, 300); // anything more on its way
    Shoot("hands-on-drag");
    if (t.host.Data() != "file165")
        fail("the drop sent \"" + t.host.Data() + "\" to the host, not the marked file165");
    if (!t.TypingReachesHost("after-drag"))
        fail("after the drag, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- rules made in mark-up

// Whether the cell wears a rule's face once the rules have had the idle time they take (the program's
// own loop gives it; the test's pumping of events does not).
bool RuleFaced(HandsOn& t, int row, int column) {
    for (LONG count = 0; count < 1000 && t.terminal->App().OnIdle(count); ++count) {
    }
    CGenTePage* page = t.terminal->TeData()->GetCurrentPage();
    return page->GetCurrentLineInfo(row)->GetCharInfoEx(column)->GetAppearanceRulesAgent() != nullptr;
}

// A button rule made in mark-up over line 4, columns 1 to 8, is line 4's: clicked at once it sends its
// key; once the text scrolls away the face stays on line 4 (not on the text) and line 4 still acts.
QRT_TEST_CHILD(HandsOnMarkupButtonStaysOnItsLine) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    t.host.Send("\x1b[2J\x1b[4;1HMENU-ONE and more\x1b[10;1H");
    const int row = 3; // line 4
    if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "MENU-ONE and more") == row; }, 5000))
        return 13;
    // The pointer marks once the menu is gone and mark-up is on: while the menu holds the pointer, a press
    // goes to it.
    if (!qrt::test::ChooseFromMenu(t.Bar(), "&Tools", "Rule &Markup") ||
        !PumpUntil(
            [&] {
                return !qrt::test::OpenPopup() &&
                       t.terminal->Document()->GetScreenRules().GetMarkupState() == 2;
            },
            5000))
        fail("Tools, Rule Markup did not turn mark-up on");
    MarkWithPointer(t, row, 0, 8);
    std::string marked;
    if (!PumpUntil([&] { return t.View()->GetSelectionText(&marked), marked == "MENU-ONE"; }, 5000))
        fail("the pointer marked \"" + marked + "\", not MENU-ONE");
    {
        // Yes to a rule in the global section; the key sequence offered ("M") taken with OK.
        qrt::test::MessageBoxAnswerer global(QRT_TEST_ARTEFACTS, "hands-on-markup", "alt+y");
        WindowScript sequence({{"Define Sequence", {}, {}, [](QWidget* dialog) {
                                    std::vector<std::string> click;
                                    for (auto* button : dialog->findChildren<QAbstractButton*>())
                                        if (button->isVisible() && button->text() == "OK") {
                                            const QPoint at = CentreOf(button);
                                            click = {"mousemove", "--sync", std::to_string(at.x()),
                                                     std::to_string(at.y()), "click", "1"};
                                        }
                                    return click;
                                }}});
        QAbstractButton* create = nullptr;
        for (auto* button : t.frame->GetWidget()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->toolTip() == "Create Button Rule")
                create = button;
        if (!create)
            return 14;
        ClickAt(CentreOf(create));
        if (!sequence.AllDone())
            fail("the button rule's key sequence dialog did not come");
        if (!NoModalWindow())
            return 15;
    }
    if (!qrt::test::ChooseFromMenu(t.Bar(), "&Tools", "Rule &Markup"))
        fail("Tools, Rule Markup was not found to leave mark-up");
    const auto clickSends = [&](int clickRow, const char* when) {
        t.host.Clear();
        ClickAt(t.CellCentre(clickRow, 2));
        const bool sent = PumpUntil([&] { return t.host.Data() == "M"; }, 5000);
        if (!sent)
            fail(std::string("a click on line 4 ") + when + " sent \"" + t.host.Data() + "\", not the button's M");
    };
    if (!PumpUntil([&] { return RuleFaced(t, row, 2); }, 5000))
        fail("the new button has no face on line 4");
    clickSends(row, "right after mark-up");
    // The host's output scrolls the text up by two lines.
    t.host.Send("\x1b[24;1H\r\n\r\n");
    if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "MENU-ONE and more") == row - 2; }, 5000))
        return 16;
    if (!PumpUntil([&] { return RuleFaced(t, row, 2) && !RuleFaced(t, row - 2, 2); }, 5000))
        fail(std::string("after scrolling, line 4 ") + (RuleFaced(t, row, 2) ? "keeps" : "lost") +
             " its face and the text that left it " + (RuleFaced(t, row - 2, 2) ? "still wears it" : "lost it"));
    Shoot("hands-on-markup-button");
    clickSends(row, "after scrolling");
    t.host.Clear();
    ClickAt(t.CellCentre(row - 2, 2));
    PumpUntil([] { return false; }, 500);
    if (!t.host.Data().empty())
        fail("the text that scrolled away still acts as the button: \"" + t.host.Data() + "\"");
    if (!t.TypingReachesHost("after-markup"))
        fail("after the button, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- embedded rules objects

// The qrtruled programs this process started that still run.
int RulesEditorsRunning() {
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const long parent = std::atol(stat.c_str() + stat.find(' ', close + 3) + 1);
        if (stat.substr(open + 1, close - open - 1) == "qrtruled" && parent == getpid() && stat[close + 2] != 'Z')
            ++running;
    }
    return running;
}

// Edit > Insert New Object, a rules object: the editor in place with the keyboard. 0, or the child's exit
// code for what failed.
int InsertRulesObject(HandsOn& t) {
    if (const int problem = qrt::term::testing::inplace::ReadyForEmbedding(t.frame))
        return problem;
    CZnltermDoc* document = t.terminal->Document();
    if (const int problem = qrt::term::testing::inplace::InsertNewObject(t.frame, "Quorbis 2007 Active Rules File"))
        return problem;
    if (!PumpUntil([&] { return document->GetEmbeddedItems().size() == 1 && document->GetEmbeddedItems()[0]->IsUIActive(); },
                   30000))
        return 14;
    qrt::term::testing::inplace::ServerHasFocus(t.frame);
    return 0;
}

// The rules editor's window, when one is shown, for xdotool's search.
constexpr const char* kRulesEditorWindow = "--name 'Rules Agent Editor'";

// The rules editor's File > Exit, by its keys in its window.
void ExitRulesEditorWindow() {
    const std::string window = qrt::term::testing::inplace::VisibleWindow(kRulesEditorWindow);
    if (!window.empty())
        Xdo({"windowactivate", "--sync", window, "key", "--delay", "200", "alt+f", "x"});
}

// No rules editor runs or shows once the terminal has had its idle time (where it notices an end).
bool RulesEditorsGone(HandsOn& t) {
    for (LONG count = 0; count < 100 && t.terminal->App().OnIdle(count); ++count) {
    }
    return RulesEditorsRunning() == 0 && !qrt::term::testing::inplace::WindowFound(kRulesEditorWindow);
}

// A rules object inserted into a session and left (Escape) goes with the session when File > New replaces
// it: no editor window stays behind, and the next session takes the keys.
QRT_TEST_CHILD(HandsOnRulesObjectGoesWithTheSession) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    if (const int problem = InsertRulesObject(t))
        return problem;
    CZnltermDoc* document = t.terminal->Document();
    Xdo({"key", "Escape"});
    if (!PumpUntil([&] { return !document->GetEmbeddedItems()[0]->IsUIActive(); }, 10000))
        fail("Escape did not end the editor's turn in place");
    if (!t.TypingReachesHost("after-escape"))
        fail("after Escape in the editor, typed text did not reach the host");
    // Yes to closing the connection, No to saving the session; twice File > New.
    BoxAnswers boxes([](const std::string& text) {
        return text.find("connection") != std::string::npos ? "alt+y" : "alt+n";
    });
    for (int round = 1; round <= 2; ++round) {
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&File", "&New"))
            fail("File had no New");
        if (!PumpUntil([&] { return QApplication::activeModalWidget() == nullptr && document->GetEmbeddedItems().empty(); },
                       15000))
            fail("File > New " + std::to_string(round) + " left the object");
        if (!PumpUntil([&] { return ::GetFocus() == t.View()->GetSafeHwnd(); }, 5000))
            fail("after File > New " + std::to_string(round) + " the keyboard was not the session's");
    }
    const bool gone = PumpUntil([&] { return RulesEditorsGone(t); }, 15000);
    Shoot("hands-on-rules-object-new");
    if (!gone)
        fail(std::to_string(RulesEditorsRunning()) + " rules editors still run after File > New" +
             (qrt::term::testing::inplace::WindowFound(kRulesEditorWindow) ? ", one with a window shown" : ""));
    // A session of the recent list connects to another host, which takes the keys.
    LoopbackHost other(LoopbackHost::Keep::TypedText);
    const std::string session = std::filesystem::path(t.Session()).parent_path() / "next.zzt";
    WriteLoopbackSession(session, other.Port());
    t.terminal->App().AddToRecentFileList(session.c_str());
    if (!qrt::test::ChooseFromMenu(t.Bar(), "&File", "&1 " + session))
        fail("File had no recent entry for the next session");
    if (!PumpUntil([&] { return other.Connected(); }, 15000))
        return 15;
    if (!HandsOn::TypingReaches(other, "after-new"))
        fail("after File > New, typed text did not reach the next session's host");
    return fail.Result();
}

// A rules object's editor, taken from the session's window into its own and left with its File > Exit,
// ends: no editor runs or shows, the session no longer holds the object open, and the keys go to the host.
QRT_TEST_CHILD(HandsOnRulesObjectEditorExits) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    if (const int problem = InsertRulesObject(t))
        return problem;
    CZnltermDoc* document = t.terminal->Document();
    CZnltermCntrItem* item = document->GetEmbeddedItems()[0].get();
    if (!qrt::term::testing::inplace::Choose(t.frame, "&File", "Open Object in Its Own &Window"))
        return 15;
    if (!PumpUntil(
            [&] { return item->IsOpenInOwnWindow() && qrt::term::testing::inplace::WindowFound(kRulesEditorWindow); },
            15000))
        return 16;
    Shoot("hands-on-rules-object-own-window");
    ExitRulesEditorWindow();
    const bool ended =
        PumpUntil([&] { return RulesEditorsGone(t) && !item->IsOpenInOwnWindow() && !item->IsRunning(); }, 15000);
    Shoot("hands-on-rules-object-exit");
    if (!ended)
        fail(std::string("after the editor's File > Exit ") + std::to_string(RulesEditorsRunning()) + " editors run" +
             (item->IsOpenInOwnWindow() ? ", the session holds the object open" : "") +
             (item->IsRunning() ? ", the session counts its editor running" : ""));
    if (!t.TypingReachesHost("after-exit"))
        fail("after the editor's File > Exit, typed text did not reach the host");
    return fail.Result();
}

// The session's rules editor left out of sight in the session's window (Escape) still holds the session:
// File > Exit says so, and the editor comes into sight in its own window, where its File > Exit ends it;
// then the session no longer counts it open and the keys go to the host.
QRT_TEST_CHILD(HandsOnSessionRulesEditorExits) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    if (const int problem = qrt::term::testing::inplace::ReadyForEmbedding(t.frame))
        return problem;
    CZnltermDoc* document = t.terminal->Document();
    auto* toolbar = dynamic_cast<CToolBar*>(t.frame->GetControlBar(AFX_IDW_TOOLBAR));
    if (!qrt::term::testing::inplace::ClickButton(
            toolbar, [](QAction* action) { return action->toolTip() == "Rules Agent Editor"; }))
        return 14;
    if (!PumpUntil([&] { return document->GetRulesEditorItem() && document->GetRulesEditorItem()->IsUIActive(); },
                   30000))
        return 15;
    qrt::term::testing::inplace::ServerHasFocus(t.frame);
    Xdo({"key", "Escape"});
    if (!PumpUntil([&] { return !document->GetRulesEditorItem()->IsUIActive(); }, 10000))
        fail("Escape did not end the editor's turn in place");
    if (!t.TypingReachesHost("after-escape"))
        fail("after Escape in the editor, typed text did not reach the host");
    std::vector<std::string> texts;
    {
        qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "hands-on-session-rules-exit");
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&File", "E&xit"))
            fail("File had no Exit");
        if (!PumpUntil([&] { return qrt::term::testing::inplace::WindowFound(kRulesEditorWindow); }, 15000))
            fail("after File > Exit refused, the rules editor that holds the session was nowhere in sight");
        texts = boxes.Texts();
    }
    if (texts.size() != 1 || texts[0].find("Rules Agent Editor open") == std::string::npos)
        fail("File > Exit did not say that the rules editor is open (" + std::to_string(texts.size()) + " boxes)");
    if (!t.terminal->App().m_pMainWnd)
        return 16;
    Shoot("hands-on-session-rules-editor-shown");
    ExitRulesEditorWindow();
    const bool ended = PumpUntil(
        [&] {
            return RulesEditorsGone(t) && document->GetRulesEditorFile().empty() &&
                   document->GetScreenRules().GetMarkupState() == 0;
        },
        15000);
    Shoot("hands-on-session-rules-editor-exit");
    if (!ended)
        fail(std::string("after the editor's File > Exit ") + std::to_string(RulesEditorsRunning()) + " editors run" +
             (document->GetRulesEditorFile().empty() ? "" : ", the session counts it open"));
    if (!t.TypingReachesHost("after-exit"))
        fail("after the editor's File > Exit, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- opening marked text

// Action As, Local File on a document no program takes: the Open With dialog comes, and Cancel there is
// the user's answer, not an error.
QRT_TEST_CHILD(HandsOnOpenWithCancelled) {
    // This desktop has no application for any document (xdg-open's answer for that is 3).
    const std::string programs = std::filesystem::path(args.at(1)).parent_path() / "no-applications";
    std::filesystem::create_directories(programs);
    qrt::test::WriteFile(programs + "/xdg-open", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(programs + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", (programs + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    const std::string document = std::filesystem::path(t.Session()).parent_path() / "report.qrtdata";
    qrt::test::WriteFile(document, std::string("\x00\x01\x02 no program opens this", 24));
    t.host.Send("\x1b[2J\x1b[3;1H" + document + "\r\n");
    int row = -1;
    if (!PumpUntil([&] { return (row = FindRow(t.terminal->TeData(), document)) >= 0; }, 5000))
        return 13;
    MarkWithPointer(t, row, 0, static_cast<int>(document.size()));
    std::string marked;
    if (!PumpUntil([&] { return t.View()->GetSelectionText(&marked), marked == document; }, 5000))
        fail("the pointer marked \"" + marked + "\", not the document's name");
    bool offered = false;
    std::string filters;
    std::vector<std::string> boxTexts;
    {
        qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "hands-on-open-with");
        WindowScript openWith({{"Open With", {"key", "Escape"}, [&](QWidget* dialog) {
                                    offered = true;
                                    if (auto* files = qobject_cast<QFileDialog*>(dialog))
                                        filters = files->nameFilters().join("; ").toStdString();
                                }}});
        // A dialog still up a while after its Escape (the key came before the dialog took keys) is
        // answered again; it holds the menu's command, and so this test, until it closes.
        QTimer again;
        again.setInterval(3000);
        pid_t pressing = 0;
        QObject::connect(&again, &QTimer::timeout, [&] {
            if (pressing > 0 && waitpid(pressing, nullptr, WNOHANG) != pressing)
                return;
            pressing = 0;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (openWith.Done() == 1 && window->isVisible() && window->windowTitle() == "Open With")
                    pressing = qrt::test::Spawn({"/usr/bin/xdotool", "windowactivate", "--sync",
                                                 std::to_string(window->winId()), "key", "Escape"});
        });
        again.start();
        struct Reap {
            pid_t& pid;
            ~Reap() {
                if (pid > 0) {
                    kill(pid, SIGTERM);
                    waitpid(pid, nullptr, 0);
                }
            }
        } reap{pressing};
        if (!ChooseFromContextMenu(t.CellCentre(row, 3), {"&Action As", "&Local File..."}))
            fail("the context menu had no Action As, Local File");
        openWith.AllDone(15000);
        if (!NoModalWindow())
            return 14;
        PumpUntil([] { return false; }, 500); // a box that would follow
        boxTexts = boxes.Texts();
    }
    if (!offered)
        fail("no Open With dialog came for a document no program takes");
    else if (filters.find(".exe") != std::string::npos || filters.find("Programs (*)") == std::string::npos)
        fail("Open With offered \"" + filters + "\", not this system's programs");
    for (const std::string& text : boxTexts)
        fail("Cancel in Open With was reported: " + text);
    if (!t.TypingReachesHost("after-open-with"))
        fail("after Open With, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- recent files

// A recent session chosen and then not opened after all (Cancel at the save question) stays in the list,
// and the open session goes on.
QRT_TEST_CHILD(HandsOnRecentFileKept) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    const std::string other = std::filesystem::path(t.Session()).parent_path() / "other.zzt";
    LoopbackHost otherHost(LoopbackHost::Keep::TypedText);
    WriteLoopbackSession(other, otherHost.Port());
    if (!t.TypingReachesHost("at-start"))
        fail("the keys did not reach the host at the start");
    t.terminal->App().AddToRecentFileList(other.c_str());
    t.terminal->Document()->SetModifiedFlag(TRUE);
    const auto listed = [&] {
        const CStringArray& files = t.terminal->App().GetRecentFiles();
        return std::find(files.begin(), files.end(), other) != files.end();
    };
    {
        qrt::test::MessageBoxAnswerer cancel(QRT_TEST_ARTEFACTS, "hands-on-recent", "Escape");
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&File", "&1 " + other))
            fail("File had no recent entry for " + other);
        if (!PumpUntil([&] { return cancel.Texts().size() == 1; }, 10000))
            fail("choosing the recent session did not ask about the changed one");
    }
    if (!NoModalWindow())
        return 13;
    if (!listed())
        fail("the recent session left the list after Cancel");
    if (t.terminal->Document()->GetPathName() != t.Session())
        fail("the open session was replaced");
    if (!t.TypingReachesHost("after-recent"))
        fail("after Cancel at the save question, typed text did not reach the host");
    // Chosen again and not saved (No, and Yes to closing the connection), the recent session opens,
    // connects and takes the keys.
    {
        BoxAnswers boxes([](const std::string& text) {
            return text.find("connection") != std::string::npos ? "alt+y" : "alt+n";
        });
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&File", "&1 " + other))
            fail("File had no recent entry for " + other);
        if (!PumpUntil([&] { return otherHost.Connected(); }, 15000))
            return 14;
    }
    if (!HandsOn::TypingReaches(otherHost, "after-opening"))
        fail("after a recent session opened, typed text did not reach its host");
    return fail.Result();
}

// ---------------------------------------------------------------- connection properties

// Connect on a session without a host: the host field offers the last host, marked whole, so that typing
// replaces it; Escape leaves the session unchanged; a typed host is connected to.
QRT_TEST_CHILD(HandsOnConnectionProperties) {
    AddMRUListEntry(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Remote System MRU",
                    "MRU List", "pluto.example", 20, FALSE);
    HandsOn t(
        args,
        [](CZnltermDoc& document) {
            CConnectInfo* info = document.GetConnectInfo();
            std::vector<BYTE> telnet(reinterpret_cast<const BYTE*>(info->GetProtocolData()),
                                     reinterpret_cast<const BYTE*>(info->GetProtocolData()) +
                                         info->GetProtocolData()->length);
            info->UpdateInfo("", nullptr, nullptr, "telnet", 1, 0,
                             reinterpret_cast<const str_protocol_data*>(telnet.data()), 10, 1, 0, nullptr, 1, 1,
                             0, nullptr);
            document.m_Session.startupOption = CZnltermDoc::kStartupNone;
        },
        false);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    ClickAt(t.ViewCentre());
    PumpUntil([&] { return ::GetFocus() == t.View()->GetSafeHwnd(); }, 5000);
    t.terminal->Document()->SetModifiedFlag(FALSE);
    std::string offered;
    {
        WindowScript script({{"Connection Properties", {"key", "Escape"}, [&](QWidget*) {
                                  QWidget* focus = QApplication::focusWidget();
                                  auto* edit = qobject_cast<QLineEdit*>(focus);
                                  if (auto* combo = qobject_cast<QComboBox*>(focus))
                                      edit = combo->lineEdit();
                                  offered = edit ? edit->selectedText().toStdString() : "(no text field)";
                              }}});
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&Connection", "&Connect"))
            fail("Connection, Connect was not found");
        if (!script.AllDone())
            fail("Connect opened no Connection Properties sheet");
    }
    if (!NoModalWindow())
        return 13;
    if (offered != "pluto.example")
        fail("the host field offered \"" + offered + "\" marked, not the last host pluto.example");
    if (t.terminal->Document()->IsModified())
        fail("the cancelled sheet marked the session changed");
    {
        WindowScript script({{"Connection Properties", {"type", "--delay", "30", "127.0.0.1"}},
                             {"Connection Properties", {"key", "Return"}}});
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&Connection", "&Connect"))
            fail("Connection, Connect was not found");
        if (!script.AllDone())
            fail("the second Connect opened no sheet");
    }
    if (!PumpUntil([&] { return t.terminal->Document()->IsConnected() && t.host.Connected(); }, 15000)) {
        fail("the typed host was not connected to: " +
             std::string(t.terminal->Document()->GetConnectInfo()->GetHostName()));
        return fail.Result();
    }
    if (!t.TypingReachesHost("after-connect"))
        fail("after Connect, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- sessions the session wizard made

// The session wizard's description of a Telnet session to 127.0.0.1 at the port, saved as the file name
// given (in the wizard's session folder); the terminal's command line that starts it.
std::string WizardCommandLine(const std::string& file, unsigned short port, bool learn, const std::string& saveAs) {
    const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 0};
    WritePrivateProfileString("Connection", "Transport", "telnet", file.c_str());
    WritePrivateProfileString("Connection", "TransportDetailsSize", std::to_string(sizeof telnet).c_str(),
                              file.c_str());
    WritePrivateProfileStruct("Connection", "TransportDetails", &telnet, sizeof telnet, file.c_str());
    WritePrivateProfileString("Connection", "Host", "127.0.0.1", file.c_str());
    WritePrivateProfileString("Connection", "Emulator", "VT100", file.c_str());
    WritePrivateProfileString("Start-Up", "Learn", learn ? "1" : "0", file.c_str());
    WritePrivateProfileString("Shortcut", "Filename", saveAs.c_str(), file.c_str());
    return CommandTextFromArguments({"-w", file});
}

// A session the wizard made that learns its login: the keyboard is the session's from the start, and
// what is typed is learned.
QRT_TEST_CHILD(HandsOnWizardSessionLearning) {
    const std::string folder = std::filesystem::path(args.at(1)).parent_path();
    HandsOn t(args, {}, true, 0, [&](unsigned short port) {
        return WizardCommandLine(folder + "/WIZLEARN.TMP", port, true,
                                 WizardSessionFolder(FindWizardDefaultsFile()) + "learning");
    });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    CScriptEngine* engine = nullptr;
    if (!PumpUntil([&] { return (engine = t.terminal->Document()->GetScriptEngine()) && engine->IsLearning(); },
                   5000))
        fail("the wizard's session is not learning its login");
    // Typed at a host that echoes each key as a shell does (keys it does not echo are learned as a
    // password).
    const std::string typed = "learned-login";
    for (const char c : typed + "\r") {
        const std::size_t before = t.host.Data().size();
        Xdo({"key", c == '\r' ? "Return" : c == '-' ? "minus" : std::string(1, c)});
        if (!PumpUntil([&] { return t.host.Data().size() > before; }, 5000)) {
            fail("typed text did not reach the host of a learning wizard session: \"" + t.host.Data() + "\"");
            break;
        }
        t.host.Send(c == '\r' ? "\r\n$ " : std::string(1, c));
    }
    PumpUntil([&] { return FindRow(t.terminal->TeData(), "$") >= 0; }, 5000);
    Shoot("hands-on-wizard-learning");
    // Learning stopped, the script saved where the user says holds what they typed; the face-lifting
    // wizard offered then is declined.
    const std::string script = folder + "/learned.zzs";
    {
        qrt::test::MessageBoxAnswerer decline(QRT_TEST_ARTEFACTS, "hands-on-wizard-learned", "alt+n");
        WindowScript save({{"Save As", {"key", "ctrl+a", "type", "--delay", "20", script}},
                           {"Save As", {"key", "Return"}}});
        if (!qrt::test::ChooseFromMenu(t.Bar(), "&Connection", "S&top Learning"))
            fail("Connection, Stop Learning was not found");
        if (!save.AllDone())
            fail("Stop Learning did not ask where to save the script");
        if (!NoModalWindow())
            return 14;
    }
    const std::string learned = std::filesystem::exists(script) ? qrt::test::ReadFile(script) : "(none)";
    std::string sent; // what the script's send lines send, in its own notation
    for (std::size_t at = 0; (at = learned.find("send=\"", at)) != std::string::npos;) {
        at += 6;
        const std::size_t end = learned.find('"', at);
        sent += learned.substr(at, end - at);
    }
    if (sent != "learned-login\\r")
        fail("the learned script does not send what was typed:\n" + learned);
    return fail.Result();
}

// A session the wizard made, learning its login at a shell on telnetd, offers the face-lifting wizard
// once learning stops, and the wizard's Cancel (Escape) leaves the terminal to the session: running when
// the person stopped learning; ended, as the session closes on disconnect, when the host ended the
// connection while it learned (learning stops there and asks the same). The script and the session are
// saved before either.
QRT_TEST_CHILD(HandsOnOfferedFaceLiftingCancelled) {
    const bool hostEnds = args.at(2) == "host ends";
    const std::string folder = std::filesystem::path(args.at(1)).parent_path();
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    if (peer.Port() == 0)
        return 20;
    const std::string session =
        WizardSessionFolder(FindWizardDefaultsFile()) + (hostEnds ? "host-ended" : "stopped");
    HandsOn t(args, {}, true, peer.Port(), [&](unsigned short) {
        return WizardCommandLine(folder + "/WIZCANCEL.TMP", peer.Port(), true, session);
    });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    CZnltermDoc* document = t.terminal->Document();
    if (!PumpUntil([&] { return document->GetScriptEngine() && document->GetScriptEngine()->IsLearning(); },
                   5000))
        return 13;
    Xdo({"type", "--delay", "20", "echo READY-$((6*7))\n"});
    if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "READY-42") >= 0; }, 10000))
        return 14;
    const std::string script = folder + (hostEnds ? "/host-ended.zzs" : "/stopped.zzs");
    {
        // Return answers the offer: Yes.
        qrt::test::MessageBoxAnswerer offer(QRT_TEST_ARTEFACTS, "offered-face-lifting", "Return");
        WindowScript answers({{"Save As", {"key", "ctrl+a", "type", "--delay", "20", script}},
                              {"Save As", {"key", "Return"}},
                              {"Face-Lifting Wizard - Introduction", {"key", "Escape"}}});
        if (hostEnds)
            Xdo({"type", "--delay", "20", "exit\n"});
        else if (!qrt::test::ChooseFromMenu(t.Bar(), "&Connection", "S&top Learning"))
            fail("Connection, Stop Learning was not found");
        if (!answers.AllDone(30000))
            fail("the script's Save As, the offer and the face-lifting wizard did not come (" +
                 std::to_string(answers.Done()) + " answered)");
        if (offer.Texts().empty())
            fail("the face-lifting wizard was not offered");
    }
    if (hostEnds) {
        if (!PumpUntil([&] { return t.terminal->App().m_bClosing != FALSE; }, 10000))
            fail("the terminal stayed after its connection ended");
    } else {
        PumpUntil([] { return false; }, 500);
        if (t.terminal->App().m_bClosing)
            fail("the face-lifting wizard's Cancel ended the terminal");
        else {
            Xdo({"type", "--delay", "20", "echo AFTER-$((6*7))\n"});
            if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "AFTER-42") >= 0; }, 10000))
                fail("after the face-lifting wizard's Cancel the session took no keys");
        }
    }
    if (!std::filesystem::exists(script))
        fail("the learned script was not saved");
    if (!std::filesystem::exists(session + ".zzt"))
        fail("the session was not saved");
    return fail.Result();
}

// A session the wizard made offers the face-lifting wizard; taken to its end, the keyboard is the
// session's, and typing presses none of the buttons the wizard put on the toolbar.
QRT_TEST_CHILD(HandsOnWizardSessionFaceLifted) {
    const std::string folder = std::filesystem::path(args.at(1)).parent_path();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    // Return answers the offer (Yes) and every box; the wizard is gone through with Return (Next, Finish).
    qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "hands-on-face-lifted", "Return");
    std::vector<WindowScript::Answer> pages;
    for (const char* page : {"Introduction", "Step 1 - Appearance", "Step 2 - Toolbar and Popup",
                             "Step 3 - Rules Agent", "Finish"})
        pages.push_back({std::string("Face-Lifting Wizard - ") + page, {"key", "Return"}});
    WindowScript wizard(pages);
    HandsOn t(args, {}, true, 0, [&](unsigned short port) {
        return WizardCommandLine(folder + "/WIZFACE.TMP", port, false,
                                 WizardSessionFolder(FindWizardDefaultsFile()) + "face-lifted");
    });
    if (t.Problem())
        return t.Problem();
    Failures fail;
    if (!wizard.AllDone(30000) || boxes.Texts().empty())
        fail("the face-lifting wizard was not offered and gone through (" + std::to_string(wizard.Done()) +
             " pages)");
    if (!NoModalWindow())
        return 13;
    PumpUntil([] { return false; }, 300);
    Shoot("hands-on-face-lifted");
    const std::size_t boxesBefore = boxes.Texts().size();
    if (!t.TypingReachesHost("after-face-lift"))
        fail("after the face-lifting wizard, typed text did not reach the host");
    PumpUntil([] { return false; }, 500);
    for (std::size_t i = boxesBefore; i < boxes.Texts().size(); ++i)
        fail("typing opened a box: " + boxes.Texts()[i]);
    return fail.Result();
}

// The face-lifting wizard's sample toolbar: every button shows its picture, and Notepad and Calculator
// start this desktop's text editor and calculator (stand-ins here, which note that they ran).
QRT_TEST_CHILD(HandsOnFaceLiftedToolbarRuns) {
    const std::string folder = std::filesystem::path(args.at(1)).parent_path();
    const std::string programs = folder + "/desktop-programs";
    std::filesystem::create_directories(programs);
    for (const char* program : {"gedit", "gnome-calculator"}) {
        const std::string path = programs + "/" + program;
        qrt::test::WriteFile(path, "#!/bin/sh\necho ran > '" + path + ".ran'\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    setenv("PATH", (programs + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    Failures fail;
    // Yes to the offer, Return on every page, OK to the boxes; then Yes (Y) to running each program.
    std::unique_ptr<qrt::test::MessageBoxAnswerer> boxes =
        std::make_unique<qrt::test::MessageBoxAnswerer>(QRT_TEST_ARTEFACTS, "hands-on-samples", "Return");
    std::vector<WindowScript::Answer> pages;
    for (const char* page : {"Introduction", "Step 1 - Appearance", "Step 2 - Toolbar and Popup",
                             "Step 3 - Rules Agent", "Finish"})
        pages.push_back({std::string("Face-Lifting Wizard - ") + page, {"key", "Return"}});
    WindowScript wizard(pages);
    HandsOn t(args, {}, true, 0, [&](unsigned short port) {
        return WizardCommandLine(folder + "/WIZSAMPLES.TMP", port, false, folder + "/samples");
    });
    if (t.Problem())
        return t.Problem();
    if (!wizard.AllDone(30000) || !NoModalWindow())
        return 13;
    boxes.reset();
    CConfigToolBar* bar = t.frame->GetConfigToolBar();
    const auto& entries = t.terminal->Document()->GetConfigToolbar().GetUserEntries();
    if (!bar || !PumpUntil([&] { return bar->IsWindowVisible() && bar->GetButtonCount() > 0; }))
        return 14;
    PumpUntil([] { return false; }, 300);
    Shoot("hands-on-sample-toolbar");
    // A button's command is the base command plus its entry's index (separators counting).
    const int base = t.terminal->Document()->GetConfigToolbar().GetBaseCommandID();
    std::map<std::string, CButton*> buttons;
    for (int b = 0; b < bar->GetButtonCount(); ++b) {
        CButton* button = bar->GetButton(b);
        const auto i = static_cast<std::size_t>(button->GetDlgCtrlID() - base);
        if (i >= entries.size())
            continue;
        buttons[entries[i]->GetTitle()] = button;
        // The red cross of a missing picture is drawn in RGB(192, 0, 0).
        const QImage face = qrt::ui::WidgetOf(button->GetSafeHwnd())->grab().toImage();
        bool missing = false;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                missing = missing || face.pixel(x, y) == qRgb(192, 0, 0);
        if (missing)
            fail(std::string(entries[i]->GetTitle()) + " shows the missing-picture cross");
    }
    if (buttons.size() != 12)
        fail("the sample toolbar has " + std::to_string(buttons.size()) + " buttons, not 12");
    std::vector<std::string> texts;
    for (const auto& [title, program] : {std::pair{"Notepad", "gedit"}, std::pair{"Calculator", "gnome-calculator"}}) {
        if (!buttons.count(title)) {
            fail(std::string("no ") + title + " button");
            continue;
        }
        qrt::test::MessageBoxAnswerer consent(QRT_TEST_ARTEFACTS, std::string("hands-on-run-") + program,
                                              "alt+y");
        ClickAt(CentreOf(buttons[title]));
        if (!PumpUntil([&] { return std::filesystem::exists(programs + "/" + program + ".ran"); }, 10000))
            fail(std::string(title) + " did not start " + program);
        NoModalWindow();
        texts.insert(texts.end(), consent.Texts().begin(), consent.Texts().end());
    }
    for (const std::string& text : texts)
        if (text.find("Error") != std::string::npos || text.find("could not") != std::string::npos)
            fail("a button reported: " + text);
    if (!t.TypingReachesHost("after-samples"))
        fail("after the sample toolbar's buttons, typed text did not reach the host");
    return fail.Result();
}

// ---------------------------------------------------------------- transfers

// Kermit Finish with no server to answer: its box comes at once with Cancel; keys typed meanwhile wait
// for the end (a server would drop them) and then reach the host.
QRT_TEST_CHILD(HandsOnKermitFinishWithoutServer) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    std::string early;
    {
        WindowScript script({{"Kermit Finish", {"type", "--delay", "30", "typed-while-finishing"}},
                             {"Kermit Finish",
                              {"key", "Escape"},
                              [&](QWidget*) {
                                  PumpUntil([] { return false; }, 300);
                                  early = t.host.Data();
                              }}});
        const auto chosen = std::chrono::steady_clock::now();
        if (!ChooseNested(t.Bar(), "&Tools", "&Kermit", "&Finish"))
            fail("Tools, Kermit, Finish was not found");
        if (!PumpUntil([&] { return script.Done() >= 1; }, 10000))
            fail("Kermit Finish showed no box");
        else if (std::chrono::steady_clock::now() - chosen > std::chrono::milliseconds(qrt::test::Scaled(6000)))
            fail("the Kermit Finish box came only after the wait");
        if (!script.AllDone())
            fail("the Kermit Finish box was not there to type into and cancel");
    }
    if (!NoModalWindow())
        return 13;
    Shoot("hands-on-kermit-finish");
    if (early.find("typed-while-finishing") != std::string::npos)
        fail("keys typed while the server was being ended went to the host at once");
    if (!PumpUntil([&] { return t.host.Data().find("typed-while-finishing") != std::string::npos; }, 5000))
        fail("keys typed while the server was being ended were lost: \"" + t.host.Data() + "\"");
    if (!t.TypingReachesHost("after-finish"))
        fail("after Kermit Finish, typed text did not reach the host");
    return fail.Result();
}

// Finish in the Get Files box ends the host's Kermit server once: the shell's prompt comes back and
// takes what is typed right after, whole.
QRT_TEST_CHILD(HandsOnKermitFinishAfterGet) {
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    HandsOn t(args, {}, true, peer.Port());
    if (t.Problem())
        return t.Problem();
    Failures fail;
    ClickAt(t.ViewCentre());
    PumpUntil([&] { return ::GetFocus() == t.View()->GetSafeHwnd(); }, 5000);
    Xdo({"type", "--delay", "20", "echo READY-$((6*7))\n"});
    if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "READY-42") >= 0; }, 10000))
        return 13;
    {
        WindowScript script({{"Get Files", {"key", "alt+f"}}});
        if (!ChooseNested(t.Bar(), "&Tools", "&Kermit", "&Get File(s)"))
            fail("Tools, Kermit, Get File(s) was not found");
        if (!script.AllDone())
            fail("the Get Files box did not come for Finish");
        // Typed as soon as the host's shell is back: what reaches the host's Kermit before it
        // has given the terminal back is the host's to drop, not the session's.
        if (!PumpUntil(
                [&] {
                    const std::string screen = ScreenText(t.terminal->TeData());
                    const std::size_t done = screen.find("server done");
                    return done != std::string::npos && screen.find('#', done) != std::string::npos;
                },
                20000))
            fail("the host's Kermit did not leave its server mode after Finish:\n" + ScreenText(t.terminal->TeData()));
        Xdo({"type", "--delay", "20", "echo FINISHED-$((6*7))\n"});
    }
    // The shell may read the line before the server has given the terminal's echo back: its answer is
    // what counts.
    if (!PumpUntil([&] { return ScreenText(t.terminal->TeData()).find("FINISHED-42\n") != std::string::npos; },
                   20000))
        fail("the shell did not take the keys typed after Finish:\n" + ScreenText(t.terminal->TeData()));
    if (!NoModalWindow())
        return 14;
    Shoot("hands-on-kermit-finish-after-get");
    Xdo({"type", "--delay", "20", "echo AGAIN-$((6*7))\n"});
    if (!PumpUntil([&] { return FindRow(t.terminal->TeData(), "AGAIN-42") >= 0; }, 10000))
        fail("the session did not take keys after Finish:\n" + ScreenText(t.terminal->TeData()));
    return fail.Result();
}

// ZMODEM Receive waits for the host's sender with its box up: the keys typed then (the sender's command,
// spaces and all) go to the host; Escape cancels.
QRT_TEST_CHILD(HandsOnZmodemReceiveTakesKeysForTheHost) {
    HandsOn t(args);
    if (t.Problem())
        return t.Problem();
    Failures fail;
    std::string sent;
    bool boxStayed = false;
    {
        qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "hands-on-zmodem");
        WindowScript script({{"Receiving File(s)", {"type", "--delay", "30", "sz  file.txt"}},
                             {"Receiving File(s)", {"key", "Return"}},
                             {"Receiving File(s)",
                              {"key", "Escape"},
                              [&](QWidget* box) {
                                  PumpUntil([&] { return t.host.Data().find("file.txt\r") != std::string::npos; },
                                            5000);
                                  sent = t.host.Data();
                                  boxStayed = box->isVisible();
                              }}});
        if (!ChooseNested(t.Bar(), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone())
            fail("the Receiving box was not there to type into and cancel");
        if (!NoModalWindow())
            return 13;
    }
    if (sent.find("sz  file.txt\r") == std::string::npos)
        fail("the keys typed while the receive waited did not reach the host: \"" + sent + "\"");
    if (!boxStayed)
        fail("typing while the receive waited ended it");
    if (!t.TypingReachesHost("after-receive"))
        fail("after the receive, typed text did not reach the host");
    return fail.Result();
}

// Runs the child on a desktop of its own, on a session file of that name in the test's home.
void RunHandsOn(const std::string& child, const std::string& session, int timeoutMs = 90000) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(qrt::test::RunChild(child, {desktop.Display(), qrt::test::TestHome() + "/" + session}, timeoutMs), 0);
}

TEST(TerminalHandsOn, ALearningWizardSessionHasTheKeyboardFromTheStart) {
    RunHandsOn("HandsOnWizardSessionLearning", "wizard-learning.zzt");
}

TEST(TerminalHandsOn, AfterTheOfferedFaceLiftingWizardTheKeysGoToTheHost) {
    RunHandsOn("HandsOnWizardSessionFaceLifted", "wizard-face-lifted.zzt", 120000);
}

TEST(TerminalHandsOn, TheSampleToolbarShowsItsPicturesAndStartsThisDesktopsPrograms) {
    RunHandsOn("HandsOnFaceLiftedToolbarRuns", "wizard-samples.zzt", 120000);
}

TEST(TerminalHandsOn, TheOfferedFaceLiftingWizardsCancelLeavesTheTerminalUnlessTheHostEndedTheSession) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    for (const char* how : {"person stops", "host ends"}) {
        SCOPED_TRACE(how);
        QRT_REAL_DESKTOP(desktop);
        EXPECT_EQ(qrt::test::RunChild("HandsOnOfferedFaceLiftingCancelled",
                                      {desktop.Display(), qrt::test::TestHome() + "/offered.zzt", how},
                                      120000),
                  0);
    }
}

TEST(TerminalHandsOn, KermitFinishWithoutAServerShowsItsWaitAndKeepsTheKeys) {
    RunHandsOn("HandsOnKermitFinishWithoutServer", "kermit-finish.zzt");
}

TEST(TerminalHandsOn, KermitFinishFromGetFilesGivesTheShellBackAtOnce) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/kermit"))
        GTEST_SKIP() << "inetutils telnetd, socat or C-Kermit is not installed";
    RunHandsOn("HandsOnKermitFinishAfterGet", "kermit-finish-get.zzt");
}

TEST(TerminalHandsOn, ZmodemReceiveGivesTheKeysToTheHostWhileItWaits) {
    RunHandsOn("HandsOnZmodemReceiveTakesKeysForTheHost", "zmodem-receive.zzt");
}

TEST(TerminalHandsOn, BarButtonsAndTheirSheetsLeaveTheKeyboardWithTheSession) {
    RunHandsOn("HandsOnBarButtons", "bar-buttons.zzt");
}

TEST(TerminalHandsOn, MarkedTextDraggedIntoTheScreenIsTypedWhole) {
    RunHandsOn("HandsOnDragSelection", "drag.zzt");
}

TEST(TerminalHandsOn, AButtonRuleMadeInMarkupStaysOnItsLine) {
    RunHandsOn("HandsOnMarkupButtonStaysOnItsLine", "markup.zzt");
}

TEST(TerminalHandsOn, ARulesObjectGoesWithTheSessionThatNewReplaces) {
    RunHandsOn("HandsOnRulesObjectGoesWithTheSession", "rules-object.zzt", 120000);
}

TEST(TerminalHandsOn, ARulesObjectsEditorEndsWithItsExit) {
    RunHandsOn("HandsOnRulesObjectEditorExits", "rules-object-exit.zzt", 120000);
}

TEST(TerminalHandsOn, TheSessionsRulesEditorOutOfSightComesBackWhenItHoldsTheSession) {
    RunHandsOn("HandsOnSessionRulesEditorExits", "session-rules-exit.zzt", 120000);
}

TEST(TerminalHandsOn, CancelInOpenWithIsNoError) {
    RunHandsOn("HandsOnOpenWithCancelled", "open-with.zzt");
}

TEST(TerminalHandsOn, ARecentSessionNotOpenedAfterAllStaysInTheList) {
    RunHandsOn("HandsOnRecentFileKept", "recent.zzt");
}

TEST(TerminalHandsOn, ConnectionPropertiesOfferTheLastHostToTypeOverAndCancelChangesNothing) {
    RunHandsOn("HandsOnConnectionProperties", "connection-properties.zzt");
}

} // namespace
