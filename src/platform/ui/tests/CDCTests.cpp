// Device-context drawing checked on the pixels of memory bitmaps and window painters: text in cells,
// per-cell advances, clipping, bit blocks and raster operations, monochrome bitmaps, lines, mapping,
// saved states, palette colours and device-independent bitmaps.
#include "platform/SystemColors.h"
#include "platform/ui/CDC.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// These values are compared exactly with GetPixel results, so drawing must reproduce them with no
// blending or antialiased edges in the counted areas.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A memory context with a white colour bitmap selected. The bitmap wrapper goes first on destruction
// while still selected, which the layer must survive.
struct Canvas {
    CDC dc;
    // Declared after dc, so it is destroyed first, while it is still selected into dc.
    CBitmap bitmap;
    Canvas(int width, int height, COLORREF fill = kWhite) {
        // These are EXPECT and not ASSERT because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        // A 32-bit colour bitmap, so GetPixel returns full colours rather than the two values of a
        // monochrome one.
        EXPECT_TRUE(bitmap.CreateBitmap(width, height, 1, 32, nullptr));
        dc.SelectObject(&bitmap);
        // Every test treats white as "untouched", so the whole bitmap is filled before anything
        // draws on it.
        dc.FillSolidRect(0, 0, width, height, fill);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    // Pixels of colour within columns [left, right) of rows [top, bottom).
    int Count(COLORREF colour, int left, int top, int right, int bottom) const {
        // Right and bottom are exclusive, so Count(c, 10, 5, 12, 7) looks at four pixels.
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour;
        return n;
    }
};

// The tests rely on the fixed pitch: tmAveCharWidth is then the width of every glyph, and cell
// arithmetic such as 3 * tmAveCharWidth holds.
LOGFONTA TerminalFont(LONG height) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_BOLD;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    SetLogFontFace(lf, "Courier New");
    return lf;
}

TEST(CDCText, FixedPitchCellsShowForegroundInGlyphsAndBackgroundElsewhere) {
    Canvas canvas(200, 40);
    CFont font;
    LOGFONTA lf = TerminalFont(24);
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    canvas.dc.SelectObject(&font);
    TEXTMETRICA tm;
    ASSERT_TRUE(canvas.dc.GetTextMetrics(&tm));
    // The row range 5 to 29 used below is 5 plus this height, so the checks assume the font yields
    // exactly 24 rows.
    ASSERT_EQ(tm.tmHeight, 24);
    const int cell = tm.tmAveCharWidth;
    canvas.dc.SetTextColor(kRed);
    canvas.dc.SetBkColor(kBlue);
    canvas.dc.SetBkMode(OPAQUE);
    // The advances equal the font's own cell, so each character sits in its natural cell and the
    // blank middle cell is exactly one cell wide.
    const int advances[] = {cell, cell, cell};
    canvas.dc.ExtTextOut(10, 5, 0, nullptr, "M H", advances);

    EXPECT_GT(canvas.Count(kRed, 10, 5, 10 + cell, 29), 10) << "a glyph shows in the text colour";
    EXPECT_GT(canvas.Count(kRed, 10 + 2 * cell, 5, 10 + 3 * cell, 29), 10);
    // In OPAQUE mode the space's whole cell is background, so every pixel counts. With a cell of
    // 14 that would be 14 × 24 = 336 blue pixels.
    EXPECT_EQ(canvas.Count(kBlue, 10 + cell, 5, 10 + 2 * cell, 29), cell * 24)
        << "the blank cell is background";
    EXPECT_EQ(canvas.At(9, 10), kWhite) << "nothing left of the text";
    EXPECT_EQ(canvas.At(10 + 3 * cell, 10), kWhite) << "nothing right of the text";
    // Row 29 is the first row below the 24-row cell that starts at y 5.
    EXPECT_EQ(canvas.At(15, 29), kWhite) << "nothing below the cell";
}

