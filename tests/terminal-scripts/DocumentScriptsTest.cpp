// The session document's side of scripts, against a host in memory: the start-up replay, blocks held
// back while a script's box is open, and learning started from the wizard's description file.
#include <gtest/gtest.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/Transport.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/ScriptDialogs.h"

using namespace qrt::term::testing;

namespace {

// Each test gets a fresh document wired to an in-memory host; the tests drive it and answer its
// boxes and file dialogs through the UI automation hooks.
class DocumentScripts : public ::testing::Test {
protected:
    // Automation is reset first so that expectations left by an earlier test cannot answer this
    // test's boxes; the in-memory comms are attached before OnNewDocument runs.
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_document.SetComms(&m_comms);
        ASSERT_TRUE(m_document.OnNewDocument());
        GiveConnection(m_document);
    }
    // Any box that came up unexpected, or an expected one that never came, is listed by
    // AutomationFailures and fails the test here, before the connection is closed.
    void TearDown() override {
        for (const auto& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        m_document.CloseConnection(TRUE);
    }
    // Returns the full path under the test home, so the test can hand it to PlayScriptByName or
    // store it as a session's startup script.
    std::string Write(const char* name, const std::string& script) {
        const std::string path = qrt::test::TestHome() + "/" + name;
        qrt::test::WriteFile(path, script);
        return path;
    }
    // Searches everything the document has written so far, not only new output, so text written by
    // an earlier step also matches; the result is PumpUntil's.
    bool Written(const std::string& text) {
        return PumpUntil([&] { return m_comms.Written().find(text) != std::string::npos; });
    }

    // Declared before m_document, so the key maps and comms are built before the document and
    // outlive it.
    TestKeyMapFactory m_keyMaps;
    MemoryComms m_comms;
    CZnltermDoc m_document;
};

// The script text holds the two characters \r, which the engine turns into a carriage return:
// "bob\\r" in the file is expected on the wire as "bob\r".
TEST_F(DocumentScripts, StartupReplayPlaysTheSessionsScript) {
    m_document.m_Session.startupOption = CZnltermDoc::kStartupAutoReplay;
    m_document.m_Session.startupScript =
        Write("startup.zzs", "connect\nreceive \"login:\"\nsend \"bob\\r\"\n");
    // With kStartupAutoReplay, this one call both connects and starts the stored script, so the
    // engine already exists before the host has sent anything.
    m_document.OnStartupCommand();
    ASSERT_TRUE(m_document.IsConnected());
    ASSERT_NE(m_document.GetScriptEngine(), nullptr);
    // Only one script at a time.
    EXPECT_FALSE(m_document.PlayScriptByName(m_document.m_Session.startupScript.c_str()));
    m_comms.HostSends("login: ");
    ASSERT_TRUE(Written("bob\r"));
    ASSERT_TRUE(PumpUntil([&] { return m_document.GetScriptEngine() == nullptr; }));
}

// A host-support session is opened only by its login script; connecting it by hand says so.
TEST_F(DocumentScripts, AHostSupportSessionConnectsOnlyThroughAScript) {
    // The flag is set on the connection info, after SetUp, so only this test's session is a
    // host-support one.
    m_document.GetConnectInfo()->GetConnectionInfo()->hostSupportEnabled = 1;
    CString shown;
    // The box is answered with IDOK and its text is copied into shown, so the test can check what
    // the user was told.
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_EQ(m_document.OpenConnection(), 0);
    EXPECT_NE(shown.find("please use a login script"), CString::npos);
    EXPECT_FALSE(m_document.IsConnected());

    // The same flag is still set, yet the script's connect line gets through where OpenConnection
    // was refused.
    const std::string script = Write("hss.zzs", "connect\nreceive \"login:\"\nsend \"bob\\r\"\n");
    ASSERT_TRUE(m_document.PlayScriptByName(script.c_str()));
    ASSERT_TRUE(m_document.IsConnected());
    m_comms.HostSends("login: ");
    EXPECT_TRUE(Written("bob\r"));
}

// The unknown command bogus is there to bring up the box; it sits between the two receives, so "b"
// arrives while the script is stopped at the box.
TEST_F(DocumentScripts, BlocksWaitWhileAScriptBoxIsOpen) {
    const std::string script =
        Write("box.zzs", "connect\nreceive \"a\"\nbogus\nreceive \"b\"\nsend \"ok\"\n");
    bool heldDuringBox = false;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow& w) {
        // The host answers while the box is open: the block waits, so the script does not see it yet.
        const unsigned long posted = m_document.GetReadThread()->BlocksPosted();
        m_comms.HostSends("b");
        PumpUntil([&] { return m_document.GetReadThread()->BlocksPosted() > posted; });
        qrt::ui::ProcessPendingEvents();
        heldDuringBox = m_document.GetReadThread()->BlocksPosted() > posted &&
                        ScreenText(m_document.GetTeData()).find('b') == std::string::npos;
        // Answering yes lets the script go on; the held "b" is then handed on, matches receive
        // "b", and "ok" is sent.
        w.Press(IDYES);
    });
    ASSERT_TRUE(m_document.PlayScriptByName(script.c_str()));
    m_comms.HostSends("a");
    ASSERT_TRUE(Written("ok"));
    EXPECT_TRUE(heldDuringBox);
    // The screen reads "ab": the held block was neither lost nor put ahead of "a".
    EXPECT_NE(ScreenText(m_document.GetTeData()).find("ab"), std::string::npos);
}

