// The terminal keyboard layout plug-in znlwykb: the Wyse ASCII keyboard (keyboard type "Wyse ASCII").
// Its string table names the Wyse keys and their default sequences per modifier block; its default map
// sends them from the PC keys (see kDefaultKeys). The host's function-key programs (a key character, the
// value, a terminator) arrive through ProgramTerminalKey. No exception leaves an export.
#include <algorithm>
#include <cstring>

#include "keymap/DefaultKeyMapTable.h"
#include "keymap/KeyboardLayoutExports.h"
#include "keymap/TerminalKeyboardResources.h"
#include "keymap/layouts/common/TerminalLayout.h"
#include "platform/Resources.h"
#include "platform/ui/KeyCodes.h"
#include "utils/CMapItem.h"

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
    {28, "Ins\nInsert"},
    {29, "Hme\nHome"},
    {30, "PUp\nPage Up"},
    {35, "Tab"},
    {48, "Ret\nReturn"},
    {49, "Del\nDelete"},
    {50, "Clr\nClear Line"},
    {51, "Page"},
    {52, "7\nKeypad 7"}, {53, "8\nKeypad 8"}, {54, "9\nKeypad 9"},
    {69, "4\nKeypad 4"}, {70, "5\nKeypad 5"}, {71, "6\nKeypad 6"},
    {85, "\"IDB_UP\"\nUp"},
    {86, "1\nKeypad 1"}, {87, "2\nKeypad 2"}, {88, "3\nKeypad 3"},
    {89, "Ent\nKeypad Enter"},
    {93, "Alt Gr"},
    {95, "\"IDB_LEFT\"\nLeft"},
    {96, "\"IDB_DOWN\"\nDown"},
    {97, "\"IDB_RIGHT\"\nRight"},
    {98, "0\nKeypad 0"},
    {99, "Del\nKeypad Delete"},
    // The keys of the picture that type what they show.
    {204, "`\nGrave"}, {205, "1"}, {206, "2"}, {207, "3"}, {208, "4"}, {209, "5"}, {210, "6"}, {211, "7"},
    {212, "8"}, {213, "9"}, {214, "0"}, {215, "-\nMinus"}, {216, "=\nEquals"}, {218, "Q"}, {219, "W"},
    {220, "E"}, {221, "R"}, {222, "T"}, {223, "Y"}, {224, "U"}, {225, "I"}, {226, "O"}, {227, "P"},
    {228, "[\nLeft Bracket"}, {229, "]\nRight Bracket"}, {230, "Caps\nCaps Lock"}, {231, "A"}, {232, "S"},
    {233, "D"}, {234, "F"}, {235, "G"}, {236, "H"}, {237, "J"}, {238, "K"}, {239, "L"},
    {240, ";\nSemicolon"}, {241, "'\nApostrophe"}, {243, "\\\nBack Slash"}, {244, "Z"}, {245, "X"},
    {246, "C"}, {247, "V"}, {248, "B"}, {249, "N"}, {250, "M"}, {251, ",\nComma"}, {252, ".\nPeriod"},
    {253, "/\nSlash"}, {254, "Shift\nRight Shift"}, {255, "Space"},
    {500, "PrtSc\nPrint Screen"},
    {501, "Alt Gr"},
    {600, "F13"}, {601, "F14"}, {602, "F15"}, {603, "F16"},
    {604, "Send"}, {605, "Set\nSetup"}, {606, "Brk\nBreak"}, {607, "Fct\nFunct"},
    {608, "Line INS Char"}, {609, "Line DEL Char"}, {610, "Scrn CLR Line"},
    {1001, "\033"},
    {1002, "\001@\r"}, {1003, "\001A\r"}, {1004, "\001B\r"}, {1005, "\001C\r"}, {1006, "\001D\r"},
    {1007, "\001E\r"}, {1008, "\001F\r"}, {1009, "\001G\r"}, {1010, "\001H\r"}, {1011, "\001I\r"},
    {1012, "\001J\r"}, {1013, "\001K\r"},
    {1027, "<BS>"}, {1028, "\033q"}, {1029, "\036"}, {1030, "\033J"}, {1035, "\t"}, {1048, "\n"},
    {1049, "\0177"}, {1050, "\033T"}, {1051, "\033K"},
    {1085, "<VT>"}, {1089, "\r"}, {1095, "<BS>"}, {1096, "\n"}, {1097, "<FF>"}, {1099, "\033W"},
    {1600, "\001L\r"}, {1601, "\001M\r"}, {1602, "\001N\r"}, {1603, "\001O\r"}, {1604, "\0337"},
    {1608, "\033Q"}, {1609, "\033W"}, {1610, "\033T"},
    {2002, "\001`\r"}, {2003, "\001a\r"}, {2004, "\001b\r"}, {2005, "\001c\r"}, {2006, "\001d\r"},
    {2007, "\001e\r"}, {2008, "\001f\r"}, {2009, "\001g\r"}, {2010, "\001h\r"}, {2011, "\001i\r"},
    {2012, "\001j\r"}, {2013, "\001k\r"},
    {2028, "\033r"}, {2029, "\033{"}, {2035, "\033I"}, {2048, "\r"}, {2049, "\0177"}, {2050, "\033Y"},
    {2051, "\033J"}, {2085, "<VT>"}, {2095, "<BS>"}, {2096, "\n"}, {2097, "<FF>"},
    {2600, "\001l\r"}, {2601, "\001m\r"}, {2602, "\001n\r"}, {2603, "\001o\r"},
    {2608, "\033E"}, {2609, "\033R"}, {2610, "\033Y"},
};
// clang-format on

