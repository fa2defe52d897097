// qrtautoctl drives a running terminal session (the program's application object, main frame and
// document, headless) connected to a real Telnet server running a shell: automation calls by name on
// the document and the session object, the session's events, DDE pokes, requests, advise loops and
// every execute command; a client running as another user is refused. Neither a client nor the host
// takes the window from the person at it: long sends keep it live, a failed host request opens no box,
// and keys the host's lock drops are said on the status bar. Text from clients, and screen text that a
// toolbar button, a popup-menu entry or a hot spot puts into a sequence, reach the host as typed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/GlobalMemory.h"
#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/Timers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/WindowApi.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

using namespace qrt::term;
using namespace qrt::term::testing;

namespace {

// qrtautoctl run as a child with its output collected while this thread goes on dispatching messages
// (the session answers on this thread).
class Client {
public:
    // withErrors: the client's error lines are collected with its output.
    explicit Client(const std::vector<std::string>& args, bool withErrors = false)
        : Client(WithOptions(args), withErrors, "") {}
    // The client as a person runs it, choosing no session.
    struct Unchosen {};
    Client(Unchosen, const std::vector<std::string>& args) : Client(Plain(args), true, "") {}
    // A command line run by bash in a folder, as a person pastes it into a shell.
    struct Pasted {};
    Client(Pasted, const std::string& line, const std::string& folder)
        : Client(std::vector<std::string>{"/bin/bash", "-c", line}, true, folder) {}
    ~Client() {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    // The exit code once the client ended (-1 when it did not in time); the session is served meanwhile.
    int Wait(unsigned timeoutMs = 30000) {
        PumpUntil(
            [&] {
                int status = 0;
                if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                return m_status >= 0;
            },
            timeoutMs);
        if (m_status >= 0 && m_reader.joinable())
            m_reader.join();
        return m_status;
    }
    const std::string& Output() const { return m_output; }

private:
    static std::vector<std::string> Plain(const std::vector<std::string>& args) {
        std::vector<std::string> argv{qrt::test::BinaryDir() + "/qrtautoctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static std::vector<std::string> WithOptions(const std::vector<std::string>& args) {
        std::vector<std::string> argv{qrt::test::BinaryDir() + "/qrtautoctl", "--pid",
                                      std::to_string(getpid()), "--timeout", "20000"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    Client(std::vector<std::string> argv, bool withErrors, const std::string& folder) {
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (withErrors)
                dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(126);
            std::vector<char*> raw;
            for (std::string& arg : argv)
                raw.push_back(arg.data());
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] {
            char buffer[4096];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0)
                m_output.append(buffer, static_cast<size_t>(got));
            close(fd);
        });
    }

    int m_pid = -1;
    int m_status = -1;
    std::thread m_reader;
    std::string m_output;
};

struct Result {
    int code;
    std::string out;
};

Result RunClient(const std::vector<std::string>& args, bool withErrors = false) {
    Client client(args, withErrors);
    const int code = client.Wait();
    return {code, client.Output()};
}

// A client of this process's own socket that stays connected, as a program that holds its connection
// while it works: a window it hides stays hidden while it is there. Its requests are answered while this
// thread serves them.
class HeldClient {
public:
    HeldClient() : m_connection(qrt::IpcConnection::Connect(CAutomationServer::SocketName())) {}
    bool Connected() const { return m_connection != nullptr; }
    // The reply to the request; what the client's advise links deliver meanwhile is passed over.
    qrt::IpcFields Ask(const qrt::IpcFields& request) {
        qrt::IpcFields reply;
        if (!m_connection || !m_connection->Send(qrt::EncodeIpcFields(request)))
            return reply;
        do {
            reply.clear();
            std::vector<BYTE> message;
            if (!PumpUntil(
                    [&] { return m_connection->Receive(message, 0) || GetLastError() != ERROR_TIMEOUT; }) ||
                !qrt::DecodeIpcFields(message, reply))
                return {};
        } while (!reply.empty() && reply[0] == "advise");
        return reply;
    }
    // A DDE conversation on the topic: its number, "" when the topic is not served.
    std::string Converse(const std::string& topic) {
        const qrt::IpcFields reply = Ask({"dde", "connect", "QRTTERM", topic});
        return reply.size() == 2 && reply[0] == "ok" ? reply[1] : std::string();
    }
    void Leave() { m_connection.reset(); }

private:
    std::unique_ptr<qrt::IpcConnection> m_connection;
};

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex = "hex:";
    for (unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

class AutomationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            GTEST_SKIP() << "inetutils telnetd is not installed";
        qrt::ui::ResetAutomation();
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils);
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
        m_app.m_strCommandText = "-name=127.0.0.1";
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
        ASSERT_NE(m_frame, nullptr);
        m_document = m_app.GetActiveSessionDocument();
        ASSERT_NE(m_document, nullptr);
        m_document->GetConnectInfo()->SetProtocolName("telnet");
        const std::vector<BYTE> data = TelnetData(m_peer->Port(), false);
        m_document->GetConnectInfo()->SetProtocolData(
            reinterpret_cast<const str_protocol_data*>(data.data()));
        m_path = qrt::test::TestHome() + "/Automated.zzt";
        m_document->SetPathName(m_path.c_str(), FALSE);
    }
    void TearDown() override {
        if (!m_frame)
            return;
        if (CZnltermDoc* document = m_app.GetActiveSessionDocument()) {
            document->CloseConnection(TRUE);
            document->SetModifiedFlag(FALSE);
        }
        if (m_app.m_pMainWnd && m_app.m_pMainWnd->GetSafeHwnd())
            m_app.m_pMainWnd->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        m_app.ExitInstance();
        AfxOleSetUserCtrl(TRUE);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }
    bool PageShows(const std::string& text) {
        return PumpUntil([&] { return ScreenText(m_document->GetTeData()).find(text) != std::string::npos; },
                         20000);
    }
    void Type(const std::string& text) {
        m_document->SendToHost(text.data(), static_cast<UINT>(text.size()), CZnltermDoc::kLearnPlain, FALSE,
                               FALSE);
    }
    // The bytes the host's terminal line receives while `send` runs, up to a "~", in hex: the line is
    // raw (no echo, no line editing, a carriage return kept as it came) while the host reads them.
    std::string HostReceives(const std::function<void()>& send) {
        const std::string round = std::to_string(++m_round);
        const std::string file = qrt::test::TestHome() + "/received-" + round;
        Type("stty raw -echo; printf 'raw-%s.\\r\\n' " + round +
             "; perl -e 'binmode STDIN; $/ = \"~\"; print unpack(\"H*\", scalar <STDIN>)' > " + file +
             "; stty sane; printf 'logged-%s.\\n' " + round + "\r");
        if (!PageShows("raw-" + round + "."))
            return "(the host did not start reading)";
        send();
        if (!PageShows("logged-" + round + ".")) {
            Type("~"); // the next round finds the shell again
            PageShows("logged-" + round + ".");
            return "(no \"~\" reached the host) " + qrt::test::ReadFile(file);
        }
        return qrt::test::ReadFile(file);
    }

    std::unique_ptr<TelnetPeer> m_peer;
    CZnltermApp m_app;
    CMainFrame* m_frame = nullptr;
    CZnltermDoc* m_document = nullptr;
    std::string m_path;
    int m_round = 0;
};