// Nothing before bogus waits on the host, so the box comes up inside PlayScriptByName; stopped
// there, the call reports failure once the box is answered.
TEST_F(DocumentScripts, StopWhileAScriptBoxIsOpenEndsTheScriptAfterTheBox) {
    const std::string script = Write("stop.zzs", "connect\nbogus\nsend \"after\"\n");
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow& w) {
        m_document.OnStopPlayingScript();
        EXPECT_NE(m_document.GetScriptEngine(), nullptr); // still inside its call
        w.Press(IDYES);
    });
    // Not even the connect wrote anything, and "after" is never reached.
    EXPECT_FALSE(m_document.PlayScriptByName(script.c_str()));
    EXPECT_EQ(m_document.GetScriptEngine(), nullptr);
    EXPECT_EQ(m_comms.Written(), "");
}

// A host that goes while the time-out box is up ends the script there: the box closes unanswered and
// the connection's end follows.
TEST_F(DocumentScripts, AConnectionLostWhileTheTimeOutBoxIsUpEndsTheScript) {
    // wait=5 on a text the host never sends makes the time-out box the only way out of the receive
    // step.
    const std::string script =
        Write("lost.zzs", "connect\nreceive \"never sent\", wait=5\nsend \"too late\"\n");
    ASSERT_TRUE(m_document.PlayScriptByName(script.c_str()));
    qrt::ManualClock clock(GetTickCount64());
    qrt::Clock* previous = qrt::SetClock(&clock);
    bool closed = false;
    // Inside the box the host is lost; closed records whether the box then shuts by itself,
    // without an answer from the test.
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [&](qrt::ui::ModalWindow& w) {
        m_comms.Lose();
        closed = PumpUntil([&] { return !w.IsOpen(); });
    });
    // Ticks are milliseconds, so 6000 takes the clock one second past the five-second wait and
    // brings up the time-out box.
    clock.Advance(6000);
    PumpUntil([&] { return qrt::ui::PendingScripts() == 0 && m_document.GetScriptEngine() == nullptr; });
    qrt::SetClock(previous);
    EXPECT_TRUE(closed) << "the box waits for an answer about a host that has gone";
    EXPECT_EQ(m_document.GetScriptEngine(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !m_document.IsConnected(); }));
    EXPECT_EQ(m_comms.Written().find("too late"), std::string::npos);
}

