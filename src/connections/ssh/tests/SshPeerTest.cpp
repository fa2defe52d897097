// End to end on loopback: the tests' SSH-1 daemon proven first against an independent client (plink
// -1), then the plug-in, loaded through the comms library as the terminal loads it, logging in to the
// daemon with a password and with an identity that puttygen made, running a command in a shell on a
// pseudo-terminal, seeing its output and its end; the known-hosts file and its dialogs; a changed host
// key refused; a refused login that leaves the plug-in ready for the next open; a close while the
// reader waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "connections/ssh/SshErrors.h"
#include "connections/ssh/SshHostKeyPrompt.h"
#include "connections/ssh/SshKnownHosts.h"
#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/SshResources.h"
#include "connections/ssh/testing/Ssh1DaemonProcess.h"
#include "platform/Comms.h"
#include "platform/MessageQueue.h"
#include "platform/Threads.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"
#include "utils/ErrorValue.h"

using namespace qrt::test;
using qrt::ui::ModalWindow;

namespace {

constexpr char kPassword[] = "open sesame";

// A loopback server that answers one connection with fixed bytes and then either closes it (once the
// client has identified itself) or holds it open until the client goes.
class RawServer {
public:
    // onAccept runs on the server's thread once the client is connected.
    RawServer(std::string bytes, bool hold, std::function<void()> onAccept = {}) {
        m_listener = qrt::test::ListenOnLoopback(m_port);
        if (m_listener < 0)
            return;
        m_thread = std::thread([this, bytes = std::move(bytes), hold, onAccept = std::move(onAccept)] {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            if (onAccept)
                onAccept();
            if (write(client, bytes.data(), bytes.size()) < 0) {
                close(client);
                return;
            }
            // Closing: after the client's identification line, so that the close reaches it as an end
            // of stream and not as a reset of unread data.
            char sink[256];
            for (ssize_t n; (n = read(client, sink, sizeof sink)) > 0;)
                if (!hold && std::memchr(sink, '\n', static_cast<size_t>(n)))
                    break;
            close(client);
        });
    }
    ~RawServer() {
        shutdown(m_listener, SHUT_RDWR); // ends an accept that no client reached
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    unsigned short Port() const { return m_port; }

private:
    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
};

class SshPeer : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        std::filesystem::remove(CSshKnownHosts::DefaultPath());
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }

    bool StartDaemon(const std::string& hostKey, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--host-key", TestHome() + "/" + hostKey, "--password", kPassword};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_daemon.Stop();
        return m_daemon.Start(BinaryDir() + "/qrtssh1d", arguments);
    }

    // A connection block as the terminal makes it.
    void Settings(const SshSettings& ssh, const char* password = kPassword) {
        m_settings.SetHostName("127.0.0.1");
        m_settings.SetUserName("alice");
        m_settings.SetPassword(password);
        m_settings.SetProtocolName("ssh");
        // Generous: the handshake's RSA work is slow under the sanitizers on a loaded machine.
        m_settings.SetConnectTimeout(60);
        str_protocol_data* data = BuildSshData(ssh);
        m_settings.SetProtocolData(data);
        std::free(data);
    }
    SshSettings PasswordSettings() {
        SshSettings ssh;
        ssh.port = m_daemon.Port();
        return ssh;
    }