TEST_F(AutomationEndToEnd, ClientCallsTheDocumentAndTheSessionObjectAndWatchesEvents) {
    Result r = RunClient({"call", "document", "Connect"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "TRUE\n");
    ASSERT_TRUE(m_document->IsConnected());

    ASSERT_EQ(RunClient({"put", "document", "szWriteBuffer", "echo auto-$((6*7))\r"}).code, 0);
    r = RunClient({"call", "document", "SendData"});
    EXPECT_EQ(r.out, "TRUE\n");
    ASSERT_TRUE(PageShows("auto-42")) << ScreenText(m_document->GetTeData());
    EXPECT_EQ(RunClient({"call", "document", "GetRectChars", "0", "0", "80", "24"}).out, "TRUE\n");
    EXPECT_NE(RunClient({"get", "document", "szReadBuffer"}).out.find("auto-42"), std::string::npos);

    EXPECT_EQ(RunClient({"get", "session", "Lines"}).out, "24\n");
    EXPECT_EQ(RunClient({"get", "session", "Connected"}).out, "TRUE\n");
    EXPECT_TRUE(AfxOleGetUserCtrl()) << "a client of the window the user sees took the user's control";
    EXPECT_FALSE(m_document->IsRemoteControlled());
    ASSERT_EQ(RunClient({"call", "session", "SendKeys", "echo keys-$((1+1))\r"}).code, 0);
    ASSERT_TRUE(PageShows("keys-2"));
    ASSERT_EQ(RunClient({"call", "session", "SendData", Hex(std::string("echo bytes-$((2+2))\r"))}).code, 0);
    ASSERT_TRUE(PageShows("bytes-4"));

    // The watcher is advised once the session object has the server's sink; then output makes events.
    Client watcher({"watch", "5"});
    CZnlteATL* session = CSessionAutomation::Find(*m_document)->GetDispatchObject().GetSessionObject();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return session->m_events.SinkCount() > 0; }));
    Type("seq 1 40\r");
    ASSERT_EQ(watcher.Wait(), 0);
    EXPECT_NE(watcher.Output().find("ScreenUpdate\t"), std::string::npos) << watcher.Output();

    r = RunClient({"call", "document", "NoSuchMember"});
    EXPECT_EQ(r.code, 1) << "an unknown member is an error, not a result";
    // A host given as bytes is judged as its text is: the client prints why it was refused.
    const CString kept = m_document->GetConnectInfo()->GetHostName();
    for (const auto& [object, member] : {std::pair{"session", "HostName"}, {"document", "RemoteHostName"}}) {
        SCOPED_TRACE(member);
        r = RunClient({"put", object, member, Hex("a..b")}, true);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("qrtautoctl: The host name \"a..b\" has an empty part between its dots"),
                  std::string::npos)
            << r.out;
        r = RunClient({"put", object, member, Hex("b\303\274cher.example")}, true);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("beyond ASCII: a name of another script is typed in its ASCII form"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(m_document->GetConnectInfo()->GetHostName(), kept);
    }
    EXPECT_EQ(RunClient({"call", "document", "Disconnect"}).out, "TRUE\n");
    EXPECT_FALSE(m_document->IsConnected());
    EXPECT_NE(m_frame->GetSafeHwnd(), nullptr) << "the clients' going closed nothing";

    // The window as automation places and shows it, and Quit closes the program's window.
    RECT byHand{};
    m_frame->MoveWindow(15, 25, 600, 400, TRUE);
    m_frame->GetWindowRect(&byHand);
    m_frame->MoveWindow(200, 200, 300, 200, TRUE);
    EXPECT_EQ(RunClient({"call", "document", "MoveWindow", "15", "25", "600", "400"}).out, "TRUE\n");
    RECT moved{};
    m_frame->GetWindowRect(&moved);
    EXPECT_EQ((std::vector<LONG>{moved.left, moved.top, moved.right, moved.bottom}),
              (std::vector<LONG>{byHand.left, byHand.top, byHand.right, byHand.bottom}));
    HeldClient holder;
    ASSERT_TRUE(holder.Connected());
    EXPECT_EQ(holder.Ask({"invoke", "document", "method", "ShowWindow", "s0"}),
              (qrt::IpcFields{"ok", "TRUE"}));
    EXPECT_FALSE(m_frame->IsWindowVisible());
    EXPECT_EQ(RunClient({"call", "document", "ShowWindow", "1"}).out, "TRUE\n");
    EXPECT_TRUE(m_frame->IsWindowVisible());
    // Started silent, the program keeps its window hidden at every activation; asked to show it, shows it.
    EXPECT_EQ(holder.Ask({"invoke", "document", "method", "ShowWindow", "s0"}),
              (qrt::IpcFields{"ok", "TRUE"}));
    m_app.m_CommandLine.m_bSilent = TRUE;
    EXPECT_EQ(RunClient({"call", "document", "ShowWindow", "1"}).out, "TRUE\n");
    EXPECT_TRUE(m_frame->IsWindowVisible());
    m_app.m_CommandLine.m_bSilent = FALSE;
    // Quit closes at once even where a person closing the window would first send the closure sequence.
    ASSERT_EQ(m_document->OpenConnection(), 1);
    m_document->GetClosureInfo()->SetSendSequence(TRUE, "exit^M");
    AfxOleSetUserCtrl(TRUE);
    m_document->SetModifiedFlag(FALSE);
    const HWND frame = m_frame->GetSafeHwnd();
    EXPECT_EQ(RunClient({"call", "document", "Quit"}).out, "TRUE\n");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); })) << "Quit closes the main window";
    m_frame = nullptr;
}

// A client's close that a hold leaves to the person (unsaved changes, a THEOS host transfer) is answered
// at once as not done (Quit FALSE, the execute refused) and sends the host nothing: not the closure
// sequence before the person has answered, nor after the person kept the session open. The host's shell
// runs the closure sequence as a command, so it would leave its file.
TEST_F(AutomationEndToEnd, AClientsCloseLeftToThePersonSendsTheHostNothing) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    const std::string sent = qrt::test::TestHome() + "/closure-sent";
    m_document->GetClosureInfo()->SetSendSequence(TRUE, ("echo closure >> " + sent + "^M").c_str());
    AfxOleSetUserCtrl(TRUE);
    const HWND frame = m_frame->GetSafeHwnd();
    const struct {
        const char* name;
        std::vector<std::string> args;
        Result answer;
        bool hostTransfer; // else unsaved changes
    } holds[] = {
        {"quit-changed", {"call", "document", "Quit"}, {0, "FALSE\n"}, false},
        {"abort-changed", {"dde", "\"" + m_path + "\"", "execute", "[ABORT]"}, {1, ""}, false},
        {"quit-host-transfer", {"call", "document", "Quit"}, {0, "FALSE\n"}, true},
    };
    const CString emulator = m_document->GetTerminalSettingsRecord().GetEmulatorName();
    int round = 0;
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.name);
        CString asked;
        if (hold.hostTransfer) {
            m_document->GetTerminalSettingsRecord().SetEmulatorName("THEOS");
            m_document->GetTeData()->m_HostFileTransfer.m_nValue1 |= 0x08;
            qrt::ui::ExpectMessageBox(IDOK, &asked); // the word that the transfer refuses the close
        } else {
            m_document->SetModifiedFlag(TRUE);
            qrt::ui::ExpectMessageBox(IDCANCEL, &asked); // the person keeps the session open
        }
        const Result answer = RunClient(hold.args);
        EXPECT_EQ(answer.code, hold.answer.code);
        EXPECT_EQ(answer.out.rfind(hold.answer.out, 0), 0u) << answer.out;
        EXPECT_TRUE(PumpUntil([] { return qrt::ui::PendingScripts() == 0; })) << "the person was not asked";
        EXPECT_NE(asked.find(hold.hostTransfer ? "Reset the current connection" : "Save changes"),
                  CString::npos)
            << asked;
        // What the host was sent has been run by the time a later command's answer shows.
        const std::string after = "after-" + std::to_string(++round);
        Type("echo " + after + "\r");
        ASSERT_TRUE(PageShows(after));
        EXPECT_FALSE(std::filesystem::exists(sent)) << "the closure sequence reached the host";
        EXPECT_TRUE(IsWindow(frame));
        EXPECT_TRUE(m_document->IsConnected());
        m_document->GetTeData()->m_HostFileTransfer.m_nValue1 &= ~0x08;
        m_document->GetTerminalSettingsRecord().SetEmulatorName(emulator.c_str());
    }
}

