// The LK201 keyboard of the VT220 family as data: key names, default sequences and the PC keys that
// stand for them. The function keys F6-F20 send their CSI n ~ codes; with Shift they send what the host
// defined (DECUDK), nothing until then. The editing keypad (Find ... Next Screen) is the PC's
// Home/Insert/Delete/End/Page block.
#include "emulations/vt220/VTFamilyKeyboard.h"

#include <map>
#include <string>

#include "keymap/DefaultKeyMapTable.h"
#include "keymap/TerminalKeyboardResources.h"

namespace {

using qrt::keymap::DefaultKey;
using qrt::keymap::kWithCtrl;
using qrt::keymap::kWithShift;

using Key = qrt::keymap::TerminalKeyText;

// clang-format off
// The key indices are those the host's key programming names (ProgramTerminalKey).
const Key kKeys[] = {
    {1, "F1", "None", "None"},      {2, "F2", "None", "None"},       {3, "F3", "None", "None"},
    {4, "F4", "None", "None"},      {5, "F5", "None", "None"},
    {6, "F6", "\033[17~", "None"},  {7, "F7", "\033[18~", "None"},   {8, "F8", "\033[19~", "None"},
    {9, "F9", "\033[20~", "None"},  {10, "F10", "\033[21~", "None"}, {11, "F11", "\033[23~", "None"},
    {12, "F12", "\033[24~", "None"}, {13, "F13", "\033[25~", "None"}, {14, "F14", "\033[26~", "None"},
    {15, "Help\nHelp\n", "\033[28~", "None"},
    {16, "Find\nFind\n", "\033[1~", nullptr},
    {17, "Insert\nInsert Here\n", "\033[2~", nullptr},
    {18, "Remove\nRemove\n", "\033[3~", nullptr},
    {19, "F19", "\033[33~", "None"},  {20, "F20", "\033[34~", "None"},
    {21, "Select\nSelect\n", "\033[4~", nullptr},
    {22, "Prev\nPrev Screen\n", "\033[5~", nullptr},
    {23, "Next\nNext Screen\n", "\033[6~", nullptr},
    {29, "Do\nDo\n", "\033[29~", "None"},
    {30, "F17", "\033[31~", "None"},  {31, "F18", "\033[32~", "None"},
    {40, "Del\nDelete\n", "<DEL>", nullptr},
    {41, "BS\nBackspace\n\"IDB_BACKSPACE\"", "<BS>", nullptr},
    {42, "PF1", "\033OP", nullptr}, {43, "PF2", "\033OQ", nullptr},
    {44, "PF3", "\033OR", nullptr}, {45, "PF4", "\033OS", nullptr},
    {46, "Tab", "\t", nullptr},
    {47, "Ret\nReturn\n\"IDB_ENTER\"", "\r", nullptr},
    {48, "Esc", "\033", nullptr},
    {60, "Space", " ", nullptr},
    {63, "7\nKeypad 7\n", "7", nullptr}, {64, "8\nKeypad 8\n", "8", nullptr},
    {65, "9\nKeypad 9\n", "9", nullptr}, {66, "-\nKeypad -\n", "-", nullptr},
    {81, "\"IDB_UP\"\nUp\n", "\033[A", nullptr},
    {82, "4\nKeypad 4\n", "4", nullptr}, {83, "5\nKeypad 5\n", "5", nullptr},
    {84, "6\nKeypad 6\n", "6", nullptr},
    {94, ",\nKeypad ,\n", ",", nullptr},
    {98, "\"IDB_LEFT\"\nLeft\n", "\033[D", nullptr},
    {99, "\"IDB_DOWN\"\nDown\n", "\033[B", nullptr},
    {100, "\"IDB_RIGHT\"\nRight\n", "\033[C", nullptr},
    {101, "1\nKeypad 1\n", "1", nullptr}, {102, "2\nKeypad 2\n", "2", nullptr},
    {103, "3\nKeypad 3\n", "3", nullptr},
    {104, "Enter\nKeypad Enter\n", "\r", nullptr},
    {107, "0\nKeypad 0\n", "0", nullptr},
    {108, ".\nKeypad .\n", ".", nullptr},
};

// The default map from PC keys to terminal keys. Each row has a scan code, a Windows virtual key,
// the modifiers, the terminal key's name, and its sequence. Sequences are written as text escapes
// ("\\E", "\\r") rather than as control bytes like those in kKeys. One physical key can appear
// once for each modifier combination. For example, F6 (scan 64, 0x75) sends F6 when pressed alone,
// F18 with Ctrl, and Shift-F6 with Shift. The Shift rows have empty sequences. The keypad digits
// carry the trailing true flag.
const DefaultKey kPcKeys[] = {
    // scan code, virtual key, modifiers, terminal key, sequence, keypad
    {0x148, 0x26, 0, "Up", "\\E[A"},     {0x150, 0x28, 0, "Down", "\\E[B"},
    {0x14B, 0x25, 0, "Left", "\\E[D"},   {0x14D, 0x27, 0, "Right", "\\E[C"},
    {59, 0x70, 0, "PF1", "\\EOP"},       {60, 0x71, 0, "PF2", "\\EOQ"},
    {61, 0x72, 0, "PF3", "\\EOR"},       {62, 0x73, 0, "PF4", "\\EOS"},
    {64, 0x75, 0, "F6", "\\E[17~"},      {65, 0x76, 0, "F7", "\\E[18~"},
    {66, 0x77, 0, "F8", "\\E[19~"},      {67, 0x78, 0, "F9", "\\E[20~"},
    {68, 0x79, 0, "F10", "\\E[21~"},     {87, 0x7A, 0, "F11", "\\E[23~"},
    {88, 0x7B, 0, "F12", "\\E[24~"},
    {59, 0x70, kWithCtrl, "F13", "\\E[25~"}, {60, 0x71, kWithCtrl, "F14", "\\E[26~"},
    {61, 0x72, kWithCtrl, "Help", "\\E[28~"}, {62, 0x73, kWithCtrl, "Do", "\\E[29~"},
    {63, 0x74, kWithCtrl, "F17", "\\E[31~"}, {64, 0x75, kWithCtrl, "F18", "\\E[32~"},
    {65, 0x76, kWithCtrl, "F19", "\\E[33~"}, {66, 0x77, kWithCtrl, "F20", "\\E[34~"},
    {64, 0x75, kWithShift, "Shift-F6", ""},   {65, 0x76, kWithShift, "Shift-F7", ""},
    {66, 0x77, kWithShift, "Shift-F8", ""},   {67, 0x78, kWithShift, "Shift-F9", ""},
    {68, 0x79, kWithShift, "Shift-F10", ""},  {87, 0x7A, kWithShift, "Shift-F11", ""},
    {88, 0x7B, kWithShift, "Shift-F12", ""},
    {59, 0x70, kWithCtrl | kWithShift, "Shift-F13", ""}, {60, 0x71, kWithCtrl | kWithShift, "Shift-F14", ""},
    {61, 0x72, kWithCtrl | kWithShift, "Shift-Help", ""}, {62, 0x73, kWithCtrl | kWithShift, "Shift-Do", ""},
    {63, 0x74, kWithCtrl | kWithShift, "Shift-F17", ""}, {64, 0x75, kWithCtrl | kWithShift, "Shift-F18", ""},
    {65, 0x76, kWithCtrl | kWithShift, "Shift-F19", ""}, {66, 0x77, kWithCtrl | kWithShift, "Shift-F20", ""},
    {0x147, 0x24, 0, "Find", "\\E[1~"},  {0x152, 0x2D, 0, "Insert Here", "\\E[2~"},
    {0x153, 0x2E, 0, "Remove", "\\E[3~"}, {0x14F, 0x23, 0, "Select", "\\E[4~"},
    {0x149, 0x21, 0, "Prev Screen", "\\E[5~"}, {0x151, 0x22, 0, "Next Screen", "\\E[6~"},
    {0x145, 0x90, 0, "PF1", "\\EOP"},    {0x135, 0x6F, 0, "PF2", "\\EOQ"},
    {55, 0x6A, 0, "PF3", "\\EOR"},       {74, 0x6D, 0, "Keypad -", "-"},
    {78, 0x6B, 0, "Keypad ,", ","},
    {71, 0x67, 0, "Keypad 7", "7", true}, {72, 0x68, 0, "Keypad 8", "8", true},
    {73, 0x69, 0, "Keypad 9", "9", true}, {75, 0x64, 0, "Keypad 4", "4", true},
    {76, 0x65, 0, "Keypad 5", "5", true}, {77, 0x66, 0, "Keypad 6", "6", true},
    {79, 0x61, 0, "Keypad 1", "1", true}, {80, 0x62, 0, "Keypad 2", "2", true},
    {81, 0x63, 0, "Keypad 3", "3", true}, {82, 0x60, 0, "Keypad 0", "0", true},
    {83, 0x6E, 0, "Keypad .", ".", true}, {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
    {14, 0x08, 0, "Backspace", "\\b"},
};

// The keys of the keyboard picture, row by row, by key index (0: a gap of one key). The keypad's right
// column is F20, PF4, "-", "," and Enter.
const int kPictureRows[][21] = {
    {48, 0, 0, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 0, 15, 29, 0, 30, 31, 19, 20},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 16, 17, 18, 42, 43, 44, 45},
    {46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 47, 0, 21, 22, 23, 63, 64, 65, 66},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 81, 0, 82, 83, 84, 94},
    {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 98, 99, 100, 101, 102, 103, 104},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 107, 0, 108, 0},
};
// clang-format on

} // namespace

