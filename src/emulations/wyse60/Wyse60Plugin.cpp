// The exports of plug-in qrtwy60: the constructor at ordinal 1 that binds the process's one Wyse 60
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's
// function-key program, the default sizes, the clearing of the screen with both reserved lines and the
// marking of the function keys of a key map. Its resources are the keys' names and default sequences,
// the default key map and the keyboard picture with its hot spots. No exception leaves these functions.
#include <array>
#include <cstring>

#include "emulations/common/EmulationExports.h"
#include "emulations/wyse60/CWyse60TE.h"
#include "keymap/DefaultKeyMapTable.h"
#include "keymap/TerminalKeyboardResources.h"
#include "keymap/layouts/common/TerminalLayout.h"
#include "platform/Resources.h"
#include "utils/CMapItem.h"

namespace {

// The emulator of the whole process: every session that runs the Wyse 60 emulation shares it.
CWyse60TE g_emulator;

// clang-format off
const ResourceString kStrings[] = {
    {1, "Esc\nEscape\n"},
    {2, "F1"}, {3, "F2"}, {4, "F3"}, {5, "F4"}, {6, "F5"}, {7, "F6"}, {8, "F7"}, {9, "F8"}, {10, "F9"},
    {11, "F10"}, {12, "F11"}, {13, "F12"},
    {27, "\"IDB_BACKSPACE\"\nBackspace\n"},
    {28, "Ins\nInsert\n"},
    {29, "Hme\nHome\n"},
    {30, "Repl\nReplace\n"},
    {35, "Tab"},
    {48, "Ret\nReturn\n\"IDB_ENTER\""},
    {49, "Del\nDelete\n"},
    {50, "Clr\nClear Line\n"},
    {51, "Page"},
    {85, "\"IDB_UP\"\nUp\n"},
    {89, "Ent\nKeypad Enter\n"},
    {95, "\"IDB_LEFT\"\nLeft\n"},
    {96, "\"IDB_DOWN\"\nDown\n"},
    {97, "\"IDB_RIGHT\"\nRight\n"},
    {1001, "\033"},
    {1002, "\001@\r"}, {1003, "\001A\r"}, {1004, "\001B\r"}, {1005, "\001C\r"}, {1006, "\001D\r"},
    {1007, "\001E\r"}, {1008, "\001F\r"}, {1009, "\001G\r"}, {1010, "\001H\r"}, {1011, "\001I\r"},
    {1012, "\001J\r"}, {1013, "\001K\r"},
    {1027, "<BS>"}, {1028, "\033q"}, {1029, "\036"}, {1030, "\033J"}, {1035, "\t"}, {1048, "\r"},
    {1049, "\0177"}, {1050, "\033T"}, {1051, "\033K"},
    {1085, "<VT>"}, {1089, "\r"}, {1095, "<BS>"}, {1096, "\n"}, {1097, "<FF>"},
    {2001, "\033"},
    {2002, "\001`\r"}, {2003, "\001a\r"}, {2004, "\001b\r"}, {2005, "\001c\r"}, {2006, "\001d\r"},
    {2007, "\001e\r"}, {2008, "\001f\r"}, {2009, "\001g\r"}, {2010, "\001h\r"}, {2011, "\001i\r"},
    {2012, "\001j\r"}, {2013, "\001k\r"},
    {2027, "<BS>"}, {2028, "\033r"}, {2029, "\033{"}, {2030, "\033J"}, {2035, "\033I"}, {2048, "\r"},
    {2049, "\0177"}, {2050, "\033Y"}, {2051, "\033K"},
    {2085, "<VT>"}, {2089, "\r"}, {2095, "<BS>"}, {2096, "\n"}, {2097, "<FF>"},
};
// clang-format on

using qrt::keymap::DefaultKey;
using qrt::keymap::kWithShift;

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
    {0x148, 0x26, 0, "Up", "^K"}, {0x150, 0x28, 0, "Down", "\\n"},
    {0x14B, 0x25, 0, "Left", "\\b"}, {0x14D, 0x27, 0, "Right", "^L"},
    {0x152, 0x2D, 0, "Insert", "\\Eq"}, {0x147, 0x24, 0, "Home", "^^"},
    {0x11C, 0x0D, 0, "Keypad Enter", "\\r"},
};
// clang-format on

const std::string& DefaultKeyMap() {
    static const std::string bytes = qrt::keymap::BuildDefaultKeyMap(
        "Wyse ASCII", "qrtwy60.dll", "qrtkeyuk.dll", kDefaultKeys, std::size(kDefaultKeys));
    return bytes;
}

const std::vector<ResourceEntry>& Entries() {
    // The keyboard picture: one key area per named key, in rows of eighteen.
    static const std::vector<qrt::keymap::ArchiveHotSpot> hotSpots =
        qrt::keymap::NamedKeyHotSpots(kStrings, std::size(kStrings), 18);
    static const std::string hotSpotArchive = qrt::keymap::HotSpotArchive(hotSpots);
    static const std::vector<ResourceEntry> entries = qrt::keymap::TerminalKeyboardEntries(
        hotSpots, qrt::keymap::kWithBackspace | qrt::keymap::kWithKeypad | qrt::keymap::kWithEnter,
        DefaultKeyMap(), hotSpotArchive);
    return entries;
}

