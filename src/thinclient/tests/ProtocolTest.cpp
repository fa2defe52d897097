// The client packet reader (whole, split and malformed packets), server packets and the sender's
// would-block queue.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "thinclient/ThinClientProtocol.h"

namespace {

// Records each decoded packet as one line of text.
class Recorder : public IClientPacketHandler {
public:
    // One entry per handler call, in the order the reader made the calls.
    std::vector<std::string> events;
    void OnKey(const ClientKey& k) override { Add("key", k.kind, k.virtualKey, k.keyData, k.state); }
    void OnRuleClick(BYTE a, BYTE b) override { Add("rule", a, b); }
    void OnPopupRequest() override { Add("popup"); }
    void OnCommandCode(WORD code) override { Add("code", code); }
    void OnCredentials(BYTE answer, const std::vector<BYTE>& u, const std::vector<BYTE>& p) override {
        Add("credentials", answer, u.size(), p.size());
    }
    void OnSupportAnswer(BYTE a) override { Add("support", a); }
    void OnToolbarWanted(bool w) override { Add("toolbar", w); }
    void OnCommand(WORD id) override { Add("command", id); }
    void OnText(const std::u16string& t, bool notify) override { Add("text", t.size(), notify); }
    void OnMouse(const ClientMouse& m) override { Add("mouse", m.button, m.events, m.first, m.second); }
    void OnSpooledPrinting(bool on) override { Add("spooled", on); }
    void OnPrintRate(BYTE r) override { Add("rate", r); }
    void OnRefusePersistence() override { Add("refuse"); }
    void OnSpoolControl(BYTE v) override { Add("spool", v); }

private:
    // Writes each value as an unsigned number after the name, so a BYTE prints as a number rather
    // than as a character. Sizes and bools print the same way, for example "text 2 1".
    template <class... T> void Add(const char* name, T... values) {
        std::ostringstream line;
        line << name;
        ((line << ' ' << static_cast<unsigned long>(values)), ...);
        events.push_back(line.str());
    }
};

// Lengths in client packets are 32-bit big-endian: Be32(4093) gives {0, 0, 0x0F, 0xFD}.
std::vector<BYTE> Be32(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ThinClientProtocol, ReadsEveryClientPacketWholeAndByteByByte) {
    // Multi-byte numbers are read high byte first. {4, 0x80, 0x05} gives code 0x8005 = 32773, and
    // {8, 0x80, 0x2A} gives command 32810. Credentials with answer 0 carry no lengths. Type 9 text
    // reports notify 1, type 10 reports 0.
    const std::vector<BYTE> stream = Cat({
        {1, 2, 0, 65, 0, 0, 0, 0, 0x03},
        {2, 7, 9},
        {3},
        {4, 0x80, 0x05},
        {5, 1},
        Be32(2),
        {0xAA, 0xBB},
        Be32(0),
        {5, 0},
        {6, 1},
        {7, 1},
        {8, 0x80, 0x2A},
        {9},
        Be32(4),
        {'h', 0, 'i', 0},
        {10},
        Be32(0),
        {11, 1, 0x80, 0x01, 0xF4},
        {12, 1},
        {13, 9},
        {14},
        {15, 1},
        {0, 16, 0xFF}, // unknown type bytes are skipped one at a time
    });
    const std::vector<std::string> expected = {
        "key 2 65 0 3", "rule 7 9",  "popup",         "code 32773", "credentials 1 2 0", "credentials 0 0 0",
        "support 1",    "toolbar 1", "command 32810", "text 2 1",   "text 0 0",          "mouse 1 128 1 244",
        "spooled 1",    "rate 9",    "refuse",        "spool 1",
    };
    Recorder whole;
    CClientPacketReader reader;
    // The whole stream in one call must leave nothing buffered. Feeding it one byte at a time
    // checks that every packet waits across calls and still decodes the same.
    ASSERT_TRUE(reader.Receive(stream.data(), stream.size(), whole));
    EXPECT_EQ(whole.events, expected);
    EXPECT_EQ(reader.Pending(), 0u);

    Recorder split;
    CClientPacketReader byteReader;
    for (BYTE b : stream)
        ASSERT_TRUE(byteReader.Receive(&b, 1, split));
    EXPECT_EQ(split.events, expected);
}

TEST(ThinClientProtocol, MalformedAndOversizedPackets) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        bool accepted;
        size_t pending;
        std::vector<std::string> events;
    };
    // 4093 bytes is the largest text the reader takes; 4094 is refused. The odd last byte is
    // dropped, leaving 2046 units.
    const std::vector<BYTE> maxText(4093, 'a');
    // Each case feeds a fresh reader. The expected result is true when it waits for more bytes or
    // finishes, false when it gives up. Pending is how many bytes stay buffered.
    const Case cases[] = {
        {"credentials whose user name cannot fit", Cat({{5, 1}, Be32(4089)}), false, 0, {}},
        {"credentials whose password cannot fit", Cat({{5, 1}, Be32(0), Be32(4089)}), false, 0, {}},
        {"credentials with a length near 2^32", Cat({{5, 1}, Be32(0xFFFFFFFF)}), false, 0, {}},
        {"credentials still arriving", Cat({{5, 1}, Be32(3), {1, 2}}), true, 8, {}},
        {"text longer than the buffer", Cat({{9}, Be32(4094)}), false, 0, {}},
        {"text length wrapping 32 bits", Cat({{10}, Be32(0xFFFFFFFC)}), false, 0, {}},
        {"largest text that fits", Cat({{10}, Be32(4093), maxText}), true, 0, {"text 2046 0"}},
        {"odd text byte count drops the half unit",
         Cat({{9}, Be32(3), {'a', 0, 'b'}}),
         true,
         0,
         {"text 1 1"}},
        {"text stops at its NUL", Cat({{9}, Be32(6), {'a', 0, 0, 0, 'b', 0}}), true, 0, {"text 1 1"}},
        {"packets before the fatal one are handled", Cat({{3}, {9}, Be32(5000)}), false, 0, {"popup"}},
        {"truncated key packet waits", {1, 2, 0}, true, 3, {}},
        {"only unknown type bytes", {0, 0x10, 0x7F, 0x80, 0xFF}, true, 0, {}},
    };
    for (const Case& test : cases) {
        Recorder recorder;
        CClientPacketReader reader;
        EXPECT_EQ(reader.Receive(test.bytes.data(), test.bytes.size(), recorder), test.accepted) << test.name;
        EXPECT_EQ(reader.Pending(), test.pending) << test.name;
        EXPECT_EQ(recorder.events, test.events) << test.name;
    }
}

