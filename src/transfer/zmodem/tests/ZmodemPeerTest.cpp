// Our ZMODEM engine against lrzsz, started on a socket pair: sz sending to our receiver and our sender
// to rz, with several files, an empty one, 1 MiB of random bytes, escaped controls, a file rz declines,
// and cancels from either side.
#include "transfer/testing/ErringLink.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/zmodem/GFZmodem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using testing::ErringLink;
using testing::PeerProcess;
using testing::RecordingEvents;

const int kPeerTimeoutMs = qrt::test::Scaled(60000);

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/lrzsz-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

long long Seconds(const std::string& path) {
    return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path)).time_since_epoch().count();
}

// Events whose Continue also turns false at a deadline, so a peer that stops answering cannot hold a
// test longer than that.
class BoundedEvents final : public ITransferEvents {
public:
    explicit BoundedEvents(int limitMs) : m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)) {}
    bool Continue() override { return inner.Continue() && std::chrono::steady_clock::now() < m_deadline; }
    void OnFileName(const CString& name) override { inner.OnFileName(name); }
    void OnStatus(const CString& text) override { inner.OnStatus(text); }
    void OnProgress(ULONGLONG done, ULONGLONG total) override { inner.OnProgress(done, total); }
    void OnFileReceived(const ReceivedFile& file) override { inner.OnFileReceived(file); }
    RecordingEvents inner;

private:
    std::chrono::steady_clock::time_point m_deadline;
};

class ZmodemPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PeerProcess::Available("sz") || !PeerProcess::Available("rz"))
            GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
        source = Folder("source");
        files = {source + "/hello.txt", source + "/empty.bin", source + "/random.bin"};
        qrt::test::WriteFile(files[0], "hello\r\nworld\n");
        qrt::test::WriteFile(files[1], "");
        qrt::test::WriteFile(files[2], RandomBytes(1 << 20, 42));
    }

    std::string source;
    CStringArray files;
    SteadyTransferClock clock;
};

// Also with sz's 8 KiB data blocks, taken whole: not one block is refused.
TEST_F(ZmodemPeer, SzSendsToOurReceiver) {
    const struct {
        const char* what;
        const char* option;
        bool escape;
    } variants[] = {
        {"plain", nullptr, false}, {"escaping controls", "-e", true}, {"8 KiB blocks", "-8", false}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.what);
        const bool escape = v.escape;
        std::string folder = Folder("receive");
        std::vector<std::string> argv{"sz", "-q"};
        if (v.option)
            argv.push_back(v.option);
        argv.insert(argv.end(), files.begin(), files.end());
        PeerProcess sz;
        ASSERT_TRUE(sz.Start(argv, source, PeerProcess::Wiring::SocketPair, folder + "/../sz.log"));
        BoundedEvents events(kPeerTimeoutMs);
        GFZmodem receiver(sz.Link(), clock, events);
        receiver.SetNamesWithoutFolders(false);
        receiver.SetReceiveFolder(folder);
        receiver.SetEscapeControls(escape);
        TransferResult result = receiver.Receive();
        EXPECT_EQ(sz.Wait(kPeerTimeoutMs), 0);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(receiver.Monitor().totalErrors, 0);
        ASSERT_EQ(events.inner.received.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& got = events.inner.received[i];
            EXPECT_EQ(got.announced, fs::path(files[i]).filename().string());
            EXPECT_TRUE(qrt::test::ReadFile(got.path) == qrt::test::ReadFile(files[i])) << got.announced;
            EXPECT_EQ(Seconds(got.path), Seconds(files[i])) << got.announced;
        }
    }
}

TEST_F(ZmodemPeer, OurSenderSendsToRz) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escaping controls" : "plain");
        std::string folder = Folder("rz");
        std::vector<std::string> argv{"rz", "-q"};
        if (escape)
            argv.push_back("-e");
        PeerProcess rz;
        ASSERT_TRUE(rz.Start(argv, folder, PeerProcess::Wiring::SocketPair, folder + "/../rz.log"));
        BoundedEvents events(kPeerTimeoutMs);
        GFZmodem sender(rz.Link(), clock, events);
        TransferResult result = sender.Send(files);
        EXPECT_EQ(rz.Wait(kPeerTimeoutMs), 0);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.filesCompleted, 3);
        for (const auto& file : files) {
            std::string stored = folder + "/" + fs::path(file).filename().string();
            ASSERT_TRUE(fs::exists(stored)) << stored;
            EXPECT_TRUE(qrt::test::ReadFile(stored) == qrt::test::ReadFile(file)) << stored;
            EXPECT_EQ(Seconds(stored), Seconds(file)) << stored;
        }
    }
}

