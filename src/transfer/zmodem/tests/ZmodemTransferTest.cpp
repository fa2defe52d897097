// Our ZMODEM sender and receiver joined in memory: batches over clean, split, lossy, corrupting and
// duplicating links, time-outs on the simulated clock, cancels, skips, names and write failures.
#include "transfer/testing/RecordingEvents.h"
#include "transfer/testing/ScriptLink.h"
#include "transfer/testing/SimWorld.h"
#include "transfer/zmodem/GFWin32FileEngine.h"
#include "transfer/zmodem/GFZmodem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace qrt::transfer {
namespace {

namespace fs = std::filesystem;
using namespace zmodem;
using testing::FaultPlan;
using testing::RecordingEvents;
using testing::ScriptLink;
using testing::SimWorld;

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/zm-" + name;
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

// Compares file contents without printing megabytes on a mismatch.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
    if (got == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "sizes " << got.size() << " and " << expected.size() << ", first difference at " << at;
}

size_t CountFiles(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct ZmodemRun {
    RecordingEvents senderEvents;
    RecordingEvents receiverEvents;
    TransferResult sent;
    TransferResult received;
    ULONGLONG elapsedMs = 0;
    std::string senderWire;
};

void RunZmodem(ZmodemRun& run, const CStringArray& files, const std::string& folder,
               const FaultPlan& toReceiver, const FaultPlan& toSender,
               const std::function<void(GFZmodem&)>& setupSender = {},
               const std::function<void(GFZmodem&)>& setupReceiver = {}) {
    SimWorld world(toReceiver, toSender);
    world.Run(
        [&] {
            GFZmodem sender(world.End(0), world, run.senderEvents);
            if (setupSender)
                setupSender(sender);
            run.sent = sender.Send(files);
        },
        [&] {
            GFZmodem receiver(world.End(1), world, run.receiverEvents);
            receiver.SetNamesWithoutFolders(false); // temporary files, as the terminal receives
            receiver.SetReceiveFolder(folder);
            if (setupReceiver)
                setupReceiver(receiver);
            run.received = receiver.Receive();
        });
    run.elapsedMs = world.NowMs();
    run.senderWire = world.Written(0);
    if (std::getenv("QRT_DUMP_WIRE")) {
        static int dump = 0;
        std::string base = std::string(std::getenv("QRT_DUMP_WIRE")) + std::to_string(dump++);
        qrt::test::WriteFile(base + ".s", world.Written(0));
        qrt::test::WriteFile(base + ".r", world.Written(1));
    }
}

TEST(ZmodemTransfer, BatchesArriveWholeOverFaultyLinks) {
    std::string source = Folder("source");
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4097, 70000};
    CStringArray files;
    for (size_t size : sizes) {
        files.push_back(source + "/f" + std::to_string(size) + ".bin");
        qrt::test::WriteFile(files.back(), RandomBytes(size, static_cast<unsigned>(size)));
    }
    struct Case {
        const char* name;
        FaultPlan toReceiver;
        FaultPlan toSender;
    };
    const Case cases[] = {
        {"clean", {}, {}},
        {"split into single bytes", {.readChunk = 1}, {.readChunk = 1}},
        {"split at 13", {.readChunk = 13}, {.readChunk = 3}},
        // Subpackets carry no position, so one lost whole on a byte stream cannot be noticed; bytes
        // lost inside the stream fail the check and are sent again.
        {"drops", {.seed = 3, .dropPerMille = 40, .dropWholeWrites = false}, {.seed = 4, .dropPerMille = 40}},
        {"corruption", {.seed = 5, .corruptPerMille = 40}, {.seed = 6, .corruptPerMille = 40}},
        {"duplicated answers", {}, {.seed = 7, .duplicatePerMille = 100}},
        {"everything",
         {.seed = 8, .dropPerMille = 20, .dropWholeWrites = false, .corruptPerMille = 20, .readChunk = 7},
         {.seed = 9, .dropPerMille = 20, .corruptPerMille = 20, .duplicatePerMille = 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = Folder("batch");
        ZmodemRun run;
        RunZmodem(run, files, folder, c.toReceiver, c.toSender);
        EXPECT_TRUE(run.sent.ok) << run.sent.reason;
        EXPECT_TRUE(run.received.ok) << run.received.reason;
        ASSERT_EQ(run.receiverEvents.received.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& got = run.receiverEvents.received[i];
            EXPECT_EQ(got.announced, fs::path(files[i]).filename().string());
            EXPECT_EQ(fs::path(got.path).parent_path(), fs::path(folder));
            EXPECT_TRUE(SameBytes(qrt::test::ReadFile(got.path), qrt::test::ReadFile(files[i])))
                << got.announced;
        }
        EXPECT_EQ(CountFiles(folder), files.size());
    }
}

TEST(ZmodemTransfer, TextConversionKeepsPositionsRightAfterRepositions) {
    std::string source = Folder("text-source");
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + (i % 7 ? "\r\n" : "\r") + (i % 11 ? "" : "\r\n\r\n");
    qrt::test::WriteFile(source + "/t.txt", text);
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            expected += text[i];

    for (int seed : {1, 2, 3}) {
        std::string folder = Folder("text");
        ZmodemRun run;
        FaultPlan faults{.seed = static_cast<unsigned>(seed),
                         .dropPerMille = 60,
                         .dropWholeWrites = false,
                         .corruptPerMille = 60};
        RunZmodem(run, {source + "/t.txt"}, folder, faults, {},
                  [](GFZmodem& sender) { sender.SetConvertCrLf(true); });
        ASSERT_TRUE(run.sent.ok) << run.sent.reason;
        ASSERT_EQ(run.receiverEvents.received.size(), 1u);
        EXPECT_TRUE(SameBytes(qrt::test::ReadFile(run.receiverEvents.received[0].path), expected)) << seed;
    }
}

TEST(ZmodemTransfer, ReceiverStoresUnderTheBaseNameWithTheAnnouncedUtcTime) {
    std::string source = Folder("named-source");
    qrt::test::WriteFile(source + "/report.txt", "contents");
    std::string folder = Folder("named");
    ZmodemRun run;
    RunZmodem(
        run, {source + "/report.txt"}, folder, {}, {},
        [](GFZmodem& sender) { sender.SetSendAsName("../../outside/evil.txt"); },
        [](GFZmodem& receiver) { receiver.SetNamesWithoutFolders(true); });
    ASSERT_TRUE(run.received.ok) << run.received.reason;
    ASSERT_EQ(run.receiverEvents.received.size(), 1u);
    EXPECT_EQ(run.receiverEvents.received[0].path, folder + "/evil.txt");
    EXPECT_EQ(qrt::test::ReadFile(folder + "/evil.txt"), "contents");
    auto seconds = [](const std::string& path) {
        return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path)).time_since_epoch().count();
    };
    EXPECT_EQ(seconds(folder + "/evil.txt"), seconds(source + "/report.txt"));
}

// A sender played from a script, to announce what our sender never would.
// A subpacket of any length (a sender may make a file's name longer than a data block, and its data
// blocks up to 8 KiB), escaped as lrzsz escapes.
std::string RawSubpacket(const std::string& data, BYTE frameEnd = ZCRCW) {
    std::string out;
    auto put = [&out](BYTE b) {
        if (b == ZDLE || (b & 0x7F) == 0x10 || (b & 0x7F) == XON || (b & 0x7F) == XOFF) {
            out += static_cast<char>(ZDLE);
            b ^= 0x40;
        }
        out += static_cast<char>(b);
    };
    for (char c : data)
        put(static_cast<BYTE>(c));
    const WORD crc = GFCrc16::UpdateByte(
        frameEnd, GFCrc16::Block(reinterpret_cast<const BYTE*>(data.data()), data.size(), 0));
    out += static_cast<char>(ZDLE);
    out += static_cast<char>(frameEnd);
    put(static_cast<BYTE>(crc >> 8));
    put(static_cast<BYTE>(crc & 0xFF));
    return out;
}

// One file of a scripted sender: its ZFILE, and its data unless the receiver is to skip it.
std::string ScriptedFile(const std::string& info, const std::string* data) {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    auto bytes = [&](size_t n) { return std::string(reinterpret_cast<char*>(out), n); };
    std::string script = bytes(encoder.BinaryHeader(ZFILE, zero, false, out)) + RawSubpacket(info);
    if (!data)
        return script;
    script += bytes(encoder.BinaryHeader(ZDATA, zero, false, out));
    script += bytes(
        encoder.Subpacket(reinterpret_cast<const BYTE*>(data->data()), data->size(), ZCRCE, false, out));
    BYTE end[4];
    StorePosition(data->size(), end);
    script += bytes(encoder.BinaryHeader(ZEOF, end, false, out));
    return script;
}

std::string ScriptedStart() {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    return std::string(reinterpret_cast<char*>(out), encoder.HexHeader(ZRQINIT, zero, out));
}

std::string ScriptedEnd() {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    return std::string(reinterpret_cast<char*>(out), encoder.HexHeader(ZFIN, zero, out)) + "OO";
}

std::string ScriptedSender(const std::string& info, const std::string& data) {
    return ScriptedStart() + ScriptedFile(info, &data) + ScriptedEnd();
}

TEST(ZmodemTransfer, AnnouncedNamesNeverLeaveTheFolder) {
    struct Case {
        std::string announced;
        std::string stored;
    };
    const Case cases[] = {
        {"../../escape.txt", "escape.txt"},
        {"/etc/passwd", "passwd"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"..", "unnamed"},
        {"", "unnamed"},
        // Longer than a file name may be: the end of the stem goes, the extension stays.
        {std::string(900, 'n') + ".txt", std::string(251, 'n') + ".txt"},
        // Longer than a data block: still taken (senders make names up to 8 KiB).
        {std::string(3946, 'n') + ".txt", std::string(251, 'n') + ".txt"},
    };
    for (const auto& c : cases) {
        std::string folder = Folder("hostile");
        // 14524770615 octal is 1700000141 seconds (2023-11-14 22:15:41 UTC).
        ScriptLink link(ScriptedSender(c.announced + std::string("\0", 1) + "5 14524770615 100644", "hello"));
        RecordingEvents events;
        GFZmodem receiver(link, link, events);
        receiver.SetReceiveFolder(folder);
        TransferResult result = receiver.Receive();
        ASSERT_TRUE(result.ok) << result.reason;
        ASSERT_EQ(events.received.size(), 1u);
        EXPECT_EQ(events.received[0].announced, c.announced);
        EXPECT_EQ(events.received[0].baseName, c.stored);
        EXPECT_EQ(events.received[0].path, folder + "/" + c.stored);
        EXPECT_EQ(qrt::test::ReadFile(folder + "/" + c.stored), "hello");
        auto when = std::chrono::file_clock::to_sys(fs::last_write_time(folder + "/" + c.stored));
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(),
                  1700000141);
    }
}

