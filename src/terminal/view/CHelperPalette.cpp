// The screen palette: the colour model conversions, brightness, shades and the 28 entries.
#include "terminal/view/CHelperPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Part of the HLS to RGB conversion on a 0 to 360 scale: hues below 60 ramp from m1 towards m2
// with rounding, 60 to 179 give m2, 180 to 239 ramp back, and the rest give m1; a hue above 360 is
// brought down once.
int HueToValue(int m1, int m2, int hue) {
    if (hue > 360)
        hue -= 360;
    if (hue < 0)
        return m1;
    if (hue < 60)
        return m1 + ((m2 - m1) * hue + 30) / 60;
    if (hue < 180)
        return m2;
    if (hue < 240)
        return m1 + ((m2 - m1) * (240 - hue) + 30) / 60;
    return m1;
}

bool IsGrey(COLORREF colour) {
    return GetRValue(colour) == GetGValue(colour) && GetGValue(colour) == GetBValue(colour);
}

} // namespace

CHelperPalette::CHelperPalette() {
    // Builds the entries and the palette at once from the members' initial values, with no
    // picture.
    CreatePalette(nullptr);
}

CHelperPalette::~CHelperPalette() = default;

// Only stores the values; the entries change when CreatePalette runs again. A null restricted
// pointer leaves the flag as it was.
void CHelperPalette::SetIntensity(double brightness, double contrast, const BOOL* restricted) {
    m_dBrightness = brightness;
    m_dContrast = contrast;
    if (restricted)
        m_bRestricted = *restricted;
}

COLORREF CHelperPalette::GetEntry(int index) const {
    // An index outside 0 to kEntries - 1 gives CLR_INVALID.
    return index >= 0 && index < kEntries ? m_Entries[static_cast<std::size_t>(index)] : CLR_INVALID;
}

// Lightness, saturation and hue all use a 0 to 360 scale with rounded integer division. RGB(176,
// 0, 0) gives lightness (176*360+255)/510 = 124, saturation 360 and hue 0; a grey gets saturation
// 0 and hue 240.
void CHelperPalette::RgbToHls(COLORREF colour, int& hue, int& lightness, int& saturation) {
    const int red = GetRValue(colour);
    const int green = GetGValue(colour);
    const int blue = GetBValue(colour);
    const int most = std::max({red, green, blue});
    const int least = std::min({red, green, blue});
    lightness = ((most + least) * 360 + 255) / 510;
    if (most == least) {
        saturation = 0;
        hue = 240;
        return;
    }
    const int range = most - least;
    if (lightness <= 180)
        saturation = (range * 360 + (most + least) / 2) / (most + least);
    else
        saturation = (range * 360 + (510 - most - least) / 2) / (510 - most - least);
    const auto delta = [&](int c) { return ((most - c) * 60 + range / 2) / range; };
    if (red == most)
        hue = delta(blue) - delta(green);
    else if (green == most)
        hue = 120 + delta(red) - delta(blue);
    else
        hue = 240 + delta(green) - delta(red);
    if (hue < 0)
        hue += 360;
    if (hue > 360)
        hue -= 360;
}

// Reverses RgbToHls: hue 0, lightness 124 and saturation 360 give m2 248 and m1 0, so red is 176
// and green and blue are 0, back to RGB(176, 0, 0).
COLORREF CHelperPalette::HlsToRgb(int hue, int lightness, int saturation) {
    if (saturation == 0) {
        const int grey = lightness * 255 / 360;
        return RGB(grey, grey, grey);
    }
    const int m2 = lightness <= 180 ? (lightness * (360 + saturation) + 180) / 360
                                    : lightness + saturation - (lightness * saturation + 180) / 360;
    const int m1 = 2 * lightness - m2;
    const auto value = [&](int h) { return (HueToValue(m1, m2, h) * 255 + 180) / 360; };
    return RGB(value(hue + 120), value(hue), value(hue - 120));
}

void CHelperPalette::AdjustBrightness(COLORREF& colour) const {
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
    RgbToHls(colour, hue, lightness, saturation);
    // A brightness of 0.5 leaves lightness unchanged. Above 0.5, lightness moves towards 360 by
    // (brightness - 0.5) * 2 of the gap, so 0.75 turns 124 into 242. Below 0.5 it is scaled by 2 *
    // brightness, reaching 0 at brightness 0.
    if (m_dBrightness > 0.5)
        lightness += static_cast<int>((m_dBrightness - 0.5) * 2 * (360 - lightness));
    else
        lightness = static_cast<int>(2 * m_dBrightness * lightness);
    colour = HlsToRgb(hue, lightness, saturation);
}

