// The LPD server on a loopback port with LPRng's clients as the hosts: jobs of any bytes are spooled
// and printed exactly, the queue is listed and a waiting job removed, hosts outside the allowed list and
// connections beyond the limit are turned away, and 100 clients at once lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CPrintThread.h"
#include "platform/HostNames.h"
#include "platform/Sockets.h"
#include "platform/Synchronization.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"

namespace qrt::lpd {
namespace {

namespace fs = std::filesystem;

bool HaveLprng() {
    return fs::exists("/usr/bin/lpr") && fs::exists("/usr/bin/lpq") && fs::exists("/usr/bin/lprm") &&
           fs::exists("/etc/printcap");
}

class LpdEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveLprng())
            GTEST_SKIP() << "LPRng's clients are not installed (scripts/setup)";
        static int serial = 0;
        root = fs::path(qrt::test::TestHome()) / ("e2e" + std::to_string(++serial));
        fs::create_directories(root / "out");
        fs::create_directories(root / "in");
        qrt::printing::AddFilePrinter("Host Printer", (root / "out").string() + "/");
        document = std::make_unique<CLpd95Doc>();
        document->SetSpoolDirectory((root / "spool").string());
        document->OnNewDocument();
        document->SetQueue({"Host Printer", "lp", true});
    }
    void TearDown() override {
        server.reset();
        document.reset();
        qrt::printing::RemoveFilePrinter("Host Printer");
    }
    void Listen(NetworkSettings settings = {}) {
        settings.listenAddress = "127.0.0.1";
        settings.port = 0;
        server = std::make_unique<CLPDListenSocket>(*document);
        CString error;
        ASSERT_TRUE(server->Start(settings, &error)) << error;
    }
    std::string Printer() const { return "lp@127.0.0.1%" + std::to_string(server->Port()); }
    std::string InputFile(const std::string& name, const std::string& bytes) {
        std::string path = (root / "in" / name).string();
        qrt::test::WriteFile(path, bytes);
        return path;
    }
    // Every printed job as its size and a digest, so that a failure shows which jobs differ.
    std::multiset<std::string> Printed() {
        EXPECT_TRUE(document->WaitUntilIdle(120000));
        std::multiset<std::string> jobs;
        for (auto& entry : fs::directory_iterator(root / "out"))
            jobs.insert(Digest(qrt::test::ReadFile(entry.path().string())));
        return jobs;
    }
    static std::string Digest(const std::string& bytes) {
        return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
    }
    // lpr returns once the server has acknowledged the whole job; the job is handed over when the
    // connection closes, which the server sees on its own thread: wait for the printing to start.
    void WaitForJobs(size_t count) {
        for (const auto deadline = qrt::test::Deadline(30000); std::chrono::steady_clock::now() < deadline;) {
            size_t waiting = 0;
            for (const auto& q : document->GetQueues())
                waiting += document->Listing(q.printer).size();
            size_t printed = static_cast<size_t>(std::distance(fs::directory_iterator(root / "out"), {}));
            if (waiting + printed >= count && !document->HasReceivers())
                return;
            WaitForSingleObject(idle, 50);
        }
    }

    fs::path root;
    std::unique_ptr<CLpd95Doc> document;
    std::unique_ptr<CLPDListenSocket> server;
    HANDLE idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

