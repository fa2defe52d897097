// The Telnet plug-in end to end, through the comms library, against inetutils telnetd and busybox
// telnetd running a shell on loopback: opening, TERMINAL-TYPE, command output, binary transfer of
// every byte value both ways, the host closing; and the failures of the open (refused, unknown host,
// cancelled, WM_QUIT, timed out).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "platform/Comms.h"
#include "platform/MessageQueue.h"
#include "platform/ReadWake.h"
#include "platform/Threads.h"
#include "support/TestSupport.h"
#include "utils/ErrorValue.h"

namespace {

using Clock = std::chrono::steady_clock;

// A session through the comms library, with bounded waits for what the host sends.
class Client {
public:
    bool Open(unsigned short port, const char* terminalType, bool binary = false,
              const char* host = "127.0.0.1") {
        ConnectBlock block(host, "telnet", 10, TelnetData(port, binary));
        int hostSupport = 0;
        return ZnlOpenConnection(block.Info(), terminalType, "", 0, &m_handle, &hostSupport, 0);
    }
    ~Client() {
        if (m_handle)
            ZnlCloseConnection(m_handle); // nothing when already closed
    }

    // Reads until the text has arrived, the connection ends or 10 s pass; true when it arrived.
    bool ReadUntil(const std::string& text) {
        const auto deadline = qrt::test::Deadline(10000);
        while (m_received.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !ReadOnce())
                return false;
        }
        return true;
    }
    // Reads until the connection ends (true) or 10 s pass (false).
    bool ReadToEnd() {
        const auto deadline = qrt::test::Deadline(10000);
        while (ReadOnce())
            if (Clock::now() > deadline)
                return false;
        return true;
    }
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            if (!ZnlWriteConnection(m_handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                                    &written))
                return false;
            done += written;
        }
        return true;
    }
    // Runs a shell command line; its output ends with the marker, which the line does not contain as
    // such (the shell joins the quoted halves).
    bool Run(const std::string& command, const std::string& marker) {
        const std::string half = marker.substr(0, marker.size() / 2);
        const std::string rest = marker.substr(marker.size() / 2);
        m_received.clear();
        return Send(command + "; echo '" + half + "''" + rest + "'\r") && ReadUntil(marker);
    }

    DWORD Handle() const { return m_handle; }
    std::string& Received() { return m_received; }

private:
    bool ReadOnce() {
        char buffer[4096];
        DWORD count = 0;
        if (!ZnlReadConnection(m_handle, buffer, sizeof buffer, &count))
            return false;
        m_received.append(buffer, count);
        return true;
    }

    DWORD m_handle = 0;
    std::string m_received;
};

std::string AllByteValues() {
    std::string bytes;
    for (int v = 0; v < 256; ++v)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

class TelnetServers : public ::testing::TestWithParam<TelnetPeer::Server> {
protected:
    void SetUp() override {
        if (!TelnetPeer::Available(GetParam()))
            GTEST_SKIP() << TelnetPeer::Name(GetParam()) << " telnetd is not installed";
        m_peer = std::make_unique<TelnetPeer>(GetParam());
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
    }
    std::unique_ptr<TelnetPeer> m_peer;
};

} // namespace

TEST_P(TelnetServers, RunsACommandAndEndsWhenTheHostCloses) {
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt320")) << std::hex << qrtGetErrorValue(0);
    ASSERT_TRUE(client.Run("echo sum=$((6*7))", "done")) << client.Received();
    EXPECT_NE(client.Received().find("sum=42"), std::string::npos) << client.Received();

    // Data waiting is reported, without taking it; a read with no room takes nothing and ends nothing.
    ASSERT_TRUE(client.Send("echo more\r"));
    DWORD waiting = 0;
    EXPECT_EQ(ZnlGetRXCount(client.Handle(), 5000000, &waiting), 1u);
    EXPECT_EQ(waiting, 1u);
    char none[1];
    DWORD count = 9;
    EXPECT_TRUE(ZnlReadConnection(client.Handle(), none, 0, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client.ReadUntil("more\r\n"));

    ASSERT_TRUE(client.Send("exit\r"));
    qrtSetErrorValue(0, 0);
    ASSERT_TRUE(client.ReadToEnd());
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_CLOSED);
}