TEST_F(DocumentScripts, LocalModeSendsComingBackAreNotMatchedInTheirOwnStep) {
    const std::string script = Write("local.zzs", "connect\nreceive \"a\"\nsend \"a\"\nreceive \"b\"\n");
    ASSERT_TRUE(m_document.PlayScriptByName(script.c_str()));
    // SetCommunicationMode(1) is called after the script has started and before the host sends
    // anything.
    m_document.GetTeData()->SetCommunicationMode(1);
    m_comms.HostSends("a");
    // The script's own send "a" comes back as input in this mode; the engine being seen awaiting
    // "b" shows the echo did not end that step, and only the host's "b" finishes the script.
    ASSERT_TRUE(PumpUntil([&] {
        return m_document.GetScriptEngine() && m_document.GetScriptEngine()->GetAwaitedText() == "b";
    }));
    m_comms.HostSends("b");
    EXPECT_TRUE(PumpUntil([&] { return m_document.GetScriptEngine() == nullptr; }));
}

// A password is set first so that the test can check the session afterwards: IsPasswordRequired
// must be true once learning ends.
TEST_F(DocumentScripts, LearningFromTheWizardBecomesTheStartupScript) {
    m_document.GetConnectInfo()->SetPassword("from-wizard");
    m_document.SetLearningFromWizard(TRUE);
    m_document.OnLearnScript();
    ASSERT_TRUE(m_document.IsConnected());
    ASSERT_TRUE(m_document.GetScriptEngine() && m_document.GetScriptEngine()->IsLearning());
    m_comms.HostSends("login: ");
    ASSERT_TRUE(
        PumpUntil([&] { return ScreenText(m_document.GetTeData()).find("login:") != std::string::npos; }));
    // kLearnPlain with TRUE records the keystrokes as a send line while they also go to the host;
    // the host's echo and "$ " prompt follow.
    m_document.SendToHost("bob\r", 4, CZnltermDoc::kLearnPlain, TRUE, FALSE);
    m_comms.HostSends("bob\r\n$ ");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).find("$") != std::string::npos; }));

    const std::string target = qrt::test::TestHome() + "/wizard.zzs";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    m_document.OnStopLearning();
    EXPECT_EQ(m_document.GetScriptEngine(), nullptr);
    // Stopping saves to the chosen file and makes that file the session's auto-replayed startup
    // script.
    EXPECT_EQ(m_document.m_Session.startupOption, CZnltermDoc::kStartupAutoReplay);
    EXPECT_EQ(m_document.m_Session.startupScript, target);
    EXPECT_TRUE(m_document.GetConnectInfo()->IsPasswordRequired());
    // The "login: " seen on screen is recorded as receive="login" with wait=5, and lines are ended
    // with \r\n.
    EXPECT_EQ(qrt::test::ReadFile(target), "connect\r\nreceive=\"login\", wait=5\r\nsend=\"bob\\r\"\r\n");
}

// What is "sent" before the host is reached goes nowhere, so a script being learned keeps none of it;
// from the connect on it records what is sent.
TEST_F(DocumentScripts, LearningRecordsOnlyWhatReachesTheHost) {
    // Here OnLearnScript does not connect: the session is still closed and ConnectSession must
    // open it.
    ASSERT_FALSE(m_document.IsConnected());
    m_document.OnLearnScript();
    ASSERT_TRUE(m_document.IsLearning());
    // Sent while not connected, so the saved file keeps no trace of the terminal type.
    m_document.OnSendLearnValue(CZnltermDoc::kCommandSendTerminalType);
    ASSERT_TRUE(m_document.ConnectSession());
    m_document.OnSendLearnValue(CZnltermDoc::kCommandSendReturn);
    const std::string target = qrt::test::TestHome() + "/unconnected.zzs";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    m_document.OnStopLearning();
    // Only the connect and the return sent after it are kept.
    EXPECT_EQ(qrt::test::ReadFile(target), "connect\r\nsend=\"\\r\"\r\n");
    m_document.CloseConnection(TRUE);
}

// A host whose protocol can send a break.
class BreakComms final : public MemoryComms {
public:
    // Gives the protocol one extra with id 1 and reports success, so the document has a break it
    // can send.
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra* extra) override {
        extra->id = 1;
        return TRUE;
    }
    // Every call succeeds whatever extra is asked for.
    BOOL InvokeProtocolExtra(DWORD, unsigned long) override { return TRUE; }
};

