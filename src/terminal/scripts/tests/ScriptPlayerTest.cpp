// The script player against a host in memory: every statement, every error, matches split across
// blocks, and waits that time out on a manual clock.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "platform/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/TerminationRequest.h"
#include "support/TestSupport.h"
#include "terminal/scripts/ScriptDialogs.h"
#include "terminal/scripts/tests/ScriptTestSession.h"

using namespace qrt::term::testing;

namespace {

// Screenshots go to QRT_SCREENSHOT_DIR when it is set and not empty; otherwise they go to the test
// home.
std::string ScreenshotPath(const char* name) {
    const char* folder = getenv("QRT_SCREENSHOT_DIR");
    return std::string(folder && *folder ? folder : qrt::test::TestHome().c_str()) + "/" + name;
}

// s is the in-memory host and session. Reset replaces it with a new one, and Play always builds a
// new engine on the current session.
class ScriptPlayer : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    // Failures are collected while the engine still exists. Automation is reset afterwards, so
    // leftover expectations do not carry into the next test.
    void TearDown() override {
        for (const auto& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        engine.reset();
        qrt::ui::ResetAutomation();
    }

    std::string Write(const std::string& script) {
        // Each call writes a new file (test1.zzs, test2.zzs, ...), so earlier scripts in the same
        // test are never overwritten.
        const std::string path = qrt::test::TestHome() + "/test" + std::to_string(++m_files) + ".zzs";
        qrt::test::WriteFile(path, script);
        return path;
    }
    // Plays the script; true while it waits for the host.
    bool Play(const std::string& script) {
        // path is kept because error messages name the script's file.
        path = Write(script);
        engine = std::make_unique<CScriptEngine>(s.get());
        s->engine = engine.get();
        const bool waiting = engine->PlayScript(path.c_str());
        // The session learns whether the script already finished during PlayScript; tests then
        // check ended after feeding host text.
        s->ended = !waiting;
        return waiting;
    }

    // The engine goes first, since it holds a pointer to the session about to be replaced.
    void Reset() {
        engine.reset();
        s = std::make_unique<ScriptTestSession>();
    }

    std::unique_ptr<ScriptTestSession> s = std::make_unique<ScriptTestSession>();
    std::unique_ptr<CScriptEngine> engine;
    std::string path;

private:
    int m_files = 0;
};

// Each case runs from a fresh session with user alice and password stored. Among the results, "two
// quoted texts" sends everything between the first and last quote, $LOGIN is replaced only when it
// is the whole text, $PASSWORD sends nothing despite the stored password, and a goto to a label
// defined twice resumes at the first and runs on through the second.
TEST_F(ScriptPlayer, Statements) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> host;
        std::string sent;
        bool waiting; // still waiting at the end
    } cases[] = {
        {"lower case, indented", "   send \"hello\\r\"\n", {}, "hello\r", false},
        {"two quoted texts", "send \"a\" \"b\"\n", {}, "a\" \"b", false},
        {"escaped quote", "send \"x\\\"y\"\n", {}, "x\"y", false},
        {"quoted line break", "send \"a\r\nb\"\n", {}, "a\r\nb", false},
        {"variables",
         "send \"$LOGIN\"\nsend \"$LOGIN\\r\"\nsend \"$APPLICATION\"\nsend \"$PRINTCOMMAND\"\n",
         {},
         "alice$LOGIN\rapp -xlp -d q",
         false},
        {"stored password cleared", "send \"$PASSWORD\"\nsend \"end\"\n", {}, "end", false},
        {"receive then send",
         "receive \"login:\"\nsend \"alice\\r\"\n",
         {"Welcome\r\nlogin: "},
         "alice\r",
         false},
        {"receive waits", "receive \"login:\"\nsend \"alice\\r\"\n", {"Welcome\r\n"}, "", true},
        {"two prompts in one block",
         "receive \"a:\"\nsend \"1\"\nreceive \"b:\"\nsend \"2\"\n",
         {"a: b: "},
         "12",
         false},
        {"empty receive skipped", "receive \"\"\nsend \"x\"\n", {}, "x", false},
        {"unknown label ignored", "goto nowhere\nsend \"x\"\n", {}, "x", false},
        {"a backslash outside quotes ends the script", "send \"a\"\n# c:\\dir\nsend \"b\"\n", {}, "a", false},
        {"first of two labels",
         "goto L\nsend \"0\"\nlabel L\nsend \"1\"\nlabel L\nsend \"2\"\n",
         {},
         "12",
         false},
        {"label in a text defines one", "goto x\nsend \"label x\"\nsend \"y\"\n", {}, "y", false},
        {"GOTOX is not goto", "GOTOX L\nsend \"a\"\nlabel L\nsend \"b\"\n", {}, "ab", false},
        {"label ends a CRLF line",
         "goto end\r\nsend \"no\"\r\nlabel end\r\nsend \"yes\"\r\n",
         {},
         "yes",
         false},
        {"label ends a LF line", "goto end\nsend \"no\"\nlabel end\nsend \"yes\"\n", {}, "yes", false},
        {"ignored lines", "window=sideways\nmessage\ndelay\n# note\nsend \"ok\"\n", {}, "ok", false},
        {"waitfor takes the first alternative that arrives",
         "waitfor=30\n\"please goto menu\" goto choose\n\"login:\" goto login\n\"junk\"\nendwaitfor\n"
         "label choose\nsend \"C\"\nlabel login\nsend \"L\"\n",
         {"xx login: "},
         "L",
         false},
        {"waitfor tries its alternatives in list order",
         "waitfor=30\n\"login:\" goto L\n\"error\" goto E\nendwaitfor\n"
         "label E\nsend \"E\"\nlabel L\nsend \"L\"\n",
         {"error, try again\r\nlogin: "},
         "L",
         false},
        {"waitfor text holding goto names the label after it",
         "waitfor=30\n\"please goto menu\" goto choose\nendwaitfor\nsend \"0\"\n"
         "label choose\nsend \"C\"\nlabel menu\nsend \"M\"\n",
         {"please goto menu"},
         "M",
         false},
        {"waitfor to an unknown label goes on",
         "waitfor\n\"a\" goto nowhere\nendwaitfor\nsend \"after\"\n",
         {"a"},
         "after",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        s->info.SetUserName("alice");
        s->info.SetPassword("stored");
        bool waiting = Play(c.script);
        // waiting ends up as the engine's answer after the last host block; with no blocks it
        // stays the result of Play.
        for (const std::string& block : c.host)
            waiting = s->Host(block);
        EXPECT_EQ(s->sent, c.sent);
        EXPECT_EQ(waiting, c.waiting);
    }
}