TEST(CDCText, PerCellAdvancesPlaceEachCharacter) {
    Canvas canvas(200, 30);
    CFont font;
    LOGFONTA lf = TerminalFont(20);
    font.CreateFontIndirect(&lf);
    canvas.dc.SelectObject(&font);
    canvas.dc.SetBkMode(TRANSPARENT);
    // Forty pixels is far wider than a glyph of this font, so a gap after each glyph shows that
    // the advance, and not the glyph width, moved the pen.
    const int cell = 40;
    const int advances[] = {cell, cell, cell};
    canvas.dc.ExtTextOut(0, 0, 0, nullptr, "III", advances);
    for (int i = 0; i < 3; ++i) {
        const int glyph = canvas.Count(kBlack, i * cell, 0, i * cell + 14, 20);
        EXPECT_GT(glyph, 10) << "character " << i << " starts its own cell";
        EXPECT_EQ(canvas.Count(kBlack, i * cell + 14, 0, (i + 1) * cell, 20), 0)
            << "cell " << i << " ends blank";
    }
    // Without advances the font's own width applies, and the extent agrees with what is drawn.
    SIZE extent = canvas.dc.GetTextExtent("III");
    TEXTMETRICA tm;
    canvas.dc.GetTextMetrics(&tm);
    // With no advances, the extent is the sum of three fixed-pitch widths and one line's height.
    EXPECT_EQ(extent.cx, 3 * tm.tmAveCharWidth);
    EXPECT_EQ(extent.cy, tm.tmHeight);
}

TEST(CDCText, ClippedAndOpaqueRectangle) {
    Canvas canvas(120, 30);
    CFont font;
    LOGFONTA lf = TerminalFont(20);
    font.CreateFontIndirect(&lf);
    canvas.dc.SelectObject(&font);
    canvas.dc.SetBkMode(TRANSPARENT);
    canvas.dc.SetBkColor(kGreen);
    canvas.dc.SetTextColor(kBlack);
    RECT clip{0, 0, 15, 25};
    // ETO_OPAQUE fills the rectangle with the background colour even though the mode is
    // TRANSPARENT, and ETO_CLIPPED keeps the eight wide glyphs inside the 15-pixel-wide rectangle.
    canvas.dc.ExtTextOut(0, 0, ETO_CLIPPED | ETO_OPAQUE, &clip, "WWWWWWWW", nullptr);
    EXPECT_GT(canvas.Count(kBlack, 0, 0, 15, 25), 0);
    EXPECT_EQ(canvas.Count(kBlack, 15, 0, 120, 30), 0) << "text stops at the clip rectangle";
    // The rectangle's right and bottom edges are exclusive: (14, 24) is the last pixel inside it
    // and (15, 24) is the first pixel outside.
    EXPECT_EQ(canvas.At(14, 24), kGreen) << "the rectangle is filled with the background colour";
    EXPECT_EQ(canvas.At(15, 24), kWhite);
}

TEST(CDCText, GlyphIndexesDrawTheSameAsCharacters) {
    LOGFONTA lf = TerminalFont(20);
    CFont font;
    font.CreateFontIndirect(&lf);
    Canvas byChar(40, 30);
    byChar.dc.SelectObject(&font);
    byChar.dc.TextOut(2, 2, "Q");
    Canvas byGlyph(40, 30);
    byGlyph.dc.SelectObject(&font);
    // The raw font is built from the same LOGFONT as the selected font, so its glyph index names
    // the same glyph the character path draws.
    QRawFont raw = QRawFont::fromFont(QtFontFromLogFont(lf));
    QList<quint32> glyphs = raw.glyphIndexesForString("Q");
    ASSERT_EQ(glyphs.size(), 1);
    const WCHAR glyph[] = {static_cast<WCHAR>(glyphs[0])};
    byGlyph.dc.ExtTextOutW(2, 2, ETO_GLYPH_INDEX, nullptr, glyph, 1, nullptr);
    EXPECT_GT(byChar.Count(kBlack, 0, 0, 40, 30), 10);
    // Both bitmaps must match pixel for pixel, not only roughly.
    EXPECT_EQ(BitmapToQImage(byChar.bitmap), BitmapToQImage(byGlyph.bitmap));
}

