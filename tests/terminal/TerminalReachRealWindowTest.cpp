// The terminal's commands and settings as a person reaches them on a real X server with a window manager,
// with only real pointer and key events: the recent files, Reset Terminal, Rule Markup and the learning
// commands on the menus; the reader resting while another window has the focus when the session asks
// for it; the window that will not close while the rules editor works on the session's rules; the
// questions that stay the person's after an automation client's call, and a stop from outside.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "TerminalTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ProcessLaunch.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::OpenPopup;
using qrt::test::Xdo;

namespace {

// Clicks through a path of menus from the bar (a title, submenus, the item); whether every step was found.
bool ChoosePath(QMenuBar* bar, const std::vector<std::string>& path) {
    QAction* heading = nullptr;
    for (QAction* action : bar->actions())
        if (action->text().toStdString() == path.front())
            heading = action;
    if (!heading)
        return false;
    ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
    QMenu* menu = nullptr;
    for (std::size_t step = 1; step < path.size(); ++step) {
        QMenu* parent = menu;
        if (!qrt::test::PumpEvents([&] { return OpenPopup() && OpenPopup() != parent; }, 5000))
            return false;
        menu = OpenPopup();
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == path[step])
                entry = action;
        if (!entry || !entry->isEnabled()) {
            Xdo({"key", "Escape", "Escape", "Escape"});
            return false;
        }
        ClickAt(menu->mapToGlobal(menu->actionGeometry(entry).center()));
    }
    return true;
}

// The texts of a menu's items, as the popup shows them after a click on its title; the popup is closed.
std::vector<std::string> ItemsOf(QMenuBar* bar, const std::string& title) {
    std::vector<std::string> items;
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
        if (qrt::test::PumpEvents([] { return OpenPopup() != nullptr; }, 5000))
            for (QAction* action : OpenPopup()->actions())
                items.push_back(action->text().toStdString());
        Xdo({"key", "Escape"});
        qrt::test::PumpEvents([] { return OpenPopup() == nullptr; }, 5000);
    }
    return items;
}

// The texts a modal window shows (a message box's text, or its labels').
std::string TextOf(QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return box->text().toStdString();
    std::string text;
    for (QLabel* label : window->findChildren<QLabel*>())
        text += label->text().toStdString() + "\n";
    return text;
}

// A modal window opens inside the event loop of the click that asked for it, so its answer is armed
// before the click: once a modal window is up, its text is kept and the keys are typed into it.
class ModalAnswer {
public:
    explicit ModalAnswer(std::vector<std::string> keys) : m_keys(std::move(keys)) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !qrt::test::ShownByWindowManager(modal))
                return;
            m_timer.stop();
            m_text = TextOf(modal);
            std::vector<std::string> typing{"key", "--delay", "20"};
            for (const std::string& key : m_keys) {
                if (key.size() > 1 && key[0] == '=') {
                    Xdo({"type", "--delay", "5", key.substr(1)});
                    continue;
                }
                Xdo({"key", key});
            }
            m_answered = true;
        });
        m_timer.start();
    }
    // Whether the window came and was answered (waiting a while for it).
    bool Answered() {
        qrt::test::PumpEvents([this] { return m_answered; }, 20000);
        return m_answered;
    }
    const std::string& Text() const { return m_text; }

private:
    std::vector<std::string> m_keys;
    QTimer m_timer;
    std::string m_text;
    bool m_answered = false;
};

