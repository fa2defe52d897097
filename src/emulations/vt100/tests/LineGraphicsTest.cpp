// The emulator's drawing of the special-graphics characters fonts lack, checked on the pixels of a
// memory bitmap: control pictures as two small letters, scan lines on their pixel rows, the product
// font's own glyphs, and the background of opaque cells.
#include <gtest/gtest.h>

#include "VT100TestSupport.h"
#include "platform/ui/CDC.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
// Each cell is 12 by 24 pixels and a Canvas lays its cells side by side, so Canvas(4) is a 48 by
// 24 bitmap.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 24;

// A memory device context holding a 32-bit bitmap filled white, with a fixed-pitch font of the
// cell height, black text and a transparent background selected, so that the tests can draw into
// it and then count pixels.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CFont font;
    explicit Canvas(int cells) {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bitmap.CreateBitmap(cells * kCellWidth, kCellHeight, 1, 32, nullptr));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, cells * kCellWidth, kCellHeight, kWhite);
        LOGFONTA lf;
        lf.lfHeight = kCellHeight;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        SetLogFontFace(lf, "DejaVu Sans Mono");
        EXPECT_TRUE(font.CreateFontIndirect(&lf));
        dc.SelectObject(&font);
        dc.SetTextColor(kBlack);
        dc.SetBkColor(kWhite);
        // Transparent drawing leaves the white ground wherever nothing is inked; the opaque test
        // switches this off on its own canvas.
        dc.SetBkMode(TRANSPARENT);
    }
    // Glyphs are smoothed: ink is any pixel that is not the white ground.
    int Ink(int left, int top, int right, int bottom) const {
        // The area minus its white pixels; a whole cell has 12 * 24 = 288 pixels, so a blank cell
        // gives 0.
        return (right - left) * (bottom - top) - Count(kWhite, left, top, right, bottom);
    }
    int Count(COLORREF colour, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += dc.GetPixel(x, y) == colour;
        return n;
    }
};

struct Drawing : ::testing::Test {
    // Puts the characters on row 0 and draws them.
    int Draw(Canvas& canvas, const std::u16string& text) {
        // Writes the characters into columns 0 to n-1 of row 0 and has the emulator draw that run
        // from the origin; the tests expect 1 for runs of pictures and for an empty run, and 0 for
        // a run holding an ordinary character and an unknown code.
        for (std::size_t i = 0; i < text.size(); ++i)
            t.Page()->SetCharacterValues(0, static_cast<int>(i), text[i]);
        return t.emulator.DrawCharacters(&canvas.dc, 0, 0, kCellWidth, kCellHeight, 0, 0,
                                         static_cast<int>(text.size()), t.Page());
    }
    qrt::test::VT100Terminal t;
};

TEST_F(Drawing, ControlPictureIsTwoSmallLettersAcrossTheCell) {
    Canvas canvas(1);
    EXPECT_EQ(Draw(canvas, u"\xF001"), 1);
    // With half = 12, the blank regions stop a pixel or two short of the letters so that smoothing
    // at their edges is not counted.
    const int half = kCellHeight / 2;
    EXPECT_GT(canvas.Ink(0, 0, kCellWidth / 2, half), 10) << "H at the top left";
    EXPECT_GT(canvas.Ink(kCellWidth / 2 - 1, half, kCellWidth, kCellHeight), 10) << "T lower right";
    EXPECT_EQ(canvas.Ink(kCellWidth / 2 + 1, 0, kCellWidth, half - 1), 0) << "top right stays blank";
    EXPECT_EQ(canvas.Ink(0, half + 2, kCellWidth / 2 - 1, kCellHeight), 0) << "bottom left stays blank";
}

TEST_F(Drawing, ScanLinesLieOnTheirPixelRows) {
    Canvas canvas(4);
    TEXTMETRICA metrics;
    canvas.dc.GetTextMetrics(&metrics);
    EXPECT_EQ(Draw(canvas, u"\xF007\xF008\xF00A\xF00B"), 1);
    // The rows the four scan lines must lie on: the font's internal leading, then 24 / 3 = 8, 24 -
    // 8 = 16 and 23.
    const int rows[] = {static_cast<int>(metrics.tmInternalLeading), kCellHeight / 3,
                        kCellHeight - kCellHeight / 3, kCellHeight - 1};
    for (int cell = 0; cell < 4; ++cell) {
        const int left = cell * kCellWidth;
        // Exactly 12 black pixels on the row and 12 in the whole cell mean one unsmoothed line,
        // one pixel high, and nothing else inked.
        EXPECT_EQ(canvas.Count(kBlack, left, rows[cell], left + kCellWidth, rows[cell] + 1), kCellWidth)
            << cell;
        EXPECT_EQ(canvas.Count(kBlack, left, 0, left + kCellWidth, kCellHeight), kCellWidth) << cell;
    }
}

