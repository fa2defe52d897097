// The resources of plug-in qrttvi95, the keyboard of the TVI955: the names of its terminal keys (id = key
// index), their default host sequences (id = modifier block + key index, as the terminal's description
// lists them), the default key map and the keyboard picture. The key indices are those the host's key
// programming names: F6 to F12 with Shift are 7 to 13, F13 to F15 with Shift 17 to 19, the cursor keys
// 91, 100 to 102, the keypad 32, 59 to 61, 76 to 78, 88, 92 to 95, 103 and 104.
#include "emulations/sco/ConsoleKeyboard.h"

namespace {

using qrt::emulations::ConsoleKey;

// clang-format off
const ConsoleKey kKeys[] = {
    // index, name, key-map item, scan code, virtual key, plain, Shift, Ctrl, Alt ..., keypad
    {2, "F1", "F1", 59, 0x70, {"\x01@\r", "\x01`\r"}},
    {3, "F2", "F2", 60, 0x71, {"\x01" "A\r", "\x01" "a\r"}},
    {4, "F3", "F3", 61, 0x72, {"\x01" "B\r", "\x01" "b\r"}},
    {5, "F4", "F4", 62, 0x73, {"\x01" "C\r", "\x01" "c\r"}},
    {6, "F5", "F5", 63, 0x74, {"\x01" "D\r", "\x01" "d\r"}},
    {7, "F6", "F6", 64, 0x75, {"\x01" "E\r", "\x01" "e\r"}},
    {8, "F7", "F7", 65, 0x76, {"\x01" "F\r", "\x01" "f\r"}},
    {9, "F8", "F8", 66, 0x77, {"\x01" "G\r", "\x01" "g\r"}},
    {10, "F9", "F9", 67, 0x78, {"\x01" "H\r", "\x01" "h\r"}},
    {11, "F10", "F10", 68, 0x79, {"\x01" "I\r", "\x01" "i\r"}},
    {12, "F11", "F11", 87, 0x7A, {"\x01" "J\r", "\x01" "j\r"}},
    {13, "F12", "F12", 88, 0x7B, {"\x01" "K\r", "\x01" "k\r"}},
    {17, "F13", "F13", 0, 0, {"\x01" "L\r", "\x01" "l\r"}},
    {18, "F14", "F14", 0, 0, {"\x01" "M\r", "\x01" "m\r"}},
    {19, "F15", "F15", 0, 0, {"\x01" "N\r", "\x01" "n\r"}},
    {20, "Home", "Home", 0x147, 0x24, {"\x1e"}},
    {21, "Del\nDelete Character\n", "Delete Character", 0x153, 0x2E, {"\033W"}},
    {22, "Ins\nInsert Character\n", "Insert Character", 0x152, 0x2D, {"\033Q"}},
    {23, "PgUp\nPrevious Page\n", "Previous Page", 0x149, 0x21, {"\033J"}},
    {24, "PgDn\nNext Page\n", "Next Page", 0x151, 0x22, {"\033K"}},
    {25, "\"IDB_BACKSPACE\"\nBackspace\n", "Backspace", 14, 0x08, {"<BS>"}},
    {26, "Tab", "Tab", 15, 0x09, {"\t", "\033I"}},
    {27, "Ret\nReturn\n\"IDB_ENTER\"", "Return", 28, 0x0D, {"\r"}},
    {28, "Esc", "Esc", 1, 0x1B, {"\033"}},
    {32, "-\nKeypad -\n", "Keypad -", 74, 0x6D, {"-"}},
    {59, "7\nKeypad 7\n", "Keypad 7", 71, 0x67, {"7"}, true},
    {60, "8\nKeypad 8\n", "Keypad 8", 72, 0x68, {"8"}, true},
    {61, "9\nKeypad 9\n", "Keypad 9", 73, 0x69, {"9"}, true},
    {76, "4\nKeypad 4\n", "Keypad 4", 75, 0x64, {"4"}, true},
    {77, "5\nKeypad 5\n", "Keypad 5", 76, 0x65, {"5"}, true},
    {78, "6\nKeypad 6\n", "Keypad 6", 77, 0x66, {"6"}, true},
    {88, ",\nKeypad ,\n", "Keypad ,", 78, 0x6B, {","}},
    {91, "\"IDB_UP\"\nUp\n", "Up", 0x148, 0x26, {"<VT>"}},
    {92, "1\nKeypad 1\n", "Keypad 1", 79, 0x61, {"1"}, true},
    {93, "2\nKeypad 2\n", "Keypad 2", 80, 0x62, {"2"}, true},
    {94, "3\nKeypad 3\n", "Keypad 3", 81, 0x63, {"3"}, true},
    {95, "Enter\nKeypad Enter\n", "Keypad Enter", 0x11C, 0x0D, {"\r"}},
    {100, "\"IDB_LEFT\"\nLeft\n", "Left", 0x14B, 0x25, {"<BS>"}},
    {101, "\"IDB_DOWN\"\nDown\n", "Down", 0x150, 0x28, {"\x16"}},
    {102, "\"IDB_RIGHT\"\nRight\n", "Right", 0x14D, 0x27, {"<FF>"}},
    {103, "0\nKeypad 0\n", "Keypad 0", 82, 0x60, {"0"}, true},
    {104, ".\nKeypad .\n", "Keypad .", 83, 0x6E, {"."}, true},
};
// clang-format on

const qrt::emulations::ConsoleKeyboard
    kKeyboard(kKeys, std::size(kKeys), "TVI955", "qrttvi95.dll",
              qrt::keymap::kWithBackspace | qrt::keymap::kWithEnter | qrt::keymap::kWithKeypad, true);
const ModuleResources kResources = kKeyboard.Resources();

} // namespace

QRT_MODULE_RESOURCES(kResources)