QRT_TEST_CHILD(RealWindowReach) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    LoopbackHost host;
    if (host.Port() == 0)
        return 9;
    const std::string session = args.at(1);
    WriteLoopbackSession(session, host.Port());
    RunningTerminal terminal("\"" + session + "\"");
    if (!terminal.Started() || !terminal.View())
        return 10;
    CZnltermDoc* document = terminal.Document();
    if (!PumpUntil([&] { return document->IsConnected() && host.Connected(); }))
        return 11;
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    auto* window = dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->GetSafeHwnd()));
    auto* bar = window ? qobject_cast<QMenuBar*>(window->menuBar) : nullptr;
    if (!bar || !PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return 12;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);

    // The session just opened is on the File menu's recent files.
    const std::string name = session.substr(session.find_last_of('/') + 1);
    bool listed = false;
    for (const std::string& item : ItemsOf(bar, "&File"))
        listed = listed || item.find(name) != std::string::npos;
    if (!listed)
        fail("the File menu does not list the session just opened among its recent files");

    // Tools, Rule Markup turns mark-up mode on and shows its bar; again turns it off.
    CControlBar* markupBar = frame->GetControlBar(ID_BAR_RULES_MARKUP);
    if (!ChoosePath(bar, {"&Tools", "Rule &Markup"}) ||
        !PumpUntil([&] { return document->GetScreenRules().GetMarkupState() == 2; }, 5000))
        fail("Tools, Rule Markup did not start rule mark-up");
    else if (!markupBar || !PumpUntil([&] { return markupBar->IsWindowVisible(); }, 5000))
        fail("rule mark-up started without its bar");
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, "reach-rule-markup");
    // By keys, the Tools menu shows mark-up on: Rule Markup checked, the rules editor shut meanwhile.
    const auto toolsItem = [&](const std::string& text) -> QAction* {
        QMenu* tools = OpenPopup();
        for (QAction* action : tools ? tools->actions() : QList<QAction*>{})
            if (action->text().toStdString() == text)
                return action;
        return nullptr;
    };
    Xdo({"key", "alt+t"});
    if (!qrt::test::PumpEvents([] { return OpenPopup() != nullptr; }, 5000))
        fail("Alt+T did not open the Tools menu");
    else if (QAction* markup = toolsItem("Rule &Markup"); !markup || !markup->isChecked())
        fail("Tools, Rule Markup is not checked while mark-up is on");
    else if (QAction* editor = toolsItem("Rules &Editor..."); !editor || editor->isEnabled())
        fail("Tools, Rules Editor is missing, or open while mark-up is on");
    Xdo({"key", "Escape"});
    qrt::test::PumpEvents([] { return OpenPopup() == nullptr; }, 5000);
    if (!ChoosePath(bar, {"&Tools", "Rule &Markup"}) ||
        !PumpUntil([&] { return document->GetScreenRules().GetMarkupState() == 0; }, 5000))
        fail("Tools, Rule Markup a second time did not end rule mark-up");

    // Tools, Rules Editor by its letter hands the session's rules to the rules editor, which is then
    // told to end (its process is a stand-in that never runs).
    HANDLE editorEnded = nullptr;
    CStringArray editorCommand;
    const ProcessLauncher keptLauncher = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        editorCommand = request.argv;
        editorEnded = request.ended;
        return kLaunchStarted;
    });
    Xdo({"key", "alt+t"});
    qrt::test::PumpEvents([] { return OpenPopup() != nullptr; }, 5000);
    Xdo({"key", "e"});
    if (!PumpUntil([&] { return !editorCommand.empty(); }, 5000) || editorCommand.front() != "qrtruled" ||
        editorCommand.back() != document->GetRulesEditorFile())
        fail("Alt+T, E did not start the rules editor on the session's rules");
    SetProcessLauncher(keptLauncher);
    if (editorEnded)
        SetEvent(editorEnded);
    // The program's idle time notices the editor's end; this loop stands in for it.
    if (!PumpUntil(
            [&] {
                document->CheckRulesEditorFile();
                return document->GetScreenRules().GetMarkupState() == 0;
            },
            10000))
        fail("the rules editor's end left the session in its hands");

    // Connection, Reset Terminal asks first; Yes clears what the host wrote.
    host.Send("written by the host\r\n");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "written by the host") >= 0; }))
        fail("the host's line did not show");
    ModalAnswer resetQuestion({"Return"});
    if (!ChoosePath(bar, {"&Connection", "&Reset Terminal"}))
        fail("Connection, Reset Terminal could not be chosen while connected");
    else if (!resetQuestion.Answered() ||
             resetQuestion.Text().find("reset the terminal") == std::string::npos)
        fail("Reset Terminal did not ask first: \"" + resetQuestion.Text() + "\"");
    else if (!PumpUntil([&] { return FindRow(terminal.TeData(), "written by the host") < 0; }, 5000))
        fail("Reset Terminal left the host's line on the screen");

    // While learning, the Connection menu stops learning and sends the session's values.
    if (!ChoosePath(bar, {"&Connection", "&Learn Script"}) ||
        !PumpUntil([&] { return document->IsLearning(); }, 5000))
        fail("Connection, Learn Script did not start learning");
    const std::string type = terminal.TeData()->GetTerminalType();
    if (!ChoosePath(bar, {"&Connection", "Se&nd", "&Terminal Type"}) ||
        !PumpUntil([&] { return host.Data().find(type) != std::string::npos; }, 5000))
        fail("Connection, Send, Terminal Type did not send \"" + type + "\"");
    const std::string script = qrt::test::TestHome() + "/reach-learned.zzs";
    ModalAnswer saveAs({"ctrl+a", "=" + script, "Return"});
    if (!ChoosePath(bar, {"&Connection", "S&top Learning"}))
        fail("Connection, Stop Learning could not be chosen while learning");
    else if (!saveAs.Answered())
        fail("Stop Learning did not ask where to save the script");
    else {
        if (!PumpUntil([&] { return !document->IsLearning() && !document->GetScriptEngine(); }, 10000))
            fail("the script was not saved");
        else if (qrt::test::ReadFile(script).find("send=\"$TERM\"") == std::string::npos)
            fail("the learned script lacks the terminal type: " + qrt::test::ReadFile(script));
    }

    // With "Suspend Updating when an Inactive Window", another window in front rests the reader; the
    // view's focus again lets it go on.
    document->m_Session.suspendWhenInactive = 1;
    ClickAt(QPoint(centre.x, centre.y));
    PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
    QWidget other;
    other.setWindowTitle("another program");
    other.setGeometry(0, 0, 200, 120);
    other.show();
    PumpUntil([&] { return other.isVisible(); }, 5000);
    ClickAt(other.mapToGlobal(other.rect().center()));
    qrt::term::CReadThread* reader = document->GetReadThread();
    if (!reader ||
        !PumpUntil([&] { return reader->State() == qrt::term::ReaderShared::State::Paused; }, 10000)) {
        fail("the reader did not rest while another window had the focus (focus " +
             std::to_string(::GetFocus() == view->GetSafeHwnd()) + ", state " +
             std::to_string(reader ? static_cast<int>(reader->State()) : -1) + ", active " +
             std::to_string(other.isActiveWindow()) + ")");
    } else {
        host.Send("while away\r\n");
        ClickAt(QPoint(centre.x, centre.y));
        if (!PumpUntil([&] { return FindRow(terminal.TeData(), "while away") >= 0; }, 10000))
            fail("the host's data did not come once the view had the focus again");
    }
    other.hide();
    document->m_Session.suspendWhenInactive = 0;

    // While the rules editor works on the session's rules, closing the window is refused with a word.
    // The editor's start is stood in for: the refusal is the terminal's own.
    ProcessLauncher previous = SetProcessLauncher([](const ProcessLaunchRequest&) { return 42; });
    document->OnRulesEditor();
    SetProcessLauncher(previous);
    CControlBar* rulesBar = frame->GetControlBar(ID_BAR_RULES_EDITOR);
    if (document->GetRulesEditorFile().empty()) {
        fail("the rules editor link did not open");
    } else {
        if (!rulesBar || !PumpUntil([&] { return rulesBar->IsWindowVisible(); }, 5000))
            fail("the rules bar did not show while the rules editor was linked");
        ClickAt(QPoint(centre.x, centre.y));
        ModalAnswer refusal({"Return"});
        Xdo({"key", "alt+F4"});
        if (!refusal.Answered() || refusal.Text().find("Rules Agent Editor open") == std::string::npos)
            fail("closing with the rules editor linked said \"" + refusal.Text() + "\"");
        if (!frame->m_hWnd || !::IsWindow(frame->m_hWnd))
            fail("the window closed while the rules editor was linked");
        qrt::test::Shoot(QRT_TEST_ARTEFACTS, "reach-close-refused");
        document->CloseRulesEditor();
        if (rulesBar && !PumpUntil([&] { return !rulesBar->IsWindowVisible(); }, 5000))
            fail("the rules bar stayed once the rules editor link closed");
    }
    return failures == 0 ? 0 : 20;
}

