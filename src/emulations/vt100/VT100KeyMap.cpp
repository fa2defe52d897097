// The VT100 keyboard on a PC keyboard: the plug-in's default key map, which the key-map library loads
// for the "VT100" keyboard type. Each PC key sends a VT100 key, titled with that key's long name from
// the plug-in's string table, so that the host's programming of the key (cursor-key and keypad modes)
// reaches every PC key that stands for it. The keypad is the VT100 keypad with NumLock on or off: Num
// Lock, / and * are PF1 to PF3 (F1 to F4 are PF1 to PF4 as well), - is the keypad minus and + the
// keypad comma.
#include "emulations/vt100/VT100KeyMap.h"

#include "keymap/DefaultKeyMapTable.h"
#include "keymap/KeyboardPictures.h"

namespace {

using qrt::keymap::DefaultKey;
using qrt::keymap::kWithCtrl;

// clang-format off
const DefaultKey kKeys[] = {
    // scan code, virtual key, modifiers, VT100 key, sequence, keypad
    {0x148, 0x26, 0, "Up", "\\E[A"},
    {0x150, 0x28, 0, "Down", "\\E[B"},
    {0x14B, 0x25, 0, "Left", "\\E[D"},
    {0x14D, 0x27, 0, "Right", "\\E[C"},
    {59, 0x70, 0, "PF1", "\\EOP"},
    {60, 0x71, 0, "PF2", "\\EOQ"},
    {61, 0x72, 0, "PF3", "\\EOR"},
    {62, 0x73, 0, "PF4", "\\EOS"},
    {0x145, 0x90, 0, "PF1", "\\EOP"},
    {0x135, 0x6F, 0, "PF2", "\\EOQ"},
    {55, 0x6A, 0, "PF3", "\\EOR"},
    {74, 0x6D, 0, "Keypad -", "-"},
    {78, 0x6B, 0, "Keypad ,", ","},
    {71, 0x67, 0, "Keypad 7", "7", true},
    {72, 0x68, 0, "Keypad 8", "8", true},
    {73, 0x69, 0, "Keypad 9", "9", true},
    {75, 0x64, 0, "Keypad 4", "4", true},
    {76, 0x65, 0, "Keypad 5", "5", true},
    {77, 0x66, 0, "Keypad 6", "6", true},
    {79, 0x61, 0, "Keypad 1", "1", true},
    {80, 0x62, 0, "Keypad 2", "2", true},
    {81, 0x63, 0, "Keypad 3", "3", true},
    {82, 0x60, 0, "Keypad 0", "0", true},
    {83, 0x6E, 0, "Keypad .", ".", true},
    {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
    {14, 0x08, 0, "Backspace", "\\b"},
    {0x153, 0x2E, 0, "Delete", "\\0177"},
    {28, 0x0D, kWithCtrl, "Line Feed", "\\n"},
};
// clang-format on

// The keys of the keyboard picture, row by row, by key index (0: a gap of one key).
const int kPictureRows[][18] = {
    {1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4, 5},
    {42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 6, 7, 8, 9},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 43, 44, 26, 27, 28, 29},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41, 0, 45, 46, 47, 48},
    {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62, 63, 64, 65},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 85, 0, 81, 0},
};

std::vector<qrt::keymap::ArchiveHotSpot> HotSpotList() {
    std::vector<qrt::keymap::ArchiveHotSpot> hotSpots;
    for (int row = 0; row < static_cast<int>(std::size(kPictureRows)); ++row)
        for (int column = 0; column < 18; ++column)
            if (const int key = kPictureRows[row][column]) {
                const int left = 4 + column * 36, top = 4 + row * 38;
                hotSpots.push_back({static_cast<std::uint32_t>(key), 0, left, top, left + 34, top + 36});
            }
    return hotSpots;
}

const std::string& DefaultKeyMap() {
    static const std::string bytes =
        qrt::keymap::BuildDefaultKeyMap("VT100", "qrtvt100.dll", "qrtkeyuk.dll", kKeys, std::size(kKeys));
    return bytes;
}

} // namespace

std::vector<ResourceEntry> VT100KeyboardResources() {
    static const std::vector<qrt::keymap::ArchiveHotSpot> hotSpots = HotSpotList();
    static const std::string hotSpotArchive = [] {
        const std::int32_t lights[12] = {};
        qrt::keymap::KeyMapArchiveWriter writer;
        writer.HotSpotList(hotSpots, lights);
        return writer.Bytes();
    }();
    std::vector<ResourceEntry> entries =
        qrt::keymap::KeyboardPictureEntries(hotSpots, "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK",
                                            qrt::keymap::kWithKeypad | qrt::keymap::kWithEnter);
    entries.push_back({"Keymap", "IDR_DEFAULT", DefaultKeyMap().data(), DefaultKeyMap().size()});
    entries.push_back({"Hotspot", "IDR_HOTSPOT", hotSpotArchive.data(), hotSpotArchive.size()});
    return entries;
}