const ResourceEntry* EntriesOnDemand(std::size_t* count) {
    *count = Entries().size();
    return Entries().data();
}

const ModuleResources kResources = {kStrings, std::size(kStrings), nullptr, 0, &EntriesOnDemand};

// The keys with a default sequence say in the other six modifier blocks (Ctrl, Alt and their mixes) that
// they send nothing there: "None", as the keyboard mapping program shows it.
constexpr UINT kKeysWithSequences[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 27,
                                       28, 29, 30, 35, 48, 49, 50, 51, 85, 89, 95, 96, 97};
constexpr auto kUnsetBlocks = [] {
    std::array<ResourceString, 6 * std::size(kKeysWithSequences)> rows{};
    std::size_t n = 0;
    for (UINT block = 3000; block <= 8000; block += 1000)
        for (const UINT key : kKeysWithSequences)
            rows[n++] = {block + key, "None"};
    return rows;
}();
const ModuleResources kUnsetBlockResources = {kUnsetBlocks.data(), kUnsetBlocks.size(), nullptr, 0};

// The designators of the host's function-key programs: the key code and the default sequence.
struct KeyDefault {
    char designator;
    int code;
    const char* sequence;
    std::size_t length;
};

// clang-format off
const KeyDefault kKeyDefaults[] = {
    {' ', 1, "\033", 1},        {'%', 2001, "\033", 1},
    {'!', 35, "\t", 1},         {'&', 2035, "\033I", 2},
    {'"', 27, "\b", 1},         {'\'', 2027, "\b", 1},
    {'#', 49, "\x0F\x37", 2},   {'(', 2049, "\x0F\x37", 2},
    {'$', 48, "\r", 1},         {')', 2048, "\r", 1},
    {'*', 29, "\x1E", 1},       {'/', 2029, "\033{", 2},
    {'+', 85, "\x0B", 1},       {'0', 2085, "\x0B", 1},
    {',', 96, "\n", 1},         {'1', 2096, "\n", 1},
    {'-', 95, "\b", 1},         {'2', 2095, "\b", 1},
    {'.', 97, "\x0C", 1},       {'3', 2097, "\x0C", 1},
    {'s', 89, "\r", 1},         {'4', 2089, "\r", 1},
    {'q', 28, "\033q", 2},      {'p', 2028, "\033r", 2},
    {'r', 51, "\033K", 2},      {'w', 2051, "\033K", 2},
    {'5', 49, "\033W", 2},      {'6', 2049, "\033R", 2},
    {'\\', 50, "\033T", 2},     {']', 2050, "\033Y", 2},
    {':', 30, "\033J", 2},      {';', 2030, "\033J", 2},
};
// clang-format on

void Wyse60GetTerminalEscapeCode(HMODULE module, int keyIndex, bool shift, bool ctrl, bool alt,
                                 CString& result) {
    static constexpr UINT kBlocks[8] = {1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000};
    const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
    char buffer[50] = {};
    const int length =
        LoadString(module, kBlocks[modifiers] + static_cast<UINT>(keyIndex), buffer, sizeof buffer);
    result.assign(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
    static constexpr std::pair<const char*, char> kTokens[] = {
        {"<VT>", 0x0B}, {"<FF>", 0x0C}, {"<BS>", 0x08}, {"<DEL>", 0x7F}, {"<BLANK>", 0x00}};
    for (const auto& [token, byte] : kTokens) {
        if (result == token) {
            result.assign(1, byte);
            break;
        }
    }
}

int Wyse60ProgramTerminalKey(CString& programming) {
    if (programming.empty())
        return -1;
    const char designator = programming[0];
    programming = programming.size() > 2 ? programming.substr(1, programming.size() - 2) : CString();
    int code = -1;
    CString sequence;
    if (designator == '@' || (designator >= 'A' && designator <= 'K')) {
        code = designator == '@' ? 2 : designator - 'A' + 3;
    } else if (designator == '`' || (designator >= 'a' && designator <= 'k')) {
        code = 2000 + (designator == '`' ? 2 : designator - 'a' + 3);
    } else {
        for (const KeyDefault& key : kKeyDefaults) {
            if (key.designator == designator) {
                code = key.code;
                sequence.assign(key.sequence, key.length);
                break;
            }
        }
    }
    if (code < 0)
        return -1;
    if (programming.empty())
        programming = sequence.empty() ? CString{'\x01', designator, '\r'} : sequence;
    return code;
}

// Both reserved lines: the status line below the screen and the label line above it.
void Wyse60ClearScreenAndStatusLines(CTeData* data) {
    qrt::emulations::ClearScreenAndStatusLine(data);
    data->ClearLine(0, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
}

} // namespace

QRT_MODULE_RESOURCES(kResources)
QRT_MODULE_MORE_RESOURCES(kUnsetBlockResources)

QRT_EMULATION_EXPORTS(g_emulator, ConstructTerm, Wyse60GetTerminalEscapeCode, Wyse60ProgramTerminalKey,
                      CWyse60TE::SetDefaultValues, Wyse60ClearScreenAndStatusLines)

extern "C" {

int ConfigureMapItem(CMapItem* item) noexcept {
    return qrt::keymap::MarkHostProgrammedFunctionKey(item);
}

} // extern "C"