TEST(TerminalReachRealWindow, CommandsAndSettingsWorkThroughRealEvents) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/reach.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowReach", {desktop.Display(), session}, 110000), 0);
}

// A client that only asked the session something takes nothing from the person at its window: File, New
// on a changed session still asks whether to save it, and Cancel keeps the session.
QRT_TEST_CHILD(RealWindowClientLeavesTheQuestions) {
    LoopbackHost host;
    std::optional<RunningTerminal> terminal;
    if (const int problem = StartConnected(args, host.Port(), terminal, [&] { return host.Connected(); }))
        return problem;
    if (RunAutomationClient({"get", "session", "Connected"}) != 0)
        return 13;
    CZnltermDoc* document = terminal->Document();
    document->SetModifiedFlag(TRUE);
    ModalAnswer question({"Escape"});
    if (!ChoosePath(qrt::test::MenuBarOf(terminal->App().m_pMainWnd), {"&File", "&New"}))
        return 14;
    if (!question.Answered()) {
        fprintf(stderr, "after a client's call, File, New on a changed session asked nothing\n");
        return 20;
    }
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, "reach-question-after-client");
    if (question.Text().find("Save changes") == std::string::npos) {
        fprintf(stderr, "File, New asked \"%s\"\n", question.Text().c_str());
        return 21;
    }
    if (terminal->Document() != document || !document->IsModified() || !document->IsConnected()) {
        fprintf(stderr, "Cancel did not keep the changed session\n");
        return 22;
    }
    return 0;
}

