// A session that closes while its rules editor runs ends the editor, rather than leaving it working on
// rules that no session reads any more.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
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

} // namespace
