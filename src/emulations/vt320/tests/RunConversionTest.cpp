// The output loop's own conversion of character runs against the emulators' CodePageConvert: random
// streams of printable runs, DEL, 0x80-0xFF bytes, designations, locking and single shifts, 8-bit
// control switches and the VT320 status line, fed in random blocks to two terminals of each class, one
// with the loop's conversion turned off, must leave the same cells (with their bytes), cursor and replies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt320/CVT320TE.h"

namespace {

using qrt::test::Snapshot;
using qrt::test::VTTerminal;

using qrt::test::ESC;
using qrt::test::CSI;

std::string RunPiece(std::mt19937& random) {
    auto text = [&random] {
        std::string t;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            switch (random() % 6) {
            case 0:
                t += static_cast<char>(0x80 + random() % 0x80); // either half of the right side
                break;
            case 1:
                t += "\x7f\xff"[random() % 2];
                break;
            default:
                t += static_cast<char>(0x20 + random() % 0x5f);
                break;
            }
        }
        return t;
    };
    switch (random() % 14) {
    case 0:
        return ESC + "()*+"[random() % 4] + "0AB<>"[random() % 5] + text(); // designations
    case 1:
        return std::string(1, "\x0e\x0f"[random() % 2]) + text(); // SO, SI
    case 2:
        return ESC + "no~}|"[random() % 5] + text(); // locking shifts
    case 3:
        return ESC + "NO"[random() % 2] + text(); // single shifts
    case 4:
        return CSI + "6" + "1234"[random() % 4] + ";" + "012"[random() % 3] + "\"p"; // conformance level
    case 5:
        return ESC + " " + "FG"[random() % 2]; // 7-bit or 8-bit controls
    case 6:
        return CSI + "2$~" + CSI + "1$}" + text() + "\r\n" + text() + CSI + "0$}"; // the status line
    case 7:
        return "\r\n" + text();
    case 8:
        return CSI + "5n";
    default:
        return CSI + std::to_string(1 + random() % 24) + ";" + std::to_string(1 + random() % 80) + "H" +
               text();
    }
}

// The cells' bytes, which the snapshot leaves out.
std::vector<int> Bytes(CGenTePage* page) {
    std::vector<int> bytes;
    for (int r = 0; r < page->m_nRows; ++r)
        for (int c = 0; c < page->m_nColumns; ++c)
            bytes.push_back(page->GetCurrentLineInfo(r)->GetByte(c));
    return bytes;
}

template <class Emulator> void CompareRuns(unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 20; ++round) {
        std::string stream;
        while (stream.size() < 4000)
            stream += RunPiece(random);
        VTTerminal<Emulator> own;
        VTTerminal<Emulator> virtualOnly;
        virtualOnly.emulator.m_bRunConversion = false;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t size = 1 + random() % (random() % 4 == 0 ? 4 : 300);
            const std::string block = stream.substr(at, size);
            own.Feed(block);
            virtualOnly.Feed(block);
            at += size;
            ASSERT_EQ(Snapshot(own.Page()), Snapshot(virtualOnly.Page()))
                << "round " << round << " at " << at;
            ASSERT_EQ(Bytes(own.Page()), Bytes(virtualOnly.Page())) << "round " << round << " at " << at;
            ASSERT_EQ(own.Replies(), virtualOnly.Replies()) << "round " << round << " at " << at;
        }
    }
}

TEST(RunConversion, ConvertsAsCodePageConvertDoes) {
    CompareRuns<CVT100TE>(100);
    CompareRuns<CVT220TE>(220);
    CompareRuns<CVT320TE>(320);
}

} // namespace
