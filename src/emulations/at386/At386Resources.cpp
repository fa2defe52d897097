// The resources of plug-in qrtat386, the keyboard of the AT386 console: the names of its terminal keys
// (id = key index), their default host sequences (id = modifier block + key index, as the console's
// terminal description lists them), the default key map and the keyboard picture. F1 to F12 are keys 2
// to 13, the indices the host's function-key definitions name.
#include "emulations/sco/ConsoleKeyboard.h"

namespace {

using qrt::emulations::ConsoleKey;

// clang-format off
const ConsoleKey kKeys[] = {
    // index, name, key-map item, scan code, virtual key, plain, Shift, Ctrl, Alt ...
    {2, "F1", "F1", 59, 0x70, {"\033OP"}},
    {3, "F2", "F2", 60, 0x71, {"\033OQ"}},
    {4, "F3", "F3", 61, 0x72, {"\033OR"}},
    {5, "F4", "F4", 62, 0x73, {"\033OS"}},
    {6, "F5", "F5", 63, 0x74, {"\033OT"}},
    {7, "F6", "F6", 64, 0x75, {"\033OU"}},
    {8, "F7", "F7", 65, 0x76, {"\033OV"}},
    {9, "F8", "F8", 66, 0x77, {"\033OW"}},
    {10, "F9", "F9", 67, 0x78, {"\033OX"}},
    {11, "F10", "F10", 68, 0x79, {"\033OY"}},
    {12, "F11", "F11", 87, 0x7A, {"\033OZ"}},
    {13, "F12", "F12", 88, 0x7B, {"\033OA"}},
    {14, "\"IDB_UP\"\nUp\n", "Up", 0x148, 0x26, {"\033[A"}},
    {15, "\"IDB_DOWN\"\nDown\n", "Down", 0x150, 0x28, {"\033[B"}},
    {16, "\"IDB_LEFT\"\nLeft\n", "Left", 0x14B, 0x25, {"\033[D"}},
    {17, "\"IDB_RIGHT\"\nRight\n", "Right", 0x14D, 0x27, {"\033[C"}},
    {18, "Home", "Home", 0x147, 0x24, {"\033[H"}},
    {19, "End", "End", 0x14F, 0x23, {"\033[Y"}},
    {20, "PgUp\nPage Up\n", "Page Up", 0x149, 0x21, {"\033[V"}},
    {21, "PgDn\nPage Down\n", "Page Down", 0x151, 0x22, {"\033[U"}},
    {22, "Ins\nInsert\n", "Insert", 0x152, 0x2D, {"\033[@"}},
    {23, "Del\nDelete\n", "Delete", 0x153, 0x2E, {"\033[P"}},
    {24, "\"IDB_BACKSPACE\"\nBackspace\n", "Backspace", 14, 0x08, {"<BS>"}},
    {25, "Tab", "Tab", 15, 0x09, {"\t", "\x1d"}},
    {26, "Ret\nReturn\n\"IDB_ENTER\"", "Return", 28, 0x0D, {"\r"}},
    {27, "Esc", "Esc", 1, 0x1B, {"\033"}},
};
// clang-format on

const qrt::emulations::ConsoleKeyboard kKeyboard(kKeys, std::size(kKeys), "AT386", "qrtat386.dll",
                                                 qrt::keymap::kWithBackspace | qrt::keymap::kWithEnter);
const ModuleResources kResources = kKeyboard.Resources();

} // namespace

QRT_MODULE_RESOURCES(kResources)
