// The rules editor and its terminal ending in either order, as a person meets it: Xvfb with openbox, the
// terminal in a child process with its session's rules in the real qrtruled, only real X events. The
// editor closed in a window of its own while the terminal runs ends cleanly, its frame gone before any
// later idle pass or message could reach it; the terminal ending while the editor asks whether to update
// the session closes that question, which no longer stands, and the editor offers the rules as its own.
// The X server going under both keeps the editor's unsaved rules and leaves no file of the link behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/CException.h"
#include "platform/Clock.h"
#include "platform/ProcessLaunch.h"
#include "platform/SpecialFolders.h"
#include "platform/Synchronization.h"
#include "rules/CParseDetails.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/InPlaceTestSupport.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/DataFolders.h"

extern char** environ;

using namespace qrt::term::testing;
using namespace qrt::term::testing::inplace;
using qrt::test::PumpEvents;
using qrt::test::Xdo;

// A namespace of its own: the build may join this file with the other in-place tests.
namespace session_end {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// In the editor active in the view: a click in the empty part of the tree and Down choose "Conditional
// before Page", the merged Rule > Add adds a rule, whose Find cell takes the text given; a click below
// the rows ends its editing. Whether the menu had Add.
bool AddRuleInPlace(CWnd* frame, CView* view, const std::string& find) {
    RECT client{};
    view->GetClientRect(&client);
    POINT tree{CZnltermCntrItem::kSiteMargin + 60, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    POINT rows{client.right - 200, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    view->ClientToScreen(&tree);
    view->ClientToScreen(&rows);
    Xdo({"mousemove", "--sync", std::to_string(tree.x), std::to_string(tree.y), "click", "1"});
    ServerHasFocus(frame);
    Xdo({"key", "Down", "mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
    ServerHasFocus(frame);
    if (!Choose(frame, "&Rule", "&Add"))
        return false;
    ServerHasFocus(frame);
    std::vector<std::string> keys{"key", "--delay", "200", "Right", "Right", "Right", "Right", "Right"};
    for (const char letter : find)
        keys.emplace_back(1, letter);
    keys.emplace_back("Return");
    Xdo(keys);
    Xdo({"mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
    return true;
}

// The visible windows of a process: X id and title.
std::vector<std::pair<std::string, std::string>> WindowsOf(pid_t pid) {
    std::vector<std::pair<std::string, std::string>> windows;
    std::istringstream ids(
        qrt::test::Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        std::string title = qrt::test::Shell("xdotool getwindowname " + id + " 2>/dev/null");
        while (!title.empty() && title.back() == '\n')
            title.pop_back();
        windows.emplace_back(id, title);
    }
    return windows;
}

bool IsDialog(const std::string& window) {
    return qrt::test::Shell("xprop -id " + window + " _NET_WM_WINDOW_TYPE 2>/dev/null")
               .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

// The X ids of the process's visible dialogs (its boxes).
std::vector<std::string> DialogsOf(pid_t pid) {
    std::vector<std::string> dialogs;
    for (const auto& [id, title] : WindowsOf(pid))
        if (IsDialog(id))
            dialogs.push_back(id);
    return dialogs;
}

// Starts the rules editor as the terminal would, but with this process as the one that reaps it, so that
// how it ended can be told: its exit status goes to the file given (a line: "exit N" or "signal N"). Freed
// memory is overwritten in the editor (glibc's MALLOC_PERTURB_), so that an object used after it was
// freed fails there rather than reading what it held before.
ProcessLauncher ReapingLauncher(const std::string& statusFile) {
    return [statusFile](const ProcessLaunchRequest& request) -> int {
        const CString program = FindProgram(request.argv.front());
        if (program.empty())
            return SE_ERR_FNF;
        std::vector<char*> argv;
        for (const CString& argument : request.argv)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment{"MALLOC_PERTURB_=165"};
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "MALLOC_PERTURB_=", 16) != 0)
                environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            return SE_ERR_OOM;
        HANDLE ended = request.ended;
        std::thread([pid, ended, statusFile] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            const std::string line = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                         : "exit " + std::to_string(WEXITSTATUS(status));
            qrt::test::WriteFile(statusFile + ".part", line);
            std::filesystem::rename(statusFile + ".part", statusFile);
            if (ended)
                SetEvent(ended);
        }).detach();
        return kLaunchStarted;
    };
}

// The terminal on the session file args[1] opens its rules editor in place (started by ReapingLauncher,
// its status to args[2]), a rule is added there, File > Open Rules Editor in Its Own Window takes the
// editor out of the terminal's window, and there File > Exit and Yes to the question whether to update
// the session end it while the terminal runs on. 0 once the editor has ended with exit status 0.
QRT_TEST_CHILD(EditorExitsInItsOwnWindow) {
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    const std::string statusFile = args.at(2);
    const ProcessLauncher previous = SetProcessLauncher(ReapingLauncher(statusFile));
    CWnd* frame = container.frame;
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    if (!AddRuleInPlace(frame, container.view, "hello"))
        return 15;
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 16;
    const pid_t editor = editors.front();
    if (!Choose(frame, "&File", "Open Rules Editor in Its Own"))
        return 17;
    std::string window;
    if (!PumpEvents(
            [&] {
                for (const auto& [id, title] : WindowsOf(editor))
                    if (!IsDialog(id) && title.find("Terminal Session") != std::string::npos)
                        window = id;
                return !window.empty();
            },
            20000))
        return 18;
    Shoot("session-end-own-window");
    // File > Exit by its keys; the question whether to update the session comes up, and Return (Yes)
    // answers it. A box drops keys that come before input has rested a moment: Return is pressed again
    // until the box has gone.
    const auto boxUp = [&] { return !DialogsOf(editor).empty(); };
    const bool asked = PumpEvents(
        [&] {
            qrt::test::Shell("xdotool windowactivate --sync " + window + " key alt+f 2>/dev/null");
            qrt::test::Shell("xdotool key x 2>/dev/null");
            return PumpEvents(boxUp, 3000);
        },
        30000);
    if (!asked) {
        fprintf(stderr, "File > Exit brought no question\n");
        return 19;
    }
    Shoot("session-end-exit-asked");
    PumpEvents(
        [&] {
            for (const std::string& box : DialogsOf(editor))
                qrt::test::Shell("xdotool windowactivate --sync " + box + " key Return 2>/dev/null");
            return PumpEvents([&] { return std::filesystem::exists(statusFile) || !boxUp(); }, 2000);
        },
        30000);
    if (!PumpEvents([&] { return std::filesystem::exists(statusFile); }, 30000)) {
        fprintf(stderr, "the editor did not end after File > Exit\n");
        kill(editor, SIGKILL);
        return 20;
    }
    SetProcessLauncher(previous);
    const std::string status = qrt::test::ReadFile(statusFile);
    if (status != "exit 0") {
        fprintf(stderr, "the editor ended with %s\n", status.c_str());
        return 21;
    }
    // The terminal took in what the editor saved.
    int found = 0;
    container.document->CheckRulesEditorFile();
    for (const auto& rule : container.document->GetSessionRules().Rules)
        found += rule->FindText == "hello";
    return found == 1 ? 0 : 22;
}

// The editor used to die in 4 of 5 such ends: its frame was freed by the close, and the next idle pass
// sent the frame's command states to the terminal through the in-place server, which still held it.
TEST(RulesEditorSessionEnd, TheEditorClosedInItsOwnWindowEndsCleanlyWhileItsTerminalRuns) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/own window.zzt";
    const std::string status = qrt::test::TestHome() + "/editor.status";
    WriteContainerSession(session);
    EXPECT_EQ(qrt::test::RunChild("EditorExitsInItsOwnWindow", {desktop.Display(), session, status}, 150000),
              0);
}

// The terminal with its rules editor in place and a rule added there but not saved, as the program runs:
// on the session file args[1], or on a session never saved when that is empty. Standard error (the
// editor's too) goes to the file args[4]. The editor's process id goes to the file args[2]; args[3] is
// written once the terminal shows a box of its own, and args[2] + ".beat" counts the turns of the
// terminal's event loop. Then the terminal's loop runs until a request to end (or a kill) ends the
// process.
QRT_TEST_CHILD(TerminalWithItsEditorsRuleUnsaved) {
    const int errors = open(args.at(4).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 9;
    Container container;
    if (!args.at(1).empty()) {
        container = StartContainer(args.at(0), args.at(1));
    } else {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", args.at(0).c_str(), 1);
        container.terminal = std::make_unique<RunningTerminal>("");
        if (!container.terminal->Started() || !container.terminal->View())
            return 10;
        container.document = container.terminal->Document();
        container.view = container.terminal->View();
        container.frame = container.terminal->App().m_pMainWnd;
        container.problem = ReadyForEmbedding(container.frame);
    }
    if (container.problem)
        return container.problem;
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    if (!AddRuleInPlace(container.frame, container.view, "kept"))
        return 15;
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 16;
    Shoot("session-end-rule-added");
    // The stop's clock stands still from now on when asked: no wait of the stop runs out by itself.
    static qrt::ManualClock frozen(GetTickCount64());
    if (args.size() > 5 && args.at(5) == "frozen")
        qrt::SetClock(&frozen);
    qrt::test::WriteFile(args.at(2) + ".handoff", container.document->GetRulesEditorFile());
    qrt::test::WriteFile(args.at(2) + ".part", std::to_string(editors.front()));
    std::filesystem::rename(args.at(2) + ".part", args.at(2));
    QTimer asked;
    int beats = 0;
    QObject::connect(&asked, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            qrt::test::PutFile(args.at(3), box->text().toStdString());
        qrt::test::PutFile(args.at(2) + ".beat", std::to_string(++beats));
    });
    asked.start(50);
    _exit(container.terminal->App().Run());
}

// The terminal started by TerminalWithItsEditorsRuleUnsaved; its editor's process id, 0 when it did not
// come that far (the terminal is then ended).
pid_t StartTerminalWithItsEditor(const std::string& display, const std::string& session,
                                 const std::string& home, int& terminal, bool frozenClock = false) {
    const std::string info = home + "/editor.pid";
    std::filesystem::remove(info);
    std::filesystem::remove(home + "/terminal.asked");
    terminal = qrt::test::StartChild("TerminalWithItsEditorsRuleUnsaved",
                                     {display, session, info, home + "/terminal.asked", home + "/session.err",
                                      frozenClock ? "frozen" : ""});
    pid_t editor = 0;
    Within(100000, [&] {
        if (std::filesystem::exists(info))
            editor = static_cast<pid_t>(std::atol(qrt::test::ReadFile(info).c_str()));
        return editor > 0 || Ended(terminal);
    });
    if (editor <= 0) {
        ADD_FAILURE() << "the terminal did not open its rules editor; stderr: "
                      << qrt::test::ReadFile(home + "/session.err");
        kill(terminal, SIGKILL);
        qrt::test::WaitChild(terminal, 10000);
    }
    return editor;
}

// Presses the keys given on the box until it has gone (a box drops keys that come before input has rested
// a moment); whether it went.
bool AnswerBox(pid_t owner, const std::string& box, const std::string& keys) {
    const auto gone = [&] {
        const std::vector<std::string> dialogs = DialogsOf(owner);
        return std::find(dialogs.begin(), dialogs.end(), box) == dialogs.end();
    };
    return Within(20000, [&] {
        qrt::test::Shell("xdotool windowactivate --sync " + box + " key " + keys + " 2>/dev/null");
        return Within(2000, gone);
    });
}

// A .zzr file of the documents folder that holds a rule whose Find text is "kept"; empty when none does.
std::string KeptRules() {
    CString folder;
    InitPersonalFolder(&folder);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.c_str(), error)) {
        if (entry.path().extension() != ".zzr")
            continue;
        CParseDetails rules;
        try {
            if (!rules.ArchiveFromFile(entry.path().string().c_str()))
                continue;
        } catch (const CException&) {
            continue;
        }
        for (const auto& rule : rules.Rules)
            if (rule->FindText == "kept")
                return entry.path().string();
    }
    return {};
}

// The terminal asked to end asks its rules editor to end first; the editor asks whether to update the
// session, and the terminal, while it waits for the answer, is killed. The question no longer stands:
// it closes, and the editor says that the session has ended and offers to save the rules to a file. No
// there leaves the rules as the editor's unsaved work, which a later end keeps. (The question used to
// stay up behind the new one, taking the keys meant for the editor, and No there closed the editor with
// the rule lost and nothing said.)
TEST(RulesEditorSessionEnd, TheQuestionToUpdateTheSessionClosesWhenTheSessionEndsMeanwhile) {
    QRT_REAL_DESKTOP(desktop);
    const std::string home = qrt::test::TestHome();
    const std::string session = home + "/ending.zzt";
    WriteContainerSession(session);
    const std::string kept = KeptRules();
    if (!kept.empty())
        std::filesystem::remove(kept);
    int terminal = 0;
    const pid_t editor = StartTerminalWithItsEditor(desktop.Display(), session, home, terminal);
    if (editor <= 0)
        return;
    kill(terminal, SIGTERM);
    std::string question;
    Within(20000, [&] {
        const std::vector<std::string> dialogs = DialogsOf(editor);
        if (!dialogs.empty())
            question = dialogs.front();
        return !question.empty() || Ended(editor);
    });
    ASSERT_FALSE(question.empty()) << "the editor, asked to end, did not ask about the session's rules";
    // The terminal waits for the answer for as long as it takes.
    EXPECT_FALSE(Within(6000, [&] { return Ended(terminal); }))
        << "the terminal ended without the editor's answer";
    kill(terminal, SIGKILL);
    qrt::test::WaitChild(terminal, 60000);
    std::string told;
    Within(20000, [&] {
        const std::vector<std::string> dialogs = DialogsOf(editor);
        const bool questionUp = std::find(dialogs.begin(), dialogs.end(), question) != dialogs.end();
        if (!questionUp && dialogs.size() == 1)
            told = dialogs.front();
        return !told.empty() || Ended(editor);
    });
    qrt::test::Shell(
        std::string("import -window root '" QRT_TEST_ARTEFACTS "/session-end-told.png' 2>/dev/null"));
    const std::vector<std::string> dialogs = DialogsOf(editor);
    EXPECT_EQ(std::find(dialogs.begin(), dialogs.end(), question), dialogs.end())
        << "the question to update the session stayed up after the session had ended";
    ASSERT_FALSE(told.empty()) << "the editor did not say that its session had ended";
    // No: the rules stay the editor's own, unsaved.
    EXPECT_TRUE(AnswerBox(editor, told, "alt+n")) << "No did not close the box";
    EXPECT_TRUE(Within(10000, [&] { return DialogsOf(editor).empty(); }))
        << "a box of the editor is still up after No";
    EXPECT_FALSE(Ended(editor)) << "the editor ended after No";
    // Ended now with the question about the unsaved rules up, the editor keeps them in the documents
    // folder.
    kill(editor, SIGTERM);
    Within(20000, [&] { return !DialogsOf(editor).empty() || Ended(editor); });
    kill(editor, SIGTERM);
    if (!Within(20000, [&] { return Ended(editor); })) {
        ADD_FAILURE() << "the editor did not end when asked";
        kill(editor, SIGKILL);
    }
    const std::string keptNow = KeptRules();
    EXPECT_FALSE(keptNow.empty()) << "the rule added in the editor was not kept; stderr: "
                                  << qrt::test::ReadFile(home + "/session.err");
}

// The terminal asked to end asks its rules editor to end first; Yes there to updating the session brings
// the rule into the session, and the terminal, its window on the screen, then asks whether to save the
// session, a session never saved as well as one saved before. (A session never saved used to end at once,
// the rule lost with it.)
TEST(RulesEditorSessionEnd, TheTerminalAsksToSaveTheRulesItsEditorHandedBackAsItEnds) {
    QRT_REAL_DESKTOP(desktop);
    const std::string home = qrt::test::TestHome();
    const std::string saved = home + "/saved.zzt";
    WriteContainerSession(saved);
    for (const std::string& session : {saved, std::string()}) {
        SCOPED_TRACE(session.empty() ? "never saved" : "saved");
        int terminal = 0;
        const pid_t editor = StartTerminalWithItsEditor(desktop.Display(), session, home, terminal);
        if (editor <= 0)
            continue;
        kill(terminal, SIGTERM);
        std::string question;
        Within(20000, [&] {
            const std::vector<std::string> dialogs = DialogsOf(editor);
            if (!dialogs.empty())
                question = dialogs.front();
            return !question.empty() || Ended(editor);
        });
        EXPECT_FALSE(question.empty()) << "the editor, asked to end, did not ask about the session's rules";
        if (!question.empty()) {
            EXPECT_TRUE(AnswerBox(editor, question, "Return")) << "Yes did not close the editor's question";
        }
        EXPECT_TRUE(Within(20000, [&] {
            return std::filesystem::exists(home + "/terminal.asked") || Ended(terminal);
        })) << "no question of the terminal came";
        EXPECT_NE(qrt::test::ReadFile(home + "/terminal.asked").find("Save changes"), std::string::npos)
            << "the terminal ended without asking to save the session with the rule its editor handed back; "
               "it asked: "
            << qrt::test::ReadFile(home + "/terminal.asked");
        qrt::test::Shell(
            std::string("import -window root '" QRT_TEST_ARTEFACTS "/session-end-terminal-asks-") +
            (session.empty() ? "never-saved" : "saved") + ".png' 2>/dev/null");
        // A second request ends it, its question unanswered.
        kill(terminal, SIGTERM);
        if (qrt::test::WaitChild(terminal, 30000) < 0)
            ADD_FAILURE() << "the terminal did not end at a second request";
        Within(20000, [&] { return Ended(editor); });
        if (!Ended(editor))
            kill(editor, SIGKILL);
    }
}

// A second stop of the terminal while its rules editor asks whether to update the session (any two of
// the stop signals) ends both at once: the editor gets the second stop too, its question unanswered, and
// keeps the rule it holds in the documents folder, saying where; no hand-off file stays. (The terminal
// used to sit out its wait for the editor whatever came, and the editor stayed with the rule in a box
// saying that its session had ended.)
TEST(RulesEditorSessionEnd, ASecondStopWhileTheEditorAsksEndsBothAndKeepsTheEditorsRules) {
    QRT_REAL_DESKTOP(desktop);
    const std::string home = qrt::test::TestHome();
    const std::string session = home + "/second stop.zzt";
    WriteContainerSession(session);
    for (const auto& [first, second] : {std::pair{SIGTERM, SIGTERM}, std::pair{SIGHUP, SIGINT}}) {
        SCOPED_TRACE(std::string(strsignal(first)) + " then " + strsignal(second));
        for (std::string kept = KeptRules(); !kept.empty(); kept = KeptRules())
            std::filesystem::remove(kept);
        int terminal = 0;
        const pid_t editor = StartTerminalWithItsEditor(desktop.Display(), session, home, terminal);
        if (editor <= 0)
            continue;
        const std::string handOff = qrt::test::ReadFile(home + "/editor.pid.handoff");
        kill(terminal, first);
        EXPECT_TRUE(Within(20000, [&] { return !DialogsOf(editor).empty() || Ended(editor); }))
            << "the editor, asked to end, did not ask about the session's rules";
        kill(terminal, second);
        EXPECT_GE(qrt::test::WaitChild(terminal, 30000), 0) << "the terminal did not end";
        if (!Within(20000, [&] { return Ended(editor); })) {
            ADD_FAILURE() << "the editor did not end at the terminal's second stop";
            kill(editor, SIGKILL);
            Within(20000, [&] { return Ended(editor); });
        }
        const std::string told = qrt::test::ReadFile(home + "/session.err");
        const std::string kept = KeptRules();
        EXPECT_FALSE(kept.empty()) << "the rule added in the editor was not kept; stderr: " << told;
        if (!kept.empty()) {
            EXPECT_NE(told.find("\"" + kept + "\""), std::string::npos)
                << "standard error does not say where: " << told;
        }
        EXPECT_FALSE(handOff.empty());
        EXPECT_FALSE(std::filesystem::exists(handOff)) << "the hand-off file " << handOff << " stayed";
    }
}

// The X server goes under the terminal and its rules editor in place (the desktop session ended without
// a stop): both end, the rule added in the editor and not saved is kept in the documents folder (nobody
// is left to read the session's hand-off file), standard error says where, and neither program leaves
// its hand-off file or a socket behind. The rule used to be lost, and the files stayed.
TEST(RulesEditorSessionEnd, TheDisplaysEndKeepsTheEditorsUnsavedRulesAndLeavesNoFileBehind) {
    if (!qrt::test::RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    auto desktop = std::make_optional<qrt::test::RealDesktop>();
    ASSERT_EQ(desktop->Problem(), "");
    const std::string home = qrt::test::TestHome();
    const std::string session = home + "/display.zzt";
    WriteContainerSession(session);
    for (std::string kept = KeptRules(); !kept.empty(); kept = KeptRules())
        std::filesystem::remove(kept);
    const std::string info = home + "/display.info";
    const std::string errors = home + "/display.err";
    std::filesystem::remove(info);
    // The editor outlives the terminal that started it: it comes to this process, which learns how it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int terminal =
        qrt::test::StartChild("TerminalWithItsEditorsRuleUnsaved",
                              {desktop->Display(), session, info, home + "/display.asked", errors});
    pid_t editor = 0;
    Within(100000, [&] {
        if (std::filesystem::exists(info))
            editor = static_cast<pid_t>(std::atol(qrt::test::ReadFile(info).c_str()));
        return editor > 0 || Ended(terminal);
    });
    const std::string handOff = qrt::test::ReadFile(info + ".handoff");
    desktop.reset(); // the X server goes
    const int status = qrt::test::WaitChild(terminal, 60000);
    ASSERT_GT(editor, 0) << "the terminal did not open its rules editor; stderr: "
                         << qrt::test::ReadFile(errors);
    EXPECT_EQ(status, 1) << qrt::test::ReadFile(errors);
    // How the editor ended, when it was this process's to reap (it ended after the terminal).
    int editorStatus = -1;
    if (!Within(30000, [&] {
            int ended = 0;
            if (waitpid(editor, &ended, WNOHANG) == editor)
                editorStatus = ended;
            return Ended(editor);
        })) {
        ADD_FAILURE() << "the editor did not end with its display";
        kill(editor, SIGKILL);
    }
    const std::string told = qrt::test::ReadFile(errors);
    if (editorStatus != -1) {
        EXPECT_TRUE(WIFEXITED(editorStatus) && WEXITSTATUS(editorStatus) == 1)
            << "the editor ended " << (WIFSIGNALED(editorStatus) ? "by signal " : "with status ")
            << (WIFSIGNALED(editorStatus) ? WTERMSIG(editorStatus) : WEXITSTATUS(editorStatus));
    }
    const std::string kept = KeptRules();
    EXPECT_FALSE(kept.empty()) << "the rule added in the editor was not kept; stderr: " << told;
    if (!kept.empty()) {
        EXPECT_NE(told.find("\"" + kept + "\""), std::string::npos)
            << "standard error does not say where: " << told;
    }
    EXPECT_FALSE(handOff.empty());
    EXPECT_FALSE(std::filesystem::exists(handOff)) << "the session's hand-off file " << handOff << " stayed";
    for (const pid_t pid : {static_cast<pid_t>(terminal), editor}) {
        const std::string mark = "." + std::to_string(pid) + ".";
        for (const auto& entry : std::filesystem::directory_iterator(GetPrivateTempFolder().c_str()))
            EXPECT_EQ(entry.path().filename().string().find(mark), std::string::npos)
                << entry.path() << " stayed";
    }
}

// The X id and title of the process's main window (the first titled window of its that is no box); empty
// when it has none.
std::pair<std::string, std::string> MainWindowOf(pid_t pid) {
    for (const auto& [id, title] : WindowsOf(pid))
        if (!title.empty() && !IsDialog(id))
            return {id, title};
    return {};
}

std::string TitleOf(pid_t pid) {
    return MainWindowOf(pid).second;
}

// Clicks the close button at the right end of the window manager's title bar over the window, as a person
// closes a window; whether the window had a title bar to click.
bool ClickCloseButton(const std::string& window) {
    // xwininfo and xprop come together (x11-utils).
    const std::string info = qrt::test::Shell("xwininfo -id " + window + " 2>/dev/null");
    const auto value = [&](const char* key) {
        const size_t at = info.find(key);
        return at == std::string::npos ? -1L : std::strtol(info.c_str() + at + std::strlen(key), nullptr, 10);
    };
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = qrt::test::Shell("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    long left = 0, right = 0, top = 0, bottom = 0;
    const size_t equals = extents.find(" = ");
    if (equals == std::string::npos ||
        std::sscanf(extents.c_str() + equals + 3, "%ld, %ld, %ld, %ld", &left, &right, &top, &bottom) != 4 ||
        top <= 0 || value("Width:") <= 0)
        return false;
    const long x = value("Absolute upper-left X:") + value("Width:") + right - top / 2;
    const long y = value("Absolute upper-left Y:") - top / 2;
    qrt::test::Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                     " click 1 2>/dev/null");
    return true;
}

// How many turns the terminal's event loop has taken (TerminalWithItsEditorsRuleUnsaved counts them).
long Beats(const std::string& home) {
    std::ifstream in(home + "/editor.pid.beat");
    long beats = 0;
    in >> beats;
    return beats;
}

// The terminal asked to end waits for its rules editor's question to be answered, and lives meanwhile: its
// loop turns, its window says what it waits for, and the window's close ends both at once, the editor
// keeping the rule it holds in the documents folder and no hand-off file staying. (The terminal used to
// wait without handling any event: its window was not drawn and did not close, nothing reached it.)
TEST(RulesEditorSessionEnd, TheTerminalLivesWhileItWaitsForItsEditorsAnswerAndItsCloseEndsBoth) {
    QRT_REAL_DESKTOP(desktop);
    const std::string home = qrt::test::TestHome();
    const std::string session = home + "/waiting.zzt";
    WriteContainerSession(session);
    for (std::string kept = KeptRules(); !kept.empty(); kept = KeptRules())
        std::filesystem::remove(kept);
    int terminal = 0;
    const pid_t editor = StartTerminalWithItsEditor(desktop.Display(), session, home, terminal);
    if (editor <= 0)
        return;
    const std::string handOff = qrt::test::ReadFile(home + "/editor.pid.handoff");
    kill(terminal, SIGTERM);
    EXPECT_TRUE(Within(20000, [&] { return !DialogsOf(editor).empty() || Ended(editor); }))
        << "the editor, asked to end, did not ask about the session's rules";
    std::string title;
    EXPECT_TRUE(Within(10000,
                       [&] {
                           title = TitleOf(terminal);
                           return title.find("Waiting for the rules editor's answer") != std::string::npos;
                       }))
        << "the terminal's window does not say what it waits for: \"" << title << "\"";
    const long before = Beats(home);
    EXPECT_TRUE(Within(10000, [&] { return Beats(home) > before + 5; }))
        << "the terminal's event loop stands still while it waits";
    qrt::test::Shell(
        std::string("import -window root '" QRT_TEST_ARTEFACTS "/session-end-waiting.png' 2>/dev/null"));
    const std::string window = MainWindowOf(terminal).first;
    ASSERT_FALSE(window.empty());
    // The close button of the window's title bar.
    Within(20000, [&] { return ClickCloseButton(window) && Within(3000, [&] { return Ended(terminal); }); });
    EXPECT_GE(qrt::test::WaitChild(terminal, 30000), 0) << "the window's close did not end the terminal";
    if (!Within(20000, [&] { return Ended(editor); })) {
        ADD_FAILURE() << "the editor did not end with the terminal";
        kill(editor, SIGKILL);
    }
    const std::string told = qrt::test::ReadFile(home + "/session.err");
    const std::string kept = KeptRules();
    EXPECT_FALSE(kept.empty()) << "the rule added in the editor was not kept; stderr: " << told;
    EXPECT_FALSE(std::filesystem::exists(handOff)) << "the hand-off file " << handOff << " stayed";
}

// An editor that no longer answers (stopped, as a hung program is) holds the terminal's stop up no longer,
// and neither does it when the X server goes meanwhile: the terminal ends, and the editor, going on
// later, keeps the rule it holds in the documents folder. (The terminal used to wait for as long as the
// editor stood still.)
TEST(RulesEditorSessionEnd, AnEditorThatNoLongerAnswersHoldsNothingUp) {
    if (!qrt::test::RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    // The editor outlives the terminal that started it: it comes to this process, which reaps it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (const bool displayGoes : {false, true}) {
        SCOPED_TRACE(displayGoes ? "the X server goes while the terminal waits" : "the display stays");
        auto desktop = std::make_optional<qrt::test::RealDesktop>();
        ASSERT_EQ(desktop->Problem(), "");
        const std::string home = qrt::test::TestHome();
        const std::string session = home + "/unanswered.zzt";
        WriteContainerSession(session);
        for (std::string kept = KeptRules(); !kept.empty(); kept = KeptRules())
            std::filesystem::remove(kept);
        int terminal = 0;
        const pid_t editor = StartTerminalWithItsEditor(desktop->Display(), session, home, terminal);
        if (editor <= 0)
            continue;
        kill(editor, SIGSTOP);
        kill(terminal, SIGTERM);
        if (displayGoes) {
            Within(10000, [&] { return TitleOf(terminal).find("Waiting for") != std::string::npos; });
            desktop.reset();
        }
        const int status = qrt::test::WaitChild(terminal, 30000);
        EXPECT_GE(status, 0) << "the terminal did not end while its editor stood still; stderr: "
                             << qrt::test::ReadFile(home + "/session.err");
        if (displayGoes) {
            EXPECT_EQ(status, 1);
        }
        kill(editor, SIGCONT);
        if (!Within(30000, [&] {
                waitpid(editor, nullptr, WNOHANG);
                return Ended(editor);
            })) {
            // Going on, it may ask whether to save the rules of the session that ended.
            kill(editor, SIGTERM);
            if (!Within(20000, [&] {
                    waitpid(editor, nullptr, WNOHANG);
                    return Ended(editor);
                })) {
                ADD_FAILURE() << "the editor did not end";
                kill(editor, SIGKILL);
            }
        }
        waitpid(editor, nullptr, WNOHANG);
        EXPECT_FALSE(KeptRules().empty()) << "the rule added in the editor was not kept; stderr: "
                                          << qrt::test::ReadFile(home + "/session.err");
    }
}

// The terminal waits for an editor that stands still (stopped, as a hung program is) no longer once a
// second stop comes or the X server goes: it ends at once. The editor, going on later, finds its session
// ended with nobody left to ask, and asks nobody either: it keeps the rule it holds in the documents
// folder, says where, and ends, leaving no file of the link behind. (The terminal used to give the editor
// five more seconds, and the editor, seeing the session's end before the stop, asked whether to save the
// rules and ran on.) The stop's clock stands still in the terminal: its wait for the editor's answer never
// runs out by itself.
TEST(RulesEditorSessionEnd, ASecondStopOrTheDisplaysLossEndsTheWaitForAnEditorStandingStillAtOnce) {
    if (!qrt::test::RealWindowToolsInstalled())
        GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
    // The editor outlives the terminal that started it: it comes to this process, which reaps it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct Case {
        const char* name;
        int second; // 0: the X server goes
    };
    for (const Case& round : {Case{"a second SIGTERM", SIGTERM}, Case{"SIGINT after SIGTERM", SIGINT},
                              Case{"the X server goes", 0}}) {
        SCOPED_TRACE(round.name);
        auto desktop = std::make_optional<qrt::test::RealDesktop>();
        ASSERT_EQ(desktop->Problem(), "");
        const std::string home = qrt::test::TestHome();
        const std::string session = home + "/standing still.zzt";
        WriteContainerSession(session);
        for (std::string kept = KeptRules(); !kept.empty(); kept = KeptRules())
            std::filesystem::remove(kept);
        int terminal = 0;
        const pid_t editor = StartTerminalWithItsEditor(desktop->Display(), session, home, terminal, true);
        if (editor <= 0)
            continue;
        const std::string handOff = qrt::test::ReadFile(home + "/editor.pid.handoff");
        kill(editor, SIGSTOP);
        kill(terminal, SIGTERM);
        EXPECT_TRUE(Within(10000, [&] { return TitleOf(terminal).find("Waiting for") != std::string::npos; }))
            << "the terminal does not wait for its editor";
        const auto before = std::chrono::steady_clock::now();
        if (round.second)
            kill(terminal, round.second);
        else
            desktop.reset();
        const int status = qrt::test::WaitChild(terminal, 30000);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        EXPECT_EQ(status, round.second ? 0 : 1) << qrt::test::ReadFile(home + "/session.err");
        EXPECT_LT(took.count(), 3000 * qrt::test::TimeScale())
            << "the terminal waited for an editor standing still";
        kill(editor, SIGCONT);
        // By itself: nobody is there to answer a question.
        if (!Within(20000, [&] {
                waitpid(editor, nullptr, WNOHANG);
                return Ended(editor);
            })) {
            ADD_FAILURE() << "the editor went on instead of ending; its boxes: " << DialogsOf(editor).size();
            kill(editor, SIGKILL);
            Within(20000, [&] {
                waitpid(editor, nullptr, WNOHANG);
                return Ended(editor);
            });
        }
        const std::string told = qrt::test::ReadFile(home + "/session.err");
        const std::string kept = KeptRules();
        EXPECT_FALSE(kept.empty()) << "the rule added in the editor was not kept; stderr: " << told;
        if (!kept.empty()) {
            EXPECT_NE(told.find("\"" + kept + "\""), std::string::npos)
                << "standard error does not say where: " << told;
        }
        ASSERT_FALSE(handOff.empty());
        for (const std::string& left : {handOff, handOff + ".ending", handOff + ".ended"})
            EXPECT_FALSE(std::filesystem::exists(left)) << left << " stayed";
    }
}

} // namespace session_end
