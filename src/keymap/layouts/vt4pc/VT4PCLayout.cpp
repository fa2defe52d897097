// The terminal keyboard layout plug-in qrtvt4pc: the VT keyboard laid out on a PC keyboard (keyboard
// type "VT420 PC"). Its string table names the VT keys (id = the layout's key number) and gives their
// sequences per modifier block (id + 1000 plain, + 2000 Shift, ...); its default map sends those keys
// from the PC keys in their places (see kDefaultKeys). No exception leaves an export.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "keymap/DefaultKeyMapTable.h"
#include "keymap/KeyboardLayoutExports.h"
#include "keymap/TerminalKeyboardResources.h"
#include "keymap/layouts/common/TerminalLayout.h"
#include "platform/Resources.h"
#include "platform/ui/KeyCodes.h"

namespace {

// clang-format off
const ResourceString kStrings[] = {
    {1, "Esc\nEscape"},
    {2, "F1"}, {3, "F2"}, {4, "F3"}, {5, "F4"}, {6, "F5"}, {7, "F6"}, {8, "F7"}, {9, "F8"}, {10, "F9"},
    {11, "F10"}, {12, "F11"}, {13, "F12"},
    {16, "Shift"},
    {17, "Ctrl"},
    {18, "Alt"},
    {27, "\"IDB_BACKSPACE\"\nBackspace"},
    {28, "Ins\nInsert Here"},
    {29, "Fnd\nFind"},
    {30, "Prv\nPrev Screen"},
    {32, "/\nKeypad /"},
    {33, "*\nKeypad *"},
    {34, "-\nKeypad -"},
    {43, "Ret\nReturn\n\"IDB_ENTER\""},
    {49, "Rem\nRemove"},
    {50, "Nxt\nNext Screen"},
    {51, "Sel\nSelect"},
    {52, "7\nKeypad 7"},
    {53, "8\nKeypad 8"},
    {54, "9\nKeypad 9"},
    {55, "+\nKeypad +"},
    {69, "4\nKeypad 4"},
    {70, "5\nKeypad 5"},
    {71, "6\nKeypad 6"},
    {85, "\"IDB_UP\"\nUp"},
    {86, "1\nKeypad 1"},
    {87, "2\nKeypad 2"},
    {88, "3\nKeypad 3"},
    {89, "Ent\nKeypad Enter\n\"IDB_KEYPAD\""},
    {95, "\"IDB_LEFT\"\nLeft"},
    {96, "\"IDB_DOWN\"\nDown"},
    {97, "\"IDB_RIGHT\"\nRight"},
    {98, "0\nKeypad 0"},
    {99, ".\nKeypad ."},
    {115, "Del\nKeypad Delete"},
    {116, "Ins\nKeypad Insert"},
    {117, "End\nKeypad End"},
    {118, "\"IDB_DOWN\"\nKeypad Down"},
    {119, "PgDn\nKeypad Next"},
    {120, "\"IDB_LEFT\"\nKeypad Left"},
    {121, "\"IDB_RIGHT\"\nKeypad Right"},
    {122, "Hme\nKeypad Home"},
    {123, "\"IDB_UP\"\nKeypad Up"},
    {124, "PgUp\nKeypad Prior"},
    // The keys of the picture that type what they show.
    {201, "Num\nNum Lock"}, {202, "Scroll\nScroll Lock"}, {203, "Pause"}, {204, "`\nGrave"}, {205, "1"},
    {206, "2"}, {207, "3"}, {208, "4"}, {209, "5"}, {210, "6"}, {211, "7"}, {212, "8"}, {213, "9"},
    {214, "0"}, {215, "-\nMinus"}, {216, "=\nEquals"}, {217, "Tab"}, {218, "Q"}, {219, "W"}, {220, "E"},
    {221, "R"}, {222, "T"}, {223, "Y"}, {224, "U"}, {225, "I"}, {226, "O"}, {227, "P"},
    {228, "[\nLeft Bracket"}, {229, "]\nRight Bracket"}, {230, "Caps\nCaps Lock"}, {231, "A"}, {232, "S"},
    {233, "D"}, {234, "F"}, {235, "G"}, {236, "H"}, {237, "J"}, {238, "K"}, {239, "L"},
    {240, ";\nSemicolon"}, {241, "'\nApostrophe"}, {242, "#\nHash"}, {243, "\\\nBack Slash"}, {244, "Z"},
    {245, "X"}, {246, "C"}, {247, "V"}, {248, "B"}, {249, "N"}, {250, "M"}, {251, ",\nComma"},
    {252, ".\nPeriod"}, {253, "/\nSlash"}, {254, "Shift\nRight Shift"}, {255, "Space"},
    {256, "Ctrl\nRight Ctrl"}, {257, ",\nKeypad ,"},
    {500, "PrtSc\nPrint Screen"},
    {501, "Alt Gr"},
    {1001, "\033"},
    {1002, "\033OP"}, {1003, "\033OQ"}, {1004, "\033OR"}, {1005, "\033OS"}, {1006, "None"},
    {1007, "\033[17~"}, {1008, "\033[18~"}, {1009, "\033[19~"}, {1010, "\033[20~"}, {1011, "\033[21~"},
    {1012, "\033[23~"}, {1013, "\033[24~"},
    {1027, "<DEL>"},
    {1028, "\033[2~"}, {1029, "\033[1~"}, {1030, "\033[5~"},
    {1032, "/"}, {1033, "*"}, {1034, "-"},
    {1043, "\r"},
    {1049, "\033[3~"},
    {1050, "\033[6~"}, {1051, "\033[4~"},
    {1052, "7"}, {1053, "8"}, {1054, "9"}, {1055, "+"},
    {1069, "4"}, {1070, "5"}, {1071, "6"},
    {1085, "\033[A"},
    {1086, "1"}, {1087, "2"}, {1088, "3"}, {1089, "\r"},
    {1095, "\033[D"}, {1096, "\033[B"}, {1097, "\033[C"},
    {1098, "0"}, {1099, "."},
    {1115, "\033[3~"}, {1116, "\033[2~"}, {1117, "\033[4~"}, {1118, "\033[B"}, {1119, "\033[6~"},
    {1120, "\033[D"}, {1121, "\033[C"}, {1122, "\033[1~"}, {1123, "\033[A"}, {1124, "\033[5~"},
    // With Shift, Alt or both, F1 to F10 are the VT function keys F11 to F20 (F13, F14, Help, Do, F17 to
    // F20 from F3 on); F11 and F12 stay themselves.
    {2002, "\033[23~"}, {2003, "\033[24~"}, {2004, "\033[25~"}, {2005, "\033[26~"}, {2006, "\033[28~"},
    {2007, "\033[29~"}, {2008, "\033[31~"}, {2009, "\033[32~"}, {2010, "\033[33~"}, {2011, "\033[34~"},
    {2012, "\033[23~"}, {2013, "\033[24~"},
    {2027, "<BS>"},
    {2085, "\033[A"}, {2095, "\033[D"}, {2096, "\033[B"}, {2097, "\033[C"},
    {3027, "<BS>"},
    {3085, "\033[A"}, {3095, "\033[D"}, {3096, "\033[B"}, {3097, "\033[C"},
    {4002, "\033[23~"}, {4003, "\033[24~"}, {4004, "\033[25~"}, {4005, "\033[26~"}, {4006, "\033[28~"},
    {4007, "\033[29~"}, {4008, "\033[31~"}, {4009, "\033[32~"}, {4010, "\033[33~"}, {4011, "\033[34~"},
    {4012, "\033[23~"}, {4013, "\033[24~"},
    {4034, "-"},
    {6002, "\033[23~"}, {6003, "\033[24~"}, {6004, "\033[25~"}, {6005, "\033[26~"}, {6006, "\033[28~"},
    {6007, "\033[29~"}, {6008, "\033[31~"}, {6009, "\033[32~"}, {6010, "\033[33~"}, {6011, "\033[34~"},
    {6012, "\033[23~"}, {6013, "\033[24~"},
};
// clang-format on

using qrt::keymap::DefaultKey;
using qrt::keymap::kNumLockStateBit;
using qrt::keymap::kWithAlt;
using qrt::keymap::kWithCtrl;
using qrt::keymap::kWithShift;

// The default map, 105 records: every VT key from the PC key in its place.
// - F1 to F12 plain and with Shift, Alt and Alt+Shift: the 48 combinations that the host's user-defined
//   keys name on a PC keyboard. F1-F4 are PF1-PF4, F5 is Break (it sends nothing), F6-F12 themselves;
//   with a modifier F1-F10 are F11-F20 (Shift+F3 is F13, Shift+F5 Help, Shift+F6 Do) and F11, F12 stay
//   themselves. Alt combinations reach the map once the session processes the terminal's Alt key.
// - The editing keypad (Insert Here, Find, Prev Screen, Remove, Select, Next Screen) on the six PC
//   editing keys; the arrows, also with Shift and Ctrl, which a VT arrow ignores (so the host's cursor-key
//   mode reaches all three); Backspace is the VT's DEL key, with Shift or Ctrl BS.
// - The keypad with NumLock on and off, named as the host's keypad modes program them; / * - + and
//   Enter, and Alt with - for the VT keypad's minus.
// - The control codes that a VT keyboard gives with Ctrl and Space or the digits 2 to 8.
// clang-format off
const DefaultKey kDefaultKeys[] = {
    // scan code, virtual key, modifiers, VT key, sequence
    {59, 0x70, 0, "F1", "\\EOP"}, {60, 0x71, 0, "F2", "\\EOQ"}, {61, 0x72, 0, "F3", "\\EOR"},
    {62, 0x73, 0, "F4", "\\EOS"}, {63, 0x74, 0, "F5", ""}, {64, 0x75, 0, "F6", "\\E[17~"},
    {65, 0x76, 0, "F7", "\\E[18~"}, {66, 0x77, 0, "F8", "\\E[19~"}, {67, 0x78, 0, "F9", "\\E[20~"},
    {68, 0x79, 0, "F10", "\\E[21~"}, {87, 0x7A, 0, "F11", "\\E[23~"}, {88, 0x7B, 0, "F12", "\\E[24~"},
    {59, 0x70, kWithShift, "Shift-F1", "\\E[23~"}, {60, 0x71, kWithShift, "Shift-F2", "\\E[24~"},
    {61, 0x72, kWithShift, "Shift-F3", "\\E[25~"}, {62, 0x73, kWithShift, "Shift-F4", "\\E[26~"},
    {63, 0x74, kWithShift, "Shift-F5", "\\E[28~"}, {64, 0x75, kWithShift, "Shift-F6", "\\E[29~"},
    {65, 0x76, kWithShift, "Shift-F7", "\\E[31~"}, {66, 0x77, kWithShift, "Shift-F8", "\\E[32~"},
    {67, 0x78, kWithShift, "Shift-F9", "\\E[33~"}, {68, 0x79, kWithShift, "Shift-F10", "\\E[34~"},
    {87, 0x7A, kWithShift, "Shift-F11", "\\E[23~"}, {88, 0x7B, kWithShift, "Shift-F12", "\\E[24~"},
    {59, 0x70, kWithAlt, "Alt-F1", "\\E[23~"}, {60, 0x71, kWithAlt, "Alt-F2", "\\E[24~"},
    {61, 0x72, kWithAlt, "Alt-F3", "\\E[25~"}, {62, 0x73, kWithAlt, "Alt-F4", "\\E[26~"},
    {63, 0x74, kWithAlt, "Alt-F5", "\\E[28~"}, {64, 0x75, kWithAlt, "Alt-F6", "\\E[29~"},
    {65, 0x76, kWithAlt, "Alt-F7", "\\E[31~"}, {66, 0x77, kWithAlt, "Alt-F8", "\\E[32~"},
    {67, 0x78, kWithAlt, "Alt-F9", "\\E[33~"}, {68, 0x79, kWithAlt, "Alt-F10", "\\E[34~"},
    {87, 0x7A, kWithAlt, "Alt-F11", "\\E[23~"}, {88, 0x7B, kWithAlt, "Alt-F12", "\\E[24~"},
    {59, 0x70, kWithAlt | kWithShift, "Alt-Shift-F1", "\\E[23~"},
    {60, 0x71, kWithAlt | kWithShift, "Alt-Shift-F2", "\\E[24~"},
    {61, 0x72, kWithAlt | kWithShift, "Alt-Shift-F3", "\\E[25~"},
    {62, 0x73, kWithAlt | kWithShift, "Alt-Shift-F4", "\\E[26~"},
    {63, 0x74, kWithAlt | kWithShift, "Alt-Shift-F5", "\\E[28~"},
    {64, 0x75, kWithAlt | kWithShift, "Alt-Shift-F6", "\\E[29~"},
    {65, 0x76, kWithAlt | kWithShift, "Alt-Shift-F7", "\\E[31~"},
    {66, 0x77, kWithAlt | kWithShift, "Alt-Shift-F8", "\\E[32~"},
    {67, 0x78, kWithAlt | kWithShift, "Alt-Shift-F9", "\\E[33~"},
    {68, 0x79, kWithAlt | kWithShift, "Alt-Shift-F10", "\\E[34~"},
    {87, 0x7A, kWithAlt | kWithShift, "Alt-Shift-F11", "\\E[23~"},
    {88, 0x7B, kWithAlt | kWithShift, "Alt-Shift-F12", "\\E[24~"},
    {0x152, 0x2D, 0, "Insert Here", "\\E[2~"}, {0x147, 0x24, 0, "Find", "\\E[1~"},
    {0x149, 0x21, 0, "Prev Screen", "\\E[5~"}, {0x153, 0x2E, 0, "Remove", "\\E[3~"},
    {0x14F, 0x23, 0, "Select", "\\E[4~"}, {0x151, 0x22, 0, "Next Screen", "\\E[6~"},
    {0x148, 0x26, 0, "Up", "\\E[A"}, {0x150, 0x28, 0, "Down", "\\E[B"},
    {0x14B, 0x25, 0, "Left", "\\E[D"}, {0x14D, 0x27, 0, "Right", "\\E[C"},
    {0x148, 0x26, kWithShift, "Up", "\\E[A"}, {0x150, 0x28, kWithShift, "Down", "\\E[B"},
    {0x14B, 0x25, kWithShift, "Left", "\\E[D"}, {0x14D, 0x27, kWithShift, "Right", "\\E[C"},
    {0x148, 0x26, kWithCtrl, "Up", "\\E[A"}, {0x150, 0x28, kWithCtrl, "Down", "\\E[B"},
    {0x14B, 0x25, kWithCtrl, "Left", "\\E[D"}, {0x14D, 0x27, kWithCtrl, "Right", "\\E[C"},
    {14, 0x08, 0, "Backspace", "\\0177"}, {14, 0x08, kWithShift, "Shift-Backspace", "\\b"},
    {14, 0x08, kWithCtrl, "Ctrl-Backspace", "\\b"},
    // The keypad with NumLock on: its digits; with NumLock off: the cursor and editing keys.
    {71 | kNumLockStateBit, 0x67, 0, "Keypad 7", "7"}, {72 | kNumLockStateBit, 0x68, 0, "Keypad 8", "8"},
    {73 | kNumLockStateBit, 0x69, 0, "Keypad 9", "9"}, {75 | kNumLockStateBit, 0x64, 0, "Keypad 4", "4"},
    {76 | kNumLockStateBit, 0x65, 0, "Keypad 5", "5"}, {77 | kNumLockStateBit, 0x66, 0, "Keypad 6", "6"},
    {79 | kNumLockStateBit, 0x61, 0, "Keypad 1", "1"}, {80 | kNumLockStateBit, 0x62, 0, "Keypad 2", "2"},
    {81 | kNumLockStateBit, 0x63, 0, "Keypad 3", "3"}, {82 | kNumLockStateBit, 0x60, 0, "Keypad 0", "0"},
    {83 | kNumLockStateBit, 0x6E, 0, "Keypad .", "."},
    {71, 0x24, 0, "Keypad Home", "\\E[1~"}, {72, 0x26, 0, "Up", "\\E[A"},
    {73, 0x21, 0, "Keypad Prior", "\\E[5~"}, {75, 0x25, 0, "Left", "\\E[D"},
    {76, 0x0C, 0, "Keypad 5", "5"}, {77, 0x27, 0, "Right", "\\E[C"},
    {79, 0x23, 0, "Keypad End", "\\E[4~"}, {80, 0x28, 0, "Down", "\\E[B"},
    {81, 0x22, 0, "Keypad Next", "\\E[6~"}, {82, 0x2D, 0, "Keypad Insert", "\\E[2~"},
    {83, 0x2E, 0, "Keypad Delete", "\\E[3~"},
    {0x135, 0x6F, 0, "Keypad /", "/"}, {55, 0x6A, 0, "Keypad *", "*"}, {74, 0x6D, 0, "Keypad -", "-"},
    {78, 0x6B, 0, "Keypad +", "+"}, {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
    {74, 0x6D, kWithAlt, "Alt-Keypad -", "-"},
    {57, 0x20, kWithCtrl, "Ctrl-Space", "\\0"}, {3, 0x32, kWithCtrl, "Ctrl-2", "\\0"},
    {4, 0x33, kWithCtrl, "Ctrl-3", "\\E"}, {5, 0x34, kWithCtrl, "Ctrl-4", "^\\"},
    {6, 0x35, kWithCtrl, "Ctrl-5", "^]"}, {7, 0x36, kWithCtrl, "Ctrl-6", "^^"},
    {8, 0x37, kWithCtrl, "Ctrl-7", "^_"}, {9, 0x38, kWithCtrl, "Ctrl-8", "\\0177"},
};
// clang-format on

const std::string kDefaultMap = qrt::keymap::BuildDefaultKeyMap("VT420 PC", "qrtvt420.dll", "qrtkeyuk.dll",
                                                                kDefaultKeys, std::size(kDefaultKeys));

// The keyboard picture: a UK PC keyboard with the VT keys in their places (the keypad's top row is
// Num Lock and the VT keypad's / * -, and the VT keypad's comma sits beside 6 where the PC has the lower
// half of its tall +): 103 keys. It has no lights.
using qrt::keymap::PictureKey;
// clang-format off
const PictureKey kPictureRows[][22] = {
    {{1, 4}, {0, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4},
     {12, 4}, {13, 4}, {500, 4}, {202, 4}, {203, 4}},
    {{204, 4}, {205, 4}, {206, 4}, {207, 4}, {208, 4}, {209, 4}, {210, 4}, {211, 4}, {212, 4}, {213, 4},
     {214, 4}, {215, 4}, {216, 4}, {27, 8}, {28, 4}, {29, 4}, {30, 4}, {201, 4}, {32, 4}, {33, 4}, {34, 4}},
    {{217, 6}, {218, 4}, {219, 4}, {220, 4}, {221, 4}, {222, 4}, {223, 4}, {224, 4}, {225, 4}, {226, 4},
     {227, 4}, {228, 4}, {229, 4}, {43, 6}, {49, 4}, {51, 4}, {50, 4}, {52, 4}, {53, 4}, {54, 4}, {55, 4}},
    {{230, 7}, {231, 4}, {232, 4}, {233, 4}, {234, 4}, {235, 4}, {236, 4}, {237, 4}, {238, 4}, {239, 4},
     {240, 4}, {241, 4}, {242, 4}, {0, 17}, {69, 4}, {70, 4}, {71, 4}, {257, 4}},
    {{16, 5}, {243, 4}, {244, 4}, {245, 4}, {246, 4}, {247, 4}, {248, 4}, {249, 4}, {250, 4}, {251, 4},
     {252, 4}, {253, 4}, {254, 11}, {0, 4}, {85, 4}, {0, 4}, {86, 4}, {87, 4}, {88, 4}, {89, 4}},
    {{17, 6}, {0, 4}, {18, 6}, {255, 28}, {501, 6}, {0, 4}, {256, 6}, {95, 4}, {96, 4}, {97, 4}, {98, 8},
     {99, 4}},
};
// clang-format on
const std::vector<qrt::keymap::ArchiveHotSpot> kHotSpotList = qrt::keymap::PictureRowHotSpots(kPictureRows);
const std::string kHotSpots = qrt::keymap::HotSpotArchive(kHotSpotList);
const std::vector<ResourceEntry> kEntries = qrt::keymap::TerminalKeyboardEntries(
    kHotSpotList, qrt::keymap::kWithBackspace | qrt::keymap::kWithKeypad, kDefaultMap, kHotSpots);

const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries.data(), kEntries.size()};

HMODULE Self() {
    return GetModuleHandleFromAddress(kStrings);
}

CString LoadText(int id) {
    return qrt::keymap::LayoutText(Self(), id);
}

bool NumLockOn() {
    return (GetKeyState(VK_NUMLOCK) & 1) != 0;
}

// Without NumLock the VT keypad's keys are the editing keys of the same place.
int NumLockAdjusted(int keyId) {
    static constexpr std::pair<int, int> kEditing[] = {{52, 122}, {53, 123}, {54, 124}, {69, 120}, {71, 121},
                                                       {86, 117}, {87, 118}, {88, 119}, {98, 116}, {99, 115}};
    return qrt::keymap::MappedKeyId(keyId, kEditing);
}

// The PC keypad's keys (scan codes) read as the VT keys of the same place when NumLock is off.
int KeypadTextId(int keyId) {
    static constexpr std::pair<int, int> kPlaces[] = {{71, 29}, {72, 85}, {73, 30}, {75, 95}, {77, 97},
                                                      {79, 51}, {80, 96}, {81, 50}, {82, 28}, {83, 115}};
    return qrt::keymap::MappedKeyId(keyId, kPlaces);
}

struct ProgrammableKey {
    const char* name;
    int id;
};

// clang-format off
constexpr ProgrammableKey kProgrammableKeys[] = {
    {"F1", 2}, {"F2", 3}, {"F3", 4}, {"F4", 5}, {"F5", 6}, {"F6", 7}, {"F7", 8}, {"F8", 9}, {"F9", 10},
    {"F10", 11}, {"F11", 12}, {"F12", 13},
    {"KP0", 98}, {"KP1", 86}, {"KP2", 87}, {"KP3", 88}, {"KP4", 69}, {"KP5", 70}, {"KP6", 71}, {"KP7", 52},
    {"KP8", 53}, {"KP9", 54}, {"KPDECIMAL", 99}, {"KPMINUS", 34}, {"ALT-KPMINUS", 4034}, {"KPSLASH", 32},
    {"KPMULT", 33}, {"KPPLUS", 55}, {"KPENTER", 89}, {"KPDEL", 115}, {"KPINSERT", 116}, {"KPEND", 117},
    {"KPDOWN", 118}, {"KPNEXT", 119}, {"KPLEFT", 120}, {"KPRIGHT", 121}, {"KPHOME", 122}, {"KPUP", 123},
    {"KPPRIOR", 124}, {"UP", 85}, {"DOWN", 96}, {"LEFT", 95}, {"RIGHT", 97},
};
// clang-format on

int KeyId(CString name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Function keys take a modifier prefix.
    static constexpr std::pair<const char*, int> kPrefixes[] = {
        {"ALT-SHIFT-", 6000}, {"SHIFT-ALT-", 6000}, {"SHIFT-", 2000}, {"ALT-", 4000}};
    for (const auto& [prefix, block] : kPrefixes) {
        const size_t length = std::strlen(prefix);
        if (name.compare(0, length, prefix) != 0)
            continue;
        const CString key = name.substr(length);
        for (int f = 1; f <= 12; ++f)
            if (key == "F" + std::to_string(f))
                return block + f + 1;
    }
    for (const ProgrammableKey& key : kProgrammableKeys)
        if (name == key.name)
            return key.id;
    return 0;
}

} // namespace