TEST(ZmodemTransfer, SilentReceiverGetsOneZrqinitAndTheSenderGivesUp) {
    std::string source = Folder("silent-source");
    qrt::test::WriteFile(source + "/a", "x");
    SimWorld world;
    RecordingEvents events;
    TransferResult result;
    world.Run(
        [&] {
            GFZmodem sender(world.End(0), world, events);
            result = sender.Send({source + "/a"});
        },
        [&] {
            BYTE buffer[256];
            while (world.End(1).Read(buffer, sizeof buffer, 600000) != ITransferLink::ReadClosed) {
            }
        });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, ZS_NO_ANSWER);
    std::string wire = world.Written(0);
    EXPECT_EQ(wire.find("**\x18"
                        "B00"),
              0u);
    EXPECT_EQ(wire.find("**\x18"
                        "B00",
                        1),
              std::string::npos); // ZRQINIT went out once
    EXPECT_NE(wire.find(std::string(10, '\x18') + std::string(10, '\x08')), std::string::npos);
    // Ten header waits, each ending after ten silent seconds of the simulated clock.
    EXPECT_GE(world.NowMs(), 100000u);
    EXPECT_LT(world.NowMs(), 120000u);
}

TEST(ZmodemTransfer, CancelOnEitherSideFailsBothAndLeavesNoPartialFile) {
    std::string source = Folder("cancel-source");
    qrt::test::WriteFile(source + "/big", RandomBytes(200000, 1));
    for (bool senderCancels : {true, false}) {
        SCOPED_TRACE(senderCancels ? "sender cancels" : "receiver cancels");
        std::string folder = Folder("cancel");
        ZmodemRun run;
        (senderCancels ? run.senderEvents : run.receiverEvents).cancelAtBytes = 60000;
        RunZmodem(run, {source + "/big"}, folder, {}, {});
        const TransferResult& canceller = senderCancels ? run.sent : run.received;
        const TransferResult& other = senderCancels ? run.received : run.sent;
        EXPECT_FALSE(canceller.ok);
        EXPECT_TRUE(canceller.cancelled);
        EXPECT_EQ(canceller.reason, "Transfer aborted at user request");
        EXPECT_FALSE(other.ok);
        EXPECT_FALSE(other.cancelled);
        EXPECT_TRUE(run.receiverEvents.received.empty());
        EXPECT_EQ(CountFiles(folder), 0u);
    }
}

TEST(ZmodemTransfer, FiveCansEndTheReceiverWithoutAnAbortSequenceBack) {
    ScriptLink link(std::string(5, '\x18'));
    RecordingEvents events;
    GFZmodem receiver(link, link, events);
    receiver.SetReceiveFolder(Folder("cans"));
    TransferResult result = receiver.Receive();
    EXPECT_EQ(result.status, ZS_REMOTE_CANCEL);
    EXPECT_EQ(link.written.find('\x08'), std::string::npos);
}

