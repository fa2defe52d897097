// The palette the terminal screen is drawn with: the eight terminal colours in a dark, a normal and a
// light shade, the session's foreground colour in three shades and its background colour (28 entries).
// The user's brightness and contrast change the colours; a picture shown in the view lends the entries
// of its own palette after these 28.
//
// Everything is worked out in the HLS colour model (hue, lightness and saturation 0..360, red, green and
// blue 0..255) with integer arithmetic that truncates, so the same settings always give the same entries
// as the stored sessions of other installations expect.
#pragma once

#include <array>
#include <memory>

#include "platform/ui/Palette.h"

class CHelperPalette {
public:
    static constexpr int kEntries = 28;
    static constexpr int kForegroundEntry = 25;
    static constexpr int kBackgroundEntry = 27;

    // Builds the palette once with the defaults and no picture.
    CHelperPalette();
    virtual ~CHelperPalette();
    CHelperPalette(const CHelperPalette&) = delete;
    CHelperPalette& operator=(const CHelperPalette&) = delete;

    // Stores the values (restricted only when given); the palette is rebuilt by CreatePalette.
    void SetIntensity(double brightness, double contrast, const BOOL* restricted = nullptr);
    // Builds the 28 entries and a new palette from them; a picture's palette adds its entries after them.
    void CreatePalette(const CPalette* picture);
    CPalette* GetPalette() const { return m_pPalette.get(); }
    COLORREF GetEntry(int index) const;

    static void RgbToHls(COLORREF colour, int& hue, int& lightness, int& saturation);
    static COLORREF HlsToRgb(int hue, int lightness, int saturation);
    // Lighter above a brightness of 0.5, darker below it.
    void AdjustBrightness(COLORREF& colour) const;
    // Moves the colour's lightness away from the reference (a positive factor) or towards it.
    static void ShadeColour(COLORREF& out, COLORREF in, COLORREF reference, double factor);

    COLORREF m_crBackground = RGB(0, 0, 0);
    COLORREF m_crForeground = RGB(192, 192, 192);
    double m_dBrightness = 0.5;
    double m_dContrast = 0.8;
    BOOL m_bRestricted = TRUE;

private:
    std::array<COLORREF, kEntries> m_Entries{};
    std::unique_ptr<CPalette> m_pPalette;
};