// Once a client has hidden the window nobody is at the keyboard: a connect that lacks its host fails at
// once without a dialog, and a disconnect leaves the program for the client to go on with.
TEST_F(AutomationEndToEnd, UnderAClientThatHidTheWindowNothingWaitsForAPersonNorEndsTheProgram) {
    HeldClient holder;
    ASSERT_EQ(holder.Ask({"invoke", "document", "method", "ShowWindow", "s0"}),
              (qrt::IpcFields{"ok", "TRUE"}));
    const CString host = m_document->GetConnectInfo()->GetHostName();
    m_document->GetConnectInfo()->SetHostName("");
    Result r = RunClient({"call", "session", "Connect"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("(0x80004005)"), std::string::npos) << r.out;
    EXPECT_FALSE(m_document->IsConnected());
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << "no window was opened";

    m_document->GetConnectInfo()->SetHostName(host.c_str());
    m_document->GetClosureInfo()->SetCloseOnDisconnect(TRUE);
    ASSERT_EQ(RunClient({"call", "session", "Connect"}).code, 0);
    ASSERT_TRUE(m_document->IsConnected());
    ASSERT_EQ(RunClient({"call", "session", "Disconnect"}).code, 0);
    EXPECT_FALSE(m_document->IsConnected());
    EXPECT_EQ(RunClient({"get", "session", "Connected"}).out, "FALSE\n") << "the program still answers";
    EXPECT_NE(m_frame->GetSafeHwnd(), nullptr);
}

TEST_F(AutomationEndToEnd, DdeConversationsPokeRequestAdviseAndExecute) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    CString topic = "\"" + m_path + "\"";
    std::transform(topic.begin(), topic.end(), topic.begin(),
                   [](unsigned char c) { return std::tolower(c); });

    // A poke's closing CR LF is dropped; a carriage return alone runs the command.
    ASSERT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream",
                         Hex("stty -echo; PS1=ready-; echo poked-$((2+3))\r")})
                  .code,
              0);
    // The new prompt is the last thing the host writes before the advise loop starts.
    ASSERT_TRUE(PageShows("poked-5\nready-")) << ScreenText(m_document->GetTeData());
    Result r = RunClient({"dde", topic, "request", "X1Y1L80H24"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("poked-5"), std::string::npos) << r.out;
    EXPECT_EQ(RunClient({"dde", "\"/no/such/session.zzt\"", "request", "X1Y1L1H1"}).code, 3);
    // A text longer than may wait to be typed is refused with the reason and the limit.
    r = RunClient({"dde", topic, "poke", "QRTDDEStream", std::string(70000, 'x')}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("too long"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("at most 65536"), std::string::npos) << r.out;

    // The view's Copy also offers a link to the copied cells.
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->OnSelectAll();
    view->OnEditCopy();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE link = GetClipboardData(RegisterClipboardFormat("Link"));
    ASSERT_NE(link, nullptr);
    CString upper = topic;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    const CString expected = CString("QRTTERM") + '\0' + upper + '\0' + "LX1Y1L80H24" + '\0' + '\0';
    EXPECT_EQ(CString(static_cast<const char*>(GlobalLock(link)), expected.size()), expected);
    GlobalUnlock(link);
    CloseClipboard();

    // With the host's echo off, one printf is one block: the first advise carries it.
    // The stream serves each client in turn: the first one's going leaves it for the next.
    const CDdeTopic& dde = CSessionAutomation::Find(*m_document)->GetDdeTopic();
    for (const std::string word : {"streamed", "again"}) {
        Client stream({"dde", topic, "advise", "QRTDDEStream", "1"});
        ASSERT_TRUE(PumpUntil([&] {
            const CDdeItem* item = dde.FindItem("QRTDDEStream");
            return item && item->m_nLinks > 0;
        })) << word;
        Type("printf '" + word + "-%s\\n' ok\r");
        ASSERT_EQ(stream.Wait(), 0) << word;
        EXPECT_NE(stream.Output().find(word + "-ok"), std::string::npos) << stream.Output();
    }

    // The frame lands where moving it by hand puts it.
    auto place = [&] {
        RECT r{};
        m_frame->GetWindowRect(&r);
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    m_frame->MoveWindow(100, 100, 300, 200, TRUE);
    const std::vector<LONG> before = place();
    ASSERT_EQ(RunClient({"dde", topic, "execute", "[MOVE(10,20,640,480)]"}).code, 0);
    const std::vector<LONG> moved = place();
    EXPECT_NE(moved, before);
    m_frame->MoveWindow(10, 20, 640, 480, TRUE);
    EXPECT_EQ(moved, place());
    // A client's sizes stop at what the screens can show; the window system would keep a picture of
    // all of it.
    const int screensWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screensHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (const char* command : {"[MOVE(0,0,5000,4000)]", "[MOVE(1,1,2147483647,2147483647)]",
                                "[MOVE(-2147483647,-2147483647,5,5)]"}) {
        ASSERT_EQ(RunClient({"dde", topic, "execute", command}).code, 0) << command;
        const std::vector<LONG> fitted = place();
        EXPECT_LE(fitted[2] - fitted[0], screensWidth) << command;
        EXPECT_LE(fitted[3] - fitted[1], screensHeight) << command;
        EXPECT_GT(fitted[2], -screensWidth) << command;
    }
    EXPECT_EQ(RunClient({"call", "document", "MoveWindow", "0", "0", "32767", "32767"}).out, "TRUE\n");
    EXPECT_LE(place()[2] - place()[0], screensWidth);
    // A window of no size would be taken off the screen: refused, and the window stays where it was.
    const std::vector<LONG> kept = place();
    EXPECT_EQ(RunClient({"dde", topic, "execute", "[MOVE(0,0,0,0)]"}).code, 1);
    EXPECT_EQ(RunClient({"call", "document", "MoveWindow", "0", "0", "0", "0"}).out, "FALSE\n");
    EXPECT_EQ(place(), kept);
    EXPECT_TRUE(m_frame->IsWindowVisible());
    // The window is hidden by a client that stays, as a program holding its conversation does.
    HeldClient holder;
    const std::string conversation = holder.Converse(topic);
    ASSERT_NE(conversation, "");
    ASSERT_EQ(holder.Ask({"dde", "execute", conversation, "[SHOW(0)]"}), qrt::IpcFields{"ok"});
    EXPECT_FALSE(m_frame->IsWindowVisible());
    ASSERT_EQ(RunClient({"dde", topic, "execute", "[SHOW(1)]"}).code, 0);
    EXPECT_TRUE(m_frame->IsWindowVisible());
    EXPECT_EQ(RunClient({"dde", topic, "execute", "[move(1,2,3,4)]"}).code, 1);
    // Every way of showing the window gives the person back the questions that a client hiding it took.
    for (const std::vector<std::string>& show :
         {std::vector<std::string>{"dde", topic, "execute", "[SHOW(1)]"},
          std::vector<std::string>{"call", "document", "ShowWindow", "1"},
          std::vector<std::string>{"put", "session", "Visible", "1"}}) {
        ASSERT_EQ(holder.Ask({"invoke", "document", "method", "ShowWindow", "s0"}),
                  (qrt::IpcFields{"ok", "TRUE"}));
        ASSERT_FALSE(AfxOleGetUserCtrl());
        ASSERT_EQ(RunClient(show).code, 0) << show.back();
        EXPECT_TRUE(m_frame->IsWindowVisible()) << show.back();
        EXPECT_TRUE(AfxOleGetUserCtrl()) << show.back() << " left the terminal answering its own questions";
    }
    // Only the first command of an execute is carried out, and its answer is that it was.
    EXPECT_EQ(holder.Ask({"dde", "execute", conversation, "[SHOW(0)][ABORT]"}), qrt::IpcFields{"ok"});
    EXPECT_FALSE(m_frame->IsWindowVisible());
    EXPECT_EQ(RunClient({"dde", topic, "execute", "[SHOW(1)"}).code, 0);
    EXPECT_TRUE(m_frame->IsWindowVisible());
    EXPECT_TRUE(IsWindow(m_frame->GetSafeHwnd())) << "the ABORT after the first command closed the window";

    m_document->CloseConnection(TRUE);
    m_document->SetModifiedFlag(FALSE);
    const HWND frame = m_frame->GetSafeHwnd();
    ASSERT_EQ(RunClient({"dde", topic, "execute", "[ABORT]"}).code, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); })) << "ABORT closes the main window";
    m_frame = nullptr;
}

