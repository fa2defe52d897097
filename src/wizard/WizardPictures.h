// The session wizard's pictures, drawn when its modules load: the page pictures as 256-colour packed
// bitmaps (a header, a 256-entry colour table and 8-bit rows, bottom-up) and its icons as icon files
// (one 32-bit image with its mask).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace wizard_pictures {

class Bytes {
public:
    void U16(unsigned value) {
        for (int i = 0; i < 2; ++i)
            m_data.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void Byte(unsigned value) { m_data.push_back(static_cast<unsigned char>(value)); }
    std::vector<unsigned char> Take() { return std::move(m_data); }

private:
    std::vector<unsigned char> m_data;
};

// The picture beside a page, 120 x 240 pixels: a sky in the page's hue fading to white towards a low
// horizon, with a terminal screen standing on it. Colour 255 is white; the twinkling picks non-white
// pixels in the upper half.
inline std::vector<unsigned char> MakePagePicture(int hue) {
    constexpr int kWidth = 120, kHeight = 240;
    const double angle = hue * 0.61;
    const double red = 0.5 + 0.5 * std::cos(angle), green = 0.5 + 0.5 * std::cos(angle - 2.1),
                 blue = 0.5 + 0.5 * std::cos(angle + 2.1);
    Bytes out;
    out.U32(40), out.U32(kWidth), out.U32(kHeight), out.U16(1), out.U16(8);
    out.U32(0), out.U32(0), out.U32(0), out.U32(0), out.U32(256), out.U32(0);
    // Entries 0-191: the sky, dark to light; 192-253: greys of the screen; 254 a bright screen green.
    for (int i = 0; i < 256; ++i) {
        double r, g, b;
        if (i < 192) {
            const double t = i / 191.0;
            r = (0.15 + 0.55 * red) * (1 - t) + 0.95 * t;
            g = (0.15 + 0.55 * green) * (1 - t) + 0.95 * t;
            b = (0.25 + 0.55 * blue) * (1 - t) + 0.97 * t;
        } else if (i < 254) {
            r = g = b = 0.15 + 0.6 * (i - 192) / 61.0;
        } else if (i == 254) {
            r = 0.3, g = 0.95, b = 0.4;
        } else {
            r = g = b = 1.0;
        }
        out.Byte(static_cast<unsigned>(b * 255)), out.Byte(static_cast<unsigned>(g * 255));
        out.Byte(static_cast<unsigned>(r * 255)), out.Byte(0);
    }
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned index = static_cast<unsigned>(std::min(191.0, 191.0 * y / (kHeight * 0.8)));
            const bool frame = x >= 20 && x < 100 && y >= 150 && y < 205;
            const bool screen = x >= 26 && x < 94 && y >= 156 && y < 199;
            const bool stand = x >= 50 && x < 70 && y >= 205 && y < 218;
            if (screen)
                index = ((y - 160) % 8 < 3 && x < 40 + ((y * 7 + hue * 13) % 48)) ? 254 : 195;
            else if (frame || stand)
                index = 230;
            out.Byte(index);
        }
    return out.Take();
}

// An icon of side x side pixels: a round badge in the given colour (BGR) with a lighter centre.
inline std::vector<unsigned char> MakeIcon(int side, const unsigned char bgr[3], bool screen) {
    Bytes out;
    out.U16(0), out.U16(1), out.U16(1);
    out.Byte(static_cast<unsigned>(side)), out.Byte(static_cast<unsigned>(side)), out.Byte(0), out.Byte(0);
    out.U16(1), out.U16(32);
    const std::uint32_t maskRow = ((static_cast<std::uint32_t>(side) + 31) / 32) * 4;
    out.U32(40 + side * side * 4 + side * maskRow);
    out.U32(6 + 16);
    out.U32(40), out.U32(side), out.U32(side * 2), out.U16(1), out.U16(32);
    out.U32(0), out.U32(0), out.U32(0), out.U32(0), out.U32(0), out.U32(0);
    auto inside = [side, screen](int x, int y) {
        if (screen)
            return x >= side / 8 && x < side - side / 8 && y >= side / 6 && y < side - side / 6;
        const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
        return std::sqrt(dx * dx + dy * dy) < side / 2.0 - 0.5;
    };
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const bool in = inside(x, side - 1 - y);
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            const bool centre = std::sqrt(dx * dx + dy * dy) < side / 5.0;
            for (int c = 0; c < 3; ++c)
                out.Byte(centre ? 0xF0u : bgr[c]);
            out.Byte(in ? 0xFFu : 0u);
        }
    for (int y = side - 1; y >= 0; --y)
        for (std::uint32_t b = 0; b < maskRow; ++b) {
            unsigned bits = 0;
            for (int i = 0; i < 8; ++i) {
                const int x = static_cast<int>(b * 8) + i;
                bits |= (x >= side || !inside(x, side - 1 - y) ? 1u : 0u) << (7 - i);
            }
            out.Byte(bits);
        }
    return out.Take();
}

} // namespace wizard_pictures