// A SEND line types text: written in UTF-8, or in Latin-1 (as the learner records typed characters); a
// byte given in the notation is the character of that code, and a session value is text as kept.
TEST_F(ScriptPlayer, SendTypesText) {
    // typed holds the characters the session was asked to type, as UTF-16. This is how the tests
    // tell UTF-8 input from Latin-1 input.
    struct Case {
        const char* name;
        std::string script;
        const char* user; // the user name, as the settings keep it
        std::u16string typed;
    } cases[] = {
        {"UTF-8", "send \"#\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD\\r\"\n", "", u"#\u00FC\u20AC\u4E2D\r"},
        {"Latin-1", "send \"#\xFC\xE9\\r\"\n", "", u"#\u00FC\u00E9\r"},
        {"an octal byte", "send \"\\0374\xC3\xA9\"\n", "", u"\u00FC\u00E9"},
        {"octal bytes are not UTF-8", "send \"\\0303\\0274\"\n", "", u"\u00C3\u00BC"},
        {"a backslash or caret before a character", "send \"\\\xC3\xBC^\xE4\xB8\xAD\"\n", "",
         u"\u00FC\u4E2D"},
        {"a UTF-8 user name", "send \"$LOGIN\"\n", "j\xC3\xBCrgen", u"j\u00FCrgen"},
        {"a Latin-1 user name", "send \"$LOGIN\"\n", "j\xFCrgen", u"j\u00FCrgen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        s->info.SetUserName(c.user);
        Play(c.script);
        EXPECT_EQ(s->typed, c.typed);
    }
}

// connect and serialbreak each reach the session once, and the window line does not stop the send
// after it.
TEST_F(ScriptPlayer, SessionCommands) {
    Play("connect\nserialbreak\nwindow = Restore\nsend \"x\"\n");
    EXPECT_EQ(s->connects, 1);
    EXPECT_EQ(s->breaks, 1);
    EXPECT_EQ(s->sent, "x");

    Reset();
    // When the connect fails, Play reports the script as not waiting and nothing after the connect
    // is sent.
    s->connectSucceeds = false;
    EXPECT_FALSE(Play("connect\nsend \"x\"\n"));
    EXPECT_EQ(s->sent, "");
}

// Each script ends in a receive, so it is still playing when the mode is read. The expectations
// show that a value the player does not know (sideways) or a window line without = leaves mode 0.
TEST_F(ScriptPlayer, DisplayModes) {
    struct Case {
        const char* script;
        int mode;
    } cases[] = {
        {"window=blank\nreceive \"x\"\n", 1},
        {"window = Hide\nwindow=MINIMIZE\nreceive \"x\"\n", 6},
        {"window=blank\nwindow=restore\nreceive \"x\"\n", 0},
        {"window=sideways\nwindow blank\nreceive \"x\"\n", 0},
    };
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Play(c.script)) << c.script;
        EXPECT_EQ(s->data.GetDisplayMode(), c.mode) << c.script;
        // The end of the script restores the screen.
        engine->StopPlaying();
        EXPECT_EQ(s->data.GetDisplayMode(), 0) << c.script;
    }
}