using qrt::keymap::DefaultKey;
using qrt::keymap::kWithCtrl;
using qrt::keymap::kWithShift;

// The default map: every Wyse key that sends to the host, from a PC key.
// - F1 to F12 and with Shift the shifted F1 to F12; Ctrl with F1 to F4 gives F13 to F16, Ctrl+Shift
//   their shifted forms.
// - The arrows, plain and shifted; on the editing keys Ins/Repl (Insert), Home, Prev Page (Page Up), Page
//   (next page, Page Down), Clr Line/Clr Scrn (End) and Del Char/Del Line (Delete), each shifted as on the
//   Wyse; Ctrl+Insert is Ins Char/Ins Line.
// - Back Tab on Shift+Tab, Send on the keypad's /, Print on its *, Enter, and the keypad's editing and
//   cursor keys with NumLock off.
// clang-format off
const DefaultKey kDefaultKeys[] = {
    {59, 0x70, 0, "F1", "^A@\\r"}, {60, 0x71, 0, "F2", "^AA\\r"}, {61, 0x72, 0, "F3", "^AB\\r"},
    {62, 0x73, 0, "F4", "^AC\\r"}, {63, 0x74, 0, "F5", "^AD\\r"}, {64, 0x75, 0, "F6", "^AE\\r"},
    {65, 0x76, 0, "F7", "^AF\\r"}, {66, 0x77, 0, "F8", "^AG\\r"}, {67, 0x78, 0, "F9", "^AH\\r"},
    {68, 0x79, 0, "F10", "^AI\\r"}, {87, 0x7A, 0, "F11", "^AJ\\r"}, {88, 0x7B, 0, "F12", "^AK\\r"},
    {59, 0x70, kWithShift, "Shift-F1", "^A`\\r"}, {60, 0x71, kWithShift, "Shift-F2", "^Aa\\r"},
    {61, 0x72, kWithShift, "Shift-F3", "^Ab\\r"}, {62, 0x73, kWithShift, "Shift-F4", "^Ac\\r"},
    {63, 0x74, kWithShift, "Shift-F5", "^Ad\\r"}, {64, 0x75, kWithShift, "Shift-F6", "^Ae\\r"},
    {65, 0x76, kWithShift, "Shift-F7", "^Af\\r"}, {66, 0x77, kWithShift, "Shift-F8", "^Ag\\r"},
    {67, 0x78, kWithShift, "Shift-F9", "^Ah\\r"}, {68, 0x79, kWithShift, "Shift-F10", "^Ai\\r"},
    {87, 0x7A, kWithShift, "Shift-F11", "^Aj\\r"}, {88, 0x7B, kWithShift, "Shift-F12", "^Ak\\r"},
    {59, 0x70, kWithCtrl, "F13", "^AL\\r"}, {60, 0x71, kWithCtrl, "F14", "^AM\\r"},
    {61, 0x72, kWithCtrl, "F15", "^AN\\r"}, {62, 0x73, kWithCtrl, "F16", "^AO\\r"},
    {59, 0x70, kWithCtrl | kWithShift, "Shift-F13", "^Al\\r"},
    {60, 0x71, kWithCtrl | kWithShift, "Shift-F14", "^Am\\r"},
    {61, 0x72, kWithCtrl | kWithShift, "Shift-F15", "^An\\r"},
    {62, 0x73, kWithCtrl | kWithShift, "Shift-F16", "^Ao\\r"},
    {0x148, 0x26, 0, "Up", "^K"}, {0x150, 0x28, 0, "Down", "\\n"},
    {0x14B, 0x25, 0, "Left", "\\b"}, {0x14D, 0x27, 0, "Right", "^L"},
    {0x148, 0x26, kWithShift, "Shift-Up", "^K"}, {0x150, 0x28, kWithShift, "Shift-Down", "\\n"},
    {0x14B, 0x25, kWithShift, "Shift-Left", "\\b"}, {0x14D, 0x27, kWithShift, "Shift-Right", "^L"},
    {0x152, 0x2D, 0, "Insert", "\\Eq"}, {0x152, 0x2D, kWithShift, "Shift-Insert", "\\Er"},
    {0x152, 0x2D, kWithCtrl, "Line INS Char", "\\EQ"},
    {0x152, 0x2D, kWithCtrl | kWithShift, "Shift-Line INS Char", "\\EE"},
    {0x147, 0x24, 0, "Home", "^^"}, {0x147, 0x24, kWithShift, "Shift-Home", "\\E{"},
    {0x149, 0x21, 0, "Page Up", "\\EJ"}, {0x149, 0x21, kWithShift, "Shift-Page Up", "\\EJ"},
    {0x151, 0x22, 0, "Page", "\\EK"}, {0x151, 0x22, kWithShift, "Shift-Page", "\\EJ"},
    {0x14F, 0x23, 0, "Clear Line", "\\ET"}, {0x14F, 0x23, kWithShift, "Shift-Clear Line", "\\EY"},
    {0x153, 0x2E, 0, "Line DEL Char", "\\EW"}, {0x153, 0x2E, kWithShift, "Shift-Line DEL Char", "\\ER"},
    {15, 0x09, kWithShift, "Shift-Tab", "\\EI"},
    {0x135, 0x6F, 0, "Send", "\\E7"}, {55, 0x6A, 0, "Print", "\\EP"},
    {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
    // The keypad with NumLock off: the keys of the same places.
    {71, 0x24, 0, "Home", "^^"}, {72, 0x26, 0, "Up", "^K"}, {73, 0x21, 0, "Page Up", "\\EJ"},
    {75, 0x25, 0, "Left", "\\b"}, {77, 0x27, 0, "Right", "^L"}, {79, 0x23, 0, "Clear Line", "\\ET"},
    {80, 0x28, 0, "Down", "\\n"}, {81, 0x22, 0, "Page", "\\EK"}, {82, 0x2D, 0, "Insert", "\\Eq"},
    {83, 0x2E, 0, "Keypad Delete", "\\EW"},
};
// clang-format on

const std::string kDefaultMap = qrt::keymap::BuildDefaultKeyMap("Wyse ASCII", "qrtwy60.dll", "qrtkeyuk.dll",
                                                                kDefaultKeys, std::size(kDefaultKeys));

// The keyboard picture: the Wyse ASCII keyboard drawn on a PC's frame, F13 to F16 beside F12, Send, Set,
// Break and Funct above the keypad, the three editing keys down its right side; no Alt keys (Funct is
// its modifier): 101 keys. It has no lights.
using qrt::keymap::PictureKey;
// clang-format off
const PictureKey kPictureRows[][22] = {
    {{1, 4}, {0, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4},
     {12, 4}, {13, 4}, {600, 4}, {601, 4}, {602, 4}, {603, 4}},
    {{204, 4}, {205, 4}, {206, 4}, {207, 4}, {208, 4}, {209, 4}, {210, 4}, {211, 4}, {212, 4}, {213, 4},
     {214, 4}, {215, 4}, {216, 4}, {27, 8}, {28, 4}, {29, 4}, {30, 4}, {604, 4}, {605, 4}, {606, 4},
     {607, 4}},
    {{35, 6}, {218, 4}, {219, 4}, {220, 4}, {221, 4}, {222, 4}, {223, 4}, {224, 4}, {225, 4}, {226, 4},
     {227, 4}, {228, 4}, {229, 4}, {243, 6}, {49, 4}, {51, 4}, {50, 4}, {52, 4}, {53, 4}, {54, 4}, {608, 4}},
    {{230, 7}, {231, 4}, {232, 4}, {233, 4}, {234, 4}, {235, 4}, {236, 4}, {237, 4}, {238, 4}, {239, 4},
     {240, 4}, {241, 4}, {48, 9}, {0, 12}, {69, 4}, {70, 4}, {71, 4}, {609, 4}},
    {{16, 9}, {244, 4}, {245, 4}, {246, 4}, {247, 4}, {248, 4}, {249, 4}, {250, 4}, {251, 4}, {252, 4},
     {253, 4}, {254, 11}, {0, 4}, {85, 4}, {0, 4}, {86, 4}, {87, 4}, {88, 4}, {89, 4}},
    {{17, 6}, {0, 10}, {255, 28}, {0, 16}, {95, 4}, {96, 4}, {97, 4}, {98, 4}, {99, 4}, {610, 4}},
};
// clang-format on
const std::vector<qrt::keymap::ArchiveHotSpot> kHotSpotList = qrt::keymap::PictureRowHotSpots(kPictureRows);
const std::string kHotSpots = qrt::keymap::HotSpotArchive(kHotSpotList);
const std::vector<ResourceEntry> kEntries =
    qrt::keymap::TerminalKeyboardEntries(kHotSpotList, 0, kDefaultMap, kHotSpots);

const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries.data(), kEntries.size()};

