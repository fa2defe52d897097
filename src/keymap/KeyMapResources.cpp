// The resources of the key-map library: its messages, the keyboard settings page and the page's icon.
#include "keymap/KeyMapResources.h"

#include <vector>

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowApi.h"

namespace {

const ResourceString kStrings[] = {
    {IDS_KEYMAP_LOAD_FAILED, "Failed to load %1 !!"},
    {IDS_KEYMAP_DEFAULTS_FAILED, "Failed to load default mapping from TE DLL."},
    {IDS_KEYMAP_TEMPFILE, "tempfile.zzk"},
    {IDS_KEYMAP_SAVE_FAILED, "Failed to save %1 !!"},
    {IDS_KEYMAP_DEFAULTS_NAME, "Keymap defaults"},
    {IDS_KEYMAP_NO_PROGRAM, "The keyboard mapping program (qrtkmap) is not installed, so the key map cannot "
                            "be edited here. The keyboard type and the Alt key setting still apply."},
    {IDS_KEYMAP_PAGE_CAPTION, "Keyboard"},
};

// Laid out by the windowing layer: the icon, the keyboard type with the Configure button beside it,
// and the Alt-key check box. The type controls and the check box are shown at initialisation.
const DialogItem kKeyboardItems[] = {
    {DialogControl::Static, IDC_KEYBOARD_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_KEYBOARD_TYPE_LABEL, "&Keyboard Type:", 0, 0, 0, 0, 0, true},
    {DialogControl::ComboBox, IDC_KEYBOARD_TYPE, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, 0, 0, true},
    {DialogControl::PushButton, IDC_KEYBOARD_CONFIGURE, "&Configure..."},
    {DialogControl::CheckBox, IDC_KEYBOARD_ALT_KEY, "&Process Terminal Alt Key", 0, 0, 0, 0, 0, true},
};
const DialogTemplate kKeyboardPage = [] {
    DialogTemplate page = MakeDialogTemplate("Keyboard", WS_CHILD, 0, 0, kKeyboardItems);
    page.fontName = "MS Sans Serif";
    return page;
}();

// Icon 129: a keyboard, 32 x 32 pixels, one character a pixel: 'k' black, 'g' grey, 'w' white, '.' clear.
const char* const kKeyboardIcon[32] = {
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "kggggggggggggggggggggggggggggggk",
    "kgwwkwwkwwkwwkwwkwwkwwkwwkwwkggk", "kgwwkwwkwwkwwkwwkwwkwwkwwkwwkggk",
    "kgkkkkkkkkkkkkkkkkkkkkkkkkkkkggk", "kggwwkwwkwwkwwkwwkwwkwwkwwkwwkgk",
    "kggwwkwwkwwkwwkwwkwwkwwkwwkwwkgk", "kggkkkkkkkkkkkkkkkkkkkkkkkkkkkgk",
    "kgwwwkwwkwwkwwkwwkwwkwwkwwwwwkgk", "kgwwwkwwkwwkwwkwwkwwkwwkwwwwwkgk",
    "kgkkkkkkkkkkkkkkkkkkkkkkkkkkkkgk", "kgwwwwkwwkwwkwwkwwkwwkwwkwwwwkgk",
    "kgwwwwkwwkwwkwwkwwkwwkwwkwwwwkgk", "kgkkkkkkkkkkkkkkkkkkkkkkkkkkkkgk",
    "kggggggkwwwwwwwwwwwwwwwkgggggggk", "kggggggkwwwwwwwwwwwwwwwkgggggggk",
    "kggggggkkkkkkkkkkkkkkkkkgggggggk", "kggggggggggggggggggggggggggggggk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "................................",
    "................................", "................................",
    "................................", "................................",
};

// The bytes of an icon file holding the picture as one 24-bit image with its mask.
std::vector<BYTE> EncodeIcon(const char* const (&rows)[32]) {
    const int size = 32;
    std::vector<BYTE> file;
    auto put16 = [&](WORD value) { file.insert(file.end(), {LOBYTE(value), HIBYTE(value)}); };
    auto put32 = [&](DWORD value) {
        put16(LOWORD(value));
        put16(HIWORD(value));
    };
    const DWORD imageSize = 40 + (size * 3 + 4) * size;
    put16(0);
    put16(1); // an icon
    put16(1); // one image
    file.insert(file.end(), {size, size, 0, 0});
    put16(1);
    put16(24);
    put32(imageSize);
    put32(6 + 16);
    put32(40);
    put32(size);
    put32(2 * size); // the colour rows and the mask rows
    put16(1);
    put16(24);
    file.resize(file.size() + 24, 0);
    for (int y = size - 1; y >= 0; --y) // rows bottom-up
        for (int x = 0; x < size; ++x) {
            const BYTE level = rows[y][x] == 'w' ? 255 : rows[y][x] == 'g' ? 160 : 0;
            file.insert(file.end(), {level, level, level});
        }
    for (int y = size - 1; y >= 0; --y) {
        DWORD bits = 0; // 1 = transparent, the leftmost pixel in the highest bit of the first byte
        for (int x = 0; x < size; ++x)
            if (rows[y][x] == '.')
                bits |= 0x80000000u >> x;
        file.insert(file.end(),
                    {HIBYTE(HIWORD(bits)), LOBYTE(HIWORD(bits)), HIBYTE(LOWORD(bits)), LOBYTE(LOWORD(bits))});
    }
    return file;
}

const std::vector<BYTE> kKeyboardIconData = EncodeIcon(kKeyboardIcon);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_KEYBOARD_SETTINGS), &kKeyboardPage, sizeof kKeyboardPage},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_KEYBOARD), kKeyboardIconData.data(), kKeyboardIconData.size()},
};

const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries, std::size(kEntries)};

} // namespace

QRT_MODULE_RESOURCES(kResources)
