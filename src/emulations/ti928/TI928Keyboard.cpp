// The TI928 keyboard as data: key names by key index (the indices the host's key programming names),
// the default sequences in all eight modifier blocks (the VT320's codes) and the default key map on a
// PC keyboard, with its picture and hot spots.
#include "emulations/ti928/TI928Keyboard.h"

#include <string>

#include "keymap/DefaultKeyMapTable.h"
#include "keymap/TerminalKeyboardResources.h"

namespace {

using qrt::keymap::DefaultKey;
using qrt::keymap::kWithShift;

using Key = qrt::keymap::TerminalKeyText;

// clang-format off
const Key kKeys[] = {
    {2, "F1", "\033OP", nullptr},   {3, "F2", "\033OQ", nullptr},   {4, "F3", "\033OR", nullptr},
    {5, "F4", "\033OS", nullptr},   {6, "F5", "None", nullptr},
    {7, "F6", "\033[17~", "None"},  {8, "F7", "\033[18~", "None"},  {9, "F8", "\033[19~", "None"},
    {10, "F9", "\033[20~", "None"}, {11, "F10", "\033[21~", "None"}, {12, "F11", "\033[23~", "None"},
    {13, "F12", "\033[24~", "None"}, {17, "F13", "\033[25~", "None"}, {18, "F14", "\033[26~", "None"},
    {19, "F15", "\033[28~", "None"},
    {20, "Esc", "\033", nullptr},
    {30, "BS\nBackspace\n\"IDB_BACKSPACE\"", "<BS>", nullptr},
    {31, "Del\nDelete\n", "<DEL>", nullptr},
    {32, "-\nKeypad -\n", "-", nullptr},
    {40, "Tab", "\t", nullptr},
    {59, "7\nKeypad 7\n", "7", nullptr}, {60, "8\nKeypad 8\n", "8", nullptr},
    {61, "9\nKeypad 9\n", "9", nullptr},
    {70, "Ret\nReturn\n\"IDB_ENTER\"", "\r", nullptr},
    {76, "4\nKeypad 4\n", "4", nullptr}, {77, "5\nKeypad 5\n", "5", nullptr},
    {78, "6\nKeypad 6\n", "6", nullptr},
    {88, ",\nKeypad ,\n", ",", nullptr},
    {91, "\"IDB_KPUP\"\nUp\n", "\033[A", nullptr},
    {92, "1\nKeypad 1\n", "1", nullptr}, {93, "2\nKeypad 2\n", "2", nullptr},
    {94, "3\nKeypad 3\n", "3", nullptr},
    {95, "Enter\nKeypad Enter\n", "\r", nullptr},
    {100, "\"IDB_KPLEFT\"\nLeft\n", "\033[D", nullptr},
    {101, "\"IDB_KPDOWN\"\nDown\n", "\033[B", nullptr},
    {102, "\"IDB_KPRIGHT\"\nRight\n", "\033[C", nullptr},
    {103, "0\nKeypad 0\n", "0", nullptr},
    {104, ".\nKeypad .\n", ".", nullptr},
    {106, "Space", " ", nullptr},
};

// Each entry holds a PC scan code, a Windows virtual-key code, a modifier, a display name and a
// sequence, with \E written for ESC. Scan codes with 0x100 set are the extended keys, such as
// 0x148 for the arrow Up. F5 is left out, and its terminal entry is "None". Shift-F6 to Shift-F12
// are bound with empty sequences.
const DefaultKey kPcKeys[] = {
    {0x148, 0x26, 0, "Up", "\\E[A"},    {0x150, 0x28, 0, "Down", "\\E[B"},
    {0x14B, 0x25, 0, "Left", "\\E[D"},  {0x14D, 0x27, 0, "Right", "\\E[C"},
    {59, 0x70, 0, "F1", "\\EOP"},       {60, 0x71, 0, "F2", "\\EOQ"},
    {61, 0x72, 0, "F3", "\\EOR"},       {62, 0x73, 0, "F4", "\\EOS"},
    {64, 0x75, 0, "F6", "\\E[17~"},     {65, 0x76, 0, "F7", "\\E[18~"},
    {66, 0x77, 0, "F8", "\\E[19~"},     {67, 0x78, 0, "F9", "\\E[20~"},
    {68, 0x79, 0, "F10", "\\E[21~"},    {87, 0x7A, 0, "F11", "\\E[23~"},
    {88, 0x7B, 0, "F12", "\\E[24~"},
    {64, 0x75, kWithShift, "Shift-F6", ""},  {65, 0x76, kWithShift, "Shift-F7", ""},
    {66, 0x77, kWithShift, "Shift-F8", ""},  {67, 0x78, kWithShift, "Shift-F9", ""},
    {68, 0x79, kWithShift, "Shift-F10", ""}, {87, 0x7A, kWithShift, "Shift-F11", ""},
    {88, 0x7B, kWithShift, "Shift-F12", ""},
    {74, 0x6D, 0, "Keypad -", "-"},     {78, 0x6B, 0, "Keypad ,", ","},
    {71, 0x67, 0, "Keypad 7", "7", true}, {72, 0x68, 0, "Keypad 8", "8", true},
    {73, 0x69, 0, "Keypad 9", "9", true}, {75, 0x64, 0, "Keypad 4", "4", true},
    {76, 0x65, 0, "Keypad 5", "5", true}, {77, 0x66, 0, "Keypad 6", "6", true},
    {79, 0x61, 0, "Keypad 1", "1", true}, {80, 0x62, 0, "Keypad 2", "2", true},
    {81, 0x63, 0, "Keypad 3", "3", true}, {82, 0x60, 0, "Keypad 0", "0", true},
    {83, 0x6E, 0, "Keypad .", ".", true}, {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
    {14, 0x08, 0, "Backspace", "\\b"},   {0x153, 0x2E, 0, "Delete", "\\0177"},
};

// Six rows of sixteen cells lay out the keyboard picture. Each number is a key index from the key
// table, and 0 is an empty cell. For example, Esc (20) opens row 0, F1 to F5 (2 to 6) follow after
// a gap, and Space (106) sits at row 4, column 3.
const int kPictureRows[][16] = {
    {20, 0, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 13, 0},
    {40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0, 17, 18, 19},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 59, 60, 61},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 76, 77, 78},
    {0, 0, 0, 106, 0, 0, 0, 0, 0, 91, 0, 0, 0, 92, 93, 94},
    {0, 0, 0, 0, 0, 0, 0, 0, 100, 101, 102, 0, 0, 103, 104, 95},
};
// clang-format on

} // namespace