// A line-order region whose last row ends left of its first column (as the link of a selection made
// backwards names one) is that text, to a request and to an advise loop; no request of a client, whatever
// its numbers, ends the program.
TEST_F(AutomationEndToEnd, LineOrderRegionsEndingLeftOfTheirStartAreText) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    const CString topic = "\"" + m_path + "\"";
    Type("stty -echo; PS1=; clear; printf 'abcdefgh\\nABCDEFGH\\n'\r");
    ASSERT_TRUE(PumpUntil([&] {
        return ScreenText(m_document->GetTeData()).rfind("abcdefgh\nABCDEFGH\n", 0) == 0;
    })) << ScreenText(m_document->GetTeData());
    const std::string row(72, ' '); // the rest of a row of 80 from its third column
    const struct {
        const char* item;
        std::string text;
    } requests[] = {
        {"LX3Y1L-2H2", "cdefgh" + row + "\r\n"},
        {"LX3Y1L-2H3", "cdefgh" + row + "\r\nABCDEFGH" + row + "\r\n"},
        {"LX3Y1L-9H2", "cdefgh" + row + "\r\n"},
        {"LX5Y2L-1H1", ""},
        {"LX3Y1L2H2", "cdefgh" + row + "\r\nABCD"},
    };
    for (const auto& request : requests) {
        const Result r = RunClient({"dde", topic, "request", request.item}, true);
        EXPECT_EQ(r.code, 0) << request.item << ": " << r.out;
        EXPECT_EQ(r.out, request.text + "\n") << request.item;
    }
    Client advised({"dde", topic, "advise", "LX3Y1L-2H2", "1"});
    const CDdeTopic& dde = CSessionAutomation::Find(*m_document)->GetDdeTopic();
    ASSERT_TRUE(PumpUntil([&] {
        const CDdeItem* item = dde.FindItem("LX3Y1L-2H2");
        return item && item->m_nLinks > 0;
    }));
    Type("printf '\\033[Hxyzxyzxy'\r");
    ASSERT_EQ(advised.Wait(), 0) << advised.Output();
    // The region as it changed: from the first row's third column, where the host's "z" now stands.
    EXPECT_EQ(advised.Output().rfind("z", 0), 0u) << advised.Output();
    EXPECT_NE(advised.Output().find("\r\n"), std::string::npos) << advised.Output();
    EXPECT_EQ(RunClient({"get", "session", "Lines"}).out, "24\n") << "the program answers on";
    EXPECT_TRUE(m_document->IsConnected());
}

// A window that a client hid is the person's again once that client has gone: a program that keeps it
// hidden holds its connection. qrtautoctl is a client for one command.
TEST_F(AutomationEndToEnd, AWindowAClientHidComesBackWhenTheClientGoes) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    ASSERT_EQ(RunClient({"put", "session", "Visible", "0"}).code, 0);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->IsWindowVisible() && AfxOleGetUserCtrl(); }))
        << "the window that a client hid stayed hidden after it went";
    HeldClient holder;
    ASSERT_EQ(holder.Ask({"invoke", "session", "put", "Visible", "s0"}), (qrt::IpcFields{"ok", ""}));
    EXPECT_FALSE(m_frame->IsWindowVisible());
    EXPECT_EQ(holder.Ask({"invoke", "session", "get", "Visible"}), (qrt::IpcFields{"ok", "FALSE"}));
    holder.Leave();
    EXPECT_TRUE(PumpUntil([&] { return m_frame->IsWindowVisible() && AfxOleGetUserCtrl(); }));
    EXPECT_TRUE(m_document->IsConnected());
}

// A client that asks for the window hidden while another has hidden it wants it hidden as much: the
// window comes back only when the last of them has gone, whichever way each asked.
TEST_F(AutomationEndToEnd, AWindowTwoClientsHidComesBackWhenBothHaveGone) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    const std::string topic = "\"" + m_path + "\"";
    const CDdeTopic& dde = CSessionAutomation::Find(*m_document)->GetDdeTopic();
    const auto linked = [&] {
        const CDdeItem* item = dde.FindItem("X1Y1L80H1");
        return item && item->m_nLinks > 0;
    };
    const std::vector<std::string> secondHides[] = {
        {"invoke", "session", "put", "Visible", "s0"},
        {"invoke", "document", "method", "ShowWindow", "s0"},
        {"dde", "execute", "CONVERSATION", "[SHOW(0)]"},
    };
    for (std::vector<std::string> hide : secondHides) {
        SCOPED_TRACE(hide[2] + " " + hide[3]);
        // The first client holds an advise link, which goes with it: its end is seen.
        auto first = std::make_unique<HeldClient>();
        const std::string firstConversation = first->Converse(topic);
        ASSERT_EQ(first->Ask({"dde", "advstart", firstConversation, "X1Y1L80H1"}), qrt::IpcFields{"ok"});
        ASSERT_TRUE(linked());
        ASSERT_EQ(first->Ask({"dde", "execute", firstConversation, "[SHOW(0)]"}), qrt::IpcFields{"ok"});
        ASSERT_FALSE(m_frame->IsWindowVisible());
        HeldClient second;
        if (hide[2] == "CONVERSATION")
            hide[2] = second.Converse(topic);
        const qrt::IpcFields answer = second.Ask(qrt::IpcFields(hide.begin(), hide.end()));
        ASSERT_FALSE(answer.empty());
        ASSERT_EQ(answer[0], "ok");
        first.reset();
        ASSERT_TRUE(PumpUntil([&] { return !linked(); }));
        EXPECT_FALSE(m_frame->IsWindowVisible()) << "the window came back while a client wanted it hidden";
        second.Leave();
        EXPECT_TRUE(PumpUntil([&] { return m_frame->IsWindowVisible() && AfxOleGetUserCtrl(); }));
    }
    EXPECT_TRUE(m_document->IsConnected());
}