QRT_MODULE_RESOURCES(kResources)

extern "C" {

void GetKeyTextString(int keyId, CString& text, int /*numLock: the keyboard's own toggle counts*/) noexcept {
    try {
        text = LoadText(NumLockOn() ? keyId : KeypadTextId(keyId));
    } catch (...) {
        text.clear();
    }
}

int IsKeypadKey(int keyId) noexcept {
    return qrt::keymap::IsPCKeypadScanCode(keyId);
}

void GetNumlockAdjustedScanCode(int* keyId, int numLockOn) noexcept {
    if (keyId && !numLockOn)
        *keyId = NumLockAdjusted(*keyId);
}

int IsPCKeyboardStyle() noexcept {
    return 1;
}

void GetTerminalEscapeCode(int keyId, bool shift, bool ctrl, bool alt, CString& result) noexcept {
    try {
        if (!NumLockOn())
            keyId = NumLockAdjusted(keyId);
        static constexpr int kBlocks[8] = {1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000};
        const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
        result = qrt::keymap::LayoutSequenceToken(LoadText(keyId + kBlocks[modifiers]));
    } catch (...) {
        result.clear();
    }
}

int ProgramTerminalKey(CString& programming) noexcept {
    try {
        const size_t apostrophe = programming.find('\'');
        if (apostrophe == CString::npos)
            return -1;
        const CString rest = programming.substr(apostrophe + 1);
        // The value ends at the text's last character, an apostrophe, which must be its first.
        if (rest.empty() || rest.find('\'') != rest.size() - 1)
            return -1;
        const int id = KeyId(programming.substr(0, apostrophe));
        programming = rest.substr(0, rest.size() - 1);
        return id;
    } catch (...) {
        return -1;
    }
}

} // extern "C"