TEST_F(ZmodemPeer, FileRzDeclinesIsSkippedAlone) {
    std::string folder = Folder("rz-skip");
    qrt::test::WriteFile(folder + "/hello.txt", "already here");
    PeerProcess rz;
    ASSERT_TRUE(rz.Start({"rz", "-q"}, folder, PeerProcess::Wiring::SocketPair, folder + "/../rz.log"));
    BoundedEvents events(kPeerTimeoutMs);
    GFZmodem sender(rz.Link(), clock, events);
    TransferResult result = sender.Send(files);
    rz.Wait(kPeerTimeoutMs);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.skipped, CStringArray{files[0]});
    EXPECT_EQ(result.filesCompleted, 2);
    EXPECT_EQ(qrt::test::ReadFile(folder + "/hello.txt"), "already here");
    EXPECT_TRUE(qrt::test::ReadFile(folder + "/random.bin") == qrt::test::ReadFile(files[2]));
}

// Every file rz keeps its own copy of: nothing was sent, and the send says so with the files' names.
TEST_F(ZmodemPeer, ASendOfFilesRzAllDeclinesFailsNamingThem) {
    std::string folder = Folder("rz-skip-all");
    for (const auto& file : files)
        qrt::test::WriteFile(folder + "/" + fs::path(file).filename().string(), "already here");
    PeerProcess rz;
    ASSERT_TRUE(rz.Start({"rz", "-q"}, folder, PeerProcess::Wiring::SocketPair, folder + "/../rz.log"));
    BoundedEvents events(kPeerTimeoutMs);
    GFZmodem sender(rz.Link(), clock, events);
    TransferResult result = sender.Send(files);
    rz.Wait(kPeerTimeoutMs);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, ZS_NOTHING_SENT) << result.reason;
    EXPECT_EQ(result.skipped, files);
    EXPECT_EQ(result.filesCompleted, 0);
}

