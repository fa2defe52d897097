// ZMODEM block checks, the frame encoder and the header and subpacket decoder, against known vectors and
// bytes as real peers send them.
#include "transfer/testing/RecordingEvents.h"
#include "transfer/testing/ScriptLink.h"
#include "transfer/zmodem/GFChecksum.h"
#include "transfer/zmodem/GFZmodem.h"
#include "transfer/zmodem/ZmodemFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qrt::transfer {

// Reaches the engine's wire reader for table tests.
class ZmodemTestAccess {
public:
    // Returns the decoded frame type, or a ZS_ status when no valid header arrives.
    static int ReadHeader(GFZmodem& engine) { return engine.ReadHeaderOnce(1000, 1); }
    // As the receiver reads file data.
    static int ReadSubpacket(GFZmodem& engine, std::string& data) {
        // The buffer is exactly kMaxReceivedSubpacket bytes, the bound the long-subpacket case
        // below tests; ReadSubpacket sets length to the bytes it stored and returns the end marker
        // or a ZS_ status.
        std::string buffer(zmodem::kMaxReceivedSubpacket, '\0');
        size_t length = 0;
        int end = engine.ReadSubpacket(reinterpret_cast<BYTE*>(buffer.data()), length, buffer.size());
        data = buffer.substr(0, length);
        return end;
    }
    // Exposes the four header bytes the last ReadHeader decoded, so the ZDATA cases can compare
    // them with what was encoded.
    static const BYTE* Header(GFZmodem& engine) { return engine.m_header; }
    static bool LineEndSeen(GFZmodem& engine) { return engine.m_lineEndSeen; }
};