// Hands writes to a real file engine but stops accepting bytes after a limit, as a full disk would.
class ShortWrites final : public GFFileIO {
public:
    int Initialize(const CStringArray& names, int descend) override {
        return m_inner.Initialize(names, descend);
    }
    int Open(const CString& name, const char* mode) override { return m_inner.Open(name, mode); }
    int Close() override { return m_inner.Close(); }
    int SetCurrentPosition(LONGLONG offset, int origin) override {
        return m_inner.SetCurrentPosition(offset, origin);
    }
    LONGLONG GetCurrentPosition() override { return m_inner.GetCurrentPosition(); }
    int SetTimeDate() override { return m_inner.SetTimeDate(); }
    int GetTimeDate() override { return m_inner.GetTimeDate(); }
    LONGLONG GetLength() override { return m_inner.GetLength(); }
    int GetNextName() override { return m_inner.GetNextName(); }
    int PutBuffer(const BYTE* data, size_t length) override {
        size_t room = m_written < 5000 ? 5000 - m_written : 0;
        int n = m_inner.PutBuffer(data, std::min(length, room));
        m_written += static_cast<size_t>(n);
        return n;
    }
    int GetBuffer(BYTE* data, size_t length, int convert) override {
        return m_inner.GetBuffer(data, length, convert);
    }
    int GetChar(BYTE* byte) override { return m_inner.GetChar(byte); }
    int PutChar(BYTE byte) override { return PutBuffer(&byte, 1); }
    int Flush() override { return m_inner.Flush(); }
    int AdjustSizeForCRLFtoLF() override { return m_inner.AdjustSizeForCRLFtoLF(); }

private:
    GFWin32FileEngine m_inner;
    size_t m_written = 0;
};

TEST(ZmodemTransfer, WriteFailureEndsTheTransferWithAnError) {
    std::string source = Folder("full-source");
    qrt::test::WriteFile(source + "/a", RandomBytes(20000, 2));
    std::string folder = Folder("full");
    ShortWrites files;
    ZmodemRun run;
    RunZmodem(run, {source + "/a"}, folder, {}, {}, {},
              [&](GFZmodem& receiver) { receiver.AttachFileEngine(&files); });
    EXPECT_EQ(run.received.status, ZS_WRITE_FAILED);
    EXPECT_FALSE(run.sent.ok);
    EXPECT_TRUE(run.receiverEvents.received.empty());
    EXPECT_EQ(CountFiles(folder), 0u);
}

TEST(ZmodemTransfer, MissingFileFailsTheSend) {
    std::string folder = Folder("missing");
    ZmodemRun run;
    RunZmodem(run, {folder + "/does-not-exist"}, folder, {}, {});
    EXPECT_EQ(run.sent.status, ZS_OPEN_FAILED);
    EXPECT_FALSE(run.received.ok);
    EXPECT_EQ(CountFiles(folder), 0u);
}

// What the host sends right after the session (the shell's next output) is handed back in order, and
// only a real "OO" is taken as the sender's; whole reads and byte-by-byte reads alike.
TEST(ZmodemTransfer, TheReceiverHandsBackWhatFollowsTheSession) {
    std::string session = ScriptedSender(std::string("a.txt\0", 6) + "5", "hello");
    session.resize(session.size() - 2); // without its "OO"
    const struct {
        const char* over;
        const char* after;
    } cases[] = {{"OO", "AFTER1\r\nAFTER2\r\n$ "},
                 {"", "AFTER1\r\nAFTER2\r\n"},
                 {"", "OK\r\n"},
                 {"OO", "OK"},
                 {"OO", ""}};
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.over) + "|" + c.after + "|" + std::to_string(chunk));
            ScriptLink link(session + c.over + c.after, chunk);
            RecordingEvents events;
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("after"));
            TransferResult result = receiver.Receive();
            ASSERT_TRUE(result.ok) << result.reason;
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 0)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest, c.after);
        }
    }
}

// The sender's "OO" after its last ZFIN may come late, split anyhow, its ZFIN's line end too: what of it
// has not come when the receive ends is handed on, and dropped from what the host sends next however
// that is split; the host's output after it is the session's, and so is a lone "O" followed by another
// byte that shows something.
TEST(ZmodemTransfer, TheSendersClosingOverIsDroppedHoweverLateItComes) {
    std::string session = ScriptedSender(std::string("a.txt\0", 6) + "5", "hello");
    ASSERT_TRUE(session.ends_with("\r\nOO"));
    session.resize(session.size() - 3); // up to the ZFIN's CR
    const struct {
        const char* inTime; // arrives with the session
        const char* late;   // after the receive has ended
        const char* host;   // the session's of it all
    } cases[] = {{"\nOO", "$ ", "$ "},
                 {"\n", "OO$ ", "$ "},
                 {"", "\nOO$ ", "$ "},
                 {"\nO", "O$ ", "$ "},
                 {"\nO", "$ ", "O$ "},
                 {"\n", "$ ", "$ "},
                 {"", "\nOO", ""},
                 // A Telnet host's lone data mark around the "OO"; a byte that shows nothing is the host's
                 // where no "OO" comes after it.
                 {"\n\xF2OO", "$ ", "$ "},
                 {"\n\xF2", "OO$ ", "$ "},
                 {"\nO\xF2", "O$ ", "$ "},
                 {"\n", "O\xF2O$ ", "$ "},
                 {"\n\xF2", "$ ", "\xF2$ "}};
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.inTime) + "|" + c.late) + " " +
                         std::to_string(chunk));
            ScriptLink link(session + c.inTime, chunk);
            RecordingEvents events;
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("late-oo"));
            TransferResult result = receiver.Receive();
            ASSERT_TRUE(result.ok) << result.reason;
            ASSERT_EQ(events.received.size(), 1u);
            std::string host = receiver.TakeUnread();
            std::optional<SenderResidue> residue;
            if (std::optional<SenderEnd> sender = receiver.TakeStoppedSender())
                residue.emplace(*sender);
            // The late bytes as the session reads them: in blocks of chunk bytes (0: one block).
            const std::string late = c.late;
            for (size_t at = 0; at < late.size(); at += chunk ? chunk : late.size()) {
                const std::string block = late.substr(at, chunk ? chunk : late.size());
                size_t taken = 0;
                if (residue) {
                    std::string before;
                    taken = residue->Take(reinterpret_cast<const BYTE*>(block.data()), block.size(), before);
                    host += before;
                    if (residue->Ended())
                        residue.reset();
                }
                host += block.substr(taken);
            }
            EXPECT_EQ(host, c.host);
            EXPECT_FALSE(residue && !std::string(c.late).empty()) << "still waiting for the sender";
        }
    }
}

// A sender that gives up at once (sz of a missing file) announces itself, says why, cancels and is gone:
// the line is the shell's again, which would take any answer for a command line. Whatever has come by
// the time the receive would answer is read first, and once the cancel is there nothing is sent: not
// when the sender started first (the terminal's automatic start), nor when the receive was chosen first
// and the sender came later. The sender's words, and what follows its cancel, are the session's.
TEST(ZmodemTransfer, ASenderThatGaveUpAtOnceIsNeverAnswered) {
    static std::string sz;
    const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
    const std::string words = "sz: cannot open nothing.bin: No such file or directory\n";
    const std::string after = "\r\nCan't open any requested files.\r\n" + cancel + "$ ";
    sz = "rz\r" + ScriptedStart() + words + cancel + after;
    for (bool senderFirst : {true, false}) {
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(senderFirst ? "sender first, " : "receive first, ") +
                         std::to_string(chunk));
            ScriptLink link(sz, chunk);
            if (!senderFirst)
                link.Dribble(0, 1);
            RecordingEvents events;
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("gave-up"));
            TransferResult result = receiver.Receive();
            EXPECT_EQ(result.status, ZS_REMOTE_CANCEL) << result.reason;
            EXPECT_EQ(link.written, "");
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 100000)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest, words + cancel.substr(5) + after);
        }
    }
}

