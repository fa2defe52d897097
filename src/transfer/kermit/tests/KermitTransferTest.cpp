// Our Kermit sender and receiver joined in memory: block checks, long packets and 8-bit prefixing over
// clean, split, lossy, corrupting and duplicating links; time-outs on the simulated clock; cancels on
// either side; and the client side of a server (GET, FINISH) against a scripted server.
#include "transfer/kermit/KermitCodec.h"
#include "transfer/kermit/KermitEngine.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/testing/ScriptLink.h"
#include "transfer/testing/SimWorld.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using testing::FaultPlan;
using testing::RecordingEvents;
using testing::ScriptLink;
using testing::SimWorld;

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/kermit-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Random bytes with runs, so that repeat counts and every prefix are used.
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

// All packets in a stream of bytes, read with the given block check.
std::vector<KermitPacket> Packets(const std::string& wire, int checkType) {
    ScriptLink link(wire);
    KermitPacketReader reader(link, link, 9024);
    std::vector<KermitPacket> packets;
    for (;;) {
        KermitPacket packet;
        int got = reader.Read(packet, 10, checkType, false);
        if (got <= 0)
            break;
        packets.push_back(packet);
    }
    return packets;
}

struct KermitRun {
    RecordingEvents senderEvents;
    RecordingEvents receiverEvents;
    TransferResult sent;
    TransferResult received;
    std::string senderWire;
    std::string receiverWire;
    ULONGLONG elapsedMs = 0;
};

void RunKermit(KermitRun& run, const CStringArray& files, KermitSettings sender, KermitSettings receiver,
               const FaultPlan& toReceiver = {}, const FaultPlan& toSender = {}) {
    SimWorld world(toReceiver, toSender);
    world.Run(
        [&] {
            KermitEngine engine(world.End(0), world, run.senderEvents, sender);
            run.sent = engine.Send(files);
        },
        [&] {
            KermitEngine engine(world.End(1), world, run.receiverEvents, receiver);
            run.received = engine.Receive();
        });
    run.senderWire = world.Written(0);
    run.receiverWire = world.Written(1);
    run.elapsedMs = world.NowMs();
}

class KermitTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string source = Folder("source");
        for (size_t size : {0u, 1u, 95u, 20000u}) {
            files.push_back(source + "/k" + std::to_string(size) + ".bin");
            qrt::test::WriteFile(files.back(), SampleBytes(size, static_cast<unsigned>(size)));
        }
    }

    void ExpectDelivered(const KermitRun& run, const std::string& folder) {
        EXPECT_TRUE(run.sent.ok) << run.sent.reason;
        EXPECT_TRUE(run.received.ok) << run.received.reason;
        ASSERT_EQ(run.receiverEvents.received.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& got = run.receiverEvents.received[i];
            EXPECT_EQ(got.announced, fs::path(files[i]).filename().string());
            EXPECT_EQ(fs::path(got.path).parent_path(), fs::path(folder));
            EXPECT_TRUE(qrt::test::ReadFile(got.path) == qrt::test::ReadFile(files[i])) << got.announced;
        }
    }

    CStringArray files;
};