// sz sending through a line that holds 256 KiB on their way and errs: a byte flipped in every 100 KB or
// in every MiB, or a long stall. After each, what sz had on its way still comes before sz is back at the
// data asked for again; the file arrives whole all the same.
TEST_F(ZmodemPeer, SzSendsWholeFilesThroughALineThatErrs) {
    constexpr size_t kDepth = 256 << 10;
    const struct {
        const char* what;
        size_t size;
        ErringLink::Faults faults;
        const char* option;
    } cases[] = {
        {"a flipped byte in every 100 KB", 1 << 20, {.depth = kDepth, .flipEvery = 100000}, "-q"},
        {"a flipped byte in every MiB", 3 << 20, {.depth = kDepth, .flipEvery = 1 << 20}, "-q"},
        // Escaped controls make data look like the start of a header here and there.
        {"controls escaped, a byte in 100 KB", 1 << 20, {.depth = kDepth, .flipEvery = 100000}, "-e"},
        {"a 30 s stall", 1 << 20, {.depth = kDepth, .stallAt = 300000, .stallMs = 30000}, "-q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = Folder("erring");
        qrt::test::WriteFile(source + "/big.bin", RandomBytes(c.size, static_cast<unsigned>(c.size)));
        PeerProcess sz;
        ASSERT_TRUE(sz.Start({"sz", "-q", c.option, "big.bin"}, source, PeerProcess::Wiring::SocketPair,
                             folder + "/../sz.log"));
        ErringLink line(sz.Link(), c.faults);
        BoundedEvents events(kPeerTimeoutMs);
        GFZmodem receiver(line, line, events);
        receiver.SetNamesWithoutFolders(false);
        receiver.SetReceiveFolder(folder);
        TransferResult result = receiver.Receive();
        EXPECT_EQ(sz.Wait(kPeerTimeoutMs), 0);
        EXPECT_TRUE(line.Flipped() > 0 || line.Stalled());
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(events.inner.received.size(), result.ok ? 1u : 0u);
        if (!events.inner.received.empty()) {
            EXPECT_TRUE(qrt::test::ReadFile(events.inner.received[0].path) ==
                        qrt::test::ReadFile(source + "/big.bin"));
        }
    }
}

TEST_F(ZmodemPeer, CancelMidTransferFailsAndStopsThePeer) {
    {
        SCOPED_TRACE("our receiver cancels sz");
        std::string folder = Folder("cancel-receive");
        PeerProcess sz;
        ASSERT_TRUE(sz.Start({"sz", "-q", files[2]}, source, PeerProcess::Wiring::SocketPair, folder + "/../sz.log"));
        BoundedEvents events(kPeerTimeoutMs);
        events.inner.cancelAtBytes = 200000;
        GFZmodem receiver(sz.Link(), clock, events);
        receiver.SetNamesWithoutFolders(false);
        receiver.SetReceiveFolder(folder);
        TransferResult result = receiver.Receive();
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(sz.Wait(kPeerTimeoutMs), 0);
        EXPECT_TRUE(events.inner.received.empty());
        EXPECT_TRUE(fs::is_empty(folder));
    }
    {
        SCOPED_TRACE("our sender cancels rz");
        std::string folder = Folder("cancel-send");
        PeerProcess rz;
        ASSERT_TRUE(rz.Start({"rz", "-q"}, folder, PeerProcess::Wiring::SocketPair, folder + "/../rz.log"));
        BoundedEvents events(kPeerTimeoutMs);
        events.inner.cancelAtBytes = 200000;
        GFZmodem sender(rz.Link(), clock, events);
        TransferResult result = sender.Send({files[2]});
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(rz.Wait(kPeerTimeoutMs), 0);
    }
}

// A receive from sz -8 (8 KiB blocks) of a text file, cancelled at several points, on a terminal with
// the shell's line after sz: sz stops where it is, inside a block, after one, or after its own cancel.
// Not a byte of the file is handed to the session; only the shell's line (or its end, past what a block
// holds, when sz stopped inside one) may be.
TEST_F(ZmodemPeer, ACancelledReceiveFromSz8kHandsNothingOfTheFileToTheSession) {
    std::string text;
    for (int line = 0; text.size() < (4 << 20); ++line)
        text += "file line " + std::to_string(line) + " of plain text\n";
    qrt::test::WriteFile(source + "/notes.txt", text);
    for (ULONGLONG cancelAt : {100000u, 300000u, 700000u, 1500000u}) {
        SCOPED_TRACE("cancelled at " + std::to_string(cancelAt));
        std::string folder = Folder("cancel-8k");
        PeerProcess sz;
        ASSERT_TRUE(sz.Start({"sh", "-c", "sz -q -8 notes.txt; echo SZ-RC=$?"}, source,
                             PeerProcess::Wiring::Terminal, folder + "/../sz8k.log"));
        BoundedEvents events(kPeerTimeoutMs);
        events.inner.cancelAtBytes = cancelAt;
        GFZmodem receiver(sz.Link(), clock, events);
        receiver.SetNamesWithoutFolders(false);
        receiver.SetReceiveFolder(folder);
        TransferResult result = receiver.Receive();
        EXPECT_TRUE(result.cancelled) << result.reason;
        std::string rest = receiver.TakeUnread();
        BYTE buffer[4096];
        for (int n;
             (n = sz.Link().Read(buffer, sizeof buffer, static_cast<DWORD>(qrt::test::Scaled(5000)))) > 0;)
            rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        EXPECT_EQ(sz.Wait(kPeerTimeoutMs), 0);
        EXPECT_EQ(rest.find("line"), std::string::npos) << rest.substr(0, 200);
        // (sz leaves the terminal's output processing off at times: the shell's line then ends in LF.)
        EXPECT_TRUE(std::string("SZ-RC=128\r\n").ends_with(rest) ||
                    std::string("SZ-RC=128\n").ends_with(rest))
            << ::testing::PrintToString(rest.substr(0, 200));
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// rz gives a file the permissions its sender announces (a private 0600 without them): a file sent from
// here arrives with the permissions it has here.
TEST_F(ZmodemPeer, FilesSentToRzKeepTheirPermissions) {
    const fs::perms modes[] = {fs::perms(0644), fs::perms(0755), fs::perms(0600)};
    for (size_t i = 0; i < files.size(); ++i)
        fs::permissions(files[i], modes[i]);
    std::string folder = Folder("rz-modes");
    PeerProcess rz;
    ASSERT_TRUE(rz.Start({"rz", "-q"}, folder, PeerProcess::Wiring::SocketPair, folder + "/../rz.log"));
    BoundedEvents events(kPeerTimeoutMs);
    GFZmodem sender(rz.Link(), clock, events);
    TransferResult result = sender.Send(files);
    EXPECT_EQ(rz.Wait(kPeerTimeoutMs), 0);
    ASSERT_TRUE(result.ok) << result.reason;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string stored = folder + "/" + fs::path(files[i]).filename().string();
        EXPECT_EQ(fs::status(stored).permissions(), modes[i]) << stored;
    }
}

} // namespace
} // namespace qrt::transfer