// The same sender through a relay that forwards each byte on its own, so that its start, words and
// cancel trickle in after the automatic start: no answer leaves while they still come. Its start's line
// end may carry the NUL of a Telnet host's CR NUL (the link turns binary as the receive begins), and
// its words the name it could not open, stars and all.
TEST(ZmodemTransfer, ASenderThatGivesUpWhileItsBytesTrickleInIsNeverAnswered) {
    static const std::string kHello = "hello";
    const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
    const std::string after = "\r\nCan't open any requested files.\r\n" + cancel + "$ ";
    std::string start = ScriptedStart();
    ASSERT_TRUE(start.ends_with("\r\n\x11"));
    start.resize(start.size() - 3);
    const std::string command = "rz\r";
    const size_t announced = command.size() + 6; // up to "B00": what the automatic start has seen
    for (const std::string& lineEnd : {std::string("\r\x8a\x11"), std::string("\r\0\x8a\x11", 4)}) {
        for (const char* name : {"nothere.txt", "*.txt"}) {
            const std::string words =
                std::string("sz: cannot open ") + name + ": No such file or directory\n";
            const struct {
                const char* what;
                size_t atOnce;
                DWORD gapMs;
            } arrivals[] = {
                {"all there", 0, 0},
                {"after the announcement, a byte a millisecond", announced, 1},
                {"from the start's check on, a byte every 7 ms", command.size() + start.size() - 4, 7},
                {"after the start's line end, a byte every 30 ms",
                 command.size() + start.size() + lineEnd.size(), 30}};
            for (const auto& arrival : arrivals) {
                SCOPED_TRACE(::testing::PrintToString(lineEnd) + " " + name + ", " + arrival.what);
                ScriptLink link(command + start + lineEnd + words + cancel + after, 1);
                if (arrival.gapMs)
                    link.Dribble(arrival.atOnce, arrival.gapMs);
                RecordingEvents events;
                GFZmodem receiver(link, link, events);
                receiver.SetReceiveFolder(Folder("trickle"));
                TransferResult result = receiver.Receive();
                EXPECT_EQ(result.status, ZS_REMOTE_CANCEL) << result.reason;
                EXPECT_EQ(link.written, "");
                std::string rest = receiver.TakeUnread();
                BYTE buffer[64];
                for (int n; (n = link.Read(buffer, sizeof buffer, 100000)) > 0;)
                    rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
                EXPECT_EQ(rest, words + cancel.substr(5) + after);
            }
        }
        // A sender that goes on, its start as slow, is answered once and sends its file.
        static std::string file;
        file = ScriptedFile(std::string("a.txt\0", 6) + "5", &kHello) + ScriptedEnd();
        ScriptLink link(command + start + lineEnd, 1);
        link.Dribble(announced, 7);
        link.onWrite = [](ScriptLink& line) {
            line.Append(file);
            line.onWrite = nullptr;
        };
        RecordingEvents events;
        GFZmodem receiver(link, link, events);
        receiver.SetReceiveFolder(Folder("trickle-live"));
        TransferResult result = receiver.Receive();
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(events.received.size(), 1u);
        EXPECT_EQ(link.written.find("**\x18"
                                    "B01"),
                  0u);
    }
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

const std::string kZrinit = "**\x18"
                            "B01";

// Events that note when, on the link's clock, each piece of the host's own output was given.
class ShownAt final : public ITransferEvents {
public:
    explicit ShownAt(ScriptLink& link) : m_link(link) {}
    bool Continue() override { return true; }
    void OnFileName(const CString&) override {}
    void OnStatus(const CString&) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnFileReceived(const ReceivedFile& file) override { received.push_back(file); }
    void OnHostOutput(const std::string& bytes) override { shown.emplace_back(m_link.now, bytes); }

    std::vector<std::pair<ULONGLONG, std::string>> shown;
    std::vector<ReceivedFile> received;

private:
    ScriptLink& m_link;
};

// A receive chosen before the sender's command is typed at the host's shell: the shell echoes the
// command, and the sender's start follows, however the pieces are split. The echo is the host's, given
// for the screen as it comes, without the sender's own "rz"; nothing goes to the line before the sender
// has spoken (the shell would take it for a command line), and the sender's start starts the transfer.
TEST(ZmodemTransfer, AReceiveChosenBeforeItsSenderShowsTheEchoAndAnswersOnlyTheSender) {
    const std::string echo = "sz a.txt\r\n";
    const std::string sender = "rz\r" + ScriptedSender(std::string("a.txt\0", 6) + "5", "hello");
    const struct {
        const char* what;
        size_t atOnce; // bytes there at once; the rest a byte every gapMs
        DWORD gapMs;
    } arrivals[] = {{"the sender a byte a millisecond after the echo", echo.size(), 1},
                    {"echo and rz together, the rest 150 ms apart", echo.size() + 2, 150},
                    {"a byte every 100 ms from the start", 0, 100}};
    for (const auto& arrival : arrivals) {
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(arrival.what) + ", chunk " + std::to_string(chunk));
            ScriptLink link(echo + sender, chunk);
            link.Dribble(arrival.atOnce, arrival.gapMs);
            static ULONGLONG firstWrite;
            firstWrite = ~0ull;
            link.onWrite = [](ScriptLink& line) { firstWrite = std::min(firstWrite, line.now); };
            ShownAt events(link);
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("before-sender"));
            TransferResult result = receiver.Receive();
            EXPECT_TRUE(result.ok) << result.reason;
            ASSERT_EQ(events.received.size(), 1u);
            EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), "hello");
            std::string shown;
            for (const auto& [when, bytes] : events.shown)
                shown += bytes;
            EXPECT_EQ(shown, echo);
            // The echo's last byte came at this time: it was given before the sender's start came.
            const ULONGLONG echoed =
                arrival.atOnce >= echo.size() ? 0 : (echo.size() - arrival.atOnce) * arrival.gapMs;
            ASSERT_FALSE(events.shown.empty());
            EXPECT_LE(events.shown.back().first, echoed + arrival.gapMs);
            // Nothing went to the line before the sender's start had come.
            const size_t start = echo.size() + sender.find("\x18"
                                                           "B00");
            const ULONGLONG spoke = start < arrival.atOnce ? 0 : (start + 1 - arrival.atOnce) * arrival.gapMs;
            EXPECT_GE(firstWrite, spoke);
        }
    }
}