    BOOL Open(DWORD& handle) {
        int hostSupport = 0;
        return ZnlOpenConnection(m_settings.GetConnectionInfo(), "vt100", "", 0, &handle, &hostSupport, 0);
    }
    // Accepts the unknown host, storing its key when asked.
    void ExpectUnknownHost(bool store, const std::string& picture = {}) {
        qrt::ui::ExpectDialog(IDD_SSH_KNOWN_HOSTS, [=](ModalWindow& w) {
            EXPECT_EQ(w.GetCheck(IDC_SSH_ADD_HOST), BST_UNCHECKED);
            if (!picture.empty()) {
                EXPECT_TRUE(w.SaveImage(picture));
            }
            if (store) {
                EXPECT_TRUE(w.SetCheck(IDC_SSH_ADD_HOST, BST_CHECKED));
            }
            EXPECT_TRUE(w.Press(IDOK));
        });
    }
    // Sends a command line and reads until the host ends the session; everything read.
    std::string RunAndRead(DWORD handle, const std::string& command) {
        DWORD sent = 0;
        EXPECT_TRUE(ZnlWriteConnection(handle, command.data(), static_cast<DWORD>(command.size()), &sent));
        EXPECT_EQ(sent, command.size());
        std::string output;
        char buffer[4096];
        // Until the host ends the session; the bound is time, not a number of reads, so that a slow
        // host is waited for as long as a quick one.
        const auto deadline = qrt::test::Deadline(120000);
        while (std::chrono::steady_clock::now() < deadline) {
            DWORD count = 0;
            if (!ZnlReadConnection(handle, buffer, sizeof buffer, &count)) {
                m_endCode = qrtGetErrorValue(0);
                break;
            }
            output.append(buffer, count);
        }
        return output;
    }

    CSsh1DaemonProcess m_daemon;
    CConnectInfo m_settings;
    int m_endCode = 0;
};

} // namespace

TEST_F(SshPeer, PlinkLogsInToTheTestServerAndRunsACommand) {
    if (!ToolAvailable("plink"))
        GTEST_SKIP() << "plink (putty-tools) is not installed";
    ASSERT_TRUE(StartDaemon("plink-host"));
    std::string output;
    const int code =
        RunTool({"plink", "-1", "-batch", "-P", std::to_string(m_daemon.Port()), "-l", "alice", "-pw",
                 kPassword, "-hostkey", m_daemon.Fingerprint(), "127.0.0.1", "echo from-the-host; exit 7"},
                output);
    EXPECT_EQ(code, 7) << output;
    EXPECT_NE(output.find("from-the-host"), std::string::npos) << output;

    // And refuses the server when told another key.
    output.clear();
    EXPECT_NE(RunTool({"plink", "-1", "-batch", "-P", std::to_string(m_daemon.Port()), "-l", "alice", "-pw",
                       kPassword, "-hostkey", "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff", "127.0.0.1",
                       "true"},
                      output),
              0);
}

TEST_F(SshPeer, PasswordLoginRunsAShellAndRemembersTheHost) {
    ASSERT_TRUE(StartDaemon("host-a"));
    Settings(PasswordSettings());
    DWORD handle = 0;
    ExpectUnknownHost(true, BinaryDir() + "/ssh-unknown-host.png");
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    const std::string output = RunAndRead(handle, "echo $TERM-$((6*7)); exit 3\r");
    EXPECT_NE(output.find("vt100-42"), std::string::npos) << output;
    EXPECT_EQ(m_endCode, TRANSPORT_ERROR_CLOSED);
    EXPECT_TRUE(ZnlCloseConnection(handle));

    // The host's key was stored (0600, in the user's private data folder): no question the second time.
    const std::string path = CSshKnownHosts::DefaultPath();
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFile(path).rfind("127.0.0.1 128 ", 0), 0u);
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    EXPECT_NE(RunAndRead(handle, "exit\r").size(), 0u);
    EXPECT_TRUE(ZnlCloseConnection(handle));
}

TEST_F(SshPeer, ChangedHostKeyIsRefusedWithAWarning) {
    ASSERT_TRUE(StartDaemon("host-first"));
    Settings(PasswordSettings());
    DWORD handle = 0;
    ExpectUnknownHost(true);
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    ZnlCloseConnection(handle);
    const std::string before = ReadFile(CSshKnownHosts::DefaultPath());

    ASSERT_TRUE(StartDaemon("host-second")); // another host key, same address
    Settings(PasswordSettings());
    CString warning;
    UINT type = 0;
    qrt::ui::ExpectMessageBox(IDOK, &warning, &type);
    EXPECT_FALSE(Open(handle));
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_HOST_NOT_TRUSTED);
    EXPECT_NE(warning.find("'127.0.0.1'"), CString::npos) << warning;
    EXPECT_NE(warning.find(CSshKnownHosts::DefaultPath() + " (line 1)"), CString::npos) << warning;
    EXPECT_EQ(type & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(ReadFile(CSshKnownHosts::DefaultPath()), before); // nothing appended

    // Under automation nobody could read the warning: the open fails at once with the same code.
    AfxOleSetUserCtrl(FALSE);
    EXPECT_FALSE(Open(handle));
    AfxOleSetUserCtrl(TRUE);
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_HOST_NOT_TRUSTED);
    EXPECT_EQ(ReadFile(CSshKnownHosts::DefaultPath()), before);
}

