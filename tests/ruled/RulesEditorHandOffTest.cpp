// The rules editor as the terminal hands it a session's rules, run as a person runs it: a real X server
// (Xvfb), the terminal's document starting the real qrtruled on its private rules file (in place in the
// view, then in its own window on request), and real X key events from xdotool adding a rule, saving it
// and leaving the editor. The session takes the saved rules
// at idle time and lets go of the file when the editor ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MessageTargets.h"
#include "rules/CParseDetails.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/rules/CRulesEditorLink.h"

using namespace qrt::term::testing;
using qrt::test::Installed;
using qrt::test::Spawn;
using qrt::test::VirtualDisplay;

namespace {

// xdotool run to its end while the terminal keeps answering its own events; its exit status.
int RunTypist(const std::vector<std::string>& args) {
    const int typist = Spawn(args);
    if (typist <= 0)
        return -1;
    int status = -1;
    PumpUntil([&] { return waitpid(typist, &status, WNOHANG) == typist; }, 30000);
    if (!WIFEXITED(status)) {
        kill(typist, SIGTERM);
        waitpid(typist, &status, 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

// What a program writes, run to its end; "" when it fails.
std::string Output(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    pollfd ready{fds[0], POLLIN, 0};
    ssize_t n = 0;
    while (pid > 0 && poll(&ready, 1, qrt::test::Scaled(10000)) > 0 &&
           (n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

// The visible top-level X window of a process, as a hexadecimal id ("" when there is none yet).
std::string WindowOfProcess(long pid) {
    const std::string found = Output({"/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid",
                                      std::to_string(pid), "--name", "."});
    if (found.empty())
        return {};
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::strtoul(found.c_str(), nullptr, 10));
    return hex;
}

// Whether window upper is stacked above window lower (xwininfo lists the root's children from the top
// down).
bool StackedAbove(const std::string& upper, const std::string& lower) {
    const std::string tree = Output({"/usr/bin/xwininfo", "-root", "-children"});
    const size_t u = tree.find(" " + upper + " ");
    const size_t l = tree.find(" " + lower + " ");
    return u != std::string::npos && l != std::string::npos && u < l;
}

// Runs in a child process: the terminal and the editor it starts on the X display.
QRT_TEST_CHILD(RulesEditorHandOff) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    RunningTerminal terminal("\"" + args.at(1) + "\"");
    if (!terminal.Started() || !terminal.Document())
        return 10;
    CZnltermDoc* document = terminal.Document();
    const int rulesBefore = document->GetSessionRules().GetNoRules();
    document->OnRulesEditor();
    const CString file = document->GetRulesEditorFile();
    if (file.empty())
        return 11;
    const std::string xdotool = "/usr/bin/xdotool";
    // The editor, another process, announces its window; the session gets a stand-in it can bring up.
    if (!PumpUntil([&] { return document->GetRulesEditorWindow() != nullptr; }, 20000))
        return 18;
    // On X the editor starts in place in the session's view; asked, it goes into a window of its own.
    if (CZnltermCntrItem* item = document->GetRulesEditorItem()) {
        if (!PumpUntil([&] { return item->IsUIActive(); }, 20000))
            return 23;
        item->OpenOwnWindow();
        if (!PumpUntil([&] { return item->IsOpenInOwnWindow(); }, 20000))
            return 24;
    }
    DWORD editorProcess = 0;
    GetWindowThreadProcessId(document->GetRulesEditorWindow(), &editorProcess);
    if (editorProcess == 0 || editorProcess == static_cast<DWORD>(getpid()))
        return 19;
    // With the terminal's window on top, the Rules Editor command brings the running editor up again.
    // (Where no window manager runs the focus cannot be taken from another program; the stacking shows.)
    std::string terminalWindow, editorWindow;
    if (!PumpUntil(
            [&] {
                terminalWindow = WindowOfProcess(getpid());
                editorWindow = WindowOfProcess(editorProcess);
                return !terminalWindow.empty() && !editorWindow.empty();
            },
            20000))
        return 20;
    RunTypist({xdotool, "windowraise", terminalWindow});
    if (!PumpUntil([&] { return StackedAbove(terminalWindow, editorWindow); }, 20000))
        return 21;
    document->OnRulesEditor();
    if (!PumpUntil([&] { return StackedAbove(editorWindow, terminalWindow); }, 20000))
        return 22;

    // The editor's window comes up with the session's title. A click in the empty part of the tree and
    // Down choose "Conditional before Page"; after a click in the empty part of the rules list, Insert
    // adds a rule, five steps right reach its Find cell, typing opens the cell's editor, Enter stores the
    // text and Ctrl+S saves.
    // clang-format off
    const std::vector<std::string> typing = {
        xdotool, "search", "--sync", "--name", "^Terminal Session - ", "windowfocus", "--sync", "%1",
        "mousemove", "--sync", "--window", "%1", "150", "400", "click", "1", "key", "Down",
        "mousemove", "--sync", "--window", "%1", "700", "400", "click", "1",
        "key", "--delay", "200", "Insert", "Right", "Right", "Right", "Right", "Right",
        "h", "e", "l", "l", "o", "Return", "ctrl+s"};
    // clang-format on
    if (RunTypist(typing) != 0)
        return 12;
    // The session looks at the file when it is idle, as its rules pass does.
    if (!PumpUntil(
            [&] {
                document->CheckRulesEditorFile();
                return document->GetSessionRules().GetNoRules() == rulesBefore + 1;
            },
            20000))
        return 13;
    // The session's own rule, among the installation's system-wide ones.
    const CActiveRule* added = nullptr;
    for (const auto& rule : document->GetSessionRules().Rules)
        if (rule->FindText == "hello")
            added = rule.get();
    if (!added || added->RuleType != RULE_TYPE_BEFORE_PAGES || added->RuleSubType != RULE_SUBTYPE_CONDITIONAL) {
        fprintf(stderr, "added rule: %s\n", added ? std::to_string(added->RuleType).c_str() : "none");
        return 17;
    }
    // A picture of the screen with both windows, kept with the build's artefacts.
    if (Installed("/usr/bin/import"))
        RunTypist({"/usr/bin/import", "-display", args.at(0), "-window", "root",
                   std::string(QRT_TEST_ARTEFACTS) + "/ruled-xvfb.png"});
    // The editor goes away (its X connection is cut: Xvfb has no window manager to close it with).
    if (RunTypist({xdotool, "search", "--sync", "--name", "^Terminal Session - ", "windowkill", "%1"}) != 0)
        return 14;
    // The editor ended: the session lets go of the file, which is deleted.
    if (!PumpUntil(
            [&] {
                document->CheckRulesEditorFile();
                return document->GetRulesEditorFile().empty();
            },
            20000))
        return 15;
    if (GetFileAttributes(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 16;
    return 0;
}

// The rules of a session never saved nor opened from a file are held as a rules file's are. Handed over
// that way, the editor took them for an embedded object's: the terminal killed, or stopped while the editor
// showed a box, it ended at once and saved them into the hand-off file, which nobody reads, without a word.
TEST(RulesEditorHandOff, ANewSessionsRulesAreHandedOverAsTheSessions) {
    CParseDetails rules;
    rules.ClearRules();
    rules.Rules.push_back(std::make_unique<CActiveRule>());
    rules.Rules.back()->FindText = "fresh";
    ASSERT_FALSE(rules.IsSessionReference);
    qrt::term::CRulesEditorLink link;
    CString folder;
    ASSERT_TRUE(link.Create(rules, folder)) << folder;
    EXPECT_FALSE(rules.IsSessionReference) << "the session's own rules changed";
    CParseDetails handedOver;
    ASSERT_TRUE(handedOver.ArchiveFromFile(link.GetFileName().c_str()));
    EXPECT_TRUE(handedOver.IsSessionReference) << "the hand-off file is not in the session form";
    ASSERT_EQ(handedOver.Rules.size(), 1u);
    EXPECT_EQ(handedOver.Rules.front()->FindText, "fresh");
}

TEST(RulesEditorHandOff, TheSessionTakesARuleAddedAndSavedInTheRealEditor) {
    if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string session = qrt::test::TestHome() + "/rules hand-off.zzt";
    // No system-wide rules for this user: the clicks and keys below reach into an empty rules list.
    CString systemWide;
    GetDefaultFileRulesAgent(systemWide);
    std::filesystem::create_directories(std::filesystem::path(systemWide).parent_path());
    CParseDetails none;
    none.ClearRules();
    none.SetToSystemWide(TRUE);
    ASSERT_TRUE(none.ArchiveToFile(systemWide.c_str()));
    // A session that stays unconnected: the rules need no host.
    WriteLoopbackSession(session, 9, [](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
    });
    EXPECT_EQ(qrt::test::RunChild("RulesEditorHandOff", {display.Name(), session}, 90000), 0);
}

} // namespace