// The sender's end lost after its last file (a host that drops what sz writes last, its ZFIN included):
// the shell's prompt comes back instead, at once or after sz has waited for an answer. That ends the
// receive as done, with the prompt the session's: the last file's end is answered (a sender waits for
// that), and nothing after it goes to the shell, however the prompt's pieces come. A sender whose last
// file said more were to come (sz timed out waiting on a slow line) did not send them all: the receive
// keeps what came and says so, still sending the shell nothing more.
TEST(ZmodemTransfer, AReceiveWhoseSendersEndIsLostEndsDoneWhenTheShellSpeaks) {
    static const std::string kFirst = "first";
    static const std::string kSecond = "second file";
    const std::string prompt = "\r\nuser@host:~$ ";
    const struct {
        DWORD gapMs;       // between the prompt's bytes, the first this long after the last file
        const char* count; // after the second file's length: what sz adds, its files left among it
        bool missing;      // files announced never came
    } cases[] = {{0, "", false},
                 {150, "", false},
                 {200, "", false},
                 {3000, "", false},
                 {0, " 14755500000 100644 0 1 11", false},
                 {0, " 14755500000 100644 0 3 40", true},
                 {3000, " 14755500000 100644 0 2 20", true}};
    for (const auto& c : cases) {
        const std::string files = ScriptedStart() + ScriptedFile(std::string("a.txt\0", 6) + "5", &kFirst) +
                                  ScriptedFile(std::string("b.txt\0", 6) + "11" + c.count, &kSecond);
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE("gap " + std::to_string(c.gapMs) + " ms, chunk " + std::to_string(chunk) +
                         ", info 11" + c.count);
            ScriptLink link(files + prompt, chunk);
            if (c.gapMs)
                link.Dribble(files.size(), c.gapMs);
            RecordingEvents events;
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("end-lost"));
            TransferResult result = receiver.Receive();
            EXPECT_EQ(result.ok, !c.missing) << result.reason;
            EXPECT_EQ(result.status, c.missing ? ZS_FILES_MISSING : ZS_OK);
            ASSERT_EQ(events.received.size(), 2u);
            EXPECT_EQ(qrt::test::ReadFile(events.received[1].path), kSecond);
            // This sender never waits for an answer but after its last file: the others find its next
            // header there already.
            EXPECT_EQ(Count(link.written, kZrinit), 1u) << ::testing::PrintToString(link.written);
            EXPECT_EQ(link.written.find(std::string(2, '\x18')), std::string::npos);
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 100000)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest, "user@host:~$ ");
            EXPECT_FALSE(receiver.TakeStoppedSender().has_value());
        }
    }
}

// sz says so when it cannot open one of its files, between two files, and goes on at once with the next
// file or its end: those words are not the shell's, in one piece or a byte at a time, stars and all. The
// receive takes every file that follows and answers the sender's end; the words show on the screen after.
TEST(ZmodemTransfer, ASendersWordsBetweenFilesDoNotEndTheReceive) {
    static const std::string kFirst = "first";
    static const std::string kSecond = "second file";
    const std::string words = "\rsz: cannot open *.txt: No such file or directory\n";
    const std::string a = ScriptedFile(std::string("a.txt\0", 6) + "5 14755500000 100644 0 2 16", &kFirst);
    const std::string b = ScriptedFile(std::string("b.txt\0", 6) + "11 14755500000 100644 0 1 11", &kSecond);
    const struct {
        const char* what;
        std::string script;
    } cases[] = {{"before the next file", ScriptedStart() + a + words + b + ScriptedEnd()},
                 {"before the end", ScriptedStart() + a + b + words + ScriptedEnd()}};
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            ScriptLink link(c.script + "$ ", chunk);
            RecordingEvents events;
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("words"));
            TransferResult result = receiver.Receive();
            EXPECT_TRUE(result.ok) << result.reason;
            ASSERT_EQ(events.received.size(), 2u);
            EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), kFirst);
            EXPECT_EQ(qrt::test::ReadFile(events.received[1].path), kSecond);
            EXPECT_NE(link.written.find("**\x18"
                                        "B08"),
                      std::string::npos)
                << "the sender's end was not answered";
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 100000)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest, words.substr(1) + "$ ");
        }
    }
}

// A sender that waits for each answer, as sz does: step k of its stream comes once the receive has sent
// its k-th ZRINIT or ZFIN, each piece of a step this long after that answer. Reads move the clock on to
// the next arrival, or by the whole time-out when none comes within it.
class AnsweringSender final : public ITransferLink, public ITransferClock {
public:
    struct Piece {
        DWORD afterMs;
        std::string bytes;
    };
    using Step = std::vector<Piece>;

    explicit AnsweringSender(std::vector<Step> steps) : m_steps(std::move(steps)) { Schedule(); }

    int Write(const BYTE* data, size_t length) override {
        written.append(reinterpret_cast<const char*>(data), length);
        while (Count(written, kZrinitType) + Count(written, kZfinType) >= m_next && m_next < m_steps.size())
            Schedule();
        return static_cast<int>(length);
    }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        while (!m_arrivals.empty() && m_arrivals.front().bytes.empty())
            m_arrivals.pop_front();
        if (m_arrivals.empty() || m_arrivals.front().at > now + timeoutMs) {
            now += timeoutMs;
            return ReadTimeout;
        }
        now = std::max(now, m_arrivals.front().at);
        std::string& bytes = m_arrivals.front().bytes;
        const size_t n = std::min(capacity, bytes.size());
        std::copy_n(bytes.data(), n, buffer);
        bytes.erase(0, n);
        return static_cast<int>(n);
    }
    void PurgeInput() override {}
    void PurgeOutput() override {}
    void Cancel() override {}
    ULONGLONG NowMs() override { return now; }

    std::string written;
    ULONGLONG now = 0;

private:
    static constexpr const char* kZrinitType = "\x18"
                                               "B01";
    static constexpr const char* kZfinType = "\x18"
                                             "B08";
    struct Arrival {
        ULONGLONG at;
        std::string bytes;
    };
    void Schedule() {
        for (const Piece& piece : m_steps[m_next]) {
            const ULONGLONG at = std::max(now + piece.afterMs, m_arrivals.empty() ? 0 : m_arrivals.back().at);
            m_arrivals.push_back({at, piece.bytes});
        }
        ++m_next;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::deque<Arrival> m_arrivals;
};

// A file of a batch of `count` as sz announces it: its length, time, mode, serial, and the files left
// with it.
std::string SzFile(const std::string& name, const std::string* data, size_t left) {
    return ScriptedFile(name + '\0' + std::to_string(data->size()) + " 14755500000 100644 0 " +
                            std::to_string(left) + " " + std::to_string(data->size() * left),
                        data);
}