// A client that reads the host's data itself never holds up the program. Outside stream mode the reader
// thread owns the connection: RetrieveData fails at once, however long the host stays silent. In stream
// mode a silent host gives an empty read at once, and what the host then sends is read, and shown.
TEST_F(AutomationEndToEnd, RetrieveDataNeverWaitsForTheHost) {
    ASSERT_EQ(RunClient({"call", "document", "Connect"}).out, "TRUE\n");
    Type("echo ready-$((3*3))\r");
    ASSERT_TRUE(PageShows("ready-9")) << ScreenText(m_document->GetTeData());
    const auto refusedAtOnce = [&](const char* when) {
        const Result outside = RunClient({"call", "document", "RetrieveData"}, true);
        EXPECT_EQ(outside.code, 0) << when << ": " << outside.out;
        EXPECT_EQ(outside.out, "FALSE\n") << when;
        EXPECT_EQ(RunClient({"get", "session", "Lines"}).out, "24\n") << when;
        return outside.code == 0;
    };
    ASSERT_TRUE(refusedAtOnce("before stream mode"));

    ASSERT_EQ(RunClient({"call", "document", "SetStreamMode"}).out, "TRUE\n");
    const Result silent = RunClient({"call", "document", "RetrieveData"}, true);
    EXPECT_EQ(silent.out, "TRUE\n") << silent.code;
    EXPECT_EQ(RunClient({"get", "document", "szReadBuffer"}).out, "\n");
    Type("echo stream-$((5*5))\r");
    HeldClient reader;
    ASSERT_TRUE(reader.Connected());
    std::string read;
    EXPECT_TRUE(PumpUntil(
        [&] {
            if (reader.Ask({"invoke", "document", "method", "RetrieveData"}) != qrt::IpcFields{"ok", "TRUE"})
                return true;
            const qrt::IpcFields buffer = reader.Ask({"invoke", "document", "get", "szReadBuffer"});
            read += buffer.size() == 2 ? buffer[1] : CString();
            return read.find("stream-25") != std::string::npos;
        },
        20000));
    EXPECT_NE(read.find("stream-25"), std::string::npos) << read;
    EXPECT_TRUE(PageShows("stream-25")) << "the screen follows what the client reads";
    ASSERT_EQ(RunClient({"call", "document", "ResetStreamMode"}).out, "TRUE\n");

    EXPECT_TRUE(refusedAtOnce("after stream mode"));
}

// A usage error is said as one (status 2), whether or not a terminal runs.
TEST_F(AutomationEndToEnd, UsageErrorsAreUsageErrorsWithNoTerminalRunning) {
    const std::string nowhere = qrt::test::TestHome() + "/no-terminal-runs";
    std::filesystem::create_directories(nowhere);
    std::filesystem::permissions(nowhere, std::filesystem::perms::owner_all);
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"bogus", 2},
        {"--zzz", 2},
        {"call", 2},
        {"get session", 2},
        {"put session Visible", 2},
        {"dde '\"/x.zzt\"' request", 2},
        {"dde '\"/x.zzt\"' frob X1Y1L1H1", 2},
        // Values that are no whole number from 1, an object there is not, an option without its value.
        {"watch abc", 2},
        {"watch 0", 2},
        {"--pid abc get session Lines", 2},
        {"--pid -5 get session Lines", 2},
        {"--timeout abc get session Lines", 2},
        {"--timeout 99999999999 get session Lines", 2},
        {"dde '\"/x.zzt\"' advise X1Y1L1H1 abc", 2},
        {"call foo Bar", 2},
        {"--lpd get session Lines", 2},
        {"call document Connect --pid", 2},
        {"get session Lines --timeout", 2},
        {"get session Lines", 3},
        {"--pid 1 --timeout 500 watch 2", 3},
        {"dde '\"/x.zzt\"' request X1Y1L1H1", 3},
    };
    for (const auto& c : cases) {
        Client client(Client::Pasted{},
                      "XDG_RUNTIME_DIR='" + nowhere + "' '" + qrt::test::BinaryDir() + "/qrtautoctl' " +
                          c.args,
                      nowhere);
        EXPECT_EQ(client.Wait(), c.status) << c.args << ": " << client.Output();
    }
}

// Started for automation, the terminal has no session until a client asks for one: the client's first
// call makes it, its window hidden and nobody at it, until a client shows the window.
TEST(AutomationStart, AClientsFirstCallMakesTheSessionOfATerminalStartedForAutomation) {
    qrt::ui::ResetAutomation();
    CZnltermApp app;
    app.m_strCommandText = "-Automation";
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetActiveSessionDocument(), nullptr);
    const Result lines = RunClient({"get", "session", "Lines"}, true);
    EXPECT_EQ(lines.code, 0) << lines.out;
    EXPECT_EQ(lines.out, "24\n");
    EXPECT_NE(app.GetActiveSessionDocument(), nullptr);
    ASSERT_NE(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(app.m_pMainWnd->IsWindowVisible());
    EXPECT_FALSE(AfxOleGetUserCtrl());
    EXPECT_EQ(RunClient({"get", "document", "ProtocolName"}).code, 0) << "the same session answers";
    EXPECT_EQ(RunClient({"call", "document", "ShowWindow", "1"}).out, "TRUE\n");
    EXPECT_TRUE(app.m_pMainWnd->IsWindowVisible());
    EXPECT_TRUE(AfxOleGetUserCtrl());
    if (CZnltermDoc* document = app.GetActiveSessionDocument())
        document->SetModifiedFlag(FALSE);
    if (app.m_pMainWnd && app.m_pMainWnd->GetSafeHwnd())
        app.m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    AfxOleSetUserCtrl(TRUE);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    qrt::ui::ResetAutomation();
}

// A long text from a client goes out a piece at a time while the window stays live: a key typed as it
// starts reaches the host between the pieces, not after the whole text.
TEST_F(AutomationEndToEnd, ALongSendKeepsTheWindowLive) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    const std::string file = qrt::test::TestHome() + "/received.txt";
    Type("stty -echo; IFS= read -r line; printf '%s\\n' \"$line\" > " + file + "; echo read-$((2+3))\r");
    ASSERT_EQ(RunClient({"get", "session", "Lines"}).code, 0);
    CZnlteATL* session = CSessionAutomation::Find(*m_document)->GetDispatchObject().GetSessionObject();
    ASSERT_NE(session, nullptr);
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    QCoreApplication::postEvent(
        view->GetWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
    QCoreApplication::postEvent(
        view->GetWidget(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
    const std::string text = std::string(400, 'x') + "\r";
    BSTR keys = SysAllocString(Utf8ToUtf16(text).c_str());
    EXPECT_EQ(session->SendKeys(keys), S_OK);
    SysFreeString(keys);
    // The call answers once the text waits to be typed; the program's loop (the toolkit's events and the
    // queue's, as here) sends it while the key is taken.
    const auto deadline = qrt::test::Deadline(20000);
    while (ScreenText(m_document->GetTeData()).find("read-5") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        qrt::ui::ProcessPendingEvents();
        pollfd wake{qrt::GetMessageQueueWakeFd(), POLLIN, 0};
        if (poll(&wake, 1, 5) > 0)
            qrt::AcknowledgeMessageQueueWake();
    }
    ASSERT_TRUE(PageShows("read-5")) << ScreenText(m_document->GetTeData());
    const std::string received = qrt::test::ReadFile(file);
    EXPECT_EQ(received.size(), 402u) << received;
    const size_t typed = received.find('k');
    ASSERT_NE(typed, std::string::npos) << received;
    EXPECT_LT(typed, 400u) << "the key waited for the whole text";
}

// A text that must wait for room longer than the client waits for its answer is not typed once the
// client has been told the call failed: a script that tries again would otherwise send it twice.
TEST_F(AutomationEndToEnd, ASendKeysTheClientGaveUpOnIsNeverTyped) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    ASSERT_EQ(RunClient({"get", "session", "Lines"}).code, 0);
    CZnlteATL* session = CSessionAutomation::Find(*m_document)->GetDispatchObject().GetSessionObject();
    ASSERT_NE(session, nullptr);
    CTypedTextQueue& queue = CSessionAutomation::Find(*m_document)->GetTypedTextQueue();
    BSTR fill = SysAllocString(Utf8ToUtf16(std::string(CTypedTextQueue::kCapacity, 'x')).c_str());
    ASSERT_EQ(session->SendKeys(fill), S_OK);
    SysFreeString(fill);
    // The queue only shrinks unless the late text joins it (a little typed first, so that it would
    // show).
    constexpr std::size_t kLate = 6000;
    ASSERT_TRUE(PumpUntil([&] { return queue.Waiting() + kLate / 8 < CTypedTextQueue::kCapacity; }, 20000));
    std::size_t last = queue.Waiting();
    bool grew = false;
    const auto shrinks = [&] {
        grew = grew || queue.Waiting() > last;
        last = queue.Waiting();
    };
    // Room for it comes after about seven seconds of typing; the client waits three.
    Client late(Client::Unchosen{}, {"--pid", std::to_string(getpid()), "--timeout", "3000", "call",
                                     "session", "SendKeys", std::string(kLate, 'L')});
    EXPECT_EQ(late.Wait(), 1);
    // The session's own refusal, not the client's giving up.
    EXPECT_EQ(late.Output().find("no answer in time"), std::string::npos) << late.Output();
    // Until well past the time the room came.
    EXPECT_TRUE(PumpUntil(
        [&] {
            shrinks();
            return queue.Waiting() + 2 * kLate < CTypedTextQueue::kCapacity;
        },
        60000));
    EXPECT_FALSE(grew) << "the text of the call that failed was queued afterwards";
    m_document->CloseConnection(TRUE);
}

// A wait for room that something holds past the caller's time (a box the user leaves open) ends with the
// call refused, even when the room is there by then: the caller has been told the call failed.
TEST_F(AutomationEndToEnd, RoomFoundAfterTheCallersTimeIsNotTaken) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    ASSERT_EQ(RunClient({"get", "session", "Lines"}).code, 0);
    CZnlteATL* session = CSessionAutomation::Find(*m_document)->GetDispatchObject().GetSessionObject();
    ASSERT_NE(session, nullptr);
    static CTypedTextQueue* queue = nullptr;
    queue = &CSessionAutomation::Find(*m_document)->GetTypedTextQueue();
    BSTR fill = SysAllocString(Utf8ToUtf16(std::string(CTypedTextQueue::kCapacity, 'x')).c_str());
    ASSERT_EQ(session->SendKeys(fill), S_OK);
    SysFreeString(fill);
    static constexpr std::size_t kLate = 100;
    static ULONGLONG deadline = 0;
    deadline = GetTickCount64() + 200;
    const UINT_PTR holder = ::SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        PumpUntil(
            [] {
                return GetTickCount64() > deadline && queue->Waiting() + kLate <= CTypedTextQueue::kCapacity;
            },
            20000);
    });
    ASSERT_NE(holder, 0u);
    CTypedTextQueue::Result result;
    {
        const CTypedTextQueue::CallDeadline call(deadline);
        result = queue->Add(std::string(kLate, 'L'), TRUE);
    }
    EXPECT_EQ(result, CTypedTextQueue::Result::TooLate);
    m_document->CloseConnection(TRUE);
}