TEST_F(Drawing, ProductFontDrawsItsOwnGlyphAndUnknownCodesNothing) {
    // The reference is the font's own glyph drawn at the origin; with the product font set, the
    // emulator's drawing must match it pixel for pixel.
    Canvas expected(1);
    const WCHAR picture = 0x2409;
    expected.dc.TextOutW(0, 0, &picture, 1);
    t.data->SetQrtFont(1);
    Canvas canvas(1);
    Draw(canvas, u"\xF001");
    for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x)
            ASSERT_EQ(canvas.dc.GetPixel(x, y), expected.dc.GetPixel(x, y)) << x << "," << y;

    t.data->SetQrtFont(0);
    Canvas unknown(2);
    // A two-pixel margin in cell 1 allows for smoothing of the A spilling over.
    EXPECT_EQ(Draw(unknown, u"A\xF00C"), 0);
    EXPECT_GT(unknown.Ink(0, 0, kCellWidth, kCellHeight), 10) << "ordinary characters as text";
    EXPECT_EQ(unknown.Ink(kCellWidth + 2, 0, 2 * kCellWidth, kCellHeight), 0) << "F00C is not drawn";
}

// On a double-width row the picture is painted twice as wide across the character's two cells: the
// page painter stretches both halves, so both must hold the picture and be drawn by the emulator.
TEST_F(Drawing, ControlPictureOnADoubleWidthRowIsOnePictureTwiceAsWide) {
    // ESC #6 makes row 0 double-width, and in the line-drawing set the b becomes the picture that
    // the H and T checks look for; equal attributes on both cells show it covers both.
    t.Feed("\033#6\033(0b");
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->Get_Attribute(0, 1), page->Get_Attribute(0, 0));
    // Black on white keeps the Ink counts, which measure against white, meaningful.
    page->m_dwDefaultFore = kBlack;
    page->m_dwDefaultBack = kWhite;
    page->ReInitColours();
    Canvas canvas(2);
    page->QuickColourPaint(&canvas.dc, RECT{0, 0, 2, 1}, POINT{0, 0}, SIZE{kCellWidth, kCellHeight},
                           RECT{0, 0, 2 * kCellWidth, kCellHeight}, 0, 1, nullptr);
    const int half = kCellHeight / 2;
    // The threshold is 20 here rather than 10 because each letter is stretched to twice the width.
    EXPECT_GT(canvas.Ink(0, 0, kCellWidth, half), 20) << "a wide H over the first cell's top";
    EXPECT_GT(canvas.Ink(kCellWidth, half, 2 * kCellWidth, kCellHeight), 20) << "a wide T lower right";
    EXPECT_EQ(canvas.Ink(kCellWidth + 2, 0, 2 * kCellWidth, half - 2), 0) << "top right stays blank";
    EXPECT_EQ(canvas.Ink(0, half + 2, kCellWidth / 2, kCellHeight), 0) << "bottom left stays blank";
}

TEST_F(Drawing, OpaqueCellsTakeTheBackgroundAndAnEmptyRunDrawsNothing) {
    Canvas canvas(2);
    canvas.dc.SetBkMode(OPAQUE);
    canvas.dc.SetBkColor(kGrey);
    Draw(canvas, u"\xF00B ");
    // 2 * 12 * 24 - 12 = 564: every pixel turns grey except the 12 black ones of the bottom scan
    // line; the space's cell is all background.
    EXPECT_EQ(canvas.Count(kGrey, 0, 0, 2 * kCellWidth, kCellHeight),
              2 * kCellWidth * kCellHeight - kCellWidth);

    Canvas empty(1);
    // An empty run still returns 1 and leaves all 288 pixels white.
    EXPECT_EQ(t.emulator.DrawCharacters(&empty.dc, 0, 0, kCellWidth, kCellHeight, 0, 0, 0, t.Page()), 1);
    EXPECT_EQ(empty.Count(kWhite, 0, 0, kCellWidth, kCellHeight), kCellWidth * kCellHeight);
}

} // namespace