TEST_F(KermitTransfer, BatchesArriveWholeWithEveryOption) {
    struct Case {
        const char* name;
        int blockCheck;
        int receiveBuffer;
        bool parity;
        FaultPlan toReceiver;
        FaultPlan toSender;
    };
    const Case cases[] = {
        {"check 1", 1, 94, false, {}, {}},
        {"check 2", 2, 94, false, {}, {}},
        {"check 3, long packets", 3, 9024, false, {}, {}},
        {"8-bit prefixing on a parity line", 3, 2000, true, {}, {}},
        {"split reads", 3, 1000, false, {.readChunk = 1}, {.readChunk = 3}},
        {"drops", 3, 1000, false, {.seed = 1, .dropPerMille = 80}, {.seed = 2, .dropPerMille = 80}},
        {"corruption", 1, 94, false, {.seed = 3, .corruptPerMille = 80}, {.seed = 4, .corruptPerMille = 80}},
        {"duplicates",
         2,
         500,
         false,
         {.seed = 5, .duplicatePerMille = 150},
         {.seed = 6, .duplicatePerMille = 150}},
        {"everything",
         3,
         3000,
         true,
         {.seed = 7, .dropPerMille = 30, .corruptPerMille = 30, .duplicatePerMille = 30, .readChunk = 7},
         {.seed = 8, .dropPerMille = 30, .corruptPerMille = 30, .duplicatePerMille = 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = Folder("batch");
        KermitSettings sender{.blockCheck = c.blockCheck};
        KermitSettings receiver{.receiveBuffer = c.receiveBuffer,
                                .blockCheck = c.blockCheck,
                                .parity = c.parity,
                                .receiveFolder = folder};
        KermitRun run;
        RunKermit(run, files, sender, receiver, c.toReceiver, c.toSender);
        ExpectDelivered(run, folder);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                  static_cast<long>(files.size()));
    }
}

// A name longer than the receiver's packets is cut to fit, between characters: what arrives is the
// start of the name, as text.
TEST_F(KermitTransfer, ANameTooLongForThePacketIsCutBetweenCharacters) {
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "中";
    const std::string path = Folder("long-source") + "/" + name + ".bin";
    qrt::test::WriteFile(path, "data");
    const std::string folder = Folder("long");
    KermitRun run;
    RunKermit(run, {path}, {}, {.receiveBuffer = 94, .receiveFolder = folder});
    ASSERT_TRUE(run.received.ok) << run.received.reason;
    ASSERT_EQ(run.receiverEvents.received.size(), 1u);
    const CString got = run.receiverEvents.received[0].announced;
    EXPECT_GT(got.size(), 60u);
    EXPECT_EQ(got.size() % 3, 0u) << got;
    EXPECT_EQ(name.substr(0, got.size()), got);
    EXPECT_EQ(qrt::test::ReadFile(run.receiverEvents.received[0].path), "data");
}

// Either side may ask for 8-bit prefixing (a connection that may not carry the 8th bit): the other
// agrees, and no character on the wire has it, whichever way the files go.
TEST_F(KermitTransfer, EightBitPrefixingAskedByEitherSideKeepsTheWireSevenBit) {
    for (bool senderAsks : {true, false}) {
        SCOPED_TRACE(senderAsks ? "the sender asks" : "the receiver asks");
        const std::string folder = Folder("seven-bit");
        KermitRun run;
        RunKermit(run, files, {.askEightBitPrefix = senderAsks},
                  {.receiveFolder = folder, .askEightBitPrefix = !senderAsks});
        ExpectDelivered(run, folder);
        for (const std::string* wire : {&run.senderWire, &run.receiverWire})
            EXPECT_EQ(std::count_if(wire->begin(), wire->end(), [](char c) { return (c & 0x80) != 0; }), 0);
    }
}

TEST_F(KermitTransfer, SendInitKeepsTypeOneChecksAndLaterPacketsUseTheAgreedOne) {
    std::string folder = Folder("check3");
    KermitRun run;
    RunKermit(run, files, {.blockCheck = 3},
              {.receiveBuffer = 9024, .blockCheck = 3, .parity = true, .receiveFolder = folder});
    ExpectDelivered(run, folder);
    auto first = Packets(run.senderWire, 1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].type, 'S');
    auto reply = Packets(run.receiverWire, 1);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0].type, 'Y');
    // Everything after the Send-Init parses only with three check characters.
    auto later = Packets(run.senderWire.substr(run.senderWire.find('\r') + 1), 3);
    ASSERT_GT(later.size(), 5u);
    EXPECT_EQ(later[0].type, 'F');
    bool longPacket = false;
    bool prefixed = false;
    for (const auto& p : later) {
        longPacket = longPacket || p.data.size() > 94;
        prefixed = prefixed || (p.type == 'D' && p.data.find('&') != std::string::npos);
    }
    EXPECT_TRUE(longPacket);
    EXPECT_TRUE(prefixed);
    for (const auto& p : later)
        for (unsigned char ch : p.data)
            ASSERT_LT(ch, 0x80) << "8-bit data must be prefixed on a parity line";
}

TEST_F(KermitTransfer, DifferentCheckWishesFallBackToTypeOne) {
    std::string folder = Folder("mixed");
    KermitRun run;
    RunKermit(run, files, {.blockCheck = 3}, {.blockCheck = 2, .receiveFolder = folder});
    ExpectDelivered(run, folder);
}

