// Soft characters drawn by the emulator into a cell, checked on the pixels of a memory bitmap: the
// downloaded bitmap stretched over the cell in the text colour, nothing for a position without a glyph.
#include <gtest/gtest.h>

#include "emulations/vt220/CVT220TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"
#include "platform/ui/CDC.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kCellWidth = 14;  // two pixels per column of a 7-wide glyph
constexpr int kCellHeight = 20; // two per row of its 10 rows

TEST(SoftFontDrawing, BitmapFillsTheCellInTheTextColour) {
    qrt::test::VTTerminal<CVT220TE> t;
    // Position 1: the left column full (rows 0-9), nothing else; position 2 stays empty.
    t.Feed("\033P1;1;1;0{ @~/~\033\\\033( @!\"");
    ASSERT_EQ(t.Char(0, 0), 0xF102);

    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateBitmap(2 * kCellWidth, kCellHeight, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 2 * kCellWidth, kCellHeight, kWhite);
    dc.SetTextColor(kBlack);
    dc.SetBkColor(kWhite);
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRICA metrics{};
    metrics.tmInternalLeading = 0;
    EXPECT_EQ(t.emulator.DrawCustomCharacter(0xF102, &dc, nullptr, 0, 0, 0, kCellWidth / 2, kCellHeight / 2,
                                             &metrics, kCellWidth, kCellHeight),
              1);
    EXPECT_EQ(t.emulator.DrawCustomCharacter(0xF103, &dc, nullptr, 0, 0, kCellWidth, 3 * kCellWidth / 2,
                                             kCellHeight / 2, &metrics, kCellWidth, kCellHeight),
              0);
    for (int y = 0; y < kCellHeight; ++y) {
        EXPECT_EQ(dc.GetPixel(0, y), kBlack) << y;
        EXPECT_EQ(dc.GetPixel(1, y), kBlack) << y;
        EXPECT_EQ(dc.GetPixel(4, y), kWhite) << y;
        EXPECT_EQ(dc.GetPixel(kCellWidth - 1, y), kWhite) << y;
        EXPECT_EQ(dc.GetPixel(kCellWidth, y), kWhite) << y; // the empty position draws nothing
    }
}

} // namespace