// Keys as the window system delivers them to the view: a press and a release with the character (of
// the UTF-8 text).
void TypeIntoView(CZnltermView& view, const std::string& text) {
    for (const char16_t c : Utf8ToUtf16(text)) {
        const int key = c == '\r'              ? int{Qt::Key_Return}
                        : c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a')
                        : c < 0x80             ? int{c}
                                               : int{Qt::Key_unknown};
        const QString characters = QString(QChar(c));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, characters);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, characters);
        QCoreApplication::sendEvent(view.GetWidget(), &press);
        QCoreApplication::sendEvent(view.GetWidget(), &release);
    }
}

// A client's text (UTF-8, as it reads the screen) reaches the host as the same text typed at the keyboard
// would, in each emulation: a character it has a byte for as that byte, a control character as itself,
// one it cannot send left out with a beep; whether the client sends keys, Unicode, the document's write
// buffer or a DDE poke, and so does a paste.
TEST_F(AutomationEndToEnd, TextFromClientsReachesTheHostAsTheSameTextTyped) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    const CString topic = "\"" + m_path + "\"";
    static std::atomic<int> rung{0};
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    // '#', u-umlaut, euro, U+4E2D, a carriage return and the host's end mark.
    const std::string text = "#\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD\r~";
    const struct {
        const char* name;
        std::function<void()> send;
    } clients[] = {
        {"SendKeys",
         [&] {
             EXPECT_EQ(RunClient({"call", "session", "SendKeys", text}).code, 0);
         }},
        {"SendUnicode",
         [&] {
             EXPECT_EQ(RunClient({"call", "session", "SendUnicode", text}).code, 0);
         }},
        {"SendData",
         [&] {
             EXPECT_EQ(RunClient({"put", "document", "szWriteBuffer", text}).code, 0);
             EXPECT_EQ(RunClient({"call", "document", "SendData"}).out, "TRUE\n");
         }},
        {"poke",
         [&] {
             EXPECT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream", Hex(text)}).code, 0);
         }},
        // The person's own paste goes the same way.
        {"paste",
         [&] {
             const std::u16string units = Utf8ToUtf16(text);
             HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(char16_t));
             auto* copy = static_cast<char16_t*>(GlobalLock(block));
             std::copy(units.begin(), units.end(), copy);
             copy[units.size()] = 0;
             GlobalUnlock(block);
             ASSERT_TRUE(OpenClipboard(nullptr));
             EmptyClipboard();
             SetClipboardData(CF_UNICODETEXT, block);
             CloseClipboard();
             view->OnEditPaste();
         }},
    };
    const struct {
        const char* emulator;
        const char* typed; // what the host receives, in hex
        int beeps;
    } types[] = {
        {"VT100", "230d7e", 3},   // no character beyond ASCII
        {"VT220", "23fc0d7e", 2}, // u-umlaut in the supplemental set
        {"WY60", "230d7e", 3},    // its set has U-umlaut, not u-umlaut
    };
    for (const auto& type : types) {
        m_document->LoadEmulator(type.emulator, nullptr);
        int before = rung;
        const std::string typed = HostReceives([&] { TypeIntoView(*view, text); });
        EXPECT_EQ(typed, type.typed) << type.emulator << " typed";
        EXPECT_EQ(rung - before, type.beeps) << type.emulator << " typed";
        for (const auto& client : clients) {
            before = rung;
            EXPECT_EQ(HostReceives(client.send), typed) << type.emulator << " " << client.name;
            EXPECT_EQ(rung - before, type.beeps) << type.emulator << " " << client.name;
        }
    }
    SetDesktopBell(nullptr);
}