TEST(TerminalReachRealWindow, AnAutomationClientLeavesTheQuestionsToThePersonAtTheWindow) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/client-questions.zzt";
    EXPECT_EQ(qrt::test::RunChild("RealWindowClientLeavesTheQuestions", {desktop.Display(), session}, 90000),
              0);
}

// A stop from outside (SIGTERM, as the end of the desktop session sends it) ends a changed, connected
// session as closing its window does, without waiting on the host: the person at the window is asked
// whether to save it (args[2] "shown"), a window nobody sees asks nothing ("hidden"); the host gets the
// session's closure sequence and then the end of the connection, and the window closes. Neither a THEOS
// file transfer in progress ("theos") nor the rules editor working on the session's rules
// ("rules-editor"), which refuse a close by the user, hold the stop up.
QRT_TEST_CHILD(RealWindowTerminateRequest) {
    const bool shown = args.at(2) != "hidden";
    LoopbackHost host;
    std::optional<RunningTerminal> terminal;
    const auto closure = [](CZnltermDoc& document) {
        document.GetClosureInfo()->SetSendSequence(TRUE, "bye-now^M");
    };
    if (const int problem = StartConnected(
            args, host.Port(), terminal, [&] { return host.Connected(); }, closure))
        return problem;
    CWnd* frame = terminal->App().m_pMainWnd;
    const HWND window = frame->GetSafeHwnd();
    CZnltermDoc* document = terminal->Document();
    if (args.at(2) == "theos") {
        document->GetTerminalSettingsRecord().SetEmulatorName("THEOS");
        terminal->TeData()->m_HostFileTransfer.m_nValue1 |= 0x08; // a transfer in progress
    }
    if (args.at(2) == "rules-editor") {
        // The editor's start is stood in for: the refusal is the terminal's own.
        const ProcessLauncher previous = SetProcessLauncher([](const ProcessLaunchRequest&) { return 42; });
        document->OnRulesEditor();
        SetProcessLauncher(previous);
        if (document->GetRulesEditorFile().empty())
            return 13;
    }
    document->SetModifiedFlag(TRUE);
    if (!shown)
        frame->ShowWindow(SW_HIDE);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    ModalAnswer question({"alt+n"});
    kill(getpid(), SIGTERM);
    if (!PumpUntil([&] { return !::IsWindow(window); }, 30000))
        fail("the window stayed after the terminate request");
    if (shown && question.Text().find("Save changes") == std::string::npos)
        fail("the changed session ended without the question to save it: \"" + question.Text() + "\"");
    if (!shown && !question.Text().empty())
        fail("a window nobody sees asked \"" + question.Text() + "\"");
    if (!PumpUntil([&] { return host.Data().find("bye-now\r") != std::string::npos && host.Ended(); }, 10000))
        fail("the host did not get the closure sequence and the end of the connection: \"" + host.Data() +
             "\"");
    return failures == 0 ? 0 : 20;
}

TEST(TerminalReachRealWindow, AStopFromOutsideEndsTheSessionAsItsCloseDoes) {
    for (const std::string window : {"shown", "hidden", "theos", "rules-editor"}) {
        QRT_REAL_DESKTOP(desktop);
        const std::string session = qrt::test::TestHome() + "/terminate-" + window + ".zzt";
        EXPECT_EQ(
            qrt::test::RunChild("RealWindowTerminateRequest", {desktop.Display(), session, window}, 90000), 0)
            << window;
    }
}

} // namespace
