// The terminal stopped from outside while its rules editor, in place in its window, shows a box over a
// rule added and not saved (Xvfb with openbox, the terminal in a child process, the real qrtruled, real X
// events): the terminal ends at once and the editor with it, and the rules are not lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CException.h"
#include "platform/ui/CFrameWnd.h"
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

using namespace qrt::term::testing;
using namespace qrt::term::testing::inplace;
using qrt::test::PumpEvents;
using qrt::test::Xdo;

// A namespace of its own: the build may join this file with the other in-place tests.
namespace session_stop {

// The terminal with its rules editor in place: in the editor a click in the empty part of the tree and
// Down choose "Conditional before Page", the merged Rule > Add adds a rule, whose Find cell takes "stopped";
// then Rule > Add Page... brings up the editor's Page Details box. The editor's process id goes to the file
// args[2] once the box is up (the terminal's frame then takes no input); the terminal's loop runs on
// until a request to end ends the process, as the program's would. Standard error goes to args[3].
QRT_TEST_CHILD(SessionEditorWithABoxUp) {
    const int errors = open(args.at(3).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
        return 9;
    Container container = StartContainer(args.at(0), args.at(1));
    if (container.problem)
        return container.problem;
    CWnd* frame = container.frame;
    CZnltermCntrItem* item = nullptr;
    if (const int problem = OpenRulesEditorInPlace(container, item))
        return problem;
    RECT client{};
    container.view->GetClientRect(&client);
    POINT tree{CZnltermCntrItem::kSiteMargin + 60, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    POINT rows{client.right - 200, client.bottom - CZnltermCntrItem::kSiteMargin - 20};
    container.view->ClientToScreen(&tree);
    container.view->ClientToScreen(&rows);
    Xdo({"mousemove", "--sync", std::to_string(tree.x), std::to_string(tree.y), "click", "1"});
    ServerHasFocus(frame);
    Xdo({"key", "Down", "mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
    ServerHasFocus(frame);
    if (!Choose(frame, "&Rule", "&Add"))
        return 15;
    ServerHasFocus(frame);
    Xdo({"key", "--delay", "200", "Right", "Right", "Right", "Right", "Right", "s", "t", "o", "p", "p", "e",
         "d", "Return"});
    Xdo({"mousemove", "--sync", std::to_string(rows.x), std::to_string(rows.y), "click", "1"});
    if (!Choose(frame, "&Rule", "Add &Page"))
        return 16;
    if (!PumpEvents([&] { return !frame->IsWindowEnabled(); }, 30000))
        return 17;
    const std::vector<pid_t> editors = ChildrenNamed("qrtruled");
    if (editors.size() != 1)
        return 18;
    qrt::test::WriteFile(args.at(2) + ".part", std::to_string(editors.front()));
    std::filesystem::rename(args.at(2) + ".part", args.at(2));
    // As qrtterm's end does: the loop and the program's exit, nothing torn down after them (the window and
    // the session go with the process).
    _exit(container.terminal->App().Run());
}

// Rules holding a rule whose Find text is "stopped": the count of those in the file (-1: not rules).
int StoppedRulesIn(const std::string& path) {
    CParseDetails rules;
    try {
        if (!rules.ArchiveFromFile(path.c_str()))
            return -1;
    } catch (const CException&) {
        return -1;
    }
    int found = 0;
    for (const auto& rule : rules.Rules)
        found += rule->FindText == "stopped";
    return found;
}

// One stop from outside ends the terminal and its editor within seconds (the editor's box is up, so
// nobody is asked), and the rule added in the editor is kept in the documents folder, standard error
// saying where. It used to be gone without a word.
TEST(RulesEditorSessionStop, AStopWhileTheEditorInPlaceShowsABoxKeepsItsUnsavedRules) {
    QRT_REAL_DESKTOP(desktop);
    const std::string home = qrt::test::TestHome();
    const std::string session = home + "/stopped.zzt";
    const std::string info = home + "/stopped.info";
    const std::string errors = home + "/stopped.err";
    CString folder;
    InitPersonalFolder(&folder);
    WriteContainerSession(session);
    const int terminal =
        qrt::test::StartChild("SessionEditorWithABoxUp", {desktop.Display(), session, info, errors});
    pid_t editor = 0;
    Within(100000, [&] {
        if (std::filesystem::exists(info))
            editor = static_cast<pid_t>(std::atol(qrt::test::ReadFile(info).c_str()));
        return editor > 0 || Ended(terminal);
    });
    if (editor <= 0) {
        ADD_FAILURE() << "the terminal did not bring up its editor's box; stderr: "
                      << qrt::test::ReadFile(errors);
        kill(terminal, SIGKILL);
        qrt::test::WaitChild(terminal, 10000);
        return;
    }
    kill(terminal, SIGTERM);
    qrt::test::WaitChild(terminal, 30000);
    EXPECT_TRUE(Within(20000, [&] { return Ended(editor); })) << "the editor did not end";
    if (!Ended(editor))
        kill(editor, SIGKILL);
    const std::string said = qrt::test::ReadFile(errors);
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.c_str()))
        if (entry.path().extension() == ".zzr" && StoppedRulesIn(entry.path().string()) == 1)
            kept = entry.path().string();
    EXPECT_FALSE(kept.empty()) << "the rule added in the editor was not kept in " << folder
                               << "; stderr: " << said;
    if (!kept.empty()) {
        EXPECT_NE(said.find("\"" + kept + "\""), std::string::npos)
            << "standard error does not say where: " << said;
    }
}

} // namespace session_stop