// No Reset runs between cases; Play builds a new engine for each on the same session. Without a
// usable wait the timeout is 600000 ms. "x" = arms no timer, wait=20 gives 20000, a=1 inside the
// quotes is no wait, and waitfor 30 without = falls back to the default.
TEST_F(ScriptPlayer, WaitTimes) {
    struct Case {
        const char* script;
        bool armed;
        DWORD timeout;
    } cases[] = {
        {"receive \"x\"\n", true, 600000},
        {"receive \"x\" =\n", false, 0},
        {"receive \"x\", wait=20\n", true, 20000},
        {"receive \"a=1\"\n", true, 600000},
        {"waitfor 30\n\"x\" goto y\nendwaitfor\n", true, 600000},
        {"waitfor=30\n\"x\" goto y\nendwaitfor\n", true, 30000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Play(c.script)) << c.script;
        EXPECT_EQ(engine->IsTimerArmed(), c.armed) << c.script;
        EXPECT_EQ(engine->GetTimeout(), c.timeout) << c.script;
    }
}

// The box handler records the text, the session's suspend count and the engine's line while the
// box is up, then presses the case's answer. For an unknown command, IDYES goes on (the blank line
// still gives "ab") and IDNO stops. A missing ENDWAITFOR or ENDMESSAGE is shown with OK only and
// ends the script at the last line read.
TEST_F(ScriptPlayer, ErrorsAreReportedWithTheReaderHeld) {
    struct Case {
        const char* name;
        std::string script;
        const char* message; // %s: the script's path
        int answer;
        std::string sent;
        int line;
    } cases[] = {
        {"blank line", "send \"a\"\n  \t\nsend \"b\"\n",
         "Script Error: Unknown command\n\nFile: %s\nLine:   \t\n\nContinue processing ?", IDYES, "ab", 2},
        {"unknown, stop", "frobnicate\nsend \"b\"\n",
         "Script Error: Unknown command\n\nFile: %s\nLine: frobnicate\n\nContinue processing ?", IDNO, "", 1},
        {"ENDWAITFOR outside", "send \"a\"\n\nENDWAITFOR\n",
         "Script Error: Unknown command\n\nFile: %s\nLine: ENDWAITFOR\n\nContinue processing ?", IDNO, "a",
         3},
        {"TEXT outside", "text=\"x\"\n",
         "Script Error: Unknown command\n\nFile: %s\nLine: text=\"x\"\n\nContinue "
         "processing ?",
         IDYES, "", 1},
        {"no ENDWAITFOR", "send \"a\"\nwaitfor=5\n\"x\" goto y\n", "Script Error: no ENDWAITFOR found.", IDOK,
         "a", 3},
        {"no ENDMESSAGE", "message=on\ntext=\"hi\"\n", "Script Error: no ENDMESSAGE found.", IDOK, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CString shown;
        int suspendedDuringBox = 0;
        int lineDuringBox = 0;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow& w) {
            shown = w.Text();
            suspendedDuringBox = s->suspended;
            lineDuringBox = engine->GetLineNumber();
            w.Press(c.answer);
        });
        // In every case the script is over by the time Play returns, whatever was answered.
        EXPECT_FALSE(Play(c.script));
        char expected[512];
        // The expected text is the case's message with %s replaced by the script's path.
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(shown, expected);
        // Sessions are suspended only while the box is up: the count is 1 during it and 0 after.
        EXPECT_EQ(suspendedDuringBox, 1);
        EXPECT_EQ(s->suspended, 0);
        EXPECT_EQ(lineDuringBox, c.line);
        EXPECT_EQ(s->sent, c.sent);
    }
}