TEST_F(KermitTransfer, CancelledSendEndsWithDiscardAndFailsBothSides) {
    std::string folder = Folder("cancel-send");
    KermitRun run;
    run.senderEvents.cancelAtBytes = 5000;
    RunKermit(run, {files[3]}, {}, {.receiveFolder = folder});
    EXPECT_TRUE(run.sent.cancelled);
    EXPECT_EQ(run.sent.reason, "Transfer aborted at user request");
    auto packets = Packets(run.senderWire, 1);
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[packets.size() - 2].type, 'Z');
    EXPECT_EQ(packets[packets.size() - 2].data, "D");
    EXPECT_EQ(packets.back().type, 'B');
    EXPECT_TRUE(run.received.ok == false || run.receiverEvents.received.empty());
    EXPECT_TRUE(run.receiverEvents.received.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

// The terminal's link ends a wait as soon as the user cancels (the answer to the last packet may still be
// on its way); this one does the same over the simulated world.
class CancelNoticingLink final : public ITransferLink {
public:
    CancelNoticingLink(ITransferLink& link, ITransferEvents& events) : m_link(link), m_events(events) {}
    int Write(const BYTE* data, size_t length) override { return m_link.Write(data, length); }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        if (!m_stopSeen && !m_events.Continue()) {
            m_stopSeen = true;
            return ReadCancelled;
        }
        return m_link.Read(buffer, capacity, timeoutMs);
    }
    void PurgeInput() override { m_link.PurgeInput(); }
    void PurgeOutput() override { m_link.PurgeOutput(); }
    void Cancel() override { m_link.Cancel(); }

private:
    ITransferLink& m_link;
    ITransferEvents& m_events;
    bool m_stopSeen = false;
};

// Plays a sender by hand (block check 1, EOL CR): each packet in turn from sequence 0, the next only after
// an ACK; `acked` sees each packet's type with its ACK.
void SendEachOnItsAck(SimWorld& world, KermitPacketReader& reader,
                      const std::vector<std::pair<char, std::string>>& packets,
                      const std::function<void(char, const KermitPacket&)>& acked = {}) {
    KermitPacket answer;
    int sequence = 0;
    for (const auto& [type, data] : packets) {
        const std::string packet = KermitBuildPacket(type, sequence++, data, 1, 13);
        world.End(1).Write(reinterpret_cast<const BYTE*>(packet.data()), packet.size());
        if (reader.Read(answer, 10000, 1, false) != 'Y')
            return;
        if (acked)
            acked(type, answer);
    }
}

// Sends the file, cancelled at its first byte, to a receiver played by hand that answers each packet it
// reads with the packet type `answer` gives for it (none for 0): the send's result.
TransferResult CancelledSendTo(SimWorld& world, const CString& file, const std::function<char(int)>& answer) {
    RecordingEvents events;
    events.cancelAtBytes = 1;
    TransferResult result;
    world.Run(
        [&] {
            CancelNoticingLink link(world.End(0), events);
            KermitEngine engine(link, world, events, {});
            result = engine.Send({file});
        },
        [&] {
            KermitPacketReader reader(world.End(1), world, 94);
            KermitPacket packet;
            for (int got; (got = reader.Read(packet, 600000, 1, false)) > 0;) {
                const char type = answer(got);
                if (!type)
                    continue;
                const std::string reply =
                    KermitBuildPacket(type, packet.sequence, got == 'S' ? "~* @-#Y1~" : "", 1, 13);
                world.End(1).Write(reinterpret_cast<const BYTE*>(reply.data()), reply.size());
            }
        });
    return result;
}