TEST(CDCText, DrawTextWrapsMeasuresAndDropsMnemonicMarks) {
    Canvas canvas(200, 100);
    CFont font;
    LOGFONTA lf = TerminalFont(16);
    font.CreateFontIndirect(&lf);
    canvas.dc.SelectObject(&font);
    TEXTMETRICA tm;
    canvas.dc.GetTextMetrics(&tm);
    RECT rect{0, 0, 5 * tm.tmAveCharWidth, 0};
    // The rectangle is five cells wide, so "aaa bbb" (seven cells) cannot share a line and each
    // three-letter word wraps onto its own line. That gives three lines, and the widest line is
    // three cells.
    int height = canvas.dc.DrawText("aaa bbb ccc", &rect, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(height, 3 * tm.tmHeight);
    EXPECT_EQ(rect.bottom, 3 * tm.tmHeight);
    EXPECT_EQ(rect.right, 3 * tm.tmAveCharWidth);
    RECT single{0, 0, 200, 0};
    canvas.dc.DrawText("&Save", &single, DT_CALCRECT | DT_SINGLELINE);
    // The ampersand marks a mnemonic and takes no space, so "&Save" measures four cells and not
    // five.
    EXPECT_EQ(single.right, 4 * tm.tmAveCharWidth);
}

// Raster operations on a known destination, source and brush.
TEST(CDCBitmaps, RasterOperationsCombineSourceDestinationAndPattern) {
    // The channel values differ bit by bit, so each raster operation below yields a distinct
    // colour and a wrong operation cannot pass by chance.
    const COLORREF source = RGB(0xF0, 0x0F, 0x33);
    const COLORREF destination = RGB(0xCC, 0xAA, 0x0F);
    const COLORREF pattern = RGB(0x81, 0x42, 0xFF);
    struct Case {
        DWORD rop;
        COLORREF expected;
    };
    // The expected values are bitwise operations on the packed COLORREFs, masked to 24 bits
    // wherever a complement would set the unused top byte.
    const Case cases[] = {
        {SRCCOPY, source},
        {SRCINVERT, (source ^ destination) & 0xFFFFFF},
        {SRCAND, source & destination},
        {SRCPAINT, source | destination},
        {NOTSRCCOPY, ~source & 0xFFFFFF},
        {SRCERASE, source & ~destination & 0xFFFFFF},
        {MERGECOPY, source & pattern},
        {DSTINVERT, ~destination & 0xFFFFFF},
        {PATCOPY, pattern},
        {PATINVERT, (pattern ^ destination) & 0xFFFFFF},
        {BLACKNESS, kBlack},
        {WHITENESS, kWhite},
    };
    Canvas from(4, 4, source);
    for (const Case& c : cases) {
        // A fresh destination for each case, because several operations would otherwise combine
        // with the result of the previous one.
        Canvas to(4, 4, destination);
        CBrush brush(pattern);
        to.dc.SelectObject(&brush);
        // A 2×2 block at (1, 1) covers (1, 1) to (2, 2), so (0, 0) and (3, 3) check that nothing
        // is written past the block.
        EXPECT_TRUE(to.dc.BitBlt(1, 1, 2, 2, &from.dc, 0, 0, c.rop));
        EXPECT_EQ(to.At(1, 1), c.expected) << std::hex << "rop " << c.rop;
        EXPECT_EQ(to.At(2, 2), c.expected) << std::hex << "rop " << c.rop;
        EXPECT_EQ(to.At(0, 0), destination) << "outside the block";
        EXPECT_EQ(to.At(3, 3), destination) << "outside the block";
    }
    // Inverting twice restores; the source-free operations also work as pattern blocks.
    Canvas twice(4, 4, destination);
    twice.dc.PatBlt(0, 0, 4, 4, DSTINVERT);
    twice.dc.PatBlt(0, 0, 4, 4, DSTINVERT);
    EXPECT_EQ(twice.At(2, 2), destination);
    // SRCCOPY needs a source, so PatBlt must reject it rather than draw.
    EXPECT_FALSE(twice.dc.PatBlt(0, 0, 4, 4, SRCCOPY)) << "a pattern block has no source";
}

TEST(CDCBitmaps, StretchBltScalesAndMirrors) {
    Canvas from(2, 2);
    from.dc.SetPixel(0, 0, kRed);
    from.dc.SetPixel(1, 0, kGreen);
    from.dc.SetPixel(0, 1, kBlue);
    from.dc.SetPixel(1, 1, kBlack);
    Canvas to(8, 4);
    // Each source pixel becomes a 2×2 block: red at 0–1, green at x 2–3 on the top rows, blue at y
    // 2–3 on the left, and black at the bottom right.
    to.dc.StretchBlt(0, 0, 4, 4, &from.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(to.At(0, 0), kRed);
    EXPECT_EQ(to.At(1, 1), kRed);
    EXPECT_EQ(to.At(2, 0), kGreen);
    EXPECT_EQ(to.At(3, 3), kBlack);
    EXPECT_EQ(to.At(0, 3), kBlue);
    // A destination x of 7 with a width of -2 spans columns 5 and 6, right to left, so source
    // column 0 (red) lands on 6 and column 1 (green) lands on 5.
    to.dc.StretchBlt(7, 0, -2, 2, &from.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(to.At(5, 0), kGreen) << "a negative width mirrors";
    EXPECT_EQ(to.At(6, 0), kRed);
}

TEST(CDCBitmaps, MonochromeBitmapsTakeTheContextColours) {
    // One row of 16 bits: 1 bits are white (background), 0 bits foreground.
    const BYTE bits[] = {0xA0, 0x00};
    CBitmap mask;
    ASSERT_TRUE(mask.CreateBitmap(4, 1, 1, 1, bits));
    CDC maskDc;
    maskDc.CreateCompatibleDC(nullptr);
    maskDc.SelectObject(&mask);
    Canvas to(4, 1);
    to.dc.SetTextColor(kRed);
    to.dc.SetBkColor(kGreen);
    // When a monochrome source is copied to a colour bitmap, each bit takes the destination
    // context's background or text colour, and not black or white.
    to.dc.BitBlt(0, 0, 4, 1, &maskDc, 0, 0, SRCCOPY);
    EXPECT_EQ(to.At(0, 0), kGreen);
    EXPECT_EQ(to.At(1, 0), kRed);
    EXPECT_EQ(to.At(2, 0), kGreen);
    EXPECT_EQ(to.At(3, 0), kRed);

    // Colour to monochrome: pixels of the source's background colour become white.
    Canvas colour(2, 1, kBlue);
    colour.dc.SetPixel(1, 0, kRed);
    // The source's background colour decides the conversion: its pixels become white in the
    // monochrome copy, and all others become black.
    colour.dc.SetBkColor(kBlue);
    CDC monoDc;
    monoDc.CreateCompatibleDC(nullptr);
    CBitmap mono;
    // A fresh memory context holds a 1-bit bitmap, so a bitmap compatible with it is monochrome as
    // well.
    mono.CreateCompatibleBitmap(&monoDc, 2, 1);
    BITMAP info;
    mono.GetBitmap(&info);
    EXPECT_EQ(info.bmBitsPixel, 1) << "compatible with a fresh memory context means monochrome";
    monoDc.SelectObject(&mono);
    monoDc.BitBlt(0, 0, 2, 1, &colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(monoDc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(monoDc.GetPixel(1, 0), kBlack);
}

TEST(CDCShapes, LinesLeaveOutTheirEndAndRectanglesUsePenAndBrush) {
    Canvas canvas(20, 20);
    canvas.dc.MoveTo(2, 5);
    canvas.dc.LineTo(8, 5);
    // A line from x 2 to x 8 sets columns 2 to 7, which is six pixels; the default pen is black.
    EXPECT_EQ(canvas.Count(kBlack, 2, 5, 8, 6), 6);
    EXPECT_EQ(canvas.At(8, 5), kWhite) << "the end point is not drawn";
    EXPECT_EQ(canvas.dc.GetCurrentPosition().x, 8);

    CPen dotted(PS_DOT, 1, kRed);
    canvas.dc.SelectObject(&dotted);
    canvas.dc.MoveTo(0, 10);
    canvas.dc.LineTo(10, 10);
    // A dotted 10-pixel line sets every other pixel, which gives five.
    EXPECT_EQ(canvas.Count(kRed, 0, 10, 10, 11), 5);

    CPen pen(PS_SOLID, 1, kBlue);
    CBrush brush(kGreen);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SelectObject(&brush);
    // The pen outlines columns and rows 12 to 17 and the brush fills the inside. Right and bottom
    // are exclusive, so (18, 18) stays white.
    canvas.dc.Rectangle(12, 12, 18, 18);
    EXPECT_EQ(canvas.At(12, 12), kBlue);
    EXPECT_EQ(canvas.At(17, 17), kBlue);
    EXPECT_EQ(canvas.At(15, 15), kGreen);
    EXPECT_EQ(canvas.At(18, 18), kWhite);
}

TEST(CDCState, MappingClippingAndSavedStates) {
    Canvas canvas(100, 100);
    // SaveDC returns the level that RestoreDC(saved) later returns to.
    const int saved = canvas.dc.SaveDC();
    canvas.dc.SetMapMode(MM_ANISOTROPIC);
    canvas.dc.SetWindowExt(200, 200);
    // 200 logical units map onto 100 pixels, so each logical unit is half a pixel: the 100×100
    // logical fill covers 50×50 pixels, and device point 50 maps back to logical 100.
    canvas.dc.SetViewportExt(100, 100);
    canvas.dc.FillSolidRect(0, 0, 100, 100, kRed);
    POINT p{50, 50};
    canvas.dc.DPtoLP(&p);
    EXPECT_EQ(p.x, 100);

    canvas.dc.RestoreDC(saved);
    EXPECT_EQ(canvas.dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(canvas.At(49, 49), kRed);
    EXPECT_EQ(canvas.At(50, 50), kWhite) << "100 logical units span 50 pixels";
    // This save is restored with -1, the most recent state, and the clip rectangle and text colour
    // set after it go with that restore.
    canvas.dc.SaveDC();
    canvas.dc.SetTextColor(kBlue);
    canvas.dc.IntersectClipRect(60, 60, 70, 70);
    RECT box;
    // The clip box comes back as the intersected rectangle itself, since nothing else clips this
    // context.
    EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box.left, 60);
    EXPECT_EQ(box.bottom, 70);
    canvas.dc.FillSolidRect(0, 0, 100, 100, kGreen);
    EXPECT_EQ(canvas.At(65, 65), kGreen);
    EXPECT_EQ(canvas.At(75, 75), kWhite) << "outside the clip";
    EXPECT_TRUE(canvas.dc.RestoreDC(-1));
    EXPECT_EQ(canvas.dc.GetTextColor(), kBlack);
    canvas.dc.FillSolidRect(90, 90, 10, 10, kGreen);
    EXPECT_EQ(canvas.At(95, 95), kGreen) << "the clip went with the restored state";
    // Both saved states have been used up, so level 5 does not exist and the restore fails.
    EXPECT_FALSE(canvas.dc.RestoreDC(5));
}

TEST(CDCColours, PaletteIndexesResolveThroughTheSelectedPalette) {
    Canvas canvas(4, 1);
    // LOGPALETTE already holds one entry, so two more make room for the three entries filled in
    // below.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 3;
    logical->palPalEntry[0] = PALETTEENTRY{1, 2, 3, 0};
    logical->palPalEntry[1] = PALETTEENTRY{10, 20, 30, 0};
    logical->palPalEntry[2] = PALETTEENTRY{200, 100, 50, 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(logical));
    EXPECT_EQ(palette.GetEntryCount(), 3);

    canvas.dc.FillSolidRect(0, 0, 1, 1, PALETTEINDEX(13));
    EXPECT_EQ(canvas.At(0, 0), kRed) << "the default palette's entry 13";
    CPalette* previous = canvas.dc.SelectPalette(&palette, FALSE);
    ASSERT_NE(previous, nullptr);
    // Realising maps all three entries of the selected logical palette.
    EXPECT_EQ(canvas.dc.RealizePalette(), 3u);
    canvas.dc.FillSolidRect(1, 0, 1, 1, PALETTEINDEX(2));
    // Index 7 is past the three entries, and the layer falls back to entry 0.
    canvas.dc.FillSolidRect(2, 0, 1, 1, PALETTEINDEX(7));
    // PALETTERGB bypasses the entries here and gives the exact colour.
    canvas.dc.FillSolidRect(3, 0, 1, 1, PALETTERGB(9, 8, 7));
    EXPECT_EQ(canvas.At(1, 0), RGB(200, 100, 50));
    EXPECT_EQ(canvas.At(2, 0), RGB(1, 2, 3)) << "an index past the end means entry 0";
    EXPECT_EQ(canvas.At(3, 0), RGB(9, 8, 7));
    EXPECT_EQ(ResolveColorRef(canvas.dc, PALETTEINDEX(1)), RGB(10, 20, 30));
    // The previous palette is selected again, so the local palette is no longer selected when it
    // is destroyed.
    canvas.dc.SelectPalette(previous, FALSE);
}

TEST(CDCBitmaps, DeviceIndependentBitmapsCountRowsFromTheBottom) {
    // 2 x 2, 8 bits: rows bottom-up, 4-byte aligned.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[3];
    } info;
    info.header.biWidth = 2;
    info.header.biHeight = 2;
    info.header.biBitCount = 8;
    info.header.biClrUsed = 3;
    // RGBQUAD stores blue, green, red in that order, so this first entry is red.
    info.colours[0] = RGBQUAD{0, 0, 255, 0};      // red
    info.colours[1] = RGBQUAD{0, 255, 0, 0};      // green
    info.colours[2] = RGBQUAD{255, 0, 0, 0};      // blue
    // Each 2-pixel row is padded to 4 bytes. The first row stored is the bottom row of the image.
    const BYTE bits[] = {0, 1, 0, 0, 2, 2, 0, 0}; // bottom row red green, top row blue blue
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
    Canvas canvas(6, 2);
    // The return value is the number of scan lines set.
    EXPECT_EQ(canvas.dc.SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, bmi, DIB_RGB_COLORS), 2);
    // Because rows are stored bottom-up, the second stored row (blue) is drawn at the top, y 0.
    EXPECT_EQ(canvas.At(0, 0), kBlue);
    EXPECT_EQ(canvas.At(0, 1), kRed);
    EXPECT_EQ(canvas.At(1, 1), kGreen);
    // The bottom row alone (source y 0 counts from the bottom), stretched to 4 x 2.
    canvas.dc.StretchDIBits(2, 0, 4, 2, 0, 0, 2, 1, bits, bmi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.At(2, 0), kRed);
    EXPECT_EQ(canvas.At(5, 1), kGreen);

    CDC screen;
    screen.CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // CBM_INIT fills the new device bitmap from the same bits, so (1, 1), the bottom-right pixel
    // of the top-down image, is green.
    HBITMAP device = CreateDIBitmap(screen, &info.header, CBM_INIT, bits, bmi, DIB_RGB_COLORS);
    ASSERT_NE(device, nullptr);
    QImage image = BitmapToQImage(device);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    // The handle has no wrapper, so it is deleted here.
    DeleteObject(device);
}

TEST(CDCObjects, SelectionReturnsPreviousObjectsAndOutlivesWrappers) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CPen* original = dc.GetCurrentPen();
    ASSERT_NE(original, nullptr);
    // A fresh context starts with the stock black pen.
    EXPECT_EQ(original->m_hObject, GetStockObject(BLACK_PEN));
    {
        CPen red(PS_SOLID, 1, kRed);
        EXPECT_TRUE(red.IsKindOf(RUNTIME_CLASS(CGdiObject)));
        // SelectObject returns the wrapper of the object it replaces, which is the same wrapper
        // GetCurrentPen gave.
        EXPECT_EQ(dc.SelectObject(&red), original);
        EXPECT_FALSE(DeleteObject(red.m_hObject)) << "a selected object is not deleted";
        EXPECT_EQ(dc.GetCurrentPen(), &red);
    }
    // The wrapper is gone; the pen lives on while selected and goes when it is replaced.
    HGDIOBJ orphan = dc.GetCurrentPen()->m_hObject;
    EXPECT_EQ(GetObjectType(orphan), static_cast<DWORD>(OBJ_PEN));
    dc.SelectStockObject(BLACK_PEN);
    // Selecting another pen frees the orphaned one: GetObjectType then finds no object.
    EXPECT_EQ(GetObjectType(orphan), 0u);
    // Deleting a stock object reports success but leaves the object in place.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects ignore deletion";
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
}

TEST(CDCWindow, DrawsThroughAWindowPainter) {
    // On a painter into an image the raster operations work pixel by pixel; on other devices they map
    // to the painter's raster composition.
    Canvas source(10, 10, kRed); // first: the layer starts Qt's GUI, which a pixmap needs
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::white);
    // The same drawing runs on an image and on a pixmap. Each painter ends with its iteration,
    // before the pixmap is read.
    for (QPaintDevice* device : std::vector<QPaintDevice*>{&image, &pixmap}) {
        QPainter painter(device);
        // The painter's translation moves everything drawn by two pixels, so logical x 0 lands on
        // pixel column 2.
        painter.translate(2, 0);
        CDC dc(&painter);
        ASSERT_NE(dc.GetSafeHdc(), nullptr);
        EXPECT_EQ(CDC::FromHandle(dc.GetSafeHdc()), &dc);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
        dc.FillSolidRect(0, 0, 2, 2, kBlue);
        // The block covers pixels 2–5 by 4–7, and white XOR red gives cyan, checked at (3, 5).
        dc.BitBlt(0, 4, 4, 4, &source.dc, 0, 0, SRCINVERT);
        RECT marked{0, 8, 2, 10};
        // The marked rectangle covers pixels 2–3 by 8–9, and inverting white makes them black.
        dc.InvertRect(&marked);
    }
    // The pixmap is converted to the same format as the image, so pixel values compare directly.
    QImage fromPixmap = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (const QImage& result : {image, fromPixmap}) {
        EXPECT_EQ(result.pixel(2, 0), qRgb(0, 0, 255)) << "the painter's translation applies";
        EXPECT_EQ(result.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(result.pixel(3, 5), qRgb(0, 255, 255)) << "white xor red";
        EXPECT_EQ(result.pixel(2, 9), qRgb(0, 0, 0)) << "inverted white";
    }
}

TEST(CDCBitmaps, SavesABitmapAsPng) {
    Canvas canvas(3, 2);
    canvas.dc.SetPixel(2, 1, RGB(12, 34, 56));
    const std::string path = qrt::test::TestHome() + "/shot.png";
    ASSERT_TRUE(SaveBitmapToPng(canvas.bitmap, path));
    QImage loaded(QString::fromStdString(path));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(3, 2));
    EXPECT_EQ(loaded.pixel(2, 1), qRgb(12, 34, 56));
    // A null bitmap is refused rather than written.
    EXPECT_FALSE(SaveBitmapToPng(nullptr, path));
}

TEST(SystemColors, ClassicSchemeAndOutOfRange) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), kBlack);
    // Indexes below 0 and above COLOR_MENUBAR both give 0.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(COLOR_MENUBAR + 1), 0u);
}

} // namespace