CString LoadText(int id) {
    return qrt::keymap::LayoutText(GetModuleHandleFromAddress(kStrings), id);
}

// The PC keypad's keys read as the Wyse keys of the same place when NumLock is off.
int KeypadTextId(int keyId) {
    static constexpr std::pair<int, int> kPlaces[] = {{71, 29}, {72, 85}, {73, 30}, {75, 95}, {77, 97},
                                                      {79, 51}, {80, 96}, {81, 50}, {82, 28}, {83, 99}};
    return qrt::keymap::MappedKeyId(keyId, kPlaces);
}

struct FunctionKeyProgram {
    char key;
    int id;
    const char* defaultSequence; // with a NUL-free length given below
    int defaultLength;
};

// The key characters of the host's function-key programs: the key each names (id with its block) and
// the sequence an empty program restores.
const FunctionKeyProgram kPrograms[] = {
    {' ', 1, "\033", 1},
    {'%', 2001, "\033", 1},
    {'!', 35, "\t", 1},
    {'&', 2035, "\033I", 2},
    {'"', 27, "\b", 1},
    {'\'', 2027, "\b", 1},
    {'#', 49,
     "\x0F"
     "7",
     2},
    {'(', 2049,
     "\x0F"
     "7",
     2},
    {'$', 48, "\n", 1},
    {')', 2048, "\r", 1},
    {'*', 29, "\x1E", 1},
    {'/', 2029, "\033{", 2},
    {'+', 85, "\x0B", 1},
    {'0', 2085, "\x0B", 1},
    {',', 96, "\n", 1},
    {'1', 2096, "\n", 1},
    {'-', 95, "\b", 1},
    {'2', 2095, "\b", 1},
    {'.', 97, "\x0C", 1},
    {'3', 2097, "\x0C", 1},
    {'s', 89, "\r", 1},
    {'4', 2089, "\r", 1},
    {'q', 28, "\033q", 2},
    {'p', 2028, "\033r", 2},
    {'r', 51, "\033K", 2},
    {'w', 2051, "\033J", 2},
    {'\\', 50, "\033T", 2},
    {']', 2050, "\033Y", 2},
    {':', 30, "\033J", 2},
    {';', 2030, "\033J", 2},
    {'}', 610, "\033T", 2},
    {'z', 2610, "\033Y", 2},
};