// A cancel that cuts short the wait for the answer to a data packet still ends the file in step with the
// receiver: the discard request follows the answered packet, so the receiver drops the file and ends.
TEST_F(KermitTransfer, CancelWhileWaitingForAnAnswerKeepsTheReceiverInStep) {
    std::string folder = Folder("cancel-wait");
    KermitRun run;
    run.senderEvents.cancelAtBytes = 5000;
    SimWorld world;
    world.Run(
        [&] {
            CancelNoticingLink link(world.End(0), run.senderEvents);
            KermitEngine engine(link, world, run.senderEvents, {});
            run.sent = engine.Send({files[3]});
        },
        [&] {
            KermitEngine engine(world.End(1), world, run.receiverEvents, {.receiveFolder = folder});
            run.received = engine.Receive();
        });
    EXPECT_TRUE(run.sent.cancelled);
    EXPECT_EQ(run.sent.reason, "Transfer aborted at user request");
    EXPECT_TRUE(run.received.ok) << run.received.reason;
    auto packets = Packets(world.Written(0), 1);
    ASSERT_GE(packets.size(), 3u);
    const KermitPacket& discard = packets[packets.size() - 2];
    EXPECT_EQ(discard.type, 'Z');
    EXPECT_EQ(discard.data, "D");
    EXPECT_EQ(discard.sequence, (packets[packets.size() - 3].sequence + 1) & 63);
    EXPECT_EQ(packets.back().type, 'B');
    EXPECT_TRUE(run.receiverEvents.received.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

// A cancel while the receiver has gone silent (a line that loses the data) ends the send promptly: the
// packet sent again after the cancel is not awaited for a whole time-out.
TEST_F(KermitTransfer, CancelWhileTheReceiverIsSilentEndsPromptly) {
    SimWorld world;
    // Answers the Send-Init (TIME 10) and the file's name at once, then hears nothing more.
    const TransferResult result =
        CancelledSendTo(world, files[3], [](int got) { return got == 'S' || got == 'F' ? 'Y' : '\0'; });
    EXPECT_TRUE(result.cancelled);
    // The whole send took no more than the short wait after the cancel (the time-out is 10 s).
    EXPECT_LE(world.NowMs(), KermitEngine::kCancelAnswerMs);
    auto packets = Packets(world.Written(0), 1);
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[packets.size() - 2].type, 'Z');
    EXPECT_EQ(packets.back().type, 'B');
}

// A cancel while the receiver refuses every data packet (a line that damages them) ends the send at
// once instead of after every retry, as cancelled.
TEST_F(KermitTransfer, CancelWhileTheReceiverRefusesEveryPacketEndsAtOnce) {
    SimWorld world;
    int refused = 0;
    const TransferResult result = CancelledSendTo(world, files[3], [&](int got) {
        const bool accepted = got != 'D';
        refused += accepted ? 0 : 1;
        return accepted ? 'Y' : 'N';
    });
    EXPECT_TRUE(result.cancelled) << result.reason;
    EXPECT_LE(refused, 2);
}

TEST_F(KermitTransfer, CancelledReceiveAsksTheSenderToStop) {
    std::string folder = Folder("cancel-receive");
    KermitRun run;
    run.receiverEvents.cancelAtBytes = 5000;
    RunKermit(run, {files[3], files[2]}, {}, {.receiveFolder = folder});
    EXPECT_TRUE(run.received.cancelled);
    EXPECT_EQ(run.received.reason, "Transfer aborted at user request");
    EXPECT_FALSE(run.sent.ok);
    bool askedToStop = false;
    for (const auto& p : Packets(run.receiverWire, 1))
        askedToStop = askedToStop || (p.type == 'Y' && p.data == "Z");
    EXPECT_TRUE(askedToStop);
    EXPECT_TRUE(run.receiverEvents.received.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

// A sender that sent its Send-Init before the receive began, and then waits to be asked for it again
// (gkermit does after one time-out), is asked with a NAK on each of the receiver's time-outs.
TEST_F(KermitTransfer, AWaitingReceiverAsksForTheSendInitOnEachTimeout) {
    const std::string folder = Folder("late-sender");
    SimWorld world;
    RecordingEvents events;
    TransferResult result;
    int naks = 0;
    world.Run(
        [&] {
            KermitEngine engine(world.End(0), world, events, {.timeoutSeconds = 5, .receiveFolder = folder});
            result = engine.Receive();
        },
        [&] {
            KermitPacketReader reader(world.End(1), world, 94);
            KermitPacket answer;
            // Away for two of the receiver's time-outs, then back (MAXL 94, TIME 10, EOL CR, QCTL '#').
            while (naks < 2 && reader.Read(answer, 60000, 1, false) == 'N' && answer.sequence == 0)
                ++naks;
            SendEachOnItsAck(world, reader,
                             {{'S', "~* @-#Y1~"}, {'F', "LATE.TXT"}, {'D', "late"}, {'Z', ""}, {'B', ""}});
        });
    EXPECT_EQ(naks, 2);
    EXPECT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(events.received.size(), 1u);
    EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), "late");
}

// A receive cancelled while it waits for the Send-Init tells the sender with an error packet, so that a
// host's Kermit stops and gives its shell back. What a waiting receiver sends is harmless to a shell that
// reads it when no Kermit listens: a NAK is a comment ("# N...") and the error packet a command that
// does nothing (": E..." and plain words).
TEST_F(KermitTransfer, AReceiveCancelledBeforeTheSendInitSendsAnErrorPacket) {
    SimWorld world;
    RecordingEvents events;
    TransferResult result;
    world.Run(
        [&] {
            KermitEngine engine(world.End(0), world, events, {.timeoutSeconds = 5});
            result = engine.Receive();
        },
        [&] {
            KermitPacketReader reader(world.End(1), world, 94);
            KermitPacket packet;
            if (reader.Read(packet, 60000, 1, false) == 'N')
                events.cancelled = true; // the user's Escape after one time-out
            while (reader.Read(packet, 60000, 1, false) > 0) {
            }
        });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.reason, "Transfer aborted at user request");
    const std::string wire = world.Written(0);
    const auto packets = Packets(wire, 1);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].type, 'N');
    EXPECT_EQ(packets[1].type, 'E');
    EXPECT_EQ(packets[1].sequence, 0);
    const std::size_t error = wire.find("\x01", 1);
    ASSERT_NE(error, std::string::npos);
    EXPECT_EQ(wire.substr(0, error), "\x01# N3\r");
    EXPECT_EQ(wire.substr(error, 4), "\x01: E");
    EXPECT_EQ(wire.back(), '\r');
    for (char c : wire.substr(error + 4, wire.size() - error - 5))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '.') << wire;
}

