// Connection scripts against a real Telnet host: a login program asks for a user name and a password
// (with echo off) before it starts a shell. A script logs in, runs a command and waits for the prompt;
// a wait times out on the injected clock; a login learned by typing is replayed by the player, and the
// learned file holds the password token, never the password; a script's text and the session's values
// reach the host as the same text typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>

#include <sys/stat.h>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Timers.h"
#include "platform/Variant.h"
#include "platform/ui/Automation.h"
#include "platform/ui/KeyCodes.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/ScriptDialogs.h"
#include "utils/CLoginDlg.h"

using namespace qrt::term::testing;

namespace {

constexpr const char* kPassword = "s3cret-pw";
constexpr UINT kKeyDown = 0x100;
constexpr UINT kChar = 0x102;
constexpr UINT kReturnScanCode = 0x1C;

// The host's login: a prompt for the name, one for the password with echo off, then a shell.
constexpr const char* kLoginProgram = "#!/bin/sh\n"
                                      "printf 'Welcome to loopback\\nlogin: '\n"
                                      "read user\n"
                                      "stty -echo\n"
                                      "printf 'Password: '\n"
                                      "read pass\n"
                                      "stty echo\n"
                                      "printf '\\n'\n"
                                      "if [ \"$user\" = alice ] && [ \"$pass\" = 's3cret-pw' ]; then\n"
                                      "  PS1='qrt$ '; export PS1; exec /bin/sh -i\n"
                                      "fi\n"
                                      "printf 'Login incorrect\\n'\n"
                                      "exit 1\n";

class ScriptEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            GTEST_SKIP() << "inetutils telnetd is not installed";
        qrt::ui::ResetAutomation();
        const std::string login = qrt::test::TestHome() + "/qrt-login";
        qrt::test::WriteFile(login, kLoginProgram);
        ASSERT_EQ(::chmod(login.c_str(), 0700), 0);
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils, login);
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
        ASSERT_TRUE(document.OnNewDocument());
        GiveConnection();
    }
    void GiveConnection() {
        CConnectInfo* info = document.GetConnectInfo();
        info->SetProtocolName("telnet");
        info->SetHostName("127.0.0.1");
        const std::vector<BYTE> data = TelnetData(m_peer->Port(), false);
        info->SetProtocolData(reinterpret_cast<const str_protocol_data*>(data.data()));
        info->SetUserName("alice");
        info->SetPasswordRequired(1);
    }
    void TearDown() override {
        for (const auto& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        document.CloseConnection(TRUE);
        qrt::ui::ResetAutomation();
    }

    // The connection asks for the log-in; the person gives the password.
    void ExpectLogin() {
        qrt::ui::ExpectDialog(CLoginDlg::IDD, [](qrt::ui::ModalWindow& w) {
            w.SetText(20109, kPassword);
            w.Press(IDOK);
        });
    }
    std::string Write(const char* name, const std::string& script) {
        const std::string path = qrt::test::TestHome() + "/" + name;
        qrt::test::WriteFile(path, script);
        return path;
    }
    bool PageShows(const std::string& text, unsigned timeoutMs = 20000) {
        return PumpUntil([&] { return ScreenText(document.GetTeData()).find(text) != std::string::npos; },
                         timeoutMs);
    }
    bool ScriptEnds(unsigned timeoutMs = 20000) {
        return PumpUntil([&] { return document.GetScriptEngine() == nullptr; }, timeoutMs);
    }
    // Typed at the keyboard: the text is UTF-8, a character a key.
    void Type(const std::string& text) {
        for (const char16_t c : Utf8ToUtf16(text)) {
            if (c == '\r') {
                document.ProcessKey(VK_RETURN, kReturnScanCode, kKeyDown);
                document.ProcessKey('\r', kReturnScanCode, kChar);
                continue;
            }
            document.ProcessKey(0, 0, kKeyDown);
            document.ProcessKey(c, 0, kChar);
        }
    }
    void LogIn() {
        ExpectLogin();
        ASSERT_EQ(document.OpenConnection(), 1);
        ASSERT_TRUE(PageShows("login:"));
        Type("alice\r");
        ASSERT_TRUE(PageShows("Password:"));
        Type(std::string(kPassword) + "\r");
        ASSERT_TRUE(PageShows("qrt$")) << ScreenText(document.GetTeData());
    }
    // The bytes the host's terminal line receives while `send` runs, up to a "~", in hex: the line is
    // raw (no echo, no line editing, a carriage return kept as it came) while the host reads them.
    std::string HostReceives(const std::function<void()>& send) {
        const std::string round = std::to_string(++m_round);
        const std::string file = qrt::test::TestHome() + "/received-" + round;
        const std::string command =
            "stty raw -echo; printf 'raw-%s.\\r\\n' " + round +
            "; perl -e 'binmode STDIN; $/ = \"~\"; print unpack(\"H*\", scalar <STDIN>)' > " + file +
            "; stty sane; printf 'logged-%s.\\n' " + round + "\r";
        document.SendToHost(command.data(), static_cast<UINT>(command.size()), CZnltermDoc::kLearnPlain,
                            FALSE, FALSE);
        if (!PageShows("raw-" + round + "."))
            return "(the host did not start reading)";
        send();
        if (!PageShows("logged-" + round + ".")) {
            // The next round finds the shell.
            document.SendToHost("~", 1, CZnltermDoc::kLearnPlain, FALSE, FALSE);
            PageShows("logged-" + round + ".");
            return "(no \"~\" reached the host) " + qrt::test::ReadFile(file);
        }
        return qrt::test::ReadFile(file);
    }

    CZnltermDoc document;
    std::unique_ptr<TelnetPeer> m_peer;
    int m_round = 0;
};