// Text a client reads from the screen (a DDE request, GetRectChars) and sends again (a poke, SendKeys)
// reaches the host as the same text typed: both directions speak UTF-8 (a poke that is not UTF-8 is
// Latin-1).
TEST_F(AutomationEndToEnd, TextReadBackAndSentAgainArrivesUnchanged) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    m_document->LoadEmulator("VT220", nullptr);
    const CString topic = "\"" + m_path + "\"";
    // The host shows '<', u-umlaut (in the supplemental set) and its end mark in the top left corner.
    const std::string shown = "<\xC3\xBC~";
    const std::string showIt = "printf '\\033[2J\\033[H<\\374~\\r\\n\\n\\n'\r";
    const auto withoutNewline = [](std::string text) {
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
    Type(showIt);
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document->GetTeData()).rfind("< ~", 0) == 0; }, 20000));
    Result read = RunClient({"dde", topic, "request", "X1Y1L3H1"});
    ASSERT_EQ(read.code, 0);
    EXPECT_EQ(withoutNewline(read.out), shown);
    std::string received = HostReceives([&] {
        EXPECT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream", withoutNewline(read.out)}).code, 0);
    });
    EXPECT_EQ(received, "3cfc7e") << "poked back";

    Type(showIt);
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document->GetTeData()).rfind("< ~", 0) == 0; }, 20000));
    EXPECT_EQ(RunClient({"call", "document", "GetRectChars", "0", "0", "3", "1"}).out, "TRUE\n");
    read = RunClient({"get", "document", "szReadBuffer"});
    EXPECT_EQ(withoutNewline(read.out), shown);
    received = HostReceives([&] {
        EXPECT_EQ(RunClient({"call", "session", "SendKeys", withoutNewline(read.out)}).code, 0);
    });
    EXPECT_EQ(received, "3cfc7e") << "sent back as keys";

    // An older client pokes its text in Latin-1: the same characters go.
    received = HostReceives([&] {
        EXPECT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream", Hex("<\xFC~")}).code, 0);
    });
    EXPECT_EQ(received, "3cfc7e") << "poked in Latin-1";
    // So does its write buffer, given as text or as bytes, and the write buffer that qrtautoctl fills
    // with hex: bytes.
    for (const char kind : {'s', 'b'}) {
        received = HostReceives([&] {
            HeldClient client;
            EXPECT_EQ(
                client.Ask({"invoke", "document", "put", "szWriteBuffer", kind + std::string("<\xFC~")}),
                (qrt::IpcFields{"ok", ""}));
            EXPECT_EQ(client.Ask({"invoke", "document", "method", "SendData"}),
                      (qrt::IpcFields{"ok", "TRUE"}));
        });
        EXPECT_EQ(received, "3cfc7e") << "a write buffer in Latin-1 given as " << kind;
    }
    received = HostReceives([&] {
        EXPECT_EQ(RunClient({"put", "document", "szWriteBuffer", Hex("<\xC3\xBC~")}, true).code, 0);
        EXPECT_EQ(RunClient({"call", "document", "SendData"}).out, "TRUE\n");
    });
    EXPECT_EQ(received, "3cfc7e") << "a write buffer of hex: bytes";
    // SendKeys and SendUnicode take the bytes of a text as the write buffer does: Latin-1, or UTF-8 up to
    // its NUL.
    for (const char* member : {"SendKeys", "SendUnicode"}) {
        received = HostReceives([&] {
            EXPECT_EQ(RunClient({"call", "session", member, Hex("<\xFC")}, true).code, 0) << member;
            EXPECT_EQ(RunClient({"call", "session", member, Hex(std::string("\xC3\xBC\0zz", 5))}).code, 0);
            EXPECT_EQ(RunClient({"call", "session", member, "hex:7e"}).code, 0);
        });
        EXPECT_EQ(received, "3cfcfc7e") << member << " of hex: bytes";
    }
    // A text ends at its first NUL, in a poke and in the write buffer alike.
    received = HostReceives([&] {
        EXPECT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream", Hex(std::string("<\xFC\0zz", 5))}).code,
                  0);
        EXPECT_EQ(RunClient({"put", "document", "szWriteBuffer", Hex(std::string("~\0zz", 4))}).code, 0);
        EXPECT_EQ(RunClient({"call", "document", "SendData"}).out, "TRUE\n");
    });
    EXPECT_EQ(received, "3cfc7e") << "what follows a NUL was sent";

    // The host's own bytes, taken over in stream mode: a byte of the terminal's 8-bit set that is no
    // UTF-8 reaches the client as its character, not as a replacement character, and goes back as typed.
    ASSERT_EQ(RunClient({"call", "document", "SetStreamMode"}).out, "TRUE\n");
    Type("printf '\\074\\374\\076\\n'\r");
    std::string taken;
    for (const auto deadline = qrt::test::Deadline(20000);
         taken.find('>') == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
        RunClient({"call", "document", "RetrieveData"});
        taken += withoutNewline(RunClient({"get", "document", "szReadBuffer"}).out);
    }
    EXPECT_EQ(RunClient({"call", "document", "ResetStreamMode"}).out, "TRUE\n");
    const std::size_t start = taken.find('<');
    ASSERT_NE(start, std::string::npos) << taken;
    const std::string retrieved = taken.substr(start, taken.find('>', start) + 1 - start);
    EXPECT_EQ(retrieved, shown.substr(0, 3) + ">") << "retrieved";
    received = HostReceives([&] {
        EXPECT_EQ(RunClient({"dde", topic, "poke", "QRTDDEStream", retrieved + "~"}).code, 0);
    });
    EXPECT_EQ(received, "3cfc3e7e") << "retrieved and poked back";
}

// Screen text that goes into a sequence for the host (the marked text of a toolbar button or a
// popup-menu entry, the text a screen rule found) reaches the host as the same text typed, in each
// emulation, while the sequence's own notation goes as written; screen text inside a key token names
// the key.
TEST_F(AutomationEndToEnd, ScreenTextInASequenceReachesTheHostAsTheSameTextTyped) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    static std::atomic<int> rung{0};
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    // A rule makes text in square brackets a hot spot: one that sends the text, a carriage return and
    // the host's end mark, and one that presses the key the text names.
    CParseDetails rules;
    for (const char* action : {"<P1>\\r~", "<KEY(<P1>)>~"}) {
        auto rule = std::make_unique<CActiveRule>();
        rule->FindText =
            action[1] == 'P' ? "<NH>[</NH><P1><*!]></P1><NH>]</NH>" : "<NH>{</NH><P1><*!}></P1><NH>}</NH>";
        rule->ActionType = OPERATION_SEQUENCE;
        rule->ActionText = action;
        rule->PerformRuleCompilations();
        rules.Rules.push_back(std::move(rule));
    }
    rules.OptimizePages();
    const std::string rulesFile = qrt::test::TestHome() + "/screen-text.zzr";
    ASSERT_TRUE(rules.ArchiveToFile(rulesFile.c_str()));
    ASSERT_TRUE(m_document->ReloadRules(rulesFile.c_str(), nullptr));
    // A toolbar button and a popup-menu entry with the same sequence, as their dialog stores it.
    for (CMenuCustomData* entries : {&m_document->GetConfigToolbar(), &m_document->GetPopupMenu()}) {
        auto entry = std::make_unique<CceSendSequence>();
        entry->SetSequence("<P1>\r~");
        entries->GetUserEntries().push_back(std::move(entry));
    }
    const UINT button = static_cast<UINT>(m_document->GetConfigToolbar().GetBaseCommandID());
    const UINT menuEntry = static_cast<UINT>(m_document->GetPopupMenu().GetBaseCommandID());

    // The screen's row shows the text from column 0; the rest of the row is blank.
    const auto show = [&](int row, const std::u16string& text) {
        CGenTePage* page = m_document->GetTeData()->GetCurrentPage();
        for (int column = 0; column < page->m_nColumns; ++column)
            page->SetCharacterValues(row, column,
                                     static_cast<std::size_t>(column) < text.size() ? text[column] : u' ');
        m_document->ApplyRulesToLine(row);
    };
    const auto mark = [&](int row, int from, int to) {
        const auto edge = [&](int column) {
            const POINT corner = view->CellToPoint(column, row);
            return POINT{corner.x + 1, corner.y + view->GetCellHeight() / 2};
        };
        const POINT start = edge(from);
        const POINT end = edge(to);
        view->DispatchMouse(CZnltermView::kMouseLeftDown, start.x, start.y, MK_LBUTTON);
        view->DispatchMouse(CZnltermView::kMouseLeftMove, end.x, end.y, MK_LBUTTON);
        view->DispatchMouse(CZnltermView::kMouseLeftUp, end.x, end.y, 0);
    };
    const auto click = [&](int row, int column) {
        CParsedURL found;
        EXPECT_TRUE(m_document->GetCellParsedURL(row, column, found)) << "no hot spot";
        const POINT corner = view->CellToPoint(column, row);
        view->ActivateHotSpot(corner.x + view->GetCellWidth() / 2, corner.y + view->GetCellHeight() / 2);
    };
    // What the notation would read as a tab, a control character and a key, then u-umlaut, euro and
    // U+4E2D: all of it is text.
    const std::string text = "#\\t^C<KEY(F12)>\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD";
    const std::u16string shown = Utf8ToUtf16(text);
    const int length = static_cast<int>(shown.size());
    const struct {
        const char* name;
        std::function<void()> send;
    } senders[] = {
        {"the toolbar button",
         [&] {
             show(1, shown);
             mark(1, 0, length);
             ASSERT_EQ(view->GetSelectionText(), std::wstring(shown.begin(), shown.end()));
             view->SendMessage(WM_COMMAND, button, 0);
         }},
        {"the popup-menu entry",
         [&] {
             show(1, shown);
             mark(1, 0, length);
             view->SendMessage(WM_COMMAND, menuEntry, 0);
         }},
        {"the hot spot",
         [&] {
             show(2, u"[" + shown + u"]");
             click(2, 2);
         }},
    };
    for (const char* emulator : {"VT100", "VT220", "WY60"}) {
        m_document->LoadEmulator(emulator, nullptr);
        int before = rung;
        const std::string typed = HostReceives([&] { TypeIntoView(*view, text + "\r~"); });
        const int beeps = rung - before;
        for (const auto& sender : senders) {
            before = rung;
            EXPECT_EQ(HostReceives(sender.send), typed) << emulator << ": " << sender.name;
            EXPECT_EQ(rung - before, beeps) << emulator << ": " << sender.name;
        }
    }
    // Text a screen rule found inside a key token names the key: it sends what the key sends.
    const std::string key = HostReceives([&] { m_document->SendReadableSequence("<KEY(PF1)>~"); });
    EXPECT_EQ(key, "1b4f507e") << "the key's own sequence and the host's end mark";
    EXPECT_EQ(HostReceives([&] {
                  show(2, u"{PF1}");
                  click(2, 2);
              }),
              key);
    SetDesktopBell(nullptr);
}

