// The screen palette: its entries under the user's brightness and contrast, the colour model conversions
// and a picture's palette lent to it.
#include <gtest/gtest.h>

#include <vector>

#include "terminal/view/CHelperPalette.h"

namespace {

// Each case builds its own palette, so one brightness or restricted setting never carries into the
// next case.
TEST(HelperPalette, EntriesFollowBrightnessAndTheRestrictedSetting) {
    struct Case {
        double brightness;
        BOOL restricted;
        int entry;
        COLORREF colour;
    };
    // At 0.5 brightness, entry 22 differs by one between the settings (192 restricted, 191 not).
    // At 0.8, entries 0 and 1 stay black only while restricted.
    const Case cases[] = {
        {0.5, TRUE, 0, RGB(0, 0, 0)},         {0.5, TRUE, 4, RGB(176, 0, 0)},
        {0.5, TRUE, 7, RGB(170, 96, 0)},      {0.5, TRUE, 10, RGB(0, 193, 0)}, // the conversions round so
        {0.5, TRUE, 16, RGB(0, 0, 193)},      {0.5, TRUE, 22, RGB(192, 192, 192)},
        {0.5, FALSE, 22, RGB(191, 191, 191)}, {0.5, TRUE, 25, RGB(192, 192, 192)},
        {0.5, TRUE, 27, RGB(0, 0, 0)},        {0.8, TRUE, 0, RGB(0, 0, 0)},
        {0.8, TRUE, 1, RGB(0, 0, 0)},         {0.8, FALSE, 0, RGB(153, 153, 153)},
        {0.8, FALSE, 1, RGB(153, 153, 153)},
    };
    for (const Case& c : cases) {
        CHelperPalette palette;
        // The restricted flag is passed by address. The 0.8 is the contrast, the same in every
        // case.
        palette.SetIntensity(c.brightness, 0.8, &c.restricted);
        // With no picture palette, only the terminal's own entries are built.
        palette.CreatePalette(nullptr);
        EXPECT_EQ(palette.GetEntry(c.entry), c.colour)
            << "brightness " << c.brightness << " restricted " << c.restricted << " entry " << c.entry;
        PALETTEENTRY built{};
        // The built palette must hold the same colour that GetEntry reports, so the two views of
        // an entry cannot drift apart.
        ASSERT_EQ(palette.GetPalette()->GetPaletteEntries(static_cast<UINT>(c.entry), 1, &built), 1u);
        EXPECT_EQ(RGB(built.peRed, built.peGreen, built.peBlue), c.colour);
    }
    // Brightness darkens below one half and the dark shade stays darker than its base.
    CHelperPalette dim;
    dim.SetIntensity(0.2, 0.8);
    dim.CreatePalette(nullptr);
    // 176 is entry 4's red at brightness 0.5, so brightness 0.2 must lower it.
    EXPECT_LT(GetRValue(dim.GetEntry(4)), 176);
    EXPECT_LT(GetRValue(dim.GetEntry(3)), GetRValue(dim.GetEntry(4)));
    EXPECT_GT(GetRValue(dim.GetEntry(5)), GetRValue(dim.GetEntry(4)));
}

TEST(HelperPalette, GreysSurviveTheColourModelAndShadesStepFromTheReference) {
    // Black, mid grey and white all report hue 240 and saturation 0, and converting back must give
    // the exact grey.
    for (const COLORREF grey : {RGB(0, 0, 0), RGB(128, 128, 128), RGB(255, 255, 255)}) {
        int hue = 0;
        int lightness = 0;
        int saturation = 0;
        CHelperPalette::RgbToHls(grey, hue, lightness, saturation);
        EXPECT_EQ(hue, 240);
        EXPECT_EQ(saturation, 0);
        EXPECT_EQ(CHelperPalette::HlsToRgb(hue, lightness, saturation), grey);
    }
    // Equal lightness moves by 2 x factor x (180 - L): black by 0.4 goes to lightness 144.
    COLORREF shaded = 0;
    CHelperPalette::ShadeColour(shaded, RGB(0, 0, 0), RGB(0, 0, 0), 0.4);
    // The expected colour is built by HlsToRgb rather than written as an RGB literal, so it rounds
    // the same way ShadeColour does.
    EXPECT_EQ(shaded, CHelperPalette::HlsToRgb(240, 144, 0));
    // A pull towards the reference by at least 180 x |factor|.
    CHelperPalette::ShadeColour(shaded, RGB(176, 0, 0), RGB(0, 0, 0), -0.4);
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
    // Only lightness is checked after the negative shade, because hue and saturation of a red are
    // not what the shade changes.
    CHelperPalette::RgbToHls(shaded, hue, lightness, saturation);
    EXPECT_EQ(lightness, 124 - 49); // 124 + trunc(-0.4 x 124)
}

TEST(HelperPalette, APicturesPaletteFollowsTheTerminalEntriesAndKeepsTheBackground) {
    // LOGPALETTE already holds one entry, so 255 more make room for 256.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    // Entry i gets red i with fixed green 7 and blue 9, so a built entry's red shows which picture
    // entry it came from.
    for (int i = 0; i < 256; ++i)
        logical->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 7, 9, 0};
    CPalette picture;
    ASSERT_TRUE(picture.CreatePalette(logical));

    CHelperPalette palette;
    palette.m_crBackground = RGB(0, 0, 64);
    // After the terminal's 28 entries, built entry k shows picture entry k - 28: entry 28 gets red
    // 0 and entry 255 gets red 227.
    palette.CreatePalette(&picture);
    CPalette* built = palette.GetPalette();
    ASSERT_EQ(built->GetEntryCount(), 256);
    PALETTEENTRY entry{};
    built->GetPaletteEntries(27, 1, &entry);
    EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), RGB(0, 0, 64)); // the session's background
    built->GetPaletteEntries(28, 1, &entry);
    EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), RGB(0, 7, 9));
    built->GetPaletteEntries(255, 1, &entry);
    EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), RGB(227, 7, 9));

    // A small picture palette lends nothing.
    logical->palNumEntries = 20;
    CPalette small;
    ASSERT_TRUE(small.CreatePalette(logical));
    palette.CreatePalette(&small);
    EXPECT_EQ(palette.GetPalette()->GetEntryCount(), 28);
}

} // namespace