// The 2000 copies of {4, 0, 1, 3} make 8000 bytes, one code and one popup each. All 4000 events
// arrive, so the reader drains its buffer as it goes rather than holding the whole input.
TEST(ThinClientProtocol, LongStreamOfPacketsLargerThanTheBuffer) {
    std::vector<BYTE> stream;
    for (int i = 0; i < 2000; ++i)
        stream.insert(stream.end(), {4, 0, 1, 3});
    Recorder recorder;
    CClientPacketReader reader;
    ASSERT_TRUE(reader.Receive(stream.data(), stream.size(), recorder));
    EXPECT_EQ(recorder.events.size(), 4000u);
}

// A handler that, like a terminal waiting for credentials, reads more while it handles a packet.
TEST(ThinClientProtocol, NestedReceiveKeepsOrderAndBuffer) {
    CClientPacketReader reader;
    struct Nesting : Recorder {
        CClientPacketReader* reader = nullptr;
        bool nested = false;
        void OnPopupRequest() override {
            Recorder::OnPopupRequest();
            if (nested)
                return;
            nested = true;
            const BYTE more[] = {12, 1, 14};
            EXPECT_TRUE(reader->Receive(more, sizeof more, *this));
        }
    } handler;
    handler.reader = &reader;
    const BYTE first[] = {3, 13, 2};
    ASSERT_TRUE(reader.Receive(first, sizeof first, handler));
    const BYTE rest[] = {4, 0, 1};
    ASSERT_TRUE(reader.Receive(rest, sizeof rest, handler));
    EXPECT_EQ(handler.events, (std::vector<std::string>{"popup", "rate 2", "spooled 1", "refuse", "code 1"}));
}

