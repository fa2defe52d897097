// A session that closes while its rules editor runs ends the editor, rather than leaving it working on
// rules that no session reads any more.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

namespace {

// Stands in for the editor: runs until told to end.
QRT_TEST_CHILD(StandInRulesEditor) {
    static_cast<void>(args);
    for (;;)
        pause();
}

TEST(RulesEditorEnd, ClosingTheSessionEndsTheEditorItStarted) {
    qrt::ui::ResetAutomation();
    qrt::term::testing::TestKeyMapFactory keyMaps;
    int editor = 0;
    HANDLE ended = nullptr;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        editor = qrt::test::StartChild("StandInRulesEditor");
        ended = request.ended;
        WatchStartedProgram(editor, request.ended);
        return kLaunchStarted;
    });
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.OnRulesEditor();
        ASSERT_GT(editor, 0);
        ASSERT_FALSE(document.GetRulesEditorFile().empty());
        EXPECT_EQ(WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        document.DeleteContents(); // as the session's closing does
        EXPECT_EQ(document.GetRulesEditorFile(), "");
    }
    SetProcessLauncher(previous);
    // Ended and reaped: no such process any more.
    EXPECT_EQ(kill(editor, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

// Stands in for an editor that, asked to end, asks its user about unsaved rules and so stays.
QRT_TEST_CHILD(AskingRulesEditor) {
    signal(SIGTERM, [](int) {});
    qrt::test::WriteFile(args.at(0), "asking");
    for (;;)
        pause();
}

// While the editor works on the session's rules the session is neither saved nor closed behind its back;
// an editor still asking its user when the session ends keeps the file to save into.
TEST(RulesEditorEnd, TheLinkedSessionRefusesSavingAndClosingAndKeepsTheFileForAnAskingEditor) {
    qrt::ui::ResetAutomation();
    qrt::term::testing::TestKeyMapFactory keyMaps;
    int editor = 0;
    const std::string ready = qrt::test::TestHome() + "/editor-asking";
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        editor = qrt::test::StartChild("AskingRulesEditor", {ready});
        WatchStartedProgram(editor, request.ended);
        return kLaunchStarted;
    });
    CString file;
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.OnRulesEditor();
        file = document.GetRulesEditorFile();
        ASSERT_FALSE(file.empty());
        const std::string path = qrt::test::TestHome() + "/linked.zzt";
        for (int attempt = 0; attempt < 2; ++attempt) {
            CString told;
            qrt::ui::ExpectMessageBox(IDOK, &told);
            EXPECT_FALSE(attempt == 0 ? document.OnSaveDocument(path.c_str()) : document.CanCloseFrame(nullptr));
            EXPECT_NE(told.find("Rules Agent Editor open"), CString::npos) << told;
        }
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing was saved";
        // The editor is ready to ask once it has said so.
        for (const auto deadline = qrt::test::Deadline(10000);
             access(ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline;)
            poll(nullptr, 0, 10);
        ASSERT_EQ(access(ready.c_str(), F_OK), 0);
        document.DeleteContents();
        EXPECT_EQ(document.GetRulesEditorFile(), "");
    }
    SetProcessLauncher(previous);
    EXPECT_EQ(access(file.c_str(), F_OK), 0) << "the asking editor's file was deleted";
    kill(editor, SIGKILL);
    qrt::test::WaitChild(editor);
    unlink(file.c_str());
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

// The closure options decide whether closing asks to save a changed session.
TEST(RulesEditorEnd, ClosingAsksToSaveOnlyWhenTheClosureOptionsSaySo) {
    qrt::ui::ResetAutomation();
    qrt::term::testing::TestKeyMapFactory keyMaps;
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    for (const BOOL prompt : {FALSE, TRUE}) {
        SCOPED_TRACE(prompt);
        CClosureInfo closure(FALSE, FALSE, "", prompt);
        document.SetClosureInfo(&closure);
        document.SetModifiedFlag(TRUE);
        if (prompt)
            qrt::ui::ExpectMessageBox(IDNO);
        EXPECT_TRUE(document.SaveModified());
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    }
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

} // namespace