TEST_F(ScriptEndToEnd, ScriptLogsInRunsACommandAndWaitsForThePrompt) {
    const std::string script = Write("login.zzs", "# log in to the loopback host\r\n"
                                                  "connect\r\n"
                                                  "receive \"login: \"\r\n"
                                                  "send \"$LOGIN\"\r\n"
                                                  "send \"\\r\"\r\n"
                                                  "receive \"Password: \", wait=30\r\n"
                                                  "send \"$PASSWORD\"\r\n"
                                                  "send \"\\r\"\r\n"
                                                  "waitfor=30\r\n"
                                                  "\"incorrect\" goto failed\r\n"
                                                  "\"qrt$ \" goto shell\r\n"
                                                  "endwaitfor\r\n"
                                                  "label failed\r\n"
                                                  "send \"echo failed\\r\"\r\n"
                                                  "goto end\r\n"
                                                  "label shell\r\n"
                                                  "send \"echo sum=$((6*7))\\r\"\r\n"
                                                  "receive \"sum=42\"\r\n"
                                                  "receive \"qrt$ \"\r\n"
                                                  "send \"echo done-$((2+3))\\r\"\r\n"
                                                  "label end\r\n");
    ExpectLogin();
    ASSERT_TRUE(document.PlayScriptByName(script.c_str()));
    ASSERT_TRUE(document.IsConnected());
    ASSERT_TRUE(ScriptEnds()) << ScreenText(document.GetTeData());
    ASSERT_TRUE(PageShows("done-5")) << ScreenText(document.GetTeData());
    const std::string screen = ScreenText(document.GetTeData());
    EXPECT_NE(screen.find("sum=42"), std::string::npos);
    EXPECT_EQ(screen.find("failed"), std::string::npos);
    EXPECT_EQ(screen.find(kPassword), std::string::npos);
}

TEST_F(ScriptEndToEnd, AWaitTimesOutOnTheInjectedClock) {
    const std::string script = Write("timeout.zzs", "connect\n"
                                                    "receive \"login: \"\n"
                                                    "send \"$LOGIN\"\n"
                                                    "send \"\\r\"\n"
                                                    "receive \"never sent\", wait=30\n"
                                                    "send \"too late\"\n");
    ExpectLogin();
    ASSERT_TRUE(document.PlayScriptByName(script.c_str()));
    ASSERT_TRUE(PumpUntil([&] {
        return document.GetScriptEngine() && document.GetScriptEngine()->GetAwaitedText() == "never sent";
    }));
    ASSERT_TRUE(PageShows("Password:"));
    // Time moves on from where it is now, by hand.
    qrt::ManualClock clock(GetTickCount64());
    qrt::Clock* previous = qrt::SetClock(&clock);
    clock.Advance(29000);
    qrt::ui::ProcessPendingEvents();
    EXPECT_NE(document.GetScriptEngine(), nullptr);
    qrt::ui::ExpectDialog(CScriptingTimeoutDlg::IDD, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(CScriptingTimeoutDlg::IDC_QUIT, BST_CHECKED);
        w.Press(IDOK);
    });
    clock.Advance(1500);
    qrt::ui::ProcessPendingEvents();
    qrt::SetClock(previous);
    EXPECT_EQ(document.GetScriptEngine(), nullptr);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(ScreenText(document.GetTeData()).find("too late"), std::string::npos);
}