// A function key's id and default (SOH, the key character, CR), or 0.
int FunctionKeyId(char key) {
    if (key == '@' || (key >= 'A' && key <= 'K'))
        return key == '@' ? 2 : key - 'A' + 3;
    if (key >= 'L' && key <= 'O')
        return 600 + (key - 'L');
    if (key == '`' || (key >= 'a' && key <= 'k'))
        return 2000 + (key == '`' ? 2 : key - 'a' + 3);
    if (key >= 'l' && key <= 'o')
        return 2600 + (key - 'l');
    return 0;
}

} // namespace

QRT_MODULE_RESOURCES(kResources)

extern "C" {

void GetKeyTextString(int keyId, CString& text, int /*numLock: the keyboard's own toggle counts*/) noexcept {
    try {
        text = LoadText((GetKeyState(VK_NUMLOCK) & 1) ? keyId : KeypadTextId(keyId));
    } catch (...) {
        text.clear();
    }
}

int IsKeypadKey(int keyId) noexcept {
    return qrt::keymap::IsPCKeypadScanCode(keyId);
}

void GetTerminalEscapeCode(int keyId, bool shift, bool ctrl, bool alt, CString& result) noexcept {
    try {
        static constexpr int kBlocks[8] = {1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000};
        const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
        result = qrt::keymap::LayoutSequenceToken(LoadText(keyId + kBlocks[modifiers]));
    } catch (...) {
        result.clear();
    }
}

int ProgramTerminalKey(CString& programming) noexcept {
    try {
        if (programming.empty())
            return -1;
        const char key = programming[0];
        // The value lies between the key character and the terminator.
        CString value =
            programming.size() > 2 ? programming.substr(1, programming.size() - 2) : CString();
        int id = FunctionKeyId(key);
        if (id != 0) {
            if (value.empty())
                value = CString("\x01") + key + "\r";
        } else {
            const auto* program = std::find_if(std::begin(kPrograms), std::end(kPrograms),
                                               [key](const FunctionKeyProgram& p) { return p.key == key; });
            if (program == std::end(kPrograms))
                return -1;
            id = program->id;
            if (value.empty())
                value.assign(program->defaultSequence, static_cast<size_t>(program->defaultLength));
        }
        programming = value;
        return id;
    } catch (...) {
        return -1;
    }
}

int ConfigureMapItem(CMapItem* item) noexcept {
    return qrt::keymap::MarkHostProgrammedFunctionKey(item);
}

} // extern "C"
