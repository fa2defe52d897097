// Our Kermit engine against real Kermits: gkermit on a socket pair and C-Kermit on a pseudo-terminal
// (it insists on a terminal), sending and receiving with long packets, block check 3 and 8-bit
// prefixing, and GET and FINISH against a C-Kermit server.
#include "transfer/kermit/KermitEngine.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/testing/RecordingEvents.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <strings.h>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using testing::PeerProcess;
using testing::RecordingEvents;

const int kPeerTimeoutMs = qrt::test::Scaled(60000);

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/peer-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string SampleBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        char c = static_cast<char>(random());
        bytes.append(random() % 8 == 0 ? 1 + random() % 150 : 1, c);
    }
    bytes.resize(size);
    return bytes;
}

struct Variant {
    const char* name;
    int blockCheck;
    int receiveBuffer;
    bool parity;
    std::vector<std::string> ckermitSettings; // C-Kermit commands
    std::vector<std::string> gkermitOptions;
};

const Variant kVariants[] = {
    {"defaults", 1, 94, false, {}, {}},
    {"block check 3 and long packets",
     3,
     9024,
     false,
     {"set block-check 3", "set receive packet-length 9000"},
     {"-e", "9000"}},
    {"8-bit prefixing", 3, 4000, true, {"set parity space", "set block-check 3"}, {"-p", "s"}},
};

class KermitPeer : public ::testing::Test {
protected:
    void SetUp() override {
        source = Folder("source");
        files = {source + "/small.txt", source + "/empty.bin", source + "/sample.bin"};
        qrt::test::WriteFile(files[0], "hello\r\n#~&\x01\x7f");
        qrt::test::WriteFile(files[1], "");
        qrt::test::WriteFile(files[2], SampleBytes(300000, 3));
    }

    static std::string CkermitCommands(const Variant& v, const std::string& action) {
        std::string commands = "set file type binary";
        for (const auto& s : v.ckermitSettings)
            commands += ", " + s;
        return commands + ", " + action + ", exit";
    }

    void ReceiveFrom(PeerProcess& peer, const Variant& v, int timeoutSeconds = 10) {
        std::string folder = Folder("received");
        RecordingEvents events;
        KermitEngine receiver(peer.Link(), clock, events,
                              {.timeoutSeconds = timeoutSeconds,
                               .receiveBuffer = v.receiveBuffer,
                               .blockCheck = v.blockCheck,
                               .parity = v.parity,
                               .receiveFolder = folder});
        TransferResult result = receiver.Receive();
        EXPECT_EQ(peer.Wait(kPeerTimeoutMs), 0);
        ASSERT_TRUE(result.ok) << result.reason;
        ASSERT_EQ(events.received.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            // Kermits announce names in upper case by default.
            EXPECT_TRUE(
                strcasecmp(events.received[i].baseName.c_str(), fs::path(files[i]).filename().c_str()) == 0)
                << events.received[i].baseName;
            EXPECT_TRUE(qrt::test::ReadFile(events.received[i].path) == qrt::test::ReadFile(files[i]))
                << events.received[i].announced;
        }
    }

    void SendTo(PeerProcess& peer, const Variant& v, const std::string& folder) {
        RecordingEvents events;
        KermitEngine sender(peer.Link(), clock, events, {.blockCheck = v.blockCheck, .parity = v.parity});
        TransferResult result = sender.Send(files);
        EXPECT_EQ(peer.Wait(kPeerTimeoutMs), 0);
        ASSERT_TRUE(result.ok) << result.reason;
        for (const auto& file : files) {
            std::string stored = folder + "/" + fs::path(file).filename().string();
            if (!fs::exists(stored)) // stored under an upper-case name
                for (auto& entry : fs::directory_iterator(folder))
                    if (strcasecmp(entry.path().filename().c_str(), fs::path(file).filename().c_str()) == 0)
                        stored = entry.path().string();
            ASSERT_TRUE(fs::exists(stored)) << stored;
            EXPECT_TRUE(qrt::test::ReadFile(stored) == qrt::test::ReadFile(file)) << stored;
        }
    }

    std::string source;
    CStringArray files;
    SteadyTransferClock clock;
};