TEST_P(TelnetServers, NamedHostIsLookedUp) {
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt100", false, "localhost")) << std::hex << qrtGetErrorValue(0);
    EXPECT_TRUE(client.Run("true", "ready")) << client.Received();
}

TEST_P(TelnetServers, TerminalTypeReachesTheShell) {
    if (GetParam() == TelnetPeer::Server::Busybox)
        GTEST_SKIP() << "busybox telnetd never asks for the terminal type (its shells get TERM=xterm)";
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt220"));
    ASSERT_TRUE(client.Run("echo \"term=[$TERM]\"", "done")) << client.Received();
    EXPECT_NE(client.Received().find("term=[vt220]"), std::string::npos) << client.Received();
}

TEST_P(TelnetServers, BinaryModeCarriesEveryByteValueBothWays) {
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt100"));
    ASSERT_TRUE(client.Run("true", "ready"));
    EXPECT_EQ(ZnlTelnetBinaryMode(client.Handle(), 1), 1u);

    const std::string all = AllByteValues();
    const std::string in = qrt::test::TestHome() + "/from-client";
    const std::string out = qrt::test::TestHome() + "/to-client";
    qrt::test::WriteFile(out, all);

    // To the host: a raw terminal hands the shell's reader exactly what arrives.
    client.Received().clear();
    ASSERT_TRUE(
        client.Send("stty raw -echo; echo 'ra''w'; head -c 256 > " + in + "; stty sane; echo 'st''ored'\r"));
    ASSERT_TRUE(client.ReadUntil("raw\n")) << client.Received();
    ASSERT_TRUE(client.Send(all));
    ASSERT_TRUE(client.ReadUntil("stored")) << client.Received();
    EXPECT_EQ(qrt::test::ReadFile(in), all);

    // From the host: output processing off, every byte as the file holds it.
    client.Received().clear();
    ASSERT_TRUE(client.Send("stty raw -echo; printf '<<''<'; cat " + out + "; printf '>>''>'; stty sane\r"));
    ASSERT_TRUE(client.ReadUntil(">>>")) << client.Received();
    const std::string& got = client.Received();
    const size_t start = got.find("<<<");
    ASSERT_NE(start, std::string::npos);
    const size_t end = got.find(">>>", start);
    EXPECT_EQ(got.substr(start + 3, end - start - 3), all);
}

TEST_P(TelnetServers, CloseWhileTheReaderWaitsEndsBoth) {
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt100"));
    ASSERT_TRUE(client.Run("true", "ready"));
    std::atomic<int> reads{0};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char buffer[256];
        DWORD count = 0;
        while (ZnlReadConnection(client.Handle(), buffer, sizeof buffer, &count))
            ++reads;
        ended = true;
    });
    while (reads < 3 && !ended) // the reader is in its loop, mostly inside a read's wait
        std::this_thread::yield();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(ZnlCloseConnection(client.Handle()));
    reader.join();
    char buffer[16];
    DWORD count = 0;
    EXPECT_FALSE(ZnlReadConnection(client.Handle(), buffer, sizeof buffer, &count));
}