// Each answer goes as soon as the header it answers is in, and what else comes between the files is
// told from the sender by what follows it, not by time: a stray byte after a file's end, sz's words
// about a file it cannot open coming in pieces far apart before its next header, all whole, the text
// shown after. A sender that announced more files and whose place the shell took (its text, then
// nothing) did not send them all; one whose every ZFIN is lost after its last announced file is done.
// Neither is answered again, so nothing reaches the shell.
TEST(ZmodemTransfer, ASenderWaitingForEachAnswerIsAnsweredAtOnceAndToldFromTheShellByWhatComes) {
    static const std::string kData[] = {"first", "second file", "third"};
    const std::string start = "rz\r" + ScriptedStart();
    const std::string end = ScriptedEnd();
    const std::string zfin = end.substr(0, end.size() - 2);
    const std::string prompt = "\r\nuser@host:~$ ";
    const std::string words = "\rsz: cannot open nosuch: No such file or directory\r\n";
    using Step = AnsweringSender::Step;
    auto file = [](int i, size_t left) { return SzFile("f" + std::to_string(i), &kData[i], left); };
    const struct {
        const char* what;
        std::vector<Step> steps;
        int status;
        std::vector<int> files; // which data the files received hold
        size_t answers;         // ZRINITs
        std::string shown;
        ULONGLONG mostMs; // on the link's clock
    } cases[] = {
        {"a stray byte 50 ms after the first file's end",
         {{{0, start}}, {{0, file(0, 3)}, {50, "x"}}, {{0, file(1, 2)}}, {{0, file(2, 1)}}, {{0, end}}},
         ZS_OK,
         {0, 1, 2},
         4,
         "x",
         1000},
        {"words and the next header in pieces 300 ms apart",
         {{{0, start}},
          {{0, file(0, 3)}},
          {{300, words.substr(0, 20)},
           {300, words.substr(20)},
           {300, file(2, 1).substr(0, 6)},
           {300, file(2, 1).substr(6)}},
          {{0, end}}},
         ZS_OK,
         {0, 2},
         3,
         words.substr(1),
         3000},
        {"every ZFIN lost",
         {{{0, start}}, {{0, file(0, 2)}}, {{0, file(1, 1)}}, {}},
         ZS_OK,
         {0, 1},
         3,
         "",
         15000},
        {"the shell back before the last announced file",
         {{{0, start}}, {{0, file(0, 3)}}, {{0, file(1, 2)}}, {{200, prompt}}},
         ZS_FILES_MISSING,
         {0, 1},
         3,
         "user@host:~$ ",
         15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringSender link(c.steps);
        RecordingEvents events;
        GFZmodem receiver(link, link, events);
        receiver.SetReceiveFolder(Folder("answering"));
        TransferResult result = receiver.Receive();
        EXPECT_EQ(result.status, c.status) << result.reason;
        ASSERT_EQ(events.received.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(qrt::test::ReadFile(events.received[i].path), kData[c.files[i]]);
        EXPECT_LE(link.now, c.mostMs);
        EXPECT_EQ(Count(link.written, kZrinit), c.answers) << ::testing::PrintToString(link.written);
        EXPECT_EQ(link.written.find(std::string(2, '\x18')), std::string::npos);
        EXPECT_EQ(receiver.TakeUnread(), c.shown);
    }
    // A batch of fifty files pays no wait for each.
    std::vector<Step> steps{{{0, start}}};
    for (size_t i = 0; i < 50; ++i)
        steps.push_back({{0, SzFile("b" + std::to_string(i), &kData[i % 3], 50 - i)}});
    steps.push_back({{0, end}});
    AnsweringSender link(steps);
    RecordingEvents events;
    GFZmodem receiver(link, link, events);
    receiver.SetReceiveFolder(Folder("answering-batch"));
    TransferResult result = receiver.Receive();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(events.received.size(), 50u);
    EXPECT_LE(link.now, 1000u);
}

// A sender that started and then went without a word (the host dropped the rest of what it wrote) leaves
// the receive answering a shell; sh echoes each answer and names it in its complaint, raw. That answer of
// our own in the shell's text is no damaged header of a sender's, to be answered at once: the answers
// come a header's time apart, as when nothing comes.
TEST(ZmodemTransfer, OurOwnAnswerInAShellsComplaintIsNotAnsweredAgain) {
    const std::string zrinit = "**\x18"
                               "B0100000027fed4";
    const std::string complaint = zrinit + "\r\n/bin/sh: 1: " + zrinit + ": not found\r\n# ";
    std::vector<AnsweringSender::Step> steps{{{0, "rz\r" + ScriptedStart()}}};
    for (int i = 0; i < 12; ++i)
        steps.push_back({{5, complaint}});
    AnsweringSender link(steps);
    RecordingEvents events;
    GFZmodem receiver(link, link, events);
    receiver.SetReceiveFolder(Folder("complaint"));
    TransferResult result = receiver.Receive();
    EXPECT_EQ(result.status, ZS_NO_SENDER) << result.reason;
    ASSERT_EQ(link.written.substr(0, zrinit.size()), zrinit) << "the answer the complaint names";
    const size_t answers = Count(link.written, kZrinit);
    EXPECT_LE(answers, 11u);
    EXPECT_GE(link.now, (answers - 1) * 9000) << answers << " answers";
}

// A sender killed in the middle of a file: its data stops, and the shell has the line again. The request
// for the rest that the stalled data calls for reaches the shell, whose answer is text without a ZDLE;
// once the line is quiet after it the receive ends saying the host stopped sending, asking no more.
TEST(ZmodemTransfer, ASenderKilledInsideAFileIsAskedForTheRestOnce) {
    static const std::string kBig = RandomBytes(4000, 11);
    const std::string whole = SzFile("big", &kBig, 2);
    const std::string cut = whole.substr(0, whole.size() / 2);
    const std::string shell = "bash: command not found\r\n$ ";
    AnsweringSender link({{{0, "rz\r" + ScriptedStart()}}, {{0, cut}, {4000, shell}}});
    RecordingEvents events;
    GFZmodem receiver(link, link, events);
    const std::string folder = Folder("killed");
    receiver.SetNamesWithoutFolders(false); // temporary files, as the terminal receives
    receiver.SetReceiveFolder(folder);
    TransferResult result = receiver.Receive();
    EXPECT_EQ(result.status, ZS_FILES_MISSING) << result.reason;
    EXPECT_TRUE(events.received.empty());
    EXPECT_EQ(CountFiles(folder), 0u);
    EXPECT_EQ(Count(link.written, "\x18"
                                  "B09"),
              2u)
        << "the file's start and the rest once";
    EXPECT_EQ(link.written.find(std::string(2, '\x18')), std::string::npos);
    EXPECT_LE(link.now, 20000u);
    EXPECT_EQ(receiver.TakeUnread(), shell);
}

// A receive cancelled in the middle of a file: the sender goes on until it reads the cancel and stops
// anywhere, even inside a subpacket (lrzsz's sz does), and the host's output follows at once (the shell's
// after sz). That output is handed back, without what was left of the sender's last frame.
TEST(ZmodemTransfer, ACancelledReceiverHandsBackWhatFollowsTheSendersLastFrame) {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    auto bytes = [&](size_t n) { return std::string(reinterpret_cast<char*>(out), n); };
    const std::string first = RandomBytes(1024, 7);
    std::string cut = RandomBytes(700, 8);
    cut.back() = '\x01'; // the last byte the sender got out, which no text holds
    std::string partial =
        bytes(encoder.Subpacket(reinterpret_cast<const BYTE*>(cut.data()), cut.size(), ZCRCG, false, out));
    partial.resize(partial.rfind(std::string{static_cast<char>(ZDLE), static_cast<char>(ZCRCG)}));
    const std::string sender = ScriptedStart() + bytes(encoder.BinaryHeader(ZFILE, zero, false, out)) +
                               RawSubpacket(std::string("a.bin\0", 6) + "100000") +
                               bytes(encoder.BinaryHeader(ZDATA, zero, false, out)) +
                               bytes(encoder.Subpacket(reinterpret_cast<const BYTE*>(first.data()),
                                                       first.size(), ZCRCG, false, out)) +
                               partial;
    const std::string prompt = "\x1b]0;me@host\x07\x1b[32mme@host\x1b[0m:~$ ";
    const struct {
        const char* what;
        std::string stop; // what the sender sends when it stops
        std::string after;
    } cases[] = {
        {"the shell's line and prompt", "", "rc=128\r\n" + prompt},
        {"the sender's abort sequence first", std::string(10, '\x18') + std::string(10, '\x08'),
         "rc=1\r\n" + prompt},
        {"UTF-8", "", "rc=0\r\n\xc3\xbcser$ "},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{64}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            ScriptLink link(sender + c.stop + c.after, chunk);
            RecordingEvents events;
            events.cancelAtBytes = 1; // once the first block is written
            GFZmodem receiver(link, link, events);
            receiver.SetNamesWithoutFolders(false);
            receiver.SetReceiveFolder(Folder("cancel-after"));
            TransferResult result = receiver.Receive();
            EXPECT_TRUE(result.cancelled) << result.reason;
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 0)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest, c.after);
        }
    }
}