TEST_F(KermitTransfer, SilentReceiverExhaustsTheRetries) {
    SimWorld world;
    RecordingEvents events;
    TransferResult result;
    world.Run(
        [&] {
            KermitEngine engine(world.End(0), world, events, {.timeoutSeconds = 5, .retryLimit = 4});
            result = engine.Send(files);
        },
        [&] {
            BYTE buffer[256];
            while (world.End(1).Read(buffer, sizeof buffer, 600000) != ITransferLink::ReadClosed) {
            }
        });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "Maximum number of retries exceeded, check protocol is correct.");
    EXPECT_EQ(Packets(world.Written(0), 1).size(), 4u);
    EXPECT_EQ(events.statuses,
              (CStringArray{"Packet timeout retrying, attempt 2", "Packet timeout retrying, attempt 3",
                            "Packet timeout retrying, attempt 4"}));
    EXPECT_EQ(world.NowMs(), 20000u);
}

// A data packet that cannot be decoded (a repeat prefix with nothing after it) ends the receive as a
// damaged data packet, from a sender played by hand.
TEST_F(KermitTransfer, AnUndecodableDataPacketIsToldAsADamagedDataPacket) {
    const std::string folder = Folder("undecodable");
    SimWorld world;
    RecordingEvents events;
    TransferResult result;
    world.Run(
        [&] {
            KermitEngine engine(world.End(0), world, events, {.receiveFolder = folder});
            result = engine.Receive();
        },
        [&] {
            KermitPacketReader reader(world.End(1), world, 94);
            // MAXL 94, TIME 10, no padding, EOL CR, QCTL '#', QBIN 'Y', block check 1, REPT '~'.
            SendEachOnItsAck(world, reader, {{'S', "~* @-#Y1~"}, {'F', "X.TXT"}, {'D', "ab~"}});
        });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "Data packet failure, inbound packet [D].");
}