// Opening fails both for a path that does not exist and for a folder, with the same message naming
// the path.
TEST_F(ScriptPlayer, MissingFileIsReported) {
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    engine = std::make_unique<CScriptEngine>(s.get());
    const std::string missing = qrt::test::TestHome() + "/missing.zzs";
    EXPECT_FALSE(engine->PlayScript(missing.c_str()));
    EXPECT_EQ(shown, "Unable to open script file: " + missing);
    // A folder (or a pipe) is no script.
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_FALSE(engine->PlayScript(qrt::test::TestHome().c_str()));
    EXPECT_EQ(shown, "Unable to open script file: " + qrt::test::TestHome());
}

// A null path asks for the script through a file dialog. The chosen file is played and becomes the
// script name; cancelling plays nothing.
TEST_F(ScriptPlayer, TheUserChoosesTheScript) {
    const std::string chosen = Write("send \"chosen\"\n");
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
    engine = std::make_unique<CScriptEngine>(s.get());
    EXPECT_FALSE(engine->PlayScript(nullptr)); // played to its end
    EXPECT_EQ(s->sent, "chosen");
    EXPECT_EQ(engine->GetScriptName(), chosen);

    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    Reset();
    engine = std::make_unique<CScriptEngine>(s.get());
    EXPECT_FALSE(engine->PlayScript(nullptr));
    EXPECT_EQ(s->sent, "");
}

// While another engine built earlier on the same session still exists, this engine's PlayScript
// returns false and sends nothing.
TEST_F(ScriptPlayer, OnlyOneEnginePlays) {
    CScriptEngine other(s.get());
    engine = std::make_unique<CScriptEngine>(s.get());
    const std::string script = Write("send \"x\"\n");
    EXPECT_FALSE(engine->PlayScript(script.c_str()));
    EXPECT_EQ(s->sent, "");
}

// A login whose prompts arrive cut at every place (and byte by byte) plays the same.
TEST_F(ScriptPlayer, PartialMatchesAcrossBlocks) {
    const std::string script =
        "receive \"login: \"\nsend \"alice\\r\"\nreceive \"Password: \"\nsend \"pw\\r\"\n"
        "waitfor=60\n\"$ \" goto shell\n\"incorrect\" goto fail\nendwaitfor\n"
        "label shell\nsend \"echo ok\\r\"\nreceive \"ok\"\nsend \"exit\\r\"\nlabel fail\n";
    const std::string host = "Welcome\r\nlogin: Password: \r\nLast login: today\r\n$ ok\r\n";
    const std::string expected = "alice\rpw\recho ok\rexit\r";
    // The cut runs from 0 to the full length inclusive, so the runs where one block is empty are
    // covered too.
    for (std::size_t cut = 0; cut <= host.size(); ++cut) {
        Reset();
        ASSERT_TRUE(Play(script));
        s->Host(host.substr(0, cut));
        s->Host(host.substr(cut));
        EXPECT_EQ(s->sent, expected) << "cut at " << cut;
        EXPECT_TRUE(s->ended) << "cut at " << cut;
    }
    Reset();
    ASSERT_TRUE(Play(script));
    // Every byte arrives as its own block, so each prompt has to be matched across many blocks.
    for (char c : host)
        s->Host(std::string(1, c));
    EXPECT_EQ(s->sent, expected);
}

TEST_F(ScriptPlayer, ANulByteEndsTheBlocksText) {
    ASSERT_TRUE(Play("receive \"login: \"\nsend \"x\"\n"));
    // The text after the NUL in this block is ignored, so "log" stays a partial match of "login:
    // ".
    s->Host(std::string("log\0in: ", 8));
    EXPECT_EQ(s->sent, "");
    s->Host(std::string("in: ", 4)); // the partial "log" goes on
    EXPECT_EQ(s->sent, "x");
}