TEST(ThinClientProtocol, ServerPacketsWithTexts) {
    // Texts go out as UTF-16 with a terminating NUL, and the 32-bit length counts it: "ab" is 6
    // bytes.
    EXPECT_EQ(ServerPacket::Url("ab"), Cat({{TC_URL}, Be32(6), {'a', 0, 'b', 0, 0, 0}}));
    // Each text in the message box gets a two-byte length that includes its NUL, so the empty text
    // still takes 2 bytes.
    EXPECT_EQ(ServerPacket::MessageBoxPacket("T", "", 16, true),
              (std::vector<BYTE>{TC_MESSAGE_BOX, 0, 16, 1, 0, 4, 'T', 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(ServerPacket::MouseMessaging("DR+7 3 1"), (std::vector<BYTE>{TC_MOUSE_MESSAGING, 0x29, 3}));
    EXPECT_EQ(ServerPacket::MouseMessaging("LK"), (std::vector<BYTE>{TC_MOUSE_MESSAGING, 0x12, 0}));
    const BYTE data[] = {9, 8};
    EXPECT_EQ(ServerPacket::PrintData(data, 2), Cat({{TC_PRINT_DATA}, Be32(2), {9, 8}}));
}

// A link whose writes take at most `room` bytes and then would block.
class ScriptedLink : public IThinClientLink {
public:
    // Bytes still writable before Write reports LINK_WOULD_BLOCK; each write uses it up.
    size_t room = 0;
    bool broken = false;
    std::vector<BYTE> written;
    int Write(const BYTE* data, size_t length) override {
        if (broken)
            return LINK_ERROR;
        if (room == 0)
            return LINK_WOULD_BLOCK;
        const size_t n = std::min(room, length);
        written.insert(written.end(), data, data + n);
        room -= n;
        return static_cast<int>(n);
    }
    int Read(BYTE*, size_t) override { return LINK_WOULD_BLOCK; }
    std::string PeerAddress() const override { return {}; }
};

// With room 3, five bytes become three written and two queued. The later {6} goes behind the queue
// rather than ahead of it, so Flush restores the order 1 to 6.
TEST(ThinClientProtocol, WouldBlockQueuesInsteadOfWaiting) {
    ScriptedLink link;
    CThinClientSender sender(link);
    link.room = 3;
    EXPECT_TRUE(sender.Send({1, 2, 3, 4, 5}));
    EXPECT_EQ(sender.Queued(), 2u);
    EXPECT_TRUE(sender.Send({6}));
    EXPECT_EQ(link.written, (std::vector<BYTE>{1, 2, 3}));
    link.room = 100;
    EXPECT_TRUE(sender.Flush());
    EXPECT_EQ(link.written, (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sender.Queued(), 0u);

    // A client that never reads is given up once its backlog passes the limit.
    link.room = 0;
    // Each chunk is 64 KiB; twenty of them make 1.25 MiB with nothing written. Send turns false at
    // some point within that, and the sender stays failed afterwards.
    const std::vector<BYTE> chunk(64 * 1024, 0x20);
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i)
        ok = sender.Send(chunk);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sender.Failed());

    ScriptedLink brokenLink;
    brokenLink.broken = true;
    CThinClientSender failing(brokenLink);
    // A link error fails the send at once, with nothing queued.
    EXPECT_FALSE(failing.Send({1}));
}

} // namespace
