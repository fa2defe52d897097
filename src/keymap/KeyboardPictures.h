// The pictures that keyboard plug-ins carry for the keyboard mapping program, drawn from data at load:
// the keyboard (key caps at the hot spots' rectangles) with its mask, the small key-top pictures (arrows,
// Backspace, keypad, Enter) and the three parts of the overlay drawn over a pressed key. Each is a
// packed device-independent bitmap (a 40-byte header and bottom-up 24-bit rows), the form of a bitmap
// resource.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "keymap/KeyMapArchiveWriter.h"

namespace qrt::keymap {

struct Rgb {
    std::uint8_t r, g, b;
};

inline std::vector<std::uint8_t> PackedDib(int width, int height,
                                           const std::function<Rgb(int x, int y)>& pixel) {
    std::vector<std::uint8_t> dib(40, 0);
    auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(dib.data() + at, &value, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t value) { std::memcpy(dib.data() + at, &value, 2); };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    put16(12, 1);
    put16(14, 24);
    const std::size_t padding = (4 - (static_cast<std::size_t>(width) * 3) % 4) % 4;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            dib.insert(dib.end(), {colour.b, colour.g, colour.r});
        }
        dib.insert(dib.end(), padding, 0);
    }
    return dib;
}

// The keyboard: a dark case with a light cap on every hot spot; the mask is white on the caps.
inline std::vector<std::uint8_t> KeyboardPicture(const std::vector<ArchiveHotSpot>& keys, bool mask) {
    int width = 8, height = 8;
    for (const ArchiveHotSpot& key : keys) {
        width = std::max(width, key.right + 4);
        height = std::max(height, key.bottom + 4);
    }
    return PackedDib(width, height, [&](int x, int y) -> Rgb {
        for (const ArchiveHotSpot& key : keys) {
            if (x < key.left || x >= key.right || y < key.top || y >= key.bottom)
                continue;
            if (mask)
                return {255, 255, 255};
            const bool edge = x == key.left || y == key.top || x == key.right - 1 || y == key.bottom - 1;
            const bool shadow = x >= key.right - 3 || y >= key.bottom - 3;
            return edge ? Rgb{40, 40, 40} : shadow ? Rgb{170, 170, 170} : Rgb{225, 225, 225};
        }
        return mask ? Rgb{0, 0, 0} : Rgb{90, 90, 96};
    });
}

// A small key-top picture, 16 by 15 pixels, black on the key's light grey.
inline std::vector<std::uint8_t> KeyTop(const std::function<bool(int x, int y)>& ink) {
    return PackedDib(16, 15, [&](int x, int y) { return ink(x, y) ? Rgb{0, 0, 0} : Rgb{225, 225, 225}; });
}

struct KeyPictures {
    std::vector<std::uint8_t> up, down, left, right, backspace, keypad, enter;
    std::vector<std::uint8_t> overlayStart, overlayMid, overlayEnd;
};

// The statics of these inline functions are one object for every plug-in built with this header (the
// loader unites them), destroyed with the plug-in that happened to use them first: unloading that one
// would free the pictures that the others' resources point at. So they are made once and never freed.
inline const KeyPictures& StandardKeyPictures() {
    static const KeyPictures& pictures = *new const KeyPictures([] {
        KeyPictures p;
        // An arrow pointing up: a triangle on a stem; the others are the same turned.
        auto upArrow = [](int x, int y) {
            const int dx = x < 8 ? 7 - x : x - 8;
            return (y >= 2 && y <= 7 && dx <= y - 2) || (y > 7 && y <= 13 && dx <= 1);
        };
        p.up = KeyTop(upArrow);
        p.down = KeyTop([&](int x, int y) { return upArrow(x, 14 - y); });
        p.left = KeyTop([&](int x, int y) { return y < 15 && x < 15 && upArrow(y, x); });
        p.right = KeyTop([&](int x, int y) { return y < 15 && x < 15 && upArrow(y, 15 - x); });
        p.backspace = KeyTop([](int x, int y) {
            const int dy = y < 7 ? 7 - y : y - 7;
            return (x >= 1 && x <= 5 && dy <= x - 1) || (x > 5 && x <= 14 && dy <= 1);
        });
        p.keypad = KeyTop([](int x, int y) { return x % 5 != 0 && y % 5 != 0 && x < 15 && y < 15; });
        p.enter = KeyTop([](int x, int y) {
            const int dy = y < 10 ? 10 - y : y - 10;
            return (x >= 12 && x <= 13 && y >= 2 && y <= 10) || (x >= 6 && x <= 13 && dy <= 1) ||
                   (x >= 1 && x <= 5 && dy <= x - 1);
        });
        // The overlay over a pressed key: its left edge, a middle column repeated over the key's width,
        // and its right edge.
        const Rgb light{255, 230, 120}, dark{200, 150, 0};
        p.overlayStart =
            PackedDib(4, 36, [&](int x, int y) { return x == 0 || y == 0 || y == 35 ? dark : light; });
        p.overlayMid = PackedDib(1, 36, [&](int, int y) { return y == 0 || y == 35 ? dark : light; });
        p.overlayEnd =
            PackedDib(4, 36, [&](int x, int y) { return x == 3 || y == 0 || y == 35 ? dark : light; });
        return p;
    }());
    return pictures;
}

} // namespace qrt::keymap

#include "platform/Resources.h"

namespace qrt::keymap {

// Which pictures a keyboard plug-in carries besides its keyboard.
enum : unsigned {
    kWithBackspace = 1, // "IDB_BACKSPACE"
    kWithKeypad = 2,    // "IDB_KEYPAD"
    kWithEnter = 4,     // "IDB_ENTER"
};

// The bitmap resources of a keyboard plug-in: the keyboard and its mask under the given names, the
// arrows and the overlay, and the extra key tops asked for. The pictures live as long as the process.
inline std::vector<ResourceEntry> KeyboardPictureEntries(const std::vector<ArchiveHotSpot>& keys,
                                                         const char* graphicName, const char* maskName,
                                                         unsigned extras) {
    static auto& keep = *new std::vector<std::unique_ptr<std::vector<std::uint8_t>>>;
    auto add = [](std::vector<ResourceEntry>& entries, const char* name,
                  const std::vector<std::uint8_t>& dib) {
        entries.push_back({RT_BITMAP, name, dib.data(), dib.size()});
    };
    keep.push_back(std::make_unique<std::vector<std::uint8_t>>(KeyboardPicture(keys, false)));
    keep.push_back(std::make_unique<std::vector<std::uint8_t>>(KeyboardPicture(keys, true)));
    std::vector<ResourceEntry> entries;
    add(entries, graphicName, *keep[keep.size() - 2]);
    add(entries, maskName, *keep.back());
    const KeyPictures& tops = StandardKeyPictures();
    add(entries, "IDB_UP", tops.up);
    add(entries, "IDB_DOWN", tops.down);
    add(entries, "IDB_LEFT", tops.left);
    add(entries, "IDB_RIGHT", tops.right);
    add(entries, "IDB_OVERLAY_START", tops.overlayStart);
    add(entries, "IDB_OVERLAY_MID", tops.overlayMid);
    add(entries, "IDB_OVERLAY_END", tops.overlayEnd);
    if (extras & kWithBackspace)
        add(entries, "IDB_BACKSPACE", tops.backspace);
    if (extras & kWithKeypad)
        add(entries, "IDB_KEYPAD", tops.keypad);
    if (extras & kWithEnter)
        add(entries, "IDB_ENTER", tops.enter);
    return entries;
}

} // namespace qrt::keymap