// Same as ScriptPlayer but on a manual clock starting at 1000000 ms. Advance also processes
// pending events, so timers that are due fire inside the call.
class ScriptPlayerClock : public ScriptPlayer {
protected:
    void SetUp() override {
        ScriptPlayer::SetUp();
        m_previous = qrt::SetClock(&clock);
    }
    void TearDown() override {
        // The base TearDown destroys the engine before the previous clock is restored.
        ScriptPlayer::TearDown();
        qrt::SetClock(m_previous);
    }
    void Advance(ULONGLONG ms) {
        clock.Advance(ms);
        qrt::ui::ProcessPendingEvents();
    }
    qrt::ManualClock clock{1000000};

private:
    qrt::Clock* m_previous = nullptr;
};

// wait=20 means 20000 ms. At 19000 nothing has happened, and the next 1500 ms passes the wait, so
// the time-out dialog opens during that Advance.
TEST_F(ScriptPlayerClock, TimeOutChoices) {
    const std::string script =
        "receive \"never\", wait=20\nsend \"next\"\nreceive \"ready\"\nsend \"done\"\n";
    // Process the next action: the script goes on after the wait.
    ASSERT_TRUE(Play(script));
    Advance(19000);
    EXPECT_EQ(s->sent, "");
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [&](qrt::ui::ModalWindow& w) {
        // Continue waiting is the choice checked by default, and the session is suspended while
        // the dialog is up.
        EXPECT_EQ(w.GetCheck(CScriptingTimeoutDlg::IDC_CONTINUE), BST_CHECKED);
        EXPECT_EQ(s->suspended, 1);
        EXPECT_TRUE(w.SaveImage(ScreenshotPath("script-timeout.png").c_str()));
        for (const auto& problem : qrt::ui::CheckWindowLayout(w.Handle()))
            ADD_FAILURE() << problem;
        w.SetCheck(CScriptingTimeoutDlg::IDC_NEXT_ACTION, BST_CHECKED);
        w.Press(IDOK);
    });
    Advance(1500);
    EXPECT_EQ(s->sent, "next");
    EXPECT_EQ(s->suspended, 0);
    // After the next action, the following receive has no wait, so it takes the 600000 ms default.
    EXPECT_EQ(engine->GetTimeout(), 600000u);
    s->Host("ready");
    EXPECT_EQ(s->sent, "nextdone");
    EXPECT_TRUE(s->ended);

    // Continue waiting: the wait starts again, and the text ends it.
    Reset();
    ASSERT_TRUE(Play(script));
    // Pressing OK with the default choice restarts the wait, and "never" arriving later satisfies
    // it.
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [](qrt::ui::ModalWindow& w) { w.Press(IDOK); });
    Advance(20001);
    EXPECT_FALSE(s->ended);
    s->Host("never");
    EXPECT_EQ(s->sent, "next");

    // Quit scripting.
    Reset();
    // Choosing quit ends the script without sending anything.
    ASSERT_TRUE(Play(script));
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(CScriptingTimeoutDlg::IDC_QUIT, BST_CHECKED);
        w.Press(IDOK);
    });
    Advance(20001);
    EXPECT_TRUE(s->ended);
    EXPECT_EQ(s->sent, "");
}

// delay=2 means 2000 ms: at 1000 ms b has not been sent, and at 2001 ms it has.
TEST_F(ScriptPlayerClock, DelaysNeverAsk) {
    ASSERT_TRUE(Play("send \"a\"\ndelay=2\nsend \"b\"\ndelay = \nsend \"c\"\n"));
    EXPECT_EQ(s->sent, "a");
    Advance(1000);
    EXPECT_EQ(s->sent, "a");
    Advance(1001);
    EXPECT_EQ(s->sent, "ab");
    // A delay without a time lasts until the script is stopped; the text no host sends ends it early.
    EXPECT_FALSE(engine->IsTimerArmed());
    s->Host("55935410-0ef9-11d4-9f6c-00201853190c");
    EXPECT_EQ(s->sent, "abc");
}

// A wait lasts what it says: the tick at its end ends it, not the one after.
TEST_F(ScriptPlayerClock, AWaitEndsWhenItsTimeIsOver) {
    // wait=3 on a delay line means 3000 ms: b is still unsent at 2999 ms and is sent at exactly
    // 3000.
    ASSERT_TRUE(Play("send \"a\"\ndelay wait=3\nsend \"b\"\n"));
    Advance(2999);
    EXPECT_EQ(s->sent, "a");
    Advance(1);
    EXPECT_EQ(s->sent, "ab");

    Reset();
    // The time-out dialog must come at exactly 4000 ms, not one timer period later.
    ASSERT_TRUE(Play("receive \"X\", wait=4\nsend \"late\"\n"));
    Advance(3999);
    bool asked = false;
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [&](qrt::ui::ModalWindow& w) {
        asked = true;
        w.SetCheck(CScriptingTimeoutDlg::IDC_QUIT, BST_CHECKED);
        w.Press(IDOK);
    });
    Advance(1);
    EXPECT_TRUE(asked) << "the time-out question came a wait late";
    EXPECT_TRUE(s->ended);
}