// A receive stopped in the middle of a text file, by the user's cancel or by a file that cannot be
// written: the sender goes on until it reads the stop and ends anywhere: inside a data block of up to
// 8 KiB of plain text (lrzsz's sz -8 sends such, and stops inside one), after a closed frame, or with its
// own cancel and the empty block it still had buffered (lrzsz). Nothing of the file reaches the session;
// the host's output does, whole after a plain end of the sender, and past what any block could hold.
TEST(ZmodemTransfer, AStoppedReceiverLetsNothingOfATextFileThrough) {
    std::string text;
    for (int line = 0; text.size() < 3 * kMaxReceivedSubpacket; ++line)
        text += "file line " + std::to_string(line) + " of plain text\n";
    auto block = [&](size_t n) { return text.substr(1024, n); };
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    auto header = [&](int type, bool hex) {
        return std::string(reinterpret_cast<char*>(out), hex ? encoder.HexHeader(type, zero, out)
                                                             : encoder.BinaryHeader(type, zero, false, out));
    };
    const std::string data = header(ZDATA, false);
    const std::string sender = ScriptedStart() +
                               ScriptedFile(std::string("notes.txt\0", 10) + "100000", nullptr) + data +
                               RawSubpacket(text.substr(0, 1024), ZCRCG);
    const std::string full = RawSubpacket(block(kMaxReceivedSubpacket), ZCRCG);
    const std::string small = RawSubpacket(block(1024), ZCRCG);
    const std::string cut = full.substr(0, 6000);
    const std::string cancel = std::string(10, '\x18') + std::string(10, '\x08') + RawSubpacket("", ZCRCE);
    std::string lines;
    for (int i = 0; lines.size() < 20000; ++i)
        lines += "output " + std::to_string(i) + "\r\n";
    const std::string prompt = "rc=128\r\nme@host:~$ ";
    const struct {
        const char* what;
        bool writeFails;  // else the user cancels after the first block
        std::string stop; // the rest of the sender's stream
        std::string host;
        size_t hostKept; // the host's output handed back is at least its last hostKept bytes
    } cases[] = {
        {"cut inside an 8 KiB block", false, cut, prompt, 0},
        {"its cancel after whole 8 KiB blocks", false, full + full + cancel, prompt, prompt.size()},
        {"a closed frame", false, RawSubpacket(block(kMaxReceivedSubpacket), ZCRCW), prompt, prompt.size()},
        {"its end of file and of the session", false,
         RawSubpacket(block(500), ZCRCE) + header(ZEOF, false) + header(ZFIN, true), prompt, prompt.size()},
        {"cut, then more output than a block holds", false, full.substr(0, 3000), lines,
         lines.size() - kMaxReceivedSubpacket},
        {"a file that cannot be written", true, small + small + small + small + small.substr(0, 500) + cancel,
         prompt, prompt.size()},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{64}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            ScriptLink link(sender + c.stop + c.host, chunk);
            RecordingEvents events;
            ShortWrites files;
            GFZmodem receiver(link, link, events);
            receiver.SetNamesWithoutFolders(false);
            receiver.SetReceiveFolder(Folder("stopped"));
            if (c.writeFails)
                receiver.AttachFileEngine(&files);
            else
                events.cancelAtBytes = 1; // once the first block is written
            TransferResult result = receiver.Receive();
            EXPECT_EQ(result.status, c.writeFails ? ZS_WRITE_FAILED : ZS_CANCELLED) << result.reason;
            std::string rest = receiver.TakeUnread();
            BYTE buffer[64];
            for (int n; (n = link.Read(buffer, sizeof buffer, 0)) > 0;)
                rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            EXPECT_EQ(rest.find("line"), std::string::npos) << rest.substr(0, 200);
            EXPECT_GE(rest.size(), c.hostKept);
            EXPECT_TRUE(rest.size() <= c.host.size() &&
                        c.host.compare(c.host.size() - rest.size(), rest.size(), rest) == 0)
                << rest.substr(0, 200);
        }
    }
}

