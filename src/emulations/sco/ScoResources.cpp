// The resources of plug-in qrtsco, the keyboard of the SCO console: the names of its terminal keys
// (id = key index), their default host sequences (id = modifier block + key index, as the console's
// terminal description lists them), the default key map and the keyboard picture. F1 to F12 are keys 2
// to 13, the indices the host's function-key definitions name.
#include "emulations/sco/ConsoleKeyboard.h"

namespace {

using qrt::emulations::ConsoleKey;

// clang-format off
const ConsoleKey kKeys[] = {
    // index, name, key-map item, scan code, virtual key,
    // plain, Shift, Ctrl, Alt, Ctrl+Shift, Alt+Shift, Ctrl+Alt, Ctrl+Alt+Shift
    {2, "F1", "F1", 59, 0x70, {"\033[M", "\033[Y", "\033[k", nullptr, "\033[w"}},
    {3, "F2", "F2", 60, 0x71, {"\033[N", "\033[Z", "\033[l", nullptr, "\033[x"}},
    {4, "F3", "F3", 61, 0x72, {"\033[O", "\033[a", "\033[m", nullptr, "\033[y"}},
    {5, "F4", "F4", 62, 0x73, {"\033[P", "\033[b", "\033[n", nullptr, "\033[z"}},
    {6, "F5", "F5", 63, 0x74, {"\033[Q", "\033[c", "\033[o", nullptr, "\033[@"}},
    {7, "F6", "F6", 64, 0x75, {"\033[R", "\033[d", "\033[p", nullptr, "\033[["}},
    {8, "F7", "F7", 65, 0x76, {"\033[S", "\033[e", "\033[q", nullptr, "\033[\\"}},
    {9, "F8", "F8", 66, 0x77, {"\033[T", "\033[f", "\033[r", nullptr, "\033[]"}},
    {10, "F9", "F9", 67, 0x78, {"\033[U", "\033[g", "\033[s", nullptr, "\033[^"}},
    {11, "F10", "F10", 68, 0x79, {"\033[V", "\033[h", "\033[t", nullptr, "\033[_"}},
    {12, "F11", "F11", 87, 0x7A, {"\033[W", "\033[i", "\033[u", nullptr, "\033[`"}},
    {13, "F12", "F12", 88, 0x7B, {"\033[X", "\033[j", "\033[v", nullptr, "\033[{"}},
    {14, "\"IDB_UP\"\nUp\n", "Up", 0x148, 0x26, {"\033[A"}},
    {15, "\"IDB_DOWN\"\nDown\n", "Down", 0x150, 0x28, {"\033[B"}},
    {16, "\"IDB_LEFT\"\nLeft\n", "Left", 0x14B, 0x25, {"\033[D"}},
    {17, "\"IDB_RIGHT\"\nRight\n", "Right", 0x14D, 0x27, {"\033[C"}},
    {18, "Home", "Home", 0x147, 0x24, {"\033[H"}},
    {19, "End", "End", 0x14F, 0x23, {"\033[F"}},
    {20, "PgUp\nPage Up\n", "Page Up", 0x149, 0x21, {"\033[I"}},
    {21, "PgDn\nPage Down\n", "Page Down", 0x151, 0x22, {"\033[G"}},
    {22, "Ins\nInsert\n", "Insert", 0x152, 0x2D, {"\033[L"}},
    {23, "Del\nDelete\n", "Delete", 0x153, 0x2E, {"<DEL>"}},
    {24, "\"IDB_BACKSPACE\"\nBackspace\n", "Backspace", 14, 0x08, {"<BS>"}},
    {25, "Tab", "Tab", 15, 0x09, {"\t", "\033[Z"}},
    {26, "Ret\nReturn\n\"IDB_ENTER\"", "Return", 28, 0x0D, {"\r"}},
    {27, "Esc", "Esc", 1, 0x1B, {"\033"}},
};
// clang-format on

const qrt::emulations::ConsoleKeyboard kKeyboard(kKeys, std::size(kKeys), "SCO ANSI", "qrtsco.dll",
                                                 qrt::keymap::kWithBackspace | qrt::keymap::kWithEnter);
const ModuleResources kResources = kKeyboard.Resources();

} // namespace

QRT_MODULE_RESOURCES(kResources)