// A delay lasts what it says, as the host sees it: the byte sent after "delay wait=2" comes two seconds
// after the one sent before it, not a wait later.
TEST_F(ScriptEndToEnd, ADelayLastsWhatItSaysAtTheHost) {
    LogIn();
    const std::string file = qrt::test::TestHome() + "/gap";
    // The marks the host prints are not in the command as it is echoed.
    const std::string timing =
        "stty raw -echo; printf 'timing-%s.\\r\\n' go; perl -MTime::HiRes=time -e 'binmode STDIN; "
        "sysread STDIN, $a, 1; $t = time; sysread STDIN, $b, 1; printf \"%d\\n\", (time - $t) * 1000' > " +
        file + "; stty sane; printf 'timed-%s.\\n' go\r";
    document.SendToHost(timing.data(), static_cast<UINT>(timing.size()), CZnltermDoc::kLearnPlain, FALSE,
                        FALSE);
    ASSERT_TRUE(PageShows("timing-go."));
    const std::string script = Write("delay.zzs", "send \"A\"\ndelay wait=2\nsend \"B\"\n");
    ASSERT_TRUE(document.PlayScriptByName(script.c_str()));
    // The program's own message loop, which sleeps until the next message or timer falls due, so that the
    // script's timer is handled the moment it does; a thread timer of the loop bounds the wait.
    const UINT_PTR bound = SetTimer(nullptr, 0, 30000, nullptr);
    MSG msg;
    while (ScreenText(document.GetTeData()).find("timed-go.") == std::string::npos &&
           GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == bound)
            break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    KillTimer(nullptr, bound);
    ASSERT_NE(ScreenText(document.GetTeData()).find("timed-go."), std::string::npos)
        << ScreenText(document.GetTeData());
    const int gap = std::atoi(qrt::test::ReadFile(file).c_str());
    EXPECT_GE(gap, 1900) << "the delay ended early";
    // A wait that ran on to the timer's next tick would take twice as long; the slack below that is for a
    // busy machine, on which the host or the terminal may be late to run.
    EXPECT_LT(gap, 3600) << "the delay lasted " << gap << " ms";
    EXPECT_TRUE(ScriptEnds());
}

// A script ends with its connection: a host that goes while the script waits ends it, and the window
// the script hid is shown again.
TEST_F(ScriptEndToEnd, AScriptEndsWithItsConnection) {
    LogIn();
    if (CClosureInfo* closure = document.GetClosureInfo())
        closure->SetCloseOnDisconnect(FALSE); // this session has no window to close
    const std::string script =
        Write("gone.zzs", "window=hide\nsend \"sleep 1; exit\\r\"\nreceive \"NEVER-COMES\", wait=\n");
    ASSERT_TRUE(document.PlayScriptByName(script.c_str()));
    EXPECT_EQ(document.GetTeData()->GetDisplayMode(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !document.IsConnected(); }, 20000)) << "the host did not go";
    EXPECT_TRUE(ScriptEnds(5000)) << "the script waits on for a host that has gone";
    EXPECT_EQ(document.GetTeData()->GetDisplayMode(), 0) << "the window stays hidden";
}

TEST_F(ScriptEndToEnd, LearnedLoginReplaysWithoutThePasswordInTheFile) {
    document.OnLearnScript();
    ASSERT_NE(document.GetScriptEngine(), nullptr);
    ASSERT_TRUE(document.GetScriptEngine()->IsLearning());
    ExpectLogin();
    ASSERT_EQ(document.OpenConnection(), 1);
    ASSERT_TRUE(PageShows("login:"));
    Type("alice\r");
    ASSERT_TRUE(PageShows("Password:"));
    Type(std::string(kPassword) + "\r");
    ASSERT_TRUE(PageShows("qrt$")) << ScreenText(document.GetTeData());
    Type("echo learned-$((6*7))\r");
    ASSERT_TRUE(PageShows("learned-42"));

    const std::string target = qrt::test::TestHome() + "/learned.zzs";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    document.OnStopLearning();
    EXPECT_EQ(document.GetScriptEngine(), nullptr);
    document.CloseConnection(TRUE);

    const std::string learned = qrt::test::ReadFile(target);
    EXPECT_EQ(learned.find(kPassword), std::string::npos) << learned;
    EXPECT_NE(learned.find("send=\"$PASSWORD\"\r\n"), std::string::npos) << learned;
    EXPECT_EQ(learned.rfind("connect\r\nreceive=\"loopb\", wait=", 0), 0u) << learned;
    // One send a typed key; the host's echoes may come between them as receives.
    std::string sends;
    for (std::size_t at = 0; at < learned.size();) {
        const std::size_t end = std::min(learned.find("\r\n", at), learned.size());
        const std::string line = learned.substr(at, end - at);
        if (line.rfind("send=", 0) == 0)
            sends += line + "\n";
        at = end + 2;
    }
    EXPECT_NE(sends.find("send=\"a\"\nsend=\"l\"\nsend=\"i\"\nsend=\"c\"\nsend=\"e\"\nsend=\"\\r\"\n"),
              std::string::npos)
        << learned;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The replay connects, logs in with the password the connection asks for, and runs the command.
    ASSERT_TRUE(document.OnNewDocument());
    GiveConnection();
    ExpectLogin();
    ASSERT_TRUE(document.PlayScriptByName(target.c_str())) << learned;
    ASSERT_TRUE(ScriptEnds()) << ScreenText(document.GetTeData()) << learned;
    EXPECT_TRUE(PageShows("learned-42")) << ScreenText(document.GetTeData()) << learned;
}