TEST_F(SshPeer, UnknownHostCancelledOrNotStoredIsAskedAgain) {
    ASSERT_TRUE(StartDaemon("host-ask"));
    Settings(PasswordSettings());
    DWORD handle = 0;
    qrt::ui::ExpectDialog(IDD_SSH_KNOWN_HOSTS, [](ModalWindow& w) { EXPECT_TRUE(w.Press(IDCANCEL)); });
    EXPECT_FALSE(Open(handle));
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_HOST_NOT_TRUSTED);
    AfxOleSetUserCtrl(FALSE); // under automation an unknown host is not asked about
    EXPECT_FALSE(Open(handle));
    AfxOleSetUserCtrl(TRUE);
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_HOST_NOT_TRUSTED);
    ExpectUnknownHost(false); // continue once, without storing
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    ZnlCloseConnection(handle);
    EXPECT_FALSE(std::filesystem::exists(CSshKnownHosts::DefaultPath()));
}

TEST_F(SshPeer, RsaIdentityFromPuttygenLogsIn) {
    if (!ToolAvailable("puttygen"))
        GTEST_SKIP() << "puttygen (putty-tools) is not installed";
    // The connection's password is the identity's passphrase.
    const std::string key = TestHome() + "/id.key", pub = TestHome() + "/id.pub",
                      phrase = TestHome() + "/phrase";
    WriteFile(phrase, kPassword);
    std::string output;
    ASSERT_EQ(RunTool({"puttygen", "-q", "-t", "rsa1", "-b", "1024", "-o", key, "--new-passphrase", phrase},
                      output),
              0)
        << output;
    ASSERT_EQ(RunTool({"puttygen", key, "--old-passphrase", phrase, "-O", "public", "-o", pub}, output), 0)
        << output;
    ASSERT_TRUE(StartDaemon("host-rsa", {"--authorized-key", pub}));
    SshSettings ssh = PasswordSettings();
    ssh.method = 2;
    ssh.keyFile = key;
    Settings(ssh);
    DWORD handle = 0;
    ExpectUnknownHost(false);
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    EXPECT_NE(RunAndRead(handle, "echo rsa-$((2+3)); exit\r").find("rsa-5"), std::string::npos);
    ZnlCloseConnection(handle);

    // The wrong passphrase is named as such.
    Settings(ssh, "not the passphrase");
    ExpectUnknownHost(false);
    EXPECT_FALSE(Open(handle));
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_KEY_FILE_PASSPHRASE);
}

TEST_F(SshPeer, RefusedLoginLeavesThePluginReadyForTheNextOpen) {
    ASSERT_TRUE(StartDaemon("host-refuse"));
    Settings(PasswordSettings(), "wrong");
    DWORD handle = 0;
    ExpectUnknownHost(true);
    EXPECT_FALSE(Open(handle));
    EXPECT_EQ(qrtGetErrorValue(0), SSH_ERROR_PASSWORD_REFUSED);
    Settings(PasswordSettings());
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    ZnlCloseConnection(handle);
}

TEST_F(SshPeer, CloseWhileTheReaderWaitsEndsTheRead) {
    ASSERT_TRUE(StartDaemon("host-close"));
    Settings(PasswordSettings());
    DWORD handle = 0;
    ExpectUnknownHost(false);
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    std::atomic<int> reads{0};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char buffer[256];
        DWORD count = 0;
        while (ZnlReadConnection(handle, buffer, sizeof buffer, &count))
            ++reads;
        ended = true;
    });
    // Let the reader settle into its waits (the shell's prompt arrives, then nothing).
    for (int i = 0; i < 200 && reads < 3; ++i) {
        DWORD count = 0;
        ZnlGetRXCount(handle, 10000, &count);
    }
    EXPECT_TRUE(ZnlCloseConnection(handle));
    reader.join();
    EXPECT_TRUE(ended);
}

