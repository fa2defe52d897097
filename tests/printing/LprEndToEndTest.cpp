// The LPR client library against LPRng's lpd on loopback: jobs arrive byte-exact, the queue lists them,
// removal takes them out, a queue the daemon does not serve refuses the job, and a daemon that drops
// the connection mid-job leaves a job that never counts as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LprngPeer.h"
#include "printing/lpr/CLprClient.h"
#include "printing/lpr/LprSocketTransport.h"
#include "support/TestSupport.h"

namespace {

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator());
    return bytes;
}

class LprAgainstLprng : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = LprngPeer::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        peer = std::make_unique<LprngPeer>(qrt::test::TestHome());
        ASSERT_NE(peer->Port(), 0) << peer->Log();
        client = std::make_unique<CLprClient>(std::make_unique<CLprSocketTransport>(peer->Port()));
        ASSERT_EQ(client->Init(), 0);
    }
    void TearDown() override {
        if (client)
            client->Deinit();
    }

    // Sends the bytes as one job of print type l; the result of the close.
    int Print(const std::string& queue, const std::string& bytes, const char* user = "tester") {
        const std::string path = qrt::test::TestHome() + "/job.bin";
        qrt::test::WriteFile(path, bytes);
        const int handle = client->Open("127.0.0.1", queue.c_str(), 5);
        EXPECT_GE(handle, 0) << client->GetLastError();
        client->SetPrintType(handle, 9);
        client->SetUser(handle, user);
        const long sent = client->SendFile(handle, path.c_str());
        if (sent != static_cast<long>(bytes.size()))
            lastSendError = client->GetLastError();
        const int closed = client->Close(handle);
        if (closed != 0)
            lastCloseError = client->GetLastError();
        return closed;
    }

    std::string Lpq(const std::string& queue) {
        std::string output;
        peer->RunClient({"/usr/bin/lpq", "-P", peer->Printer(queue)}, output);
        return output;
    }

    std::unique_ptr<LprngPeer> peer;
    std::unique_ptr<CLprClient> client;
    int lastSendError = 0;
    int lastCloseError = 0;
};

TEST_F(LprAgainstLprng, JobArrivesByteExactAndIsListed) {
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17, 1);
    ASSERT_EQ(Print("raw", bytes), 0) << lastSendError << " " << lastCloseError;

    const auto dataFiles = peer->SpoolFiles("raw", "dfA");
    ASSERT_EQ(dataFiles.size(), 1u);
    EXPECT_TRUE(qrt::test::ReadFile(dataFiles[0]) == bytes);
    const std::string listing = Lpq("raw");
    EXPECT_NE(listing.find("tester"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 3145745 "), std::string::npos) << listing;
}

TEST_F(LprAgainstLprng, QueueStateAndRemovalThroughTheLibrary) {
    ASSERT_EQ(Print("raw", "first\n"), 0);
    ASSERT_EQ(Print("raw", "second\n"), 0);

    int handle = client->Open("127.0.0.1", "raw", 5);
    ASSERT_EQ(client->LongList(handle, ""), 0);
    std::string listing;
    char buffer[512];
    for (int n; (n = client->RecvListBuffer(handle, buffer, sizeof buffer)) > 0;)
        listing.append(buffer, static_cast<size_t>(n));
    client->Close(handle);
    EXPECT_NE(listing.find("tester"), std::string::npos) << listing;

    handle = client->Open("127.0.0.1", "raw", 5);
    client->SetUser(handle, "tester");
    ASSERT_EQ(client->Remove(handle, "tester"), 0); // every job of the user
    std::string response;
    for (int n; (n = client->RemoveResponseBuffer(handle, buffer, sizeof buffer)) > 0;)
        response.append(buffer, static_cast<size_t>(n));
    client->Close(handle);

    const std::string after = Lpq("raw");
    EXPECT_EQ(after.find("tester"), std::string::npos) << response << after;
    EXPECT_TRUE(peer->SpoolFiles("raw", "dfA").empty());
}

TEST_F(LprAgainstLprng, QueueTheDaemonDoesNotServeRefusesTheJob) {
    EXPECT_EQ(Print("nosuchqueue", "refused\n"), -1);
    EXPECT_EQ(lastSendError, LPR_ERR_PROTOCOL);
    EXPECT_EQ(lastCloseError, LPR_ERR_PROTOCOL);
    EXPECT_TRUE(peer->SpoolFiles("raw", "dfA").empty());
}

// A daemon that takes the receive-job command and the data file's announcement and then either drops
// the connection halfway through the data or stops reading while keeping it open. Either way the send
// fails (within the handle's time-out for the one that stops reading) and the job never counts as
// printed.
TEST(LprFailingDaemon, JobDroppedOrStalledMidwayFailsAndNeverCountsAsPrinted) {
    for (const bool stall : {false, true}) {
        SCOPED_TRACE(stall ? "daemon stops reading" : "daemon drops the connection");
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        std::promise<void> clientDone;
        std::thread daemon([listener, stall, done = clientDone.get_future()] {
            int connection = ::accept(listener, nullptr, nullptr);
            std::string received;
            char buffer[4096];
            int acks = 0;
            while (acks < 2) { // the command line and the announcement
                const ssize_t n = ::read(connection, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received.append(buffer, static_cast<size_t>(n));
                while (static_cast<int>(std::count(received.begin(), received.end(), '\n')) > acks) {
                    ::write(connection, "", 1);
                    ++acks;
                }
            }
            if (stall) {
                done.wait(); // reads nothing more until the client has given up
            } else {
                for (size_t total = 0; total < 65536;) { // some of the data, then the drop
                    const ssize_t n = ::read(connection, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    total += static_cast<size_t>(n);
                }
            }
            ::close(connection);
        });

        CLprClient client(std::make_unique<CLprSocketTransport>(ntohs(address.sin_port)));
        client.Init();
        const std::string path = qrt::test::TestHome() + "/big.bin";
        qrt::test::WriteFile(path, RandomBytes(32 * 1024 * 1024, 2));
        const int handle = client.Open("127.0.0.1", "raw", 1);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(client.SendFile(handle, path.c_str()), -1);
        EXPECT_EQ(client.GetLastError(), LPR_ERR_PROTOCOL);
        EXPECT_EQ(client.Close(handle), -1);
        clientDone.set_value();
        client.Deinit();
        daemon.join();
        ::close(listener);
    }
}

} // namespace
