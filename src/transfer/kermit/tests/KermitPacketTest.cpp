// Kermit packets, block checks, Send-Init fields and prefix encoding against known values.
#include "transfer/kermit/KermitPacket.h"
#include "transfer/kermit/KermitCodec.h"
#include "transfer/kermit/KermitParameters.h"
#include "transfer/testing/ScriptLink.h"

#include <gtest/gtest.h>

namespace qrt::transfer {
namespace {

using testing::ScriptLink;

TEST(KermitChecks, KnownValues) {
    EXPECT_EQ(KermitCrc16("123456789"), 0x2189); // CRC-16/KERMIT
    // Bytes with bit 7 set, and a NUL, which ends what is checked.
    EXPECT_EQ(KermitCrc16(std::string("\xff\x80\x7f\x01Kermit")), 0xf483);
    EXPECT_EQ(KermitCrc16(std::string("ab\0cd", 5)), KermitCrc16("ab"));
    // An empty acknowledgement of packet 0: sum of "# Y" is 156, folded to 30, sent as '>'.
    EXPECT_EQ(KermitBuildPacket('Y', 0, "", 1, 13), std::string("\x01# Y>\r"));
    EXPECT_EQ(KermitBlockCheck2("# Y"), std::string({KermitToChar(156 >> 6), KermitToChar(156 & 63)}));
    WORD crc = KermitCrc16("% Y");
    EXPECT_EQ(KermitBuildPacket('Y', 0, "", 3, 13), std::string("\x01% Y") + KermitToChar(crc >> 12) +
                                                        KermitToChar((crc >> 6) & 63) +
                                                        KermitToChar(crc & 63) + "\r");
    // S packets always carry the one-character check.
    EXPECT_EQ(KermitBuildPacket('S', 0, "~", 3, 13).size(), 7u);
}

TEST(KermitPackets, RoundTripThroughTheReader) {
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>(33 + i % 90);
    for (int check : {1, 2, 3}) {
        for (size_t length : {0u, 10u, 91u, 92u, 200u, 3000u}) {
            std::string packet = KermitBuildPacket('D', 42, data.substr(0, length), check, 13);
            for (size_t chunk : {0u, 1u, 5u}) {
                ScriptLink link("noise\x01\x02" + packet, chunk); // a broken packet start first
                KermitPacketReader reader(link, link, 9024);
                KermitPacket got;
                ASSERT_EQ(reader.Read(got, 1000, check, false), 'D') << check << " " << length;
                EXPECT_EQ(got.sequence, 42);
                EXPECT_EQ(got.data, data.substr(0, length));
            }
        }
    }
}

TEST(KermitPackets, ReaderRefusesBadPackets) {
    std::string good = KermitBuildPacket('D', 1, std::string(500, 'x'), 3, 13);
    std::string corrupted = good;
    corrupted[20] = 'y';
    std::string badHeader = good;
    badHeader[6] ^= 1; // HCHECK of the extended header
    struct Case {
        const char* name;
        std::string bytes;
        size_t capacity;
        bool parity;
        int expected;
    };
    const Case cases[] = {
        {"good", good, 9024, false, 'D'},
        {"corrupted data", corrupted, 9024, false, KermitPacketReader::NoPacket},
        {"bad extended header check", badHeader, 9024, false, KermitPacketReader::NoPacket},
        {"longer than the buffer", good, 400, false, KermitPacketReader::NoPacket},
        {"a file name longer than the buffer", KermitBuildPacket('F', 1, std::string(120, 'n'), 1, 13), 94,
         false, 'F'},
        {"nothing", "", 9024, false, KermitPacketReader::NoPacket},
        {"a MARK inside restarts", good.substr(0, 30) + good, 9024, false, 'D'},
        {"parity bits dropped",
         [&] {
             std::string p = KermitBuildPacket('Y', 3, "ok", 1, 13);
             for (auto& c : p)
                 c = static_cast<char>(c | 0x80);
             return p;
         }(),
         94, true, 'Y'},
    };
    for (const auto& c : cases) {
        ScriptLink link(c.bytes);
        KermitPacketReader reader(link, link, c.capacity);
        KermitPacket got;
        EXPECT_EQ(reader.Read(got, 1000, c.expected == 'Y' || c.expected == 'F' ? 1 : 3, c.parity),
                  c.expected)
            << c.name;
    }
}

TEST(KermitInit, PackAndUnpack) {
    KermitParameters p = KermitDefaultParameters();
    KermitSetCapability(p, kCapabilityLongPackets);
    p.blockCheck = 3;
    p.maxlx = 9024;
    EXPECT_EQ(KermitPackInit(p, 10), std::string("~* @-#Y3~\"", 10));
    EXPECT_EQ(KermitPackInit(p, 13), std::string("~* @-#Y3~\" ") + KermitToChar(94) + KermitToChar(94));

    KermitParameters peer = KermitDefaultParameters();
    KermitUnpackInit(peer, KermitPackInit(p, 13));
    EXPECT_TRUE(KermitHasCapability(peer, kCapabilityLongPackets));
    EXPECT_EQ(peer.maxlx, 9024);
    EXPECT_EQ(peer.blockCheck, 3);
    EXPECT_EQ(peer.qbin, 'Y');

    // TIME is kept within 2 to 60; a blank block check leaves the type; two capability bytes.
    KermitParameters other = KermitDefaultParameters();
    KermitUnpackInit(other,
                     std::string("~") + KermitToChar(99) + " @-#&  " + KermitToChar(3) + KermitToChar(8));
    EXPECT_EQ(other.time, 60);
    EXPECT_EQ(other.blockCheck, 1);
    EXPECT_EQ(other.qbin, '&');
    EXPECT_EQ(other.capas[0], 2);
    EXPECT_EQ(other.capas[1], 8);
}

TEST(KermitCodec, EncodesAndDecodes) {
    KermitParameters plain = KermitDefaultParameters();
    KermitParameters all = plain;
    all.eightBitPrefixing = 1;
    all.qbin = '&';
    all.repeatCounts = 1;
    struct Case {
        const char* name;
        std::string bytes;
        const KermitParameters& parameters;
        std::string encoded;
    };
    const Case cases[] = {
        {"controls", std::string("A\x01\r\x7f", 4), plain, "A#A#M#?"},
        {"prefix characters", "#&~", plain, "##&~"},
        {"prefix characters with all prefixing", "#&~", all, "###&#~"},
        {"8-bit passes as it is", "\xC1\x81", plain, "\xC1#\xC1"},
        {"8-bit prefixed", "\xC1\x81", all, "&A&#A"},
        {"runs", std::string(100, 'a') + "bb" + std::string(3, 'c'), all, "~~a~&abb~#c"},
    };
    for (const auto& c : cases) {
        std::string encoded;
        for (size_t i = 0; i < c.bytes.size();) {
            size_t run = 1;
            while (c.parameters.repeatCounts && run < 94 && i + run < c.bytes.size() &&
                   c.bytes[i + run] == c.bytes[i])
                ++run;
            KermitEncodeByte(encoded, static_cast<BYTE>(c.bytes[i]), static_cast<int>(run), c.parameters);
            i += run;
        }
        EXPECT_EQ(encoded, c.encoded) << c.name;
        std::string decoded;
        EXPECT_TRUE(KermitDecodeData(encoded, c.parameters, decoded, 1 << 20)) << c.name;
        EXPECT_EQ(decoded, c.bytes) << c.name;
    }
}

// A file read in buffers: runs that cross a buffer's end, and a run at the end of the file, come back whole.
TEST(KermitCodec, FileDataRoundTrips) {
    KermitParameters p = KermitDefaultParameters();
    p.eightBitPrefixing = 1;
    p.qbin = '&';
    p.repeatCounts = 1;
    std::string bytes;
    for (int i = 0; bytes.size() < 9000; ++i)
        bytes += std::string(static_cast<size_t>(1 + i * 37 % 150), static_cast<char>(i * 11));
    bytes += std::string(200, 'z');
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    KermitFileEncoder encoder(file);
    std::string decoded;
    for (std::string field; !(field = encoder.KermitEncodeFileData(p, 90)).empty();) {
        EXPECT_LE(field.size(), 94u);
        EXPECT_TRUE(KermitDecodeData(field, p, decoded, 1 << 20));
    }
    std::fclose(file);
    EXPECT_EQ(decoded, bytes);
    EXPECT_EQ(encoder.BytesRead(), bytes.size());
    EXPECT_FALSE(encoder.Failed());
}

TEST(KermitCodec, ControlPrefixFollowsTheProtocolRange) {
    KermitParameters p = KermitDefaultParameters();
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const Case cases[] = {
        {"#=", "="}, // below '?': taken as it is
        {"#>", ">"},       {"#?", "\x7f"}, {"#@", std::string(1, '\0')},
        {"#_", "\x1f"},    {"#`", "`"}, // above '_': taken as it is
        {"#\xC1", "\x81"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_TRUE(KermitDecodeData(c.encoded, p, out, 10));
        EXPECT_EQ(out, c.decoded) << c.encoded;
    }
    std::string out;
    EXPECT_FALSE(KermitDecodeData("ab#", p, out, 10)); // ends inside a prefix
    out.clear();
    KermitParameters runs = p;
    runs.repeatCounts = 1;
    EXPECT_TRUE(KermitDecodeData("~~x", runs, out, 10)); // bounded by the limit
    EXPECT_EQ(out, std::string(10, 'x'));
}

} // namespace
} // namespace qrt::transfer
