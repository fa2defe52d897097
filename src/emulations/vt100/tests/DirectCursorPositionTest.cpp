// The output loop's direct cursor positioning (ESC [ Pn ; Pn H done without the parser) against the
// parser's own path: random streams of cursor positions in every form the direct path takes or refuses,
// mixed with text, controls and the modes that change where a position lands, fed in random blocks to two
// terminals, one with the direct path turned off, must give the same page and replies after every block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emulations/vt100/tests/VT100TestSupport.h"

namespace {

using qrt::test::Snapshot;
using qrt::test::VT100Terminal;

// The emulation with every cursor position going through ProcessEscape and DecodeDelimiter.
class ParsedCursorVT100 : public CVT100TE {
public:
    ParsedCursorVT100() { m_bDirectCursorPosition = false; }
};

using qrt::test::CSI;

std::string CursorPositionPiece(std::mt19937& random) {
    auto number = [&random] {
        static const char* const kNumbers[] = {"0",  "1",  "5",  "12",  "24",   "25",   "40",    "62",
                                               "64", "80", "81", "132", "0007", "9999", "10000", "123456789"};
        return std::string(kNumbers[random() % std::size(kNumbers)]);
    };
    switch (random() % 22) {
    case 0:
        return CSI + number() + "H";
    case 1:
        return CSI + number() + ";" + number() + "f";
    case 2:
        return CSI + number() + ";H";
    case 3:
        return CSI + ";" + number() + "H";
    case 4:
        return CSI + number() + ";" + number() + ";" + number() + "H";
    case 5:
        return CSI + "?" + number() + ";" + number() + "H";
    case 6:
        return CSI + number() + ";" + number() + " H";
    case 7:
        return CSI + number() + ";" + number() + "\x18" + "H"; // cancelled
    case 8:
        return "\x9b" + number() + ";" + number() + "H";
    case 9:
        return CSI + "?6" + (random() % 2 ? "h" : "l"); // origin mode
    case 10:
        return CSI + number() + ";" + number() + "r";
    case 11:
        return std::string("\033#") + "3456"[random() % 4]; // line sizes
    case 12:
        return "\r\n";
    case 13:
        return CSI + number() + ";" + number() + "m";
    case 14:
        return CSI + "6n"; // a report of where the cursor is
    case 15:
        return std::string("\033") + "78"[random() % 2];
    case 16:
        return CSI + "?3" + (random() % 2 ? "h" : "l"); // 132 columns
    case 17:
    case 18: // one number and a final: renditions, erasures, edits, moves, reports, the engine's "[0~"
        return CSI + number() + "mmmJKABCDHLMP@Xcgnx~r"[random() % 21] + static_cast<char>('a' + random() % 26);
    default: {
        std::string text;
        for (std::size_t n = random() % 6; n > 0; --n)
            text += static_cast<char>('a' + random() % 26);
        return CSI + number() + ";" + number() + "H" + text;
    }
    }
}

TEST(DirectCursorPosition, GivesThePagesAndRepliesOfTheParser) {
    std::mt19937 random(20261212);
    for (int round = 0; round < 40; ++round) {
        std::string stream;
        while (stream.size() < 6000)
            stream += CursorPositionPiece(random);
        VT100Terminal direct;
        VT100Terminal parsed;
        ParsedCursorVT100 parsedEmulator;
        parsed.data->m_pEmulator = &parsedEmulator;
        parsedEmulator.InitialiseTerminal(parsed.data.get());
        parsed.comms.writes.clear();
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t size = 1 + random() % (random() % 4 == 0 ? 4 : 200);
            const std::string block = stream.substr(at, size);
            direct.Feed(block);
            parsed.Feed(block);
            at += size;
            ASSERT_EQ(Snapshot(direct.Page()), Snapshot(parsed.Page())) << "round " << round << " at " << at;
            ASSERT_EQ(direct.Replies(), parsed.Replies()) << "round " << round << " at " << at;
        }
        parsed.data->m_pEmulator = &parsed.emulator;
    }
}

} // namespace