// What the host's printing cannot do is said on the status bar, not in a box that would take the
// keyboard; keys that the host's keyboard lock drops are said there too, until keys go out again.
TEST_F(AutomationEndToEnd, TheHostTakesNoKeysAndALockedKeyboardSaysSo) {
    ASSERT_EQ(m_document->OpenConnection(), 1);
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    auto* bar = dynamic_cast<CStatusBar*>(m_frame->GetMessageBar());
    ASSERT_NE(bar, nullptr);
    m_document->GetTeData()->m_Printer.m_strPrinterName = "No Such Printer";
    m_document->GetTeData()->m_Printer.m_byCloseDelay = 0;
    Type("printf '\\033[5iprinted\\033[4i'; echo printed-$((1+1))\r");
    ASSERT_TRUE(PageShows("printed-2")) << ScreenText(m_document->GetTeData());
    EXPECT_EQ(bar->GetPaneText(0),
              "Printer name is invalid, data sent from the host will not be sent to a printer.");
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << "no box opened";

    const char lock[] = "\x1b[2h";
    m_document->ProcessReceivedData(lock, sizeof lock - 1);
    TypeIntoView(*view, "echo lost");
    EXPECT_EQ(bar->GetPaneText(0), "The host has locked the keyboard: keys typed now are not sent.");
    const char unlock[] = "\x1b[2l";
    m_document->ProcessReceivedData(unlock, sizeof unlock - 1);
    TypeIntoView(*view, "echo typed-$((3+4))\r");
    ASSERT_TRUE(PageShows("typed-7")) << ScreenText(m_document->GetTeData());
    EXPECT_EQ(ScreenText(m_document->GetTeData()).find("lost"), std::string::npos);
    EXPECT_NE(bar->GetPaneText(0), "The host has locked the keyboard: keys typed now are not sent.");
}

// The README's commands as a person pastes them into a shell, in a folder holding the build as "build",
// with the README's session file name standing for this session's.
TEST_F(AutomationEndToEnd, ReadmeCommandsWorkAsPasted) {
    const std::string folder = qrt::test::TestHome() + "/paste";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(qrt::test::BinaryDir() + "/..", folder + "/build");
    std::vector<std::string> commands;
    for (std::string command : qrt::test::DocumentedCommands(qrt::test::SourceDir() + "/README.md")) {
        if (command.rfind("build/bin/qrtautoctl ", 0) != 0)
            continue;
        const std::string readmeSession = "/home/me/host.zzt";
        if (const auto at = command.find(readmeSession); at != std::string::npos)
            command.replace(at, readmeSession.size(), m_path);
        commands.push_back(command);
    }
    ASSERT_GE(commands.size(), 4u);
    m_frame->ShowWindow(SW_HIDE);
    for (const std::string& command : commands) {
        Client client(Client::Pasted{}, command, folder);
        const int code = client.Wait();
        EXPECT_EQ(code, 0) << command << "\n" << client.Output();
        if (command.find(" get session Connected") != std::string::npos) {
            EXPECT_EQ(client.Output(), "TRUE\n") << command;
        }
        if (command.find(" SendKeys ") != std::string::npos) {
            EXPECT_TRUE(PageShows("total")) << "ls -l ran: " << ScreenText(m_document->GetTeData());
        }
    }
    EXPECT_TRUE(m_document->IsConnected());
    EXPECT_TRUE(m_frame->IsWindowVisible()) << "SHOW(1) shows the window";
}

// A socket that a killed terminal left behind is no session, whether its process id is free now or taken
// by another program: the client without --pid talks to the one terminal that runs.
TEST_F(AutomationEndToEnd, SocketsLeftByKilledTerminalsAreNoSessions) {
    long freePid = 0;
    for (long pid = 2; pid < getpid() && !freePid; ++pid)
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            freePid = pid;
    ASSERT_NE(freePid, 0);
    std::vector<CString> left;
    for (long pid : {1L, freePid}) { // 1 runs, and is no terminal
        const CString path = qrt::IpcSocketPath(qrt::kTerminalSocketPrefix + std::to_string(pid));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        close(fd);
        qrt::test::WriteFile(path + ".lock", "");
        left.push_back(path);
    }
    Client client(Client::Unchosen{}, {"--timeout", "20000", "get", "session", "Lines"});
    EXPECT_EQ(client.Wait(), 0) << client.Output();
    EXPECT_EQ(client.Output(), "24\n");
    for (const CString& path : left)
        EXPECT_FALSE(std::filesystem::exists(path.c_str())) << path << " is cleared";
}

// Runs as another user: neither the client program nor a bare connect to the socket gets an answer.
QRT_TEST_CHILD(OtherUser) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
        return 2;
    const pid_t client = fork();
    if (client == 0) {
        execl(args.at(1).c_str(), args.at(1).c_str(), "--pid", args.at(2).c_str(), "--timeout", "5000",
              "call", "document", "IsAutoConnect", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(client, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0)
        return 3;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, args.at(0).c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 0;
    const std::vector<BYTE> request = qrt::EncodeIpcFields({"invoke", "document", "method", "Quit"});
    const std::uint32_t length = static_cast<std::uint32_t>(request.size());
    if (write(fd, &length, 4) != 4 || write(fd, request.data(), request.size()) < 0)
        return 0;
    char reply = 0;
    return read(fd, &reply, 1) > 0 ? 4 : 0;
}

TEST_F(AutomationEndToEnd, AClientOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const CString socket = qrt::IpcSocketPath(CAutomationServer::SocketName());
    Client probe({"call", "document", "IsAutoConnect"}); // the session answers its own user
    ASSERT_EQ(probe.Wait(), 0);
    const int child = qrt::test::StartChild(
        "OtherUser", {socket, qrt::test::BinaryDir() + "/qrtautoctl", std::to_string(getpid())});
    int status = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child)
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
            return status >= 0;
        },
        20000));
    EXPECT_EQ(status, 0);
    EXPECT_NE(m_frame->GetSafeHwnd(), nullptr) << "nothing of the refused request ran";
}

} // namespace