const std::vector<ResourceString>& TI928KeyStrings() {
    // The table is built on the first call and kept for the process, so the pointer and size that
    // the plug-in's resource table takes from it stay valid. The eight bases are one per block of
    // sequences.
    static const std::vector<ResourceString> table = qrt::keymap::KeyBlockStrings(
        kKeys, std::size(kKeys), {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    return table;
}

std::vector<ResourceEntry> TI928KeyboardResources() {
    // The hot spots are made once from the grid. The same vector goes into the entries both
    // directly and as the archive built from it, so the two always describe one layout.
    static const std::vector<qrt::keymap::ArchiveHotSpot> hotSpots =
        qrt::keymap::GridHotSpots(kPictureRows, std::size(kPictureRows));
    static const std::string hotSpotArchive = qrt::keymap::HotSpotArchive(hotSpots);
    // The key map names the emulation, this plug-in's module and the keyboard module
    // "qrtkeyuk.dll", and it lists the PC bindings above.
    static const std::string keyMap =
        qrt::keymap::BuildDefaultKeyMap("TI928", "qrtti928.dll", "qrtkeyuk.dll", kPcKeys, std::size(kPcKeys));
    // The result is returned by value, but every part it is built from is static, so repeated
    // calls give the same entries.
    return qrt::keymap::TerminalKeyboardEntries(
        hotSpots, qrt::keymap::kWithKeypad | qrt::keymap::kWithEnter | qrt::keymap::kWithBackspace, keyMap,
        hotSpotArchive);
}