TEST_F(KermitPeer, Gkermit) {
    if (!PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    for (const auto& v : kVariants) {
        SCOPED_TRACE(v.name);
        {
            std::vector<std::string> argv{"gkermit", "-q", "-i", "-s"};
            argv.insert(argv.end(), files.begin(), files.end());
            argv.insert(argv.end(), v.gkermitOptions.begin(), v.gkermitOptions.end());
            PeerProcess peer;
            ASSERT_TRUE(
                peer.Start(argv, source, PeerProcess::Wiring::SocketPair, source + "/../gkermit.log"));
            ReceiveFrom(peer, v);
        }
        {
            std::string folder = Folder("gkermit-in");
            std::vector<std::string> argv{"gkermit", "-q", "-i", "-r"};
            argv.insert(argv.end(), v.gkermitOptions.begin(), v.gkermitOptions.end());
            PeerProcess peer;
            ASSERT_TRUE(
                peer.Start(argv, folder, PeerProcess::Wiring::SocketPair, source + "/../gkermit.log"));
            SendTo(peer, v, folder);
        }
    }
}

// Reads the peer's Send-Init `count` times, as a terminal shows it before its user chooses Receive.
void MissSendInits(PeerProcess& peer, ITransferClock& clock, int count) {
    KermitPacketReader reader(peer.Link(), clock, 94);
    KermitPacket packet;
    for (int seen = 0; seen < count; ++seen)
        ASSERT_EQ(reader.Read(packet, static_cast<DWORD>(qrt::test::Scaled(15000)), 1, false), 'S');
}

// gkermit repeats its Send-Init once after a time-out and then waits to be asked for it: a receive
// begun after that (chosen late) asks with a NAK and gets the files.
TEST_F(KermitPeer, AReceiveBegunAfterGkermitStoppedRepeatingItsStartGetsTheFiles) {
    if (!PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    std::vector<std::string> argv{"gkermit", "-q", "-i", "-b", "2", "-s"};
    argv.insert(argv.end(), files.begin(), files.end());
    PeerProcess peer;
    ASSERT_TRUE(peer.Start(argv, source, PeerProcess::Wiring::SocketPair, source + "/../gkermit.log"));
    MissSendInits(peer, clock, 2);
    ReceiveFrom(peer, kVariants[0], 2);
}

// A receive cancelled while it still waits for the Send-Init ends the host's Kermit at once (an error
// packet), gkermit's and C-Kermit's alike, so that the host's shell answers again.
TEST_F(KermitPeer, AReceiveCancelledBeforeItStartedEndsTheSendersKermit) {
    struct Case {
        const char* program;
        std::vector<std::string> argv;
        PeerProcess::Wiring wiring;
    };
    const Case cases[] = {
        {"gkermit", {"gkermit", "-q", "-i", "-s", "small.txt"}, PeerProcess::Wiring::SocketPair},
        {"kermit", {"kermit", "-Y", "-B", "-i", "-s", "small.txt"}, PeerProcess::Wiring::Terminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        if (!PeerProcess::Available(c.program))
            continue;
        PeerProcess peer;
        ASSERT_TRUE(peer.Start(c.argv, source, c.wiring, source + "/../cancelled.log"));
        MissSendInits(peer, clock, 1);
        RecordingEvents events;
        events.cancelled = true; // Escape before the next Send-Init came
        KermitEngine receiver(peer.Link(), clock, events,
                              {.timeoutSeconds = 2, .receiveFolder = Folder("none")});
        EXPECT_TRUE(receiver.Receive().cancelled);
        const int status = peer.Wait(qrt::test::Scaled(5000));
        EXPECT_GT(status, 0) << "the sender's Kermit did not end";
    }
}

TEST_F(KermitPeer, Ckermit) {
    if (!PeerProcess::Available("kermit"))
        GTEST_SKIP() << "C-Kermit is not installed (scripts/setup installs it)";
    for (const auto& v : kVariants) {
        SCOPED_TRACE(v.name);
        {
            PeerProcess peer;
            std::string names;
            for (const auto& f : files)
                names += " " + fs::path(f).filename().string();
            ASSERT_TRUE(peer.Start({"kermit", "-Y", "-B", "-C", CkermitCommands(v, "msend" + names)}, source,
                                   PeerProcess::Wiring::Terminal, source + "/../kermit.log"));
            ReceiveFrom(peer, v);
        }
        {
            std::string folder = Folder("kermit-in");
            PeerProcess peer;
            ASSERT_TRUE(peer.Start({"kermit", "-Y", "-B", "-C", CkermitCommands(v, "receive")}, folder,
                                   PeerProcess::Wiring::Terminal, source + "/../kermit.log"));
            SendTo(peer, v, folder);
        }
    }
}

// A send cancelled in the middle of a file asks the receiving Kermit to discard its part (Z with "D"):
// gkermit, and C-Kermit set to discard incomplete files, keep nothing. C-Kermit as it comes keeps the
// part of a binary file whatever it is asked; the send names the file whose part may stay, for the box.
TEST_F(KermitPeer, ACancelledSendAsksTheReceiverToDiscardItsPart) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        PeerProcess::Wiring wiring;
        bool partStays;
    };
    const Case cases[] = {
        {"gkermit", {"gkermit", "-q", "-i", "-r"}, PeerProcess::Wiring::SocketPair, false},
        {"C-Kermit set to discard",
         {"kermit", "-Y", "-B", "-C", "set file incomplete discard, receive, exit"},
         PeerProcess::Wiring::Terminal,
         false},
        {"C-Kermit as it comes", {"kermit", "-Y", "-B", "-r"}, PeerProcess::Wiring::Terminal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!PeerProcess::Available(c.argv[0]))
            continue;
        const std::string folder = Folder("cancelled-send");
        PeerProcess peer;
        ASSERT_TRUE(peer.Start(c.argv, folder, c.wiring, source + "/../cancelled-send.log"));
        RecordingEvents events;
        events.cancelAtBytes = 100000;
        KermitEngine sender(peer.Link(), clock, events, {});
        TransferResult result = sender.Send({files[2]});
        peer.Wait(kPeerTimeoutMs);
        EXPECT_TRUE(result.cancelled) << result.reason;
        EXPECT_EQ(result.partLeft, "sample.bin");
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path());
        if (c.partStays) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].filename(), "sample.bin");
            EXPECT_LT(fs::file_size(left[0]), fs::file_size(files[2]));
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

