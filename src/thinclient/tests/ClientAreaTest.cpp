// The screen model: change tracking and the cell packet.
#include <gtest/gtest.h>

#include "thinclient/CTEClientArea.h"

namespace {

// Builds a cell's packet in a fresh buffer, so each case compares the whole packet.
std::vector<BYTE> Packet(const CTECell& cell) {
    std::vector<BYTE> out;
    cell.AppendPacket(out);
    return out;
}

// Each case changes a default cell and checks its packet, then checks that Snapshot leaves only
// the lone zero byte and clears IsChanged.
TEST(ClientArea, CellPacketCarriesFieldsUpToTheHighestChange) {
    struct Case {
        const char* name;
        void (*change)(CTECell&);
        std::vector<BYTE> packet;
    };
    const Case cases[] = {
        {"nothing", [](CTECell&) {}, {0x00}},
        {"background only", [](CTECell& c) { c.SetBackColour(kPaletteColour + 4); }, {0x03, 0x20, 22, 4}},
        {"wide character", [](CTECell& c) { c.SetCharacter(0x263A); }, {0x42, 0x26, 0x3A}},
        {"system and RGB colours",
         [](CTECell& c) {
             c.SetForeColour(kSystemColour + 5);
             c.SetBackColour(0x00332211);
         },
         {0x06, 0x20, 0x45, 0x80, 0x11, 0x22, 0x33}},
        {"text style sends everything",
         [](CTECell& c) {
             c.SetCharacter('A');
             c.SetTextStyle(6);
         },
         {0x06, 'A', 22, 1, 0, 8, 6}},
        {"palette index above 63 falls back to the default",
         [](CTECell& c) {
             c.SetForeColour(kPaletteColour + 64);
             c.SetCharacter('x');
         },
         {0x01, 'x'}},
    };
    for (const Case& test : cases) {
        CTECell cell;
        test.change(cell);
        EXPECT_EQ(Packet(cell), test.packet) << test.name;
        // Snapshot makes the current values the baseline, so a second packet has nothing left to
        // carry.
        cell.Snapshot();
        EXPECT_EQ(Packet(cell), std::vector<BYTE>{0x00}) << test.name;
        EXPECT_FALSE(cell.IsChanged());
    }
}

// Cell (24, 79) must exist before the resize, so the default area is at least 25 by 80. Growing
// keeps old contents and fills new cells with spaces (32). Indices just past the new bounds, or
// negative, return null.
TEST(ClientArea, ResizeKeepsCellsAndAddsDefaults) {
    CTEClientArea area;
    area.Cell(24, 79)->SetCharacter('Z');
    area.Resize(30, 132);
    EXPECT_EQ(area.Cell(24, 79)->Character(), 'Z');
    EXPECT_EQ(area.Cell(24, 131)->Character(), 32);
    EXPECT_EQ(area.Cell(29, 131)->Character(), 32);
    EXPECT_EQ(area.Cell(30, 0), nullptr);
    EXPECT_EQ(area.Cell(0, 132), nullptr);
    EXPECT_EQ(area.Cell(-1, 0), nullptr);
}

TEST(ClientArea, ScrollMovesLinesWithinTheRegion) {
    CTEClientArea area;
    for (int line = 0; line < 25; ++line)
        area.Cell(line, 0)->SetCharacter(static_cast<WORD>('a' + line));
    area.Scroll(0, 23, 1);
    for (int line = 0; line < 23; ++line)
        EXPECT_EQ(area.Cell(line, 0)->Character(), 'a' + line + 1);
    EXPECT_EQ(area.Cell(23, 0)->Character(), 32);
    EXPECT_EQ(area.Cell(24, 0)->Character(), 'a' + 24);

    // A count of 200 is larger than the region, so it blanks every line through 24.
    area.Scroll(0, 24, 200);
    EXPECT_EQ(area.Cell(24, 0)->Character(), 32);
    area.Scroll(-5, 400, 1); // out-of-range bounds are clamped, never indexed
}

// Advancing from the last cell (24, 79) wraps to (0, 0). SetCursor clamps row 99 to 24 and column
// -3 to 0.
TEST(ClientArea, OutputPositionWrapsAndMarkAllChangedResends) {
    CTEClientArea area;
    area.SetOutputPosition(24, 79);
    area.AdvanceOutputPosition();
    EXPECT_EQ(area.OutputLine(), 0);
    EXPECT_EQ(area.OutputColumn(), 0);

    area.SetCursor(99, -3);
    EXPECT_EQ(area.CursorRow(), 24);
    EXPECT_EQ(area.CursorColumn(), 0);

    CTECell* cell = area.Cell(3, 4);
    cell->SetCharacter('q');
    cell->Snapshot();
    // The snapshotted 'q' cell is flagged again, while the untouched cell (0, 0) stays unflagged.
    // The sent cursor style drops back to -1.
    area.MarkAllChanged();
    EXPECT_TRUE(cell->IsChanged());
    EXPECT_FALSE(area.Cell(0, 0)->IsChanged());
    EXPECT_EQ(area.CursorStyleSent(), -1);
}

} // namespace