// What a script sends, and the session values that a script or the learn bar sends, reach the host as
// the same text typed, in each emulation: a character the emulation has a byte for as that byte, one it
// cannot send left out with a beep. A script is UTF-8 text; one that is not (as the learner writes what
// was typed, a byte a character) is Latin-1.
TEST_F(ScriptEndToEnd, ScriptTextAndSessionValuesReachTheHostAsTheSameTextTyped) {
    LogIn();
    static std::atomic<int> rung{0};
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    // '#', u-umlaut, e-acute, euro, U+4E2D, a carriage return and the host's end mark.
    const std::string text = "#\xC3\xBC\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\r~";
    document.GetConnectInfo()->SetUserName("#\xC3\xBC\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");
    const auto play = [&](const std::string& script) {
        return [&, script] {
            document.PlayScriptByName(Write("text.zzs", script).c_str());
            EXPECT_TRUE(ScriptEnds());
        };
    };
    const std::string learned = qrt::test::TestHome() + "/learned-name.zzs";
    const struct {
        const char* name;
        std::function<void()> send;
        bool latin1; // sends only the Latin-1 characters of the text
    } senders[] = {
        {"a script in UTF-8", play("send \"#\xC3\xBC\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\\r~\"\n"), false},
        {"escapes among the characters",
         play("send \"\\043\\\xC3\xBC\xC3\xA9\xE2\x82\xAC\\\xE4\xB8\xAD^M\\~\"\n"), false},
        {"a script in Latin-1", play("send \"#\xFC\xE9\\r~\"\n"), true},
        {"the user name in a script", play("send \"$LOGIN\"\nsend \"\\r~\"\n"), false},
        {"the learn bar's user name",
         [&] {
             document.OnLearnScript();
             document.OnSendLearnValue(CZnltermDoc::kCommandSendUserName);
             document.OnSendLearnValue(CZnltermDoc::kCommandSendReturn);
             Type("~");
             qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                  [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({learned}); });
             document.OnStopLearning();
             EXPECT_NE(qrt::test::ReadFile(learned).find("send=\"$LOGIN\"\r\n"), std::string::npos);
         },
         false},
    };
    const struct {
        const char* emulator;
        const char* typed; // what the host receives, in hex
        int beeps;
    } types[] = {
        {"VT100", "230d7e", 4},     // no character beyond ASCII
        {"VT220", "23fce90d7e", 2}, // u-umlaut and e-acute in the supplemental set
        {"WY60", "23820d7e", 3},    // its set has e-acute, not u-umlaut
    };
    for (const auto& type : types) {
        document.LoadEmulator(type.emulator, nullptr);
        int before = rung;
        EXPECT_EQ(HostReceives([&] { Type(text); }), type.typed) << type.emulator << " typed";
        EXPECT_EQ(rung - before, type.beeps) << type.emulator << " typed";
        for (const auto& sender : senders) {
            before = rung;
            EXPECT_EQ(HostReceives(sender.send), type.typed) << type.emulator << ": " << sender.name;
            // The Latin-1 script lacks the two characters no emulation here sends.
            EXPECT_EQ(rung - before, type.beeps - (sender.latin1 ? 2 : 0))
                << type.emulator << ": " << sender.name;
        }
    }
    SetDesktopBell(nullptr);
}

} // namespace