// Both tables are built on the first call and live as function statics. The only difference
// between them is the extra 4000 base, which the header names as the Alt block of the VT420.
const std::vector<ResourceString>& VTFamilyKeyStrings(bool withAltBlock) {
    static const std::vector<ResourceString> plain =
        qrt::keymap::KeyBlockStrings(kKeys, std::size(kKeys), {1000, 2000, 3000, 5000});
    static const std::vector<ResourceString> withAlt =
        qrt::keymap::KeyBlockStrings(kKeys, std::size(kKeys), {1000, 2000, 3000, 4000, 5000});
    // A reference to a static vector is returned, so repeated calls get the same vector.
    // VT220Plugin depends on this: it takes data() and size() from two separate calls.
    return withAltBlock ? withAlt : plain;
}

// The hot spots and their archive come from the shared picture grid and are built once for all
// plug-ins. Only the key map differs by library. A new entry vector is built on every call from
// these cached inputs.
std::vector<ResourceEntry> VTFamilyKeyboardResources(const char* keyboardType, const char* library) {
    // Hot spots for the 6 rows of 21 keys in kPictureRows. A 0 in the grid is a gap.
    static const std::vector<qrt::keymap::ArchiveHotSpot> hotSpots =
        qrt::keymap::GridHotSpots(kPictureRows, std::size(kPictureRows));
    // Serialised once from the hot spots above and kept for the life of the process.
    static const std::string hotSpotArchive = qrt::keymap::HotSpotArchive(hotSpots);
    // One key map per plug-in (they name different libraries); kept for the life of the process.
    static std::map<std::string, std::string> keyMaps;
    // For a library not seen before, operator[] inserts an empty string, so an empty value means
    // the map is not built yet. Elements of a std::map keep their addresses when others are
    // inserted, so this reference stays valid after later plug-ins add their own.
    std::string& keyMap = keyMaps[library];
    // Built only on the first call for each library. The keyboard type, the library name,
    // "qrtkeyuk.dll" and all rows of kPcKeys are passed in.
    if (keyMap.empty())
        keyMap = qrt::keymap::BuildDefaultKeyMap(keyboardType, library, "qrtkeyuk.dll", kPcKeys,
                                                 std::size(kPcKeys));
    // The flags passed with the hot spots, the key map and the archive say that the keyboard has a
    // keypad, an Enter key and a Backspace key.
    return qrt::keymap::TerminalKeyboardEntries(
        hotSpots, qrt::keymap::kWithKeypad | qrt::keymap::kWithEnter | qrt::keymap::kWithBackspace, keyMap,
        hotSpotArchive);
}