// Data the host sent in one message and not all read yet counts as waiting, though the socket is empty:
// a client that reads only what waits (stream mode) reads the rest.
TEST_F(SshPeer, TheRestOfAMessageCountsAsWaiting) {
    ASSERT_TRUE(StartDaemon("host-rest"));
    Settings(PasswordSettings());
    DWORD handle = 0;
    ExpectUnknownHost(false);
    ASSERT_TRUE(Open(handle)) << std::hex << qrtGetErrorValue(0);
    const std::string command = "stty -echo; printf 'mark-%s-end' 0123456789; read x\r";
    DWORD sent = 0;
    ASSERT_TRUE(ZnlWriteConnection(handle, command.data(), static_cast<DWORD>(command.size()), &sent));
    std::string read;
    const auto deadline = qrt::test::Deadline(60000);
    while (read.find("mark-01234") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char byte = 0;
        DWORD count = 0;
        ASSERT_TRUE(ZnlReadConnection(handle, &byte, 1, &count));
        read.append(&byte, count);
    }
    ASSERT_NE(read.find("mark-01234"), std::string::npos) << read;
    DWORD waiting = 0;
    EXPECT_TRUE(ZnlGetRXCount(handle, 0, &waiting));
    EXPECT_GT(waiting, 0u);
    while (read.find("mark-0123456789-end") == std::string::npos && waiting > 0) {
        char buffer[64];
        DWORD count = 0;
        ASSERT_TRUE(ZnlReadConnection(handle, buffer, sizeof buffer, &count));
        read.append(buffer, count);
        ZnlGetRXCount(handle, 0, &waiting);
    }
    EXPECT_NE(read.find("mark-0123456789-end"), std::string::npos) << read;
    EXPECT_TRUE(ZnlCloseConnection(handle));
}

TEST_F(SshPeer, ServersThatAreNotSshOneOrStopFailTheOpen) {
    const std::string banner = "SSH-1.5-Stops\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool hold;
        int error;
    } cases[] = {
        {"version 2 only", "SSH-2.0-OpenSSH_9.2\r\n", true, SSH_ERROR_VERSION_2_ONLY},
        {"not ssh", "220 mail.example ESMTP\r\n", true, SSH_ERROR_VERSION},
        // Announces 1.99 but answers the 1.5 identification as a version 2 server does.
        {"1.99 without 1.5", "SSH-1.99-OpenSSH_3.9\r\nProtocol major versions differ.\n", false,
         SSH_ERROR_UNEXPECTED_TYPE},
        {"closes after its banner", banner, false, TRANSPORT_ERROR_CLOSED},
        {"closes mid-packet", banner + std::string("\0\0\0\x40\1\2\3", 7), false, TRANSPORT_ERROR_CLOSED},
        {"falls silent mid-packet", banner + std::string("\0\0\0\x40\1\2\3", 7), true,
         TRANSPORT_ERROR_TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.bytes, c.hold);
        ASSERT_NE(server.Port(), 0);
        SshSettings ssh;
        ssh.port = server.Port();
        Settings(ssh);
        m_settings.SetConnectTimeout(1); // the silent server is given up after a second
        DWORD handle = 0;
        EXPECT_FALSE(Open(handle));
        EXPECT_EQ(qrtGetErrorValue(0), c.error) << std::hex << qrtGetErrorValue(0);
    }
}

TEST_F(SshPeer, CancelDuringTheHandshakeEndsTheOpen) {
    // The connect-progress dialog's Cancel reaches the open as a message on the opening thread's queue,
    // here posted once the server has the connection and before it says anything.
    const DWORD opener = GetCurrentThreadId();
    // A thread's queue exists from its first message call; without it the server's post would be lost
    // when it comes before the open's first look at the queue.
    MSG none;
    PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE);
    RawServer server("", true, [opener] { PostThreadMessage(opener, WM_TRANSPORT_CANCEL, 0, 0); });
    SshSettings ssh;
    ssh.port = server.Port();
    Settings(ssh);
    DWORD handle = 0;
    EXPECT_FALSE(Open(handle));
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_CANCELLED);
}
