// The rules editor and its terminal ending in either order, as a person meets it: Xvfb with openbox, the
// terminal in a child process with its session's rules in the real qrtruled, only real X events. The
// editor closed in a window of its own while the terminal runs ends cleanly, its frame gone before any
// later idle pass or message could reach it; the terminal ending while the editor asks whether to update
// the session closes that question, which no longer stands, and the editor offers the rules as its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CException.h"
#include "platform/ProcessLaunch.h"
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

} // namespace session_end
