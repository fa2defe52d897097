// The PC keyboard layout plug-ins qrtkeyuk (UK) and qrtkeyus (US): one code, built twice with the
// resources of each keyboard. Key ids are PC scan codes (plus 256 for extended keys; 500 Print Screen,
// 501 Alt Gr; 69 is the Pause key, whose scan code the Num Lock key shares as the extended 325). A key text
// is a label, an optional long name and an optional picture name in double quotes, on up to three lines. No
// exception leaves an export.
#include <cstring>
#include <vector>

#include "keymap/KeyMapArchiveWriter.h"
#include "keymap/KeyboardLayoutExports.h"
#include "keymap/KeyboardPictures.h"
#include "platform/Resources.h"

namespace {

// clang-format off
const ResourceString kStrings[] = {
    {1, "Esc\nEscape"},
    {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"}, {11, "0"},
    {12, "-\nMinus"},
    {13, "=\nEquals"},
    {14, "\"IDB_BACKSPACE\"\nBackspace"},
    {15, "Tab"},
    {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"},
    {25, "P"},
    {26, "[\nLeft Bracket"},
    {27, "]\nRight Bracket"},
#ifdef QRT_KEYBOARD_US
    {28, "Enter"},
#else
    {28, "\"IDB_ENTER\"\nEnter"},
#endif
    {29, "Ctrl"},
    {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"},
    {39, ";\nSemicolon"},
    {40, "'\nApostrophe"},
    {41, "`\nGrave"},
    {42, "Shift"},
#ifdef QRT_KEYBOARD_US
    {43, "\\\nBack Slash"},
#else
    {43, "#\nHash"},
#endif
    {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"},
    {51, ",\nComma"},
    {52, ".\nPeriod"},
    {53, "/\nSlash"},
    {54, "Shift\nRight Shift"},
    {55, "*\nKeypad *"},
    {56, "Alt"},
    {57, "Space"},
    {58, "Caps\nCaps Lock"},
    {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"},
    {67, "F9"}, {68, "F10"},
    {69, "Pause"},
    {70, "Scroll\nScroll Lock"},
    {71, "7\nKeypad 7"},
    {72, "8\nKeypad 8"},
    {73, "9\nKeypad 9"},
    {74, "-\nKeypad -"},
    {75, "4\nKeypad 4"},
    {76, "5\nKeypad 5"},
    {77, "6\nKeypad 6"},
    {78, "+\nKeypad +"},
    {79, "1\nKeypad 1"},
    {80, "2\nKeypad 2"},
    {81, "3\nKeypad 3"},
    {82, "0\nKeypad 0"},
    {83, ".\nKeypad ."},
#ifndef QRT_KEYBOARD_US
    {86, "\\\nBack Slash"},
#endif
    {87, "F11"},
    {88, "F12"},
    {284, "Ent\nEnter\n\"IDB_KEYPAD\""},
    {285, "Ctrl\nRight Ctrl"},
    {309, "/\nKeypad /"},
    {325, "Num\nNum Lock"},
    {327, "Hme\nHome"},
    {328, "\"IDB_UP\"\nUp"},
    {329, "PgUp\nPage Up"},
    {331, "\"IDB_LEFT\"\nLeft"},
    {333, "\"IDB_RIGHT\"\nRight"},
    {335, "End"},
    {336, "\"IDB_DOWN\"\nDown"},
    {337, "PgDn\nPage Down"},
    {338, "Ins\nInsert"},
    {339, "Del\nDelete"},
    {500, "PrtSc\nPrint Screen"},
    {501, "Alt Gr"},
};
// clang-format on

// The keyboard picture's keys, row by row: key id and width in quarter keys (0 = a gap of one key).
struct PictureKey {
    int id;
    int quarters;
};
// clang-format off
const PictureKey kPictureRows[][22] = {
    {{1, 4}, {0, 4}, {59, 4}, {60, 4}, {61, 4}, {62, 4}, {63, 4}, {64, 4}, {65, 4}, {66, 4}, {67, 4},
     {68, 4}, {87, 4}, {88, 4}, {500, 4}, {70, 4}, {69, 4}},
    {{41, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4},
     {13, 4}, {14, 8}, {338, 4}, {327, 4}, {329, 4}, {325, 4}, {309, 4}, {55, 4}, {74, 4}},
    {{15, 6}, {16, 4}, {17, 4}, {18, 4}, {19, 4}, {20, 4}, {21, 4}, {22, 4}, {23, 4}, {24, 4}, {25, 4},
     {26, 4}, {27, 4}, {28, 6}, {339, 4}, {335, 4}, {337, 4}, {71, 4}, {72, 4}, {73, 4}, {78, 4}},
#ifdef QRT_KEYBOARD_US
    {{58, 7}, {30, 4}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {36, 4}, {37, 4}, {38, 4}, {39, 4},
     {40, 4}, {43, 9}, {0, 12}, {75, 4}, {76, 4}, {77, 4}},
    {{42, 9}, {44, 4}, {45, 4}, {46, 4}, {47, 4}, {48, 4}, {49, 4}, {50, 4}, {51, 4}, {52, 4}, {53, 4},
     {54, 11}, {0, 4}, {328, 4}, {0, 4}, {79, 4}, {80, 4}, {81, 4}, {284, 4}},
#else
    {{58, 7}, {30, 4}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {36, 4}, {37, 4}, {38, 4}, {39, 4},
     {40, 4}, {43, 4}, {0, 17}, {75, 4}, {76, 4}, {77, 4}},
    {{42, 5}, {86, 4}, {44, 4}, {45, 4}, {46, 4}, {47, 4}, {48, 4}, {49, 4}, {50, 4}, {51, 4}, {52, 4},
     {53, 4}, {54, 11}, {0, 4}, {328, 4}, {0, 4}, {79, 4}, {80, 4}, {81, 4}, {284, 4}},
#endif
    {{29, 6}, {0, 4}, {56, 6}, {57, 28}, {501, 6}, {0, 4}, {285, 6}, {331, 4}, {336, 4}, {333, 4},
     {82, 8}, {83, 4}},
};
// clang-format on

constexpr int kQuarterPixels = 9;
constexpr int kRowPixels = 38;

std::vector<qrt::keymap::ArchiveHotSpot> HotSpotList() {
    std::vector<qrt::keymap::ArchiveHotSpot> hotSpots;
    int top = 4;
    for (const auto& row : kPictureRows) {
        int left = 4;
        for (const PictureKey& key : row) {
            if (key.quarters == 0)
                break;
            const int width = key.quarters * kQuarterPixels;
            if (key.id != 0) {
                // The flags carry the scan code with its extended bit.
                const std::uint32_t scanCode = key.id < 500 ? static_cast<std::uint32_t>(key.id) : 0;
                hotSpots.push_back({static_cast<std::uint32_t>(key.id), scanCode, left, top, left + width - 2,
                                    top + kRowPixels - 2});
            }
            left += width;
        }
        top += kRowPixels;
    }
    return hotSpots;
}

const std::vector<qrt::keymap::ArchiveHotSpot> kHotSpotList = HotSpotList();
// The Num Lock, Caps Lock and Scroll Lock lights, above the keypad.
const std::int32_t kLights[12] = {580, 0, 590, 3, 610, 0, 620, 3, 640, 0, 650, 3};
const std::string kHotSpots = [] {
    qrt::keymap::KeyMapArchiveWriter writer;
    writer.HotSpotList(kHotSpotList, kLights);
    return writer.Bytes();
}();

#ifdef QRT_KEYBOARD_US
constexpr unsigned kKeyTops = qrt::keymap::kWithBackspace | qrt::keymap::kWithKeypad;
#else
constexpr unsigned kKeyTops =
    qrt::keymap::kWithBackspace | qrt::keymap::kWithKeypad | qrt::keymap::kWithEnter;
#endif

const std::vector<ResourceEntry> kEntries = [] {
    std::vector<ResourceEntry> entries =
        qrt::keymap::KeyboardPictureEntries(kHotSpotList, "IDB_PC_GRAPHIC", "IDB_PC_MASK", kKeyTops);
    entries.insert(entries.end(),
                   {
                       {kHotspotResourceType, kHotspotResource, kHotSpots.data(), kHotSpots.size()},
                   });
    return entries;
}();

const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries.data(), kEntries.size()};

bool IsKeypad(int keyId) {
    return keyId >= 71 && keyId <= 83 && keyId != 74 && keyId != 78;
}

} // namespace

QRT_MODULE_RESOURCES(kResources)

extern "C" {

void GetKeyTextString(int keyId, CString& text, int numLock) noexcept {
    try {
        // Without NumLock the keypad's keys are the navigation keys of the same place.
        if (!numLock && IsKeypad(keyId) && keyId != 76)
            keyId += 256;
        char buffer[50] = {};
        const int length =
            LoadString(GetModuleHandleFromAddress(kStrings), static_cast<UINT>(keyId), buffer, sizeof buffer);
        text.assign(buffer, static_cast<size_t>(length));
    } catch (...) {
        text.clear();
    }
}

int IsKeypadKey(int keyId) noexcept {
    return IsKeypad(keyId) ? 1 : 0;
}

} // extern "C"