// Stopping during a wait closes the message window and leaves no timer: after 10 s no tick has
// reached the session, and the awaited text no longer leads to the send.
TEST_F(ScriptPlayerClock, StopDuringAWait) {
    ASSERT_TRUE(Play("message=on\nendmessage\nreceive \"x\", wait=5\nsend \"late\"\n"));
    EXPECT_TRUE(engine->IsMessageShown());
    engine->StopPlaying();
    EXPECT_FALSE(engine->IsMessageShown());
    Advance(10000); // no timer left: no dialog
    EXPECT_EQ(s->ticks, 0);
    s->Host("x");
    EXPECT_EQ(s->sent, "");
}

// The program is stopped (SIGTERM) while one of a script's boxes is up: nobody answers the box, and the
// script ends there. Nothing after the box runs, and a script that would go round again does not.
QRT_TEST_CHILD(ScriptStoppedAtItsBox) {
    // Runs in a child process because of the SIGTERM. args.at(0) is the script the parent passes.
    qrt::ui::ResetAutomation();
    ScriptTestSession session;
    const std::string path = qrt::test::TestHome() + "/stopped.zzs";
    qrt::test::WriteFile(path, args.at(0));
    CScriptEngine engine(&session);
    session.engine = &engine;
    qrt::ui::CloseMainWindowOnTerminate();
    int boxes = 0;
    // The handler never answers the box. It raises SIGTERM and pumps events for up to 10 s until
    // the program is marked as ending.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow&) {
        ++boxes;
        raise(SIGTERM);
        const auto deadline = qrt::test::Deadline(10000);
        while (!qrt::ui::IsProgramEnding() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
    });
    const BOOL waiting = engine.PlayScript(path.c_str());
    if (!qrt::ui::IsProgramEnding())
        return 2;
    if (waiting)
        return 3;
    if (!session.sent.empty())
        return 4;
    // boxes must be 1: the looping script may not reach its box a second time, and the other
    // script may not send "after".
    return boxes == 1 ? 0 : 5;
}

TEST(ScriptPlayerEnding, AStopWhileAScriptsBoxIsUpEndsTheScript) {
    // The first script loops back to the unknown command; the second has a send after it. Both
    // must end at the first box.
    for (const char* script : {"LABEL top\nFROBNICATE\nGOTO top\n", "FROBNICATE\nsend \"after\"\n"})
        EXPECT_EQ(qrt::test::RunChild("ScriptStoppedAtItsBox", {script}, 60000), 0) << script;
}

// The second TEXT line replaces the first in the window. The window stays up past Enter and closes
// once "x" lets the script reach message=off.
TEST_F(ScriptPlayer, MessageWindow) {
    ASSERT_TRUE(
        Play("message=on\ntext=\"first\"\nTEXT = \"Logging in to the host, please wait while the script "
             "answers its prompts\"\nendmessage\nreceive \"x\"\nmessage=off\nreceive \"y\"\n"));
    ASSERT_TRUE(engine->IsMessageShown());
    HWND window = engine->GetMessageWindow();
    // The text is read from the splash's own text control inside the message window.
    CWnd* text = CWnd::FromHandle(window)->GetDlgItem(CScriptSplash::IDC_TEXT);
    ASSERT_NE(text, nullptr);
    CString shown;
    text->GetWindowText(shown);
    EXPECT_EQ(shown, "Logging in to the host, please wait while the script answers its prompts");
    EXPECT_TRUE(qrt::ui::SaveWindowImage(window, ScreenshotPath("script-message.png").c_str()));
    for (const auto& problem : qrt::ui::CheckWindowLayout(window))
        ADD_FAILURE() << problem;
    // Enter does not close it; the script does.
    ::SendMessage(window, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(engine->IsMessageShown());
    s->Host("x");
    EXPECT_FALSE(engine->IsMessageShown());
}

} // namespace