// Send Break while learning records the break and the moment the line needs after it.
TEST(DocumentLearning, SendBreakRecordsTheBreakAndItsDelay) {
    qrt::ui::ResetAutomation();
    TestKeyMapFactory keyMaps;
    BreakComms comms;
    CZnltermDoc document;
    document.SetComms(&comms);
    ASSERT_TRUE(document.OnNewDocument());
    GiveConnection(document);
    ASSERT_TRUE(document.ConnectSession());
    document.OnLearnScript();
    document.OnSendBreak();
    const std::string target = qrt::test::TestHome() + "/break.zzs";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    document.OnStopLearning();
    // The break is saved as serialbreak followed by delay=1.
    EXPECT_EQ(qrt::test::ReadFile(target), "serialbreak\r\ndelay=1\r\n");
    document.CloseConnection(TRUE);
    for (const auto& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

// A lost connection ends learning (saved as the user chooses), so that a reconnect does not record a
// second connect; a session the session wizard made is then offered the face-lifting wizard, once.
TEST_F(DocumentScripts, ADisconnectStopsLearningAndTheFaceLiftOfferFollows) {
    int offers = 0;
    // The runner is replaced by a counter, so each face-lifting offer is counted instead of run.
    CZnltermDoc::SetFaceLiftingRunner([&](CZnltermDoc*) { ++offers; });
    m_document.SetFaceLiftOffer(TRUE);
    ASSERT_TRUE(m_document.ConnectSession());
    m_document.OnLearnScript();
    m_document.OnSendLearnValue(CZnltermDoc::kCommandSendTerminalType);
    const std::string target = qrt::test::TestHome() + "/disconnected.zzs";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    // Closing with FALSE while learning brings up the save dialog answered above.
    m_document.CloseConnection(FALSE);
    EXPECT_FALSE(m_document.IsLearning());
    EXPECT_EQ(m_document.GetScriptEngine(), nullptr);
    // Learning began after the connect, so no connect line is saved: the file holds only
    // send="$TERM".
    EXPECT_EQ(qrt::test::ReadFile(target), "send=\"$TERM\"\r\n");
    EXPECT_EQ(offers, 1);
    m_document.OnStartupCommand();
    EXPECT_EQ(offers, 1) << "offered once";
    // The runner captures offers by reference; it is cleared here so that nothing later calls it
    // once this test's local is gone.
    CZnltermDoc::SetFaceLiftingRunner({});
}

// A telnet URL's user and password go in only at the host's prompts, however the host words them.
TEST_F(DocumentScripts, AURLsLoginAnswersTheCommonPromptsOnly) {
    // Each pair words the user and password prompts differently, in case and in words, to check
    // how the prompts are matched.
    const struct {
        const char* user;
        const char* password;
    } prompts[] = {{"host login: ", "Password: "},
                   {"Username: ", "password: "},
                   {"USER NAME: ", "Enter PASSPHRASE: "},
                   {"User: ", "Passphrase: "}};
    ASSERT_TRUE(m_document.ConnectSession());
    for (const auto& prompt : prompts) {
        SCOPED_TRACE(prompt.user);
        // User name and password are set again on every pass, before each login script starts.
        m_document.GetConnectInfo()->SetUserName("bob");
        m_document.GetConnectInfo()->SetPassword("s3cret");
        // Searches start at this offset because "bob" and "s3cret" from earlier passes are already
        // in what was written.
        const std::size_t before = m_comms.Written().size();
        ASSERT_TRUE(m_document.StartLoginScript(TRUE));
        // The welcome line comes first, so that text which is not a prompt is shown to the script
        // before the user prompt is.
        m_comms.HostSends("Welcome\r\n");
        m_comms.HostSends(prompt.user);
        auto sent = [&](const char* text) {
            return PumpUntil([&] { return m_comms.Written().find(text, before) != std::string::npos; });
        };
        ASSERT_TRUE(sent("bob"));
        EXPECT_EQ(m_comms.Written().find("s3cret", before), std::string::npos) << "typed before its prompt";
        m_comms.HostSends(prompt.password);
        EXPECT_TRUE(sent("s3cret"));
        EXPECT_TRUE(PumpUntil([&] { return m_document.GetScriptEngine() == nullptr; }));
    }
}

} // namespace