TEST_F(KermitPeer, GetFromCkermitServerAndFinish) {
    if (!PeerProcess::Available("kermit"))
        GTEST_SKIP() << "C-Kermit is not installed (scripts/setup installs it)";
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        PeerProcess server;
        ASSERT_TRUE(server.Start(
            {"kermit", "-Y", "-B", "-C", "set block-check 3, set receive packet-length 4000, server, exit"},
            source, PeerProcess::Wiring::Terminal, source + "/../server.log"));
        std::string folder = Folder("got");
        RecordingEvents events;
        KermitEngine client(
            server.Link(), clock, events,
            {.timeoutSeconds = 2, .receiveBuffer = 4000, .blockCheck = 3, .receiveFolder = folder});
        ASSERT_TRUE(client.SendGetCommand("sample.bin", binary));
        TransferResult result = client.Receive();
        ASSERT_TRUE(result.ok) << result.reason;
        ASSERT_EQ(events.received.size(), 1u);
        EXPECT_TRUE(strcasecmp(events.received[0].announced.c_str(), "sample.bin") == 0);
        if (binary) {
            EXPECT_TRUE(qrt::test::ReadFile(events.received[0].path) == qrt::test::ReadFile(files[2]));
        }
        EXPECT_TRUE(client.SendFinish());
        server.Wait(qrt::test::Scaled(5000));
    }
}

// C-Kermit sends a text file in Kermit's canonical form, with CR LF, whatever mode it was asked for; its
// attributes say so, and the file is kept with Linux line ends, as the host has it, by a plain receive
// (kermit -s) and by a Get in either mode.
TEST_F(KermitPeer, TextFromCkermitKeepsTheHostsLineEnds) {
    if (!PeerProcess::Available("kermit"))
        GTEST_SKIP() << "C-Kermit is not installed (scripts/setup installs it)";
    const std::string notes = "line one\nline two\n";
    qrt::test::WriteFile(source + "/notes.txt", notes);
    struct Case {
        const char* how;
        bool get;
        bool binary;
    };
    for (const Case& c : {Case{"kermit -s, then Receive", false, false},
                          Case{"Get in text mode", true, false}, Case{"Get in binary mode", true, true}}) {
        SCOPED_TRACE(c.how);
        PeerProcess peer;
        ASSERT_TRUE(peer.Start(c.get ? std::vector<std::string>{"kermit", "-Y", "-B", "-C", "server, exit"}
                                     : std::vector<std::string>{"kermit", "-Y", "-B", "-s", "notes.txt"},
                               source, PeerProcess::Wiring::Terminal, source + "/../kermit.log"));
        const std::string folder = Folder("text");
        RecordingEvents events;
        KermitEngine engine(peer.Link(), clock, events,
                            {.timeoutSeconds = 2, .textMode = c.get && !c.binary, .receiveFolder = folder});
        if (c.get) {
            ASSERT_TRUE(engine.SendGetCommand("notes.txt", c.binary));
        }
        TransferResult result = engine.Receive();
        ASSERT_TRUE(result.ok) << result.reason;
        ASSERT_EQ(events.received.size(), 1u);
        EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), notes);
        if (c.get) {
            EXPECT_TRUE(engine.SendFinish());
        }
        peer.Wait(kPeerTimeoutMs);
    }
}

// A file name longer than the packets the receiver asked for (40 CJK characters are 124 bytes, the
// default packets 94) comes whole in one packet from C-Kermit, and the file arrives under it.
TEST_F(KermitPeer, ANameLongerThanThePacketsAskedForArrives) {
    if (!PeerProcess::Available("kermit"))
        GTEST_SKIP() << "C-Kermit is not installed (scripts/setup installs it)";
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "中";
    name += ".txt";
    qrt::test::WriteFile(source + "/" + name, "a long name\n");
    PeerProcess peer;
    ASSERT_TRUE(peer.Start({"kermit", "-Y", "-B", "-C", "set file names literal, send {" + name + "}, exit"},
                           source, PeerProcess::Wiring::Terminal, source + "/../kermit.log"));
    const std::string folder = Folder("long-name");
    RecordingEvents events;
    KermitEngine receiver(peer.Link(), clock, events, {.timeoutSeconds = 2, .receiveFolder = folder});
    TransferResult result = receiver.Receive();
    peer.Wait(kPeerTimeoutMs);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(events.received.size(), 1u);
    EXPECT_EQ(events.received[0].announced, name);
    EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), "a long name\n");
}

} // namespace
} // namespace qrt::transfer