// A sender that goes on long after its receiver stopped (it reads the stop late: a stalled line, a deep
// buffer): a data block every 200 ms for a minute, then its own cancel and the shell's line. The
// receiver, cancelled or failed, discards all of it however long it goes on, and hands back the shell's
// line alone.
TEST(ZmodemTransfer, AStoppedReceiverDiscardsWhatItsSenderSendsForAsLongAsItGoesOn) {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    BYTE zero[4] = {};
    const std::string data(reinterpret_cast<char*>(out), encoder.BinaryHeader(ZDATA, zero, false, out));
    std::string damaged = RawSubpacket(std::string(1024, 'x'), ZCRCG);
    damaged[100] = 'y';
    const std::string shell = "rc=1\r\n$ ";
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed at a damaged block" : "cancelled");
        SimWorld world;
        RecordingEvents events;
        TransferResult result;
        std::string rest;
        world.Run(
            [&] {
                ITransferLink& link = world.End(0);
                auto write = [&](const std::string& bytes) {
                    link.Write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
                };
                // Reads (and ignores) what the receiver sends for a while.
                auto pause = [&](ULONGLONG ms) {
                    BYTE buffer[256];
                    for (const ULONGLONG until = world.NowMs() + ms; world.NowMs() < until;)
                        link.Read(buffer, sizeof buffer, static_cast<DWORD>(until - world.NowMs()));
                };
                write(ScriptedStart());
                pause(100);
                write(ScriptedFile(std::string("a.bin\0", 6) + "10000000", nullptr));
                pause(100);
                write(data);
                for (unsigned i = 0; i < 300; ++i) {
                    write(fails && i == 1 ? damaged : RawSubpacket(RandomBytes(1024, i), ZCRCG));
                    pause(200);
                }
                write(std::string(10, '\x18') + std::string(10, '\x08') + shell);
            },
            [&] {
                GFZmodem receiver(world.End(1), world, events);
                receiver.SetNamesWithoutFolders(false);
                receiver.SetReceiveFolder(Folder("drained"));
                if (fails)
                    receiver.SetErrorLimit(1);
                else
                    events.cancelAtBytes = 1;
                result = receiver.Receive();
                rest = receiver.TakeUnread();
                BYTE buffer[256];
                for (int n;
                     (n = world.End(1).Read(buffer, sizeof buffer, 600000)) != ITransferLink::ReadClosed;)
                    rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max(n, 0)));
            });
        EXPECT_EQ(result.status, fails ? ZS_TOO_MANY_ERRORS : ZS_CANCELLED) << result.reason;
        EXPECT_TRUE(rest == shell) << rest.size()
                                   << " bytes: " << ::testing::PrintToString(rest.substr(0, 60));
    }
}

// Events whose user cancels once the link's clock reaches a time.
class CancelAtTime final : public ITransferEvents {
public:
    CancelAtTime(ScriptLink& link, ULONGLONG ms) : m_link(link), m_ms(ms) {}
    bool Continue() override { return m_link.now < m_ms; }
    void OnFileName(const CString&) override {}
    void OnStatus(const CString&) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnFileReceived(const ReceivedFile&) override {}
    void OnHostOutput(const std::string& bytes) override { shown += bytes; }

    std::string shown;

private:
    ScriptLink& m_link;
    ULONGLONG m_ms;
};

// A receive that hears no sender (none was started, or it came and went before the receive began), or
// one that announced itself and then fell silent without offering a file: it ends by itself once as
// many header waits as the error limit allows have passed, saying why. It sends the line nothing but its
// answers to an announced sender, cancelled meanwhile too: the line is a shell's, which would take a
// header or a stop sent there for a command line. The shell's text is the session's.
TEST(ZmodemTransfer, AReceiveThatHearsNoSenderEndsAndSendsNoStop) {
    for (bool announced : {false, true}) {
        for (bool cancelled : {false, true}) {
            if (announced && cancelled)
                continue; // a user's cancel after a sender spoke tells it to stop
            SCOPED_TRACE(std::string(announced ? "announced, " : "") +
                         (cancelled ? "cancelled" : "left alone"));
            ScriptLink link((announced ? ScriptedStart() : std::string()) +
                            "Can't open any requested files.\r\n$ ");
            CancelAtTime events(link, cancelled ? 30000 : 600000);
            GFZmodem receiver(link, link, events);
            receiver.SetReceiveFolder(Folder("no-sender"));
            TransferResult result = receiver.Receive();
            if (cancelled) {
                EXPECT_TRUE(result.cancelled) << result.reason;
            } else {
                EXPECT_EQ(result.status, ZS_NO_SENDER) << result.reason;
                EXPECT_EQ(result.reason, ZmodemStatusText(ZS_NO_SENDER));
                EXPECT_GE(link.now, 90000u);
                EXPECT_LT(link.now, 120000u);
            }
            if (announced) {
                EXPECT_EQ(link.written.find("**\x18"
                                            "B01"),
                          0u);
            } else {
                EXPECT_EQ(link.written, "");
                EXPECT_EQ(events.shown + receiver.TakeUnread(), "Can't open any requested files.\r\n$ ");
            }
            EXPECT_EQ(link.written.find(std::string(2, '\x18')), std::string::npos) << link.written;
        }
    }
}

// The receiver's last answer may come in one read with the host's next output: the sender hands it back.
TEST(ZmodemTransfer, TheSenderHandsBackWhatFollowsTheReceiversLastAnswer) {
    // The receiver's end, adding the shell's output to the write that carries its ZFIN.
    class ShellAfter final : public ITransferLink {
    public:
        explicit ShellAfter(ITransferLink& inner) : m_inner(inner) {}
        int Write(const BYTE* data, size_t length) override {
            std::string bytes(reinterpret_cast<const char*>(data), length);
            if (bytes.find("\x18"
                           "B08") != std::string::npos)
                bytes += "AFTER1\r\nAFTER2\r\n";
            return m_inner.Write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()) < 0
                       ? -1
                       : static_cast<int>(length);
        }
        int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
            return m_inner.Read(buffer, capacity, timeoutMs);
        }
        void PurgeInput() override { m_inner.PurgeInput(); }
        void PurgeOutput() override { m_inner.PurgeOutput(); }
        void Cancel() override { m_inner.Cancel(); }

    private:
        ITransferLink& m_inner;
    };
    std::string source = Folder("after-source");
    qrt::test::WriteFile(source + "/a", "some data");
    SimWorld world;
    RecordingEvents senderEvents;
    RecordingEvents receiverEvents;
    TransferResult sent;
    TransferResult received;
    std::string rest;
    world.Run(
        [&] {
            GFZmodem sender(world.End(0), world, senderEvents);
            sent = sender.Send({source + "/a"});
            rest = sender.TakeUnread();
        },
        [&] {
            ShellAfter end(world.End(1));
            GFZmodem receiver(end, world, receiverEvents);
            receiver.SetReceiveFolder(Folder("after-received"));
            received = receiver.Receive();
        });
    ASSERT_TRUE(sent.ok) << sent.reason;
    ASSERT_TRUE(received.ok) << received.reason;
    EXPECT_EQ(rest, "AFTER1\r\nAFTER2\r\n");
}

// A file whose name is longer than a receiver can take is skipped with its reason; the batch goes on.
TEST(ZmodemTransfer, AFileNameBeyondWhatCanBeTakenSkipsThatFileAlone) {
    const std::string good = "good";
    // The sender offers the file again and again until it is told to skip it, then the next one.
    std::string offers;
    for (int i = 0; i < 12; ++i)
        offers += ScriptedFile(std::string(9000, 'x') + std::string("\0", 1) + "3", nullptr);
    ScriptLink link(ScriptedStart() + offers + ScriptedFile(std::string("b.txt\0", 6) + "4", &good) +
                    ScriptedEnd());
    RecordingEvents events;
    GFZmodem receiver(link, link, events);
    receiver.SetReceiveFolder(Folder("skip-long"));
    TransferResult result = receiver.Receive();
    EXPECT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(events.received.size(), 1u);
    EXPECT_EQ(events.received[0].baseName, "b.txt");
    EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), "good");
    bool told = false;
    for (const CString& status : events.statuses)
        told = told || status == ZmodemStatusText(ZS_LONG_FILE_INFO);
    EXPECT_TRUE(told);
}

} // namespace
} // namespace qrt::transfer