namespace {

using namespace zmodem;
using testing::RecordingEvents;
using testing::ScriptLink;

// Wraps a byte range as a std::string so binary frames, zero bytes included, compare with
// EXPECT_EQ and print when they differ.
std::string Bytes(const BYTE* data, size_t length) {
    return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(ZmodemChecks, KnownVectors) {
    const std::string check = "123456789";
    auto data = reinterpret_cast<const BYTE*>(check.data());
    EXPECT_EQ(GFCrc16().Update(data, check.size(), 0), 0x31C3u);  // CRC-16/XMODEM
    EXPECT_EQ(~GFCrc32().Update(data, check.size(), 0xFFFFFFFFu), 0xCBF43926u);
    // The plain checksum is the byte sum kept to 8 bits: 0x31 through 0x39 add up to 9 × 0x35 =
    // 0x1DD, so 0xDD.
    EXPECT_EQ(GFChecksum().Update(data, check.size(), 0), (0x31u + 0x32 + 0x33 + 0x34 + 0x35 + 0x36 + 0x37 + 0x38 + 0x39) & 0xFF);

    // A block followed by its own CRC leaves the residue (CRC-32) or zero (CRC-16).
    std::string block = check;
    // The CRC-32 is appended low byte first; run over data and trailer without the final
    // complement, it must land on the fixed kResidue whatever the data.
    DWORD crc32 = ~GFCrc32().Update(data, check.size(), 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i)
        block += static_cast<char>(crc32 >> (8 * i));
    EXPECT_EQ(GFCrc32().Update(reinterpret_cast<const BYTE*>(block.data()), block.size(), 0xFFFFFFFFu),
              GFCrc32::kResidue);
    // The CRC-16 is appended high byte first, and running it over the whole block then gives 0.
    std::string block16 = check + "\x31\xC3";
    EXPECT_EQ(GFCrc16().Update(reinterpret_cast<const BYTE*>(block16.data()), block16.size(), 0), 0u);
}

// Whole blocks are checked several bytes per step (and CRC-32 by folding); every length, alignment and
// start value must give what the byte-at-a-time rule gives.
TEST(ZmodemChecks, BlocksMatchTheByteRule) {
    std::string data;
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>((i * 131 + 17) ^ (i >> 3));
    auto bytes = reinterpret_cast<const BYTE*>(data.data());
    // Offsets 0, 1 and 5 start the block off any word boundary; lengths step by 1 up to 200, then
    // by 37 (237, 274 and on) while length plus offset stays within the 700 bytes.
    for (size_t offset : {0u, 1u, 5u}) {
        for (size_t length = 0; length + offset <= data.size(); length += length < 200 ? 1 : 37) {
            for (DWORD start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
                DWORD crc32 = start;
                // CRC-16 takes only the low 16 bits of each start value, so 0x1234ABCD starts it
                // at 0xABCD.
                WORD crc16 = static_cast<WORD>(start);
                for (size_t i = 0; i < length; ++i) {
                    crc32 = GFCrc32::UpdateByte(bytes[offset + i], crc32);
                    crc16 = GFCrc16::UpdateByte(bytes[offset + i], crc16);
                }
                ASSERT_EQ(GFCrc32::Block(bytes + offset, length, start), crc32) << offset << " " << length;
                ASSERT_EQ(GFCrc16::Block(bytes + offset, length, static_cast<WORD>(start)), crc16)
                    << offset << " " << length;
            }
        }
    }
}

// Control mode also escapes every byte whose 0x60 bits are both clear, that is 0x00–0x1F and
// 0x80–0x9F: 0x93 & 0x60 is 0, so it is escaped, while 0x41 & 0x60 is 0x40, so it is not.
TEST(ZmodemFrames, EscapeTableIsSortedAndApplied) {
    EXPECT_TRUE(std::is_sorted(std::begin(kEscapedBytes), std::end(kEscapedBytes)));
    ZmodemEncoder plain;
    ZmodemEncoder controls(true);
    for (int c = 0; c < 256; ++c) {
        bool listed = std::find(std::begin(kEscapedBytes), std::end(kEscapedBytes), c) != std::end(kEscapedBytes);
        EXPECT_EQ(plain.Escapes(static_cast<BYTE>(c)), listed) << c;
        EXPECT_EQ(controls.Escapes(static_cast<BYTE>(c)), listed || (c & 0x60) == 0) << c;
    }
}

// Subpacket data is scanned several bytes at a time; the result must be the escape table applied byte by
// byte, for every byte value at every alignment, in both escape modes.
TEST(ZmodemFrames, SubpacketDataIsEscapedByTheTable) {
    for (bool controls : {false, true}) {
        ZmodemEncoder encoder(controls);
        // Leading 'a' bytes shift each test byte through 17 positions against the start of the
        // buffer, and the trailing 'b' padding shrinks to match, so the total stays 512 + 40
        // bytes.
        for (size_t shift = 0; shift < 17; ++shift) {
            std::string data(shift, 'a');
            for (int i = 0; i < 512; ++i)
                data += static_cast<char>(i * 7 + (i >> 8));  // every value twice, in two orders
            data += std::string(40 - shift, 'b');              // plain bytes after the last escape
            // The expected output is built one byte at a time: an escaped byte becomes ZDLE
            // followed by the byte XOR 0x40.
            std::string expected;
            for (unsigned char c : data) {
                if (encoder.Escapes(c)) {
                    expected += static_cast<char>(ZDLE);
                    c ^= 0x40;
                }
                expected += static_cast<char>(c);
            }
            BYTE out[kTransmitBuffer];
            size_t n =
                encoder.Subpacket(reinterpret_cast<const BYTE*>(data.data()), data.size(), ZCRCG, true, out);
            EXPECT_EQ(Bytes(out, expected.size()), expected) << controls << " " << shift;
            // Right after the escaped data come ZDLE and the ZCRCG end byte.
            EXPECT_EQ(Bytes(out + expected.size(), 2), std::string("\x18i")) << controls << " " << shift;
            // At least 6 bytes follow the data: ZDLE and the end byte, then the four CRC-32 bytes,
            // more when one of those needs escaping.
            EXPECT_GE(n, expected.size() + 6);
        }
    }
}

// Each expected frame is the hex form the encoder must build byte for byte; the XON at the end
// appears for ZRQINIT and ZRINIT but not for ZFIN.
TEST(ZmodemFrames, HexHeadersAsPeersSendThem) {
    struct Case {
        int type;
        BYTE header[4];
        std::string expected;
    };
    const Case cases[] = {
        {ZRQINIT, {0, 0, 0, 0}, std::string("**\x18" "B00000000000000\r\n\x11")},
        {ZRINIT, {0, 0, 0, 0x23}, std::string("**\x18" "B0100000023be50\r\n\x11")},
        {ZFIN, {0, 0, 0, 0}, std::string("**\x18" "B0800000000022d\r\n")},
    };
    ZmodemEncoder encoder;
    for (const auto& c : cases) {
        BYTE out[kMaxHeader];
        EXPECT_EQ(Bytes(out, encoder.HexHeader(c.type, c.header, out)), c.expected) << c.type;
    }
}

// The engine is declared last, so events and link are already constructed when it is given
// references to them; chunk sets how ScriptLink splits the script between reads.
struct Reader {
    explicit Reader(std::string script, size_t chunk = 0) : link(std::move(script), chunk), engine(link, link, events) {}
    RecordingEvents events;
    ScriptLink link;
    GFZmodem engine;
};

TEST(ZmodemFrames, HeaderDecoding) {
    ZmodemEncoder encoder(true);
    // In control mode all four bytes are escaped, so the decoder must unescape inside the header
    // and its CRC.
    BYTE header[4] = {0x18, 0x11, 0x0D, 0x93};  // bytes that all need escaping
    BYTE out[kMaxHeader];
    std::string bin16 = Bytes(out, encoder.BinaryHeader(ZDATA, header, false, out));
    std::string bin32 = Bytes(out, encoder.BinaryHeader(ZDATA, header, true, out));
    // Flipping the low bit of the last byte of the CRC-32 frame must give ZS_BAD_HEADER, not a
    // ZDATA with wrong contents.
    std::string badCrc = bin32;
    badCrc[badCrc.size() - 1] ^= 0x01;

    struct Case {
        const char* name;
        std::string bytes;
        int type;
        bool lineEnd;
    };
    const Case cases[] = {
        {"hex", "**\x18" "B0100000023be50\r\n\x11", ZRINIT, true},
        {"hex with lrzsz line end", "**\x18" "B0100000023be50\r\x8a\x11", ZRINIT, true},
        {"hex with 8-bit CR LF", "**\x18" "B0100000023be50\x8d\x8a", ZRINIT, true},
        {"hex with noise before", "rz\r**\x18" "B0100000023be50\r\n", ZRINIT, true},
        {"hex without line end yet", "**\x18" "B0100000023be50", ZRINIT, false},
        {"upper-case hex", "**\x18" "B0100000023BE50\r\n", ZS_BAD_HEADER, false},
        {"garbage after the CRC", "**\x18" "B00000000000000x\n", ZS_BAD_HEADER, false},
        // A shell's complaint about our own answer, which it echoes: a receiver's header all the same.
        {"a ZRINIT inside text", "**\x18" "B0100000023be50: not found\r\n", ZRINIT, false},
        {"wrong CRC", "**\x18" "B0100000023be51\r\n", ZS_BAD_HEADER, false},
        {"binary CRC-16", bin16, ZDATA, false},
        {"binary CRC-32", bin32, ZDATA, false},
        {"binary CRC-32 corrupted", badCrc, ZS_BAD_HEADER, false},
        {"five CAN", std::string(5, '\x18'), ZS_REMOTE_CANCEL, false},
        {"nothing", "", ZS_TIMEOUT, false},
    };
    for (const auto& c : cases) {
        Reader reader(c.bytes);
        EXPECT_EQ(ZmodemTestAccess::ReadHeader(reader.engine), c.type) << c.name;
        // For ZDATA the four decoded bytes must equal the originals, which shows the escapes were
        // undone.
        if (c.type == ZDATA) {
            EXPECT_EQ(Bytes(ZmodemTestAccess::Header(reader.engine), 4), Bytes(header, 4)) << c.name;
        }
        // The line-end flag is checked only for ZRINIT: true whenever a CR or LF followed the CRC,
        // in 7-bit or 8-bit form, false when none has arrived yet or text followed.
        if (c.type == ZRINIT) {
            EXPECT_EQ(ZmodemTestAccess::LineEndSeen(reader.engine), c.lineEnd) << c.name;
        }
    }
}

TEST(ZmodemFrames, SubpacketsRoundTripAndAreBounded) {
    std::string data;
    for (int i = 0; i < 1024; ++i)
        data += static_cast<char>(i * 7);
    ZmodemEncoder encoder(true);
    // Each end marker and each CRC width is read back with whole, one-byte and seven-byte reads,
    // so a read can split any escape or the CRC trailer.
    for (bool crc32 : {false, true}) {
        for (BYTE end : {ZCRCE, ZCRCG, ZCRCQ, ZCRCW}) {
            BYTE header[4] = {};
            BYTE out[kTransmitBuffer];
            std::string script = Bytes(out, encoder.BinaryHeader(ZDATA, header, crc32, out));
            script += Bytes(out, encoder.Subpacket(reinterpret_cast<const BYTE*>(data.data()), data.size(), end,
                                                   crc32, out));
            for (size_t chunk : {0u, 1u, 7u}) {
                Reader reader(script, chunk);
                ASSERT_EQ(ZmodemTestAccess::ReadHeader(reader.engine), ZDATA);
                std::string got;
                EXPECT_EQ(ZmodemTestAccess::ReadSubpacket(reader.engine, got), end);
                EXPECT_EQ(got, data);
            }
        }
    }

    // Bare XON and XOFF added on the way, also between a ZDLE and the byte it escapes, are dropped
    // wherever the reads split the stream.
    {
        BYTE header[4] = {};
        BYTE out[kTransmitBuffer];
        auto bytes = reinterpret_cast<const BYTE*>(data.data());
        std::string plain = Bytes(out, encoder.Subpacket(bytes, data.size(), ZCRCW, true, out));
        std::string noisy;
        for (size_t i = 0; i < plain.size(); ++i) {
            noisy += plain[i];
            // Extra bytes go after every 97th position and after some ZDLE bytes, alternating
            // between the two kinds by whether the index is odd, so some fall between a ZDLE and
            // the byte it escapes.
            if (i % 97 == 5 || (plain[i] == '\x18' && i % 3 == 0))
                noisy += i % 2 ? '\x11' : '\x93';
        }
        std::string script = Bytes(out, encoder.BinaryHeader(ZDATA, header, true, out)) + noisy;
        for (size_t chunk : {0u, 1u, 7u, 16u, 33u}) {
            Reader reader(script, chunk);
            ASSERT_EQ(ZmodemTestAccess::ReadHeader(reader.engine), ZDATA);
            std::string got;
            EXPECT_EQ(ZmodemTestAccess::ReadSubpacket(reader.engine, got), ZCRCW) << chunk;
            EXPECT_EQ(got, data) << chunk;
        }
    }

    // A sender's 8 KiB block (lrzsz's sz -8) is taken whole; a byte more before the frame end is more
    // than any sender puts in one subpacket.
    BYTE header[4] = {};
    BYTE out[kTransmitBuffer];
    std::string got;
    for (size_t size : {kMaxReceivedSubpacket, kMaxReceivedSubpacket + 1}) {
        const std::string block(size, 'a');
        DWORD crc = GFCrc32::Block(reinterpret_cast<const BYTE*>(block.data()), size, 0xFFFFFFFFu);
        // Built by hand: the CRC covers the data and then the end byte, is complemented, and goes
        // out low byte first with each byte escaped as needed.
        crc = ~GFCrc32::UpdateByte(ZCRCW, crc);
        std::string script = Bytes(out, encoder.BinaryHeader(ZDATA, header, true, out)) + block + "\x18k";
        for (int i = 0; i < 4; ++i) {
            const BYTE b = static_cast<BYTE>(crc >> (8 * i));
            script +=
                encoder.Escapes(b) ? std::string{'\x18', static_cast<char>(b ^ 0x40)} : std::string(1, b);
        }
        Reader reader(script);
        ASSERT_EQ(ZmodemTestAccess::ReadHeader(reader.engine), ZDATA);
        // At exactly kMaxReceivedSubpacket the block comes back whole; one byte more gives
        // ZS_LONG_SUBPACKET before the frame end is reached.
        if (size == kMaxReceivedSubpacket) {
            EXPECT_EQ(ZmodemTestAccess::ReadSubpacket(reader.engine, got), ZCRCW);
            EXPECT_EQ(got, block);
        } else {
            EXPECT_EQ(ZmodemTestAccess::ReadSubpacket(reader.engine, got), ZS_LONG_SUBPACKET);
        }
    }

    // A corrupted byte fails the check.
    std::string good = Bytes(out, encoder.BinaryHeader(ZDATA, header, false, out)) +
                       Bytes(out, encoder.Subpacket(reinterpret_cast<const BYTE*>("hello"), 5, ZCRCW, false, out));
    // Flipping bit 0x20 of a byte near the end of this CRC-16 frame breaks the check, which the
    // reader reports as ZS_BAD_HEADER.
    good[good.size() - 6] ^= 0x20;
    Reader corrupted(good);
    ASSERT_EQ(ZmodemTestAccess::ReadHeader(corrupted.engine), ZDATA);
    EXPECT_EQ(ZmodemTestAccess::ReadSubpacket(corrupted.engine, got), ZS_BAD_HEADER);
}

// After a drain that ended on a quiet line inside a block's data: what comes later is dropped while it
// is the sender's stream, whatever its size, and the host's output after it ends that.
TEST(ZmodemFrames, ASendersResidueIsDroppedUntilTheHostsOutput) {
    ZmodemEncoder encoder;
    BYTE out[kTransmitBuffer];
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(0xA0 + (i * 37) % 96));
    // Each call encodes the same 1000 bytes into out and copies the result, so one subpacket can
    // be used several times.
    auto subpacket = [&](BYTE end) {
        return std::string(
            reinterpret_cast<char*>(out),
            encoder.Subpacket(reinterpret_cast<const BYTE*>(data.data()), data.size(), end, false, out));
    };
    const std::string stream = subpacket(ZCRCG) + subpacket(ZCRCG);
    const struct {
        const char* name;
        std::vector<std::string> blocks; // after the stream's first 500 bytes, taken before the quiet
        std::vector<size_t> taken;
        std::string host;
    } cases[] = {
        {"the rest in pieces, then the shell's text",
         {stream.substr(500, 3), stream.substr(503), "$ "},
         {3, stream.size() - 503, 0},
         ""},
        {"a block's end, then the shell's text", {subpacket(ZCRCW) + "$ "}, {subpacket(ZCRCW).size()}, ""},
        {"the sender's cancel, then the shell's text",
         {stream.substr(500, 40) + std::string(10, '\x18') + std::string(10, '\b') + "\r\n$ "},
         {60},
         ""},
        {"the shell's text at once", {"ls\r\nsent.bin\r\n$ "}, {0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SenderEnd sender(true, 0, false, nullptr, 0);
        // Feeding the first 500 bytes leaves the sender inside the first subpacket, whose data
        // alone is 1000 bytes.
        for (size_t i = 0; i < 500; ++i)
            ASSERT_TRUE(sender.Take(static_cast<BYTE>(stream[i])));
        SenderResidue residue(sender);
        // Take returns how many leading bytes of each block it dropped as the sender's stream: in
        // the cancel case that is 40 data bytes, 10 CAN and 10 backspaces, 60 in all, and the CR
        // LF and prompt after them are left.
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            std::string host;
            EXPECT_EQ(
                residue.Take(reinterpret_cast<const BYTE*>(c.blocks[i].data()), c.blocks[i].size(), host),
                c.taken[i])
                << i;
            EXPECT_EQ(host, c.host);
        }
        // Every case must end the residue once the host's own output begins.
        EXPECT_TRUE(residue.Ended());
    }
}

TEST(ZmodemStatus, EveryCodeHasItsText) {
    // Code 0 has an empty text; any code with no entry falls back to "Transfer failed", so no
    // listed code may come back with that text.
    EXPECT_STREQ(ZmodemStatusText(ZS_CANCELLED), "Transfer aborted at user request");
    EXPECT_STREQ(ZmodemStatusText(0), "");
    const int codes[] = {ZS_TIMEOUT, ZS_LONG_SUBPACKET, ZS_LINK_CLOSED, ZS_CANCELLED, ZS_OPEN_FAILED,
                         ZS_READ_FAILED, ZS_WRITE_FAILED, ZS_NO_ANSWER, ZS_TOO_MANY_ERRORS, ZS_REMOTE_CANCEL,
                         ZS_NO_MEMORY, ZS_WRITE_TIMEOUT, ZS_NO_FILE_ENGINE, ZS_BAD_HEADER, ZS_NOTHING_SENT,
                         ZS_SKIPPED};
    for (int code : codes)  // a lookup only finds every entry when the table is sorted
        EXPECT_STRNE(ZmodemStatusText(code), "Transfer failed") << code;
}

} // namespace
} // namespace qrt::transfer