std::string Bytes(size_t size, int seed) {
    std::string bytes(size, '\0');
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

TEST_F(LpdEndToEnd, LprJobsPrintByteForByte) {
    Listen();
    std::multiset<std::string> sent;
    for (size_t size : {size_t(1), size_t(4095), size_t(4096), size_t(300000)}) {
        std::string bytes = Bytes(size, static_cast<int>(size));
        sent.insert(Digest(bytes));
        int status = -1;
        std::string out = qrt::test::Shell("timeout 60 lpr -l -P " + Printer() + " " +
                                               InputFile("job" + std::to_string(size), bytes) + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
    }
    WaitForJobs(sent.size());
    EXPECT_EQ(Printed(), sent);
}

TEST_F(LpdEndToEnd, StreamedJobWithoutItsSizePrints) {
    // lpr -k sends standard input as it comes, without knowing the size: a data file of count 0.
    Listen();
    int status = -1;
    std::string out = qrt::test::Shell(
        "printf 'streamed job\\n' | timeout 60 lpr -k -l -P " + Printer() + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    WaitForJobs(1);
    EXPECT_EQ(Printed(), std::multiset<std::string>{Digest("streamed job\n")});
}

TEST_F(LpdEndToEnd, TextJobsAreLaidOutOnPages) {
    if (!fs::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    document->SetQueue({"Host Printer", "lp", false});
    Listen();
    // Bytes above 0x7F are the PC's code page: "\xE9" is é.
    std::string text = "first line\r\nsecond line caf\xE9\n\tindented\fnext page\n";
    int status = -1;
    qrt::test::Shell("timeout 60 lpr -P " + Printer() + " " + InputFile("text", text) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    WaitForJobs(1);
    ASSERT_TRUE(document->WaitUntilIdle(60000));
    std::vector<fs::path> pdfs;
    for (auto& entry : fs::directory_iterator(root / "out"))
        pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    std::string pages = qrt::test::Shell("pdftotext -layout " + pdfs[0].string() + " - 2>&1");
    EXPECT_NE(pages.find("first line"), std::string::npos) << pages;
    EXPECT_NE(pages.find("second line caf\xC3\xA9"), std::string::npos) << pages;
    EXPECT_NE(pages.find("indented"), std::string::npos) << pages;
    // The form feed starts a second page.
    size_t pageBreak = pages.find('\f');
    ASSERT_NE(pageBreak, std::string::npos) << pages;
    EXPECT_GT(pages.find("next page"), pageBreak);
    EXPECT_LT(pages.find("indented"), pageBreak);
}

TEST_F(LpdEndToEnd, LpqListsWaitingJobsAndLprmRemovesOne) {
    Listen();
    HANDLE turn = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    ASSERT_EQ(WaitForSingleObject(turn, static_cast<DWORD>(qrt::test::Scaled(5000))), WAIT_OBJECT_0);
    int status = -1;
    qrt::test::Shell(
        "timeout 60 lpr -l -J first -P " + Printer() + " " + InputFile("a", "first job") + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    qrt::test::Shell("timeout 60 lpr -l -J second -P " + Printer() + " " + InputFile("b", "second job") +
                         " 2>&1",
                     &status);
    ASSERT_EQ(status, 0);
    WaitForJobs(2);
    auto listing = document->Listing("Host Printer");
    ASSERT_EQ(listing.size(), 2u);
    std::string lpq = qrt::test::Shell("timeout 60 lpq -P " + Printer() + " 2>&1");
    EXPECT_NE(lpq.find("Spooling"), std::string::npos) << lpq;

    // lprm names the job by its number; it comes from the job's own host and user.
    std::string first = listing[0].job.substr(0, listing[0].job.find('\t'));
    qrt::test::Shell("timeout 60 lprm -P " + Printer() + " " + first + " 2>&1");
    for (const auto deadline = qrt::test::Deadline(10000);
         document->Listing("Host Printer").size() != 1 && std::chrono::steady_clock::now() < deadline;)
        WaitForSingleObject(idle, 50);
    EXPECT_EQ(document->Listing("Host Printer").size(), 1u);
    SetEvent(turn);
    CloseHandle(turn);
    EXPECT_EQ(Printed(), std::multiset<std::string>{Digest("second job")});
}

TEST_F(LpdEndToEnd, HostsOutsideTheAllowedListAreTurnedAway) {
    NetworkSettings settings;
    settings.allowedHosts = "192.0.2.7 printhost.invalid";
    Listen(settings);
    // The connection is closed before anything is read: no acknowledgement comes back.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(server->Port()));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 0);
    send(s, "\x02lp\n", 4, 0);
    char reply = 0;
    EXPECT_LE(recv(s, &reply, 1, 0), 0);
    closesocket(s);
    EXPECT_TRUE(Printed().empty());
    EXPECT_TRUE(CLPDListenSocket::IsHostAllowed("*", "10.1.2.3"));
    EXPECT_TRUE(CLPDListenSocket::IsHostAllowed("a, 10.1.2.3", "10.1.2.3"));
    EXPECT_TRUE(CLPDListenSocket::IsHostAllowed("localhost", "127.0.0.1"));
    EXPECT_FALSE(CLPDListenSocket::IsHostAllowed("", "127.0.0.1"));
    // Names made of hexadecimal letters and dots are names, not addresses.
    HostNameResolver previous =
        SetHostNameResolver([](bool reverse, const CString& query, HostNameEntry* entry) {
            if (reverse || (query != "cafe" && query != "bad.face"))
                return FALSE;
            entry->officialName = query;
            entry->addresses = {query == "cafe" ? "10.9.8.7" : "10.9.8.6"};
            return TRUE;
        });
    EXPECT_TRUE(CLPDListenSocket::IsHostAllowed("cafe", "10.9.8.7"));
    EXPECT_TRUE(CLPDListenSocket::IsHostAllowed("1.2.3.4 bad.face", "10.9.8.6"));
    EXPECT_FALSE(CLPDListenSocket::IsHostAllowed("cafe", "10.9.8.6"));
    SetHostNameResolver(previous);
}

TEST_F(LpdEndToEnd, SlowPeersAndASlowNameServiceLockNobodyOut) {
    // Every look-up for 127.0.0.2 hangs until the test lets it go; 128 connections from there each
    // send one byte of a command line and stay.
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HostNameResolver previous = SetHostNameResolver([release](bool, const CString& query, HostNameEntry*) {
        if (query == "127.0.0.2")
            WaitForSingleObject(release, static_cast<DWORD>(qrt::test::Scaled(60000)));
        return FALSE;
    });
    NetworkSettings settings;
    settings.allowedHosts = "127.0.0.1 127.0.0.2";
    Listen(settings);
    std::vector<SOCKET> slow;
    for (int i = 0; i < 128; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        SOCKADDR_IN from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("127.0.0.2");
        ASSERT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&from), sizeof from), 0);
        SOCKADDR_IN to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<USHORT>(server->Port()));
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        ASSERT_EQ(connect(s, reinterpret_cast<SOCKADDR*>(&to), sizeof to), 0);
        send(s, "\x02", 1, 0);
        slow.push_back(s);
    }
    // A real client from another host is served while they hang on.
    int status = -1;
    std::string out = qrt::test::Shell(
        "timeout 60 lpr -l -P " + Printer() + " " + InputFile("real", "served") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    WaitForJobs(1);
    // The slow host got no more than half of the connections: the rest were closed at once.
    int closed = 0;
    for (SOCKET s : slow) {
        WSAPOLLFD record{s, POLLIN, 0};
        char byte;
        if (WSAPoll(&record, 1, 0) > 0 && recv(s, &byte, 1, 0) <= 0)
            ++closed;
    }
    EXPECT_GE(closed, 64);
    SetEvent(release);
    for (SOCKET s : slow)
        closesocket(s);
    EXPECT_EQ(Printed(), std::multiset<std::string>{Digest("served")});
    SetHostNameResolver(previous);
}

TEST_F(LpdEndToEnd, HundredClientsAtOnceLoseNothing) {
    // One host may take half the connections: room for all hundred at once.
    NetworkSettings settings;
    settings.maxConnections = 256;
    Listen(settings);
    std::multiset<std::string> sent;
    // LPRng run by root takes its source ports from the eleven privileged ones, which 100 clients at once
    // exhaust; as an ordinary user it takes any port (the file then comes on its standard input).
    std::string lpr = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups lpr" : "lpr";
    std::string script = "pids=''; ";
    for (int i = 0; i < 100; ++i) {
        std::string bytes = Bytes(20000 + static_cast<size_t>(i) * 97, i);
        sent.insert(Digest(bytes));
        script += "timeout 120 " + lpr + " -l -P " + Printer() + " <" +
                  InputFile("c" + std::to_string(i), bytes) + " >" + (root / "in").string() + "/log" +
                  std::to_string(i) + " 2>&1 & pids=\"$pids $!\"; ";
    }
    // A client that failed shows its output.
    script += "rc=0; for p in $pids; do wait $p || rc=1; done; [ $rc = 0 ] || cat " + (root / "in").string() +
              "/log*; exit $rc";
    int status = -1;
    std::ofstream(root / "clients.sh") << script;
    std::string failures = qrt::test::Shell("bash " + (root / "clients.sh").string(), &status);
    EXPECT_EQ(status, 0) << failures;
    WaitForJobs(sent.size());
    EXPECT_EQ(Printed(), sent);
}

} // namespace
} // namespace qrt::lpd