// A reader with a wake-up waits for data without a limit: an idle connection returns nothing until
// the wake-up is signalled (once, empty), data comes (at once) or the connection is closed.
TEST_P(TelnetServers, ReaderWithAWakeUpWaitsForDataOrItsWakeUp) {
    Client client;
    ASSERT_TRUE(client.Open(m_peer->Port(), "vt100"));
    ASSERT_TRUE(client.Run("true", "ready"));
    CReadWake wake;
    ASSERT_TRUE(wake.Valid());
    std::atomic<int> empty{0};
    std::mutex guard;
    std::string received;
    std::thread reader([&] {
        wake.Install();
        char buffer[256];
        DWORD count = 0;
        while (ZnlReadConnection(client.Handle(), buffer, sizeof buffer, &count)) {
            if (count == 0)
                ++empty;
            std::lock_guard lock(guard);
            received.append(buffer, count);
        }
    });
    auto waitFor = [](auto done) {
        const auto deadline = qrt::test::Deadline(10000);
        while (!done() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    wake.Signal();
    EXPECT_TRUE(waitFor([&] { return empty.load() >= 1; }));
    EXPECT_TRUE(client.Send("echo w''oken\r"));
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(guard);
        return received.find("woken") != std::string::npos;
    }));
    EXPECT_TRUE(ZnlCloseConnection(client.Handle()));
    reader.join();
    EXPECT_EQ(empty.load(), 1);
}

TEST_P(TelnetServers, ConnectionTableHoldsOneConnectionByDefault) {
    Client first;
    ASSERT_TRUE(first.Open(m_peer->Port(), "vt100"));
    Client second;
    qrtSetErrorValue(0, 0);
    EXPECT_FALSE(second.Open(m_peer->Port(), "vt100"));
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_NO_SLOT);
    // The slot is free again once the first is closed.
    ASSERT_TRUE(first.Run("true", "ready"));
    ASSERT_TRUE(ZnlCloseConnection(first.Handle()));
    Client third;
    EXPECT_TRUE(third.Open(m_peer->Port(), "vt100")) << std::hex << qrtGetErrorValue(0);
}

INSTANTIATE_TEST_SUITE_P(, TelnetServers,
                         ::testing::Values(TelnetPeer::Server::Inetutils, TelnetPeer::Server::Busybox),
                         [](const auto& info) { return std::string(TelnetPeer::Name(info.param)); });

namespace {

int FailedOpen(const char* host, unsigned short port, DWORD timeoutSeconds) {
    ConnectBlock block(host, "telnet", timeoutSeconds, TelnetData(port, false));
    DWORD handle = 0;
    int hostSupport = 0;
    qrtSetErrorValue(0, 0);
    EXPECT_FALSE(ZnlOpenConnection(block.Info(), "vt100", "", 0, &handle, &hostSupport, 0));
    return qrtGetErrorValue(0);
}

} // namespace

TEST(TelnetOpen, FailuresLeaveTheirReason) {
    EXPECT_EQ(FailedOpen("127.0.0.1", ClosedLoopbackPort(), 10), TRANSPORT_ERROR_REFUSED);
    EXPECT_EQ(FailedOpen("no-such-host.invalid", 23, 10), TRANSPORT_ERROR_HOST_NOT_FOUND);
    EXPECT_EQ(FailedOpen("", 23, 10), TRANSPORT_ERROR_NO_HOST);
}

TEST(TelnetOpen, CancelEndsAPendingConnect) {
    FullListener listener;
    // The connect-progress dialog's Cancel: taken from the queue in the first round of the wait.
    ASSERT_TRUE(PostMessage(nullptr, WM_TRANSPORT_CANCEL, 0, 0));
    const auto started = Clock::now();
    EXPECT_EQ(FailedOpen("127.0.0.1", listener.Port(), 30), TRANSPORT_ERROR_CANCELLED);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(qrt::test::Scaled(5000)));
}

TEST(TelnetOpen, QuitEndsAPendingConnectAndStaysQueued) {
    FullListener listener;
    PostQuitMessage(7);
    EXPECT_EQ(FailedOpen("127.0.0.1", listener.Port(), 30), TRANSPORT_ERROR_TIMED_OUT);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(TelnetOpen, PendingConnectTimesOut) {
    FullListener listener;
    // Other messages are handled while waiting and do not end the wait.
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 0, 0));
    EXPECT_EQ(FailedOpen("127.0.0.1", listener.Port(), 1), TRANSPORT_ERROR_TIMED_OUT);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}