void CHelperPalette::ShadeColour(COLORREF& out, COLORREF in, COLORREF reference, double factor) {
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
    RgbToHls(in, hue, lightness, saturation);
    int referenceHue = 0;
    int referenceLightness = 0;
    int referenceSaturation = 0;
    RgbToHls(reference, referenceHue, referenceLightness, referenceSaturation);
    double weight = 1;
    // A grey reference gives weight 1; otherwise the two corrections leave g from 1 to below 2, so
    // the weight lies from 2 up to 3.
    if (!IsGrey(reference)) {
        double g = std::abs(hue - referenceHue) / 180.0;
        if (g > 1)
            g -= 1;
        if (g < 1)
            g += 1;
        weight = g + 1;
    }
    double step = 0;
    // With equal lightness, the step comes from the reference's distance to 180; otherwise a
    // difference smaller than 180*|factor| is widened to that bound. Lightness 124 against black
    // with factor 0.5 gives bound 90, step 62 and result 186, clamped to 0 to 360.
    if (lightness == referenceLightness) {
        step = 2 * weight * factor * (180 - referenceLightness);
    } else {
        int difference = lightness - referenceLightness;
        const int bound = static_cast<int>(180 * std::fabs(factor));
        if (difference > 0 && difference < bound)
            difference = bound;
        else if (difference < 0 && difference > -bound)
            difference = -bound;
        step = weight * factor * difference;
    }
    lightness = std::clamp(lightness + static_cast<int>(step), 0, 360);
    out = HlsToRgb(hue, lightness, saturation);
}

void CHelperPalette::CreatePalette(const CPalette* picture) {
    const double contrast = m_dContrast;
    const double half = contrast * 0.5;
    auto& e = m_Entries;
    COLORREF reference = RGB(0, 0, 0);
    // Entries 0 and 1 are black and entry 2 is a light shade of black; the reference used by the
    // family, yellow and grey shades is brightened only when the palette is not restricted.
    e[0] = e[1] = RGB(0, 0, 0);
    ShadeColour(e[2], RGB(0, 0, 0), reference, half);
    if (!m_bRestricted) {
        AdjustBrightness(e[0]);
        AdjustBrightness(e[1]);
        AdjustBrightness(e[2]);
        AdjustBrightness(reference);
    }
    // A base colour with the brightness, then its dark and light shades.
    const auto family = [&](int dark, int base, int light, COLORREF colour) {
        AdjustBrightness(colour);
        e[static_cast<std::size_t>(base)] = colour;
        ShadeColour(e[static_cast<std::size_t>(dark)], colour, reference, -half);
        if (light >= 0)
            ShadeColour(e[static_cast<std::size_t>(light)], colour, reference, contrast);
    };
    family(3, 4, 5, RGB(176, 0, 0));
    family(6, 7, -1, RGB(170, 96, 0));
    // Yellow fills only entry 8, its light shade.
    COLORREF yellow = RGB(176, 176, 0);
    AdjustBrightness(yellow);
    ShadeColour(e[8], yellow, reference, contrast);
    family(9, 10, 11, RGB(0, 192, 0));
    family(12, 13, 14, RGB(0, 192, 192));
    family(15, 16, 17, RGB(0, 0, 192));
    family(18, 19, 20, RGB(176, 0, 176));
    COLORREF grey = RGB(192, 192, 192);
    // A restricted palette brightens grey only when brightness is above 0.5.
    if (!m_bRestricted || m_dBrightness > 0.5)
        AdjustBrightness(grey);
    e[22] = grey;
    ShadeColour(e[21], grey, reference, -half);
    ShadeColour(e[23], grey, reference, contrast);
    e[kForegroundEntry] = m_crForeground;
    e[kBackgroundEntry] = m_crBackground;
    // The foreground's dark and light shades are taken against the background, not against the
    // black reference.
    ShadeColour(e[24], m_crForeground, m_crBackground, -half);
    ShadeColour(e[26], m_crForeground, m_crBackground, contrast);

    // LOGPALETTE already holds one PALETTEENTRY, so kEntries - 1 more are allocated; 0x300 is the
    // palette version Windows expects.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + (kEntries - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = kEntries;
    for (int i = 0; i < kEntries; ++i) {
        const COLORREF c = e[static_cast<std::size_t>(i)];
        logical->palPalEntry[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
    }
    auto palette = std::make_unique<CPalette>();
    // If creation fails, the method returns and the previous m_pPalette stays in place.
    if (!palette->CreatePalette(logical))
        return;
    // A picture's entries follow the 28 terminal entries; the background entry stays the session's.
    const int count = picture && picture->GetSafeHandle() ? picture->GetEntryCount() : 0;
    // Only a picture palette larger than the terminal entries adds anything: with 256 entries the
    // palette grows to 256, and the picture's first 228 entries go into slots 28 to 255.
    if (count > kEntries) {
        palette->ResizePalette(static_cast<UINT>(count));
        std::vector<PALETTEENTRY> lent(static_cast<std::size_t>(count - kEntries));
        picture->GetPaletteEntries(0, static_cast<UINT>(lent.size()), lent.data());
        palette->SetPaletteEntries(kEntries, static_cast<UINT>(lent.size()), lent.data());
    }
    m_pPalette = std::move(palette);
}