// A text receive asks for attributes and stores CR LF as LF, unless the sender calls the file binary: a
// server asked for text still sends what it finds binary as it is.
TEST_F(KermitTransfer, ATextReceiveKeepsAFileTheSenderCallsBinaryByteForByte) {
    struct Case {
        const char* attributes; // none: the sender does not offer attribute packets
        const char* stored;
    };
    for (const Case& c : {Case{nullptr, "a\nb\r"}, Case{"\"!A", "a\nb\r"}, Case{"\"\"B8", "a\r\nb\r"},
                          Case{"1\"12\"!A", "a\nb\r"}}) {
        SCOPED_TRACE(c.attributes ? c.attributes : "(none)");
        const std::string folder = Folder("text-attributes");
        SimWorld world;
        RecordingEvents events;
        TransferResult result;
        bool offered = false;
        world.Run(
            [&] {
                KermitEngine engine(world.End(0), world, events, {.textMode = true, .receiveFolder = folder});
                result = engine.Receive();
            },
            [&] {
                KermitPacketReader reader(world.End(1), world, 94);
                // MAXL 94, TIME 10, no padding, EOL CR, QCTL '#', QBIN 'Y', block check 1, REPT '~', and
                // the attribute capability when the case has attributes.
                std::vector<std::pair<char, std::string>> packets = {
                    {'S', c.attributes ? "~* @-#Y1~(" : "~* @-#Y1~"}, {'F', "X.TXT"}};
                if (c.attributes)
                    packets.push_back({'A', c.attributes});
                // A CR LF split across packets, and a CR that ends the file.
                packets.insert(packets.end(), {{'D', "a#M"}, {'D', "#Jb#M"}, {'Z', ""}, {'B', ""}});
                SendEachOnItsAck(world, reader, packets, [&](char type, const KermitPacket& answer) {
                    if (type == 'S') {
                        KermitParameters ours;
                        KermitUnpackInit(ours, answer.data);
                        offered = KermitHasCapability(ours, kCapabilityAttributes);
                    }
                });
            });
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_TRUE(offered);
        ASSERT_EQ(events.received.size(), 1u);
        EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), c.stored);
    }
}

// A server played by hand: answers the generic command as told, then sends the asked files.
TEST_F(KermitTransfer, GetFromAServerAndFinish) {
    for (bool binary : {true, false}) {
        for (char verdict : {'Y', 'E'}) {
            std::string folder = Folder("get");
            SimWorld world;
            RecordingEvents clientEvents;
            RecordingEvents serverEvents;
            bool sent = false;
            TransferResult received;
            bool finished = false;
            std::string command;
            std::string asked;
            world.Run(
                [&] {
                    // One engine for the whole session, as the transfer object keeps it.
                    KermitEngine client(world.End(0), world, clientEvents, {.receiveFolder = folder});
                    sent = client.SendGetCommand("k95.bin k1.bin", binary);
                    if (sent)
                        received = client.Receive();
                    finished = client.SendFinish();
                },
                [&] {
                    KermitPacketReader reader(world.End(1), world, 94);
                    KermitPacket packet;
                    ASSERT_EQ(reader.Read(packet, 10000, 1, false), 'G');
                    command = packet.data;
                    std::string answer = KermitBuildPacket(verdict, 0, verdict == 'E' ? "no" : "", 1, 13);
                    world.End(1).Write(reinterpret_cast<const BYTE*>(answer.data()), answer.size());
                    if (verdict == 'Y') {
                        ASSERT_EQ(reader.Read(packet, 10000, 1, false), 'R');
                        asked = packet.data;
                        KermitEngine server(reader, world.End(1), world, serverEvents, {});
                        EXPECT_TRUE(server.Send({files[2], files[1]}).ok);
                    }
                    ASSERT_EQ(reader.Read(packet, 10000, 1, false), 'G');
                    EXPECT_EQ(packet.data, "F");
                    answer = KermitBuildPacket('Y', 0, "", 1, 13);
                    world.End(1).Write(reinterpret_cast<const BYTE*>(answer.data()), answer.size());
                });
            EXPECT_EQ(command, binary ? "S##300!1" : "S##300!0");
            EXPECT_EQ(sent, verdict == 'Y');
            EXPECT_TRUE(finished);
            if (verdict == 'Y') {
                EXPECT_EQ(asked, "k95.bin k1.bin");
                EXPECT_TRUE(received.ok) << received.reason;
                EXPECT_EQ(clientEvents.received.size(), 2u);
            }
        }
    }
}

} // namespace
} // namespace qrt::transfer
