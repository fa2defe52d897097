// The engine's shorter path for a single written character against its general loop: random streams of
// characters between cursor moves, with the attributes, character sets, line sizes, margins and modes
// that change how a character is written, fed in random blocks to two terminals, one with the shorter
// path turned off, must leave the same cells (with their bytes and appearances), cursor, pending wrap,
// repaints and replies after every block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emulations/vt100/tests/VT100TestSupport.h"

namespace {

using qrt::test::Snapshot;
using qrt::test::VT100Terminal;

using qrt::test::CSI;

std::string CellPathPiece(std::mt19937& random) {
    auto number = [&random] {
        static const char* const kNumbers[] = {"1", "2", "12", "24", "40", "79", "80", "81", "132"};
        return std::string(kNumbers[random() % std::size(kNumbers)]);
    };
    auto text = [&random] {
        // Mostly one character; now and then a run, DEL padding or an 8-bit byte.
        std::string t(1, static_cast<char>('a' + random() % 26));
        switch (random() % 8) {
        case 0:
            t += "xyz";
            break;
        case 1:
            t += '\x7f';
            break;
        case 2:
            t = std::string(1, static_cast<char>(0xe0 + random() % 16));
            break;
        default:
            break;
        }
        return t;
    };
    switch (random() % 16) {
    case 0:
        return CSI + std::to_string(1 + random() % 3) + ";" + "1;5;7;0"[random() % 4 * 2] + "m";
    case 1:
        return CSI + "?7" + (random() % 2 ? "h" : "l"); // auto wrap
    case 2:
        return CSI + "4" + (random() % 4 ? "l" : "h"); // insert mode
    case 3:
        return std::string("\033#") + "3456"[random() % 4]; // line sizes
    case 4:
        return std::string("\033") + "(0B"[random() % 3] + text(); // line drawing
    case 5:
        return "\x0e" + text() + "\x0f"; // shifted out to G1
    case 6:
        return CSI + number() + ";" + number() + "r";
    case 7:
        return CSI + "?6" + (random() % 2 ? "h" : "l"); // origin mode
    case 8:
        return CSI + "?3" + (random() % 2 ? "h" : "l"); // 132 columns
    case 9:
        return "\r\n" + text();
    case 10:
        return CSI + "6n"; // where the cursor is, wrap pending or not
    case 11:
        return CSI + number() + "G" + text() + text();
    default:
        return CSI + number() + ";" + number() + "H" + text();
    }
}

// The cells' bytes and appearance keys, which the snapshot leaves out, and the pending wrap.
std::vector<int> Extras(CGenTePage* page) {
    std::vector<int> extras{page->m_bPendingWrap};
    for (int r = 0; r < page->m_nRows; ++r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
        for (int c = 0; c < page->m_nColumns; ++c) {
            extras.push_back(line->GetByte(c));
            const CAttributeMap* map = line->GetMapping(c);
            extras.push_back(map != nullptr ? map->AttributeKey : -1);
        }
    }
    return extras;
}

std::vector<std::vector<LONG>> Repaints(const qrt::test::RecordingViews& views) {
    std::vector<std::vector<LONG>> repaints;
    for (const auto& hint : views.hints)
        repaints.push_back({hint.hint, hint.cells.left, hint.cells.top, hint.cells.right, hint.cells.bottom});
    return repaints;
}

TEST(SingleCellPath, WritesAsTheGeneralLoopDoes) {
    std::mt19937 random(20261212);
    for (int round = 0; round < 40; ++round) {
        std::string stream;
        while (stream.size() < 6000)
            stream += CellPathPiece(random);
        VT100Terminal shorter;
        VT100Terminal general;
        general.data->m_bSingleCellPath = false;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t size = 1 + random() % (random() % 4 == 0 ? 4 : 200);
            const std::string block = stream.substr(at, size);
            shorter.Feed(block);
            general.Feed(block);
            at += size;
            ASSERT_EQ(Snapshot(shorter.Page()), Snapshot(general.Page()))
                << "round " << round << " at " << at;
            ASSERT_EQ(Extras(shorter.Page()), Extras(general.Page())) << "round " << round << " at " << at;
            ASSERT_EQ(Repaints(shorter.views), Repaints(general.views)) << "round " << round << " at " << at;
            ASSERT_EQ(shorter.Replies(), general.Replies()) << "round " << round << " at " << at;
        }
    }
}

} // namespace
