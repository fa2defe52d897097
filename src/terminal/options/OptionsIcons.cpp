// The option pages' pictures as icon resources (see OptionsIcons.h): each is drawn point by point at 32 x
// 32 pixels and stored as an icon file of one 32-bit image with its transparency mask.
#include "terminal/options/OptionsIcons.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "platform/Module.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"

namespace qrt::term::options {
namespace {

constexpr int kSide = 32;
constexpr double kCentre = (kSide - 1) / 2.0;

using Colour = std::array<BYTE, 3>; // red, green, blue
// The colour of a point, or none where the icon is transparent.
using Painter = std::function<std::optional<Colour>(int x, int y)>;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kGrey{128, 128, 128};
constexpr Colour kLightGrey{200, 200, 200};

std::vector<BYTE> EncodeIcon(const Painter& paint) {
    std::vector<BYTE> file;
    auto put16 = [&](WORD value) { file.insert(file.end(), {LOBYTE(value), HIBYTE(value)}); };
    auto put32 = [&](DWORD value) {
        put16(LOWORD(value));
        put16(HIWORD(value));
    };
    constexpr DWORD kMaskRow = 4; // 32 bits a row
    constexpr DWORD kImageBytes = 40 + kSide * kSide * 4 + kSide * kMaskRow;
    put16(0);
    put16(1); // an icon
    put16(1); // one image
    file.insert(file.end(), {BYTE{kSide}, BYTE{kSide}, 0, 0});
    put16(1);
    put16(32);
    put32(kImageBytes);
    put32(6 + 16);
    put32(40);
    put32(kSide);
    put32(2 * kSide); // the colour rows and the mask rows
    put16(1);
    put16(32);
    file.resize(file.size() + 24, 0);
    for (int y = kSide - 1; y >= 0; --y) // rows bottom-up
        for (int x = 0; x < kSide; ++x) {
            const std::optional<Colour> c = paint(x, y);
            const Colour rgb = c.value_or(kBlack);
            file.insert(file.end(), {rgb[2], rgb[1], rgb[0], static_cast<BYTE>(c ? 255 : 0)});
        }
    for (int y = kSide - 1; y >= 0; --y) {
        DWORD bits = 0; // 1 = transparent, the leftmost point in the highest bit of the first byte
        for (int x = 0; x < kSide; ++x)
            if (!paint(x, y))
                bits |= 0x80000000u >> x;
        file.insert(file.end(), {static_cast<BYTE>(bits >> 24), static_cast<BYTE>(bits >> 16),
                                 static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits)});
    }
    return file;
}

double Distance(int x, int y) {
    return std::hypot(x - kCentre, y - kCentre);
}

// A sun: a disc with an outline, and eight rays when it shines.
Painter Sun(double radius, Colour fill, Colour outline, bool rays) {
    return [=](int x, int y) -> std::optional<Colour> {
        const double d = Distance(x, y);
        if (d <= radius - 1.5)
            return fill;
        if (d <= radius)
            return outline;
        if (!rays || d < radius + 3 || d > kCentre)
            return std::nullopt;
        // Close to one of the eight directions (every 45 degrees).
        const double angle = std::atan2(y - kCentre, x - kCentre);
        const double step = M_PI / 4;
        const double off = std::abs(angle - std::round(angle / step) * step) * d;
        return off <= 1.0 ? std::optional<Colour>(outline) : std::nullopt;
    };
}

// Contrast: a disc whose left and right halves differ as much as the contrast.
Painter HalfDisc(Colour left, Colour right) {
    return [=](int x, int y) -> std::optional<Colour> {
        const double d = Distance(x, y);
        if (d <= 11)
            return x < kSide / 2 ? left : right;
        if (d <= 12.5)
            return kBlack;
        return std::nullopt;
    };
}

// Three dots of colour, the bar's way to the colour settings.
Painter ColourDots() {
    struct Dot {
        double x, y;
        Colour colour;
    };
    static const Dot kDots[] = {{10, 11, {220, 0, 0}}, {21, 11, {0, 170, 0}}, {15.5, 21, {0, 0, 230}}};
    return [](int x, int y) -> std::optional<Colour> {
        for (const Dot& dot : kDots) {
            const double d = std::hypot(x - dot.x, y - dot.y);
            if (d <= 5)
                return dot.colour;
            if (d <= 6.3)
                return kBlack;
        }
        return std::nullopt;
    };
}

// A mouse seen from above: a rounded body with its buttons along the top.
Painter Mouse(int buttons) {
    return [=](int x, int y) -> std::optional<Colour> {
        constexpr int left = 8, right = 23, top = 2, bottom = 29, corner = 6, buttonsEnd = 12;
        if (x < left || x > right || y < top || y > bottom)
            return std::nullopt;
        // Rounded corners: outside the quarter circles at the four corners is transparent.
        const int cx = x < left + corner ? left + corner : x > right - corner ? right - corner : x;
        const int cy = y < top + corner ? top + corner : y > bottom - corner ? bottom - corner : y;
        const double d = std::hypot(x - cx, y - cy);
        if (d > corner)
            return std::nullopt;
        if (d > corner - 1.2 || x == left || x == right || y == top || y == bottom || y == buttonsEnd)
            return kBlack;
        if (y < buttonsEnd) {
            const int width = (right - left) / buttons;
            for (int b = 1; b < buttons; ++b)
                if (x == left + b * width)
                    return kBlack;
            return kWhite;
        }
        return kLightGrey;
    };
}

struct Drawn {
    UINT id;
    std::vector<BYTE> bytes;
};

const std::vector<Drawn>& DrawnIcons() {
    static const std::vector<Drawn> icons = {
        {IDI_CONTRAST_LOW, EncodeIcon(HalfDisc(kGrey, {160, 160, 160}))},
        {IDI_BRIGHTNESS_HIGH, EncodeIcon(Sun(8, {255, 230, 0}, {200, 140, 0}, true))},
        {IDI_CONTRAST_HIGH, EncodeIcon(HalfDisc(kBlack, kWhite))},
        {IDI_BRIGHTNESS_LOW, EncodeIcon(Sun(6, {150, 120, 40}, {90, 70, 20}, false))},
        {IDI_COLOUR_INTENSITY, EncodeIcon(ColourDots())},
        {IDI_MOUSE_THREE_BUTTONS, EncodeIcon(Mouse(3))},
        {IDI_MOUSE_TWO_BUTTONS, EncodeIcon(Mouse(2))},
    };
    return icons;
}

} // namespace

const std::vector<ResourceEntry>& OptionsIconEntries() {
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> made;
        for (const Drawn& icon : DrawnIcons())
            made.push_back({RT_GROUP_ICON, MAKEINTRESOURCE(icon.id), icon.bytes.data(), icon.bytes.size()});
        return made;
    }();
    return entries;
}

HICON LoadOptionsIcon(UINT icon, int size) {
    // One handle per picture and size for the program's life (the windows showing them keep none).
    static std::map<std::pair<UINT, int>, HICON> loaded;
    static const int anchor = 0;
    HICON& handle = loaded[{icon, size}];
    if (!handle)
        handle = static_cast<HICON>(LoadImage(GetModuleHandleFromAddress(&anchor), MAKEINTRESOURCE(icon),
                                              IMAGE_ICON, size, size, size ? 0 : LR_DEFAULTSIZE));
    return handle;
}

void ShowOptionsIcon(HWND dialog, int control, UINT icon, int size) {
    if (HWND item = ::GetDlgItem(dialog, control))
        ::SendMessage(item, STM_SETICON, reinterpret_cast<WPARAM>(LoadOptionsIcon(icon, size)), 0);
}

} // namespace qrt::term::options
