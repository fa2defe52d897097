// The VT420's device control strings: macros (DECDMAC) and their invocation, soft characters and
// user-defined keys with modifiers; and the parsing of a host's key programming for the key map.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "emulations/common/EmulationExports.h"
#include "emulations/vt420/CVT420TE.h"
#include "engine/CGenTePage.h"
#include "engine/ITeKeyMap.h"

namespace {

// The value of one hexadecimal digit in either case, or -1 for any other byte.
int HexValue(BYTE b) {
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

// Hexadecimal data with optional repeats ("!" count ";" pairs ";"): false on a bad character, a
// dangling digit or a result longer than limit.
bool DecodeHexGroups(const BYTE* bytes, int count, std::size_t limit, std::string* out) {
    int k = 0;
    while (k < count) {
        int repeat = 1;
        if (bytes[k] == '!') {
            ++k;
            int value = 0;
            int digits = 0;
            // At most six digits are read, so a repeat count stays below a million; a seventh
            // digit then fails the check for ';'.
            while (k < count && bytes[k] >= '0' && bytes[k] <= '9' && digits < 6) {
                value = value * 10 + (bytes[k++] - '0');
                ++digits;
            }
            if (k >= count || bytes[k] != ';')
                return false;
            ++k;
            // A count of 0 or none ("!;") repeats once.
            repeat = std::max(value, 1);
        }
        std::string group;
        // A group runs until ';' or the next '!'; "!3;41;42" gives "A" three times, then "B",
        // making "AAAB".
        while (k < count && bytes[k] != ';' && bytes[k] != '!') {
            const int high = HexValue(bytes[k]);
            // A digit with no partner reads as -1, so an odd-length group fails.
            const int low = k + 1 < count ? HexValue(bytes[k + 1]) : -1;
            if (high < 0 || low < 0)
                return false;
            group += static_cast<char>(high * 16 + low);
            k += 2;
        }
        if (k < count && bytes[k] == ';')
            ++k;
        // The room left is limit less what out already holds (never below 0); a group that
        // repeated would overrun it fails the whole string.
        if (group.size() * static_cast<std::size_t>(repeat) > limit - std::min(limit, out->size()))
            return false;
        for (int i = 0; i < repeat; ++i)
            *out += group;
    }
    return true;
}

struct UserKey {
    int number;
    const char* vtName;
    const char* pcName;
};

// DEC key numbers with their names on a VT-style and a PC-style keyboard (nullptr: no such key).
constexpr UserKey kUserKeys[] = {
    {11, "F1", "F1"},         {12, "F2", "F2"},         {13, "F3", "F3"},       {14, "F4", "F4"},
    {15, "F5", "F5"},         {17, "F6", "F6"},         {18, "F7", "F7"},       {19, "F8", "F8"},
    {20, "F9", "F9"},         {21, "F10", "F10"},       {23, "F11", "F11"},     {24, "F12", "F12"},
    {25, "F13", "ALT-F3"},    {26, "F14", "ALT-F4"},    {28, "HELP", "ALT-F5"}, {29, "DO", "ALT-F6"},
    {31, "F17", "ALT-F7"},    {32, "F18", "ALT-F8"},    {33, "F19", "ALT-F9"},  {34, "F20", "ALT-F10"},
    {35, nullptr, "ALT-F11"}, {36, nullptr, "ALT-F12"},
};

} // namespace

// The two VT420 strings are taken here; every other string goes to the VT320 handling.
int CVT420TE::HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters,
                                        BYTE* bytes, int* count) {
    // DECDMAC: parameters are macro number, erase control and encoding.
    if (intermediate == '!' && final == 'z')
        return DefineMacro(data, bytes, count, parameters[0], parameters[1], parameters[2]);
    if (intermediate == 0 && final == '|')
        return ProcessFunctionKeys(data, bytes, count, parameters[0], parameters[1], parameters[2]);
    return CVT320TE::HandleDeviceControlString(data, intermediate, final, parameters, bytes, count);
}

// Returns 1 and sets *count to 0 on success, or TE_ESC_UNKNOWN for a bad macro number, erase
// control, encoding or content.
int CVT420TE::DefineMacro(CTeData*, BYTE* bytes, int* count, int macro, int erase, int encoding) {
    if (macro < 0 || macro >= kMacros)
        return TE_ESC_UNKNOWN;
    // Erasing is done before the content is checked, so a refused definition still leaves its
    // macro, or all of them, empty.
    if (erase == 1) {
        for (std::string& m : m_Macros)
            m.clear();
    } else if (erase == 0 || erase == -1) {
        m_Macros[static_cast<std::size_t>(macro)].clear();
    } else {
        return TE_ESC_UNKNOWN;
    }
    std::size_t used = 0;
    for (const std::string& m : m_Macros)
        used += m.size();
    // Free space is counted after erasing, so a redefined macro's old text does not count against
    // its new one.
    const std::size_t space = kMacroSpace - std::min<std::size_t>(used, kMacroSpace);
    std::string value;
    if (encoding == 1) {
        if (!DecodeHexGroups(bytes, *count, space, &value))
            return TE_ESC_UNKNOWN;
    } else if (encoding == 0 || encoding == -1) {
        // Text encoding keeps only graphic bytes, 0x20-0x7E and 0xA0 and above, and drops the
        // rest.
        for (int k = 0; k < *count; ++k) {
            const BYTE b = bytes[k];
            if ((b >= 0x20 && b <= 0x7E) || b >= 0xA0)
                value += static_cast<char>(b);
        }
        if (value.size() > space)
            return TE_ESC_UNKNOWN;
    } else {
        return TE_ESC_UNKNOWN;
    }
    m_Macros[static_cast<std::size_t>(macro)] = value;
    *count = 0;
    return 1;
}

void CVT420TE::InvokeMacro(CTeData* data, int macro) {
    // The depth cap stops a macro that invokes itself: each level outputs its text, then the
    // innermost invocation is refused.
    if (macro < 0 || macro >= kMacros || m_nMacroDepth >= kMaxMacroDepth)
        return;
    const std::string& text = m_Macros[static_cast<std::size_t>(macro)];
    if (text.empty())
        return;
    // The macro's bytes are output from the host, handled where the invocation stood. A sequence left
    // unfinished at the macro's end goes with it.
    std::vector<BYTE> bytes(text.begin(), text.end());
    // The bytes are a copy, so a definition made by the macro's own output cannot change what is
    // being read.
    ++m_nMacroDepth;
    CheckOutput(data, bytes.data(), static_cast<int>(bytes.size()));
    --m_nMacroDepth;
    // Discards any sequence the macro left unfinished, so it does not join the host's next bytes.
    RemoveSaveBuffer();
}

int CVT420TE::ProcessFunctionKeys(CTeData* data, BYTE* bytes, int* count, int clear, int lock, int modifier) {
    // The key names depend on the key map's style: with no key map the VT-style names are used.
    const bool pc = data->m_pKeyMap != nullptr && data->m_pKeyMap->IsPCKeyboardStyle();
    // Only an explicit clear-all empties the keys, and it also lifts the lock; an absent parameter
    // clears nothing.
    if (clear == 0) {
        // The keys a clear-all empties: F1-F12 on both styles, then SHIFT-, ALT- and ALT-SHIFT-
        // forms on PC style, or F13-F20 with HELP and DO and their SHIFT- forms on VT style.
        std::vector<std::string> names;
        for (int i = 1; i <= 12; ++i)
            names.push_back("F" + std::to_string(i));
        if (pc) {
            for (const char* prefix : {"SHIFT-", "ALT-", "ALT-SHIFT-"})
                for (int i = 1; i <= 12; ++i)
                    names.push_back(prefix + std::string("F") + std::to_string(i));
        } else {
            for (const char* name : {"F13", "F14", "HELP", "DO", "F17", "F18", "F19", "F20"})
                names.push_back(name);
            for (int i = 1; i <= 14; ++i)
                names.push_back("SHIFT-F" + std::to_string(i));
            for (const char* name :
                 {"SHIFT-HELP", "SHIFT-DO", "SHIFT-F17", "SHIFT-F18", "SHIFT-F19", "SHIFT-F20"})
                names.push_back(name);
        }
        for (const std::string& name : names)
            ProgramKey(data, name.c_str(), "");
        m_bUDKLock = 0;
    }
    if (m_bUDKLock)
        return TE_ESC_UNKNOWN; // definitions refused while locked
    // On PC style modifier 1 means none, 3 ALT-, 4 ALT-SHIFT- and any other SHIFT-; on VT style
    // anything but 1 means SHIFT-.
    std::string prefix;
    if (pc)
        prefix = modifier == 1 ? "" : modifier == 3 ? "ALT-" : modifier == 4 ? "ALT-SHIFT-" : "SHIFT-";
    else
        prefix = modifier == 1 ? "" : "SHIFT-";
    const int length = *count;
    int k = 0;
    int result = 1;
    while (k < length) {
        int number = 0;
        int digits = 0;
        // Each definition is a key number of up to four digits, '/', then hex pairs up to ';'.
        while (k < length && bytes[k] >= '0' && bytes[k] <= '9' && digits < 4) {
            number = number * 10 + (bytes[k++] - '0');
            ++digits;
        }
        const UserKey* key = nullptr;
        // A key number found in no entry, or with no name in this style (35 on VT style), ends the
        // string.
        for (const UserKey& candidate : kUserKeys) {
            if (candidate.number == number)
                key = &candidate;
        }
        const char* name = key == nullptr ? nullptr : pc ? key->pcName : key->vtName;
        // The first bad definition stops parsing; keys defined before it stay defined, e.g.
        // "11/61;16/62;12/63" programs F1 only.
        if (digits == 0 || name == nullptr || k >= length || bytes[k] != '/') {
            result = TE_ESC_UNKNOWN;
            break;
        }
        ++k;
        const int start = k;
        while (k < length && bytes[k] != ';')
            ++k;
        std::string value;
        const int digitsInValue = k - start;
        // An even count keeps bytes[i + 1] within the value, and the value may hold at most
        // kMaxKeyBytes bytes.
        bool good = digitsInValue % 2 == 0 && digitsInValue / 2 <= kMaxKeyBytes;
        for (int i = start; good && i < k; i += 2) {
            const int high = HexValue(bytes[i]);
            const int low = HexValue(bytes[i + 1]);
            good = high >= 0 && low >= 0;
            value += static_cast<char>(high * 16 + low);
        }
        if (!good) {
            result = TE_ESC_UNKNOWN;
            break;
        }
        // On a PC keyboard the ALT- keys already name their modifier.
        const std::string full = std::string(name).rfind("ALT-", 0) == 0 ? std::string(name) : prefix + name;
        // PC-style "ALT-F3" stays as it is under any modifier, while VT-style F13 with modifier 2
        // becomes "SHIFT-F13".
        ProgramKey(data, full.c_str(), value.c_str());
        if (k < length)
            ++k;
    }
    // Only an explicit lock parameter of 0 locks the keys.
    if (lock == 0)
        m_bUDKLock = 1;
    *count = length - k;
    // The lock is applied even after a failure; *count is left holding the bytes not parsed.
    return result;
}

namespace {

struct KeyCode {
    const char* name;
    int code;
};

constexpr KeyCode kFunctionKeys[] = {
    {"F1", 1},    {"F2", 2},  {"F3", 3},   {"F4", 4},   {"F5", 5},   {"F6", 6},   {"F7", 7},
    {"F8", 8},    {"F9", 9},  {"F10", 10}, {"F11", 11}, {"F12", 12}, {"F13", 13}, {"F14", 14},
    {"HELP", 15}, {"DO", 29}, {"F17", 30}, {"F18", 31}, {"F19", 19}, {"F20", 20},
};

constexpr KeyCode kOtherKeys[] = {
    {"PF1", 42},     {"PF2", 43},     {"PF3", 44},           {"PF4", 45},      {"KP0", 107},
    {"KP1", 101},    {"KP2", 102},    {"KP3", 103},          {"KP4", 82},      {"KP5", 83},
    {"KP6", 84},     {"KP7", 63},     {"KP8", 64},           {"KP9", 65},      {"KPDECIMAL", 108},
    {"KPCOMMA", 94}, {"KPMINUS", 66}, {"ALT-KPMINUS", 4066}, {"KPENTER", 104}, {"UP", 81},
    {"DOWN", 99},    {"LEFT", 98},    {"RIGHT", 100},
};

} // namespace

// Returns the key code a host's key programming names, or -1 when it names no key of this
// emulation.
int VT420ProgramTerminalKey(CString& programming) {
    CString name;
    if (!qrt::emulations::SplitKeyProgramming(programming, true, &name))
        return -1;
    // Keypad, PF and cursor keys come first, by exact name.
    if (const int code = qrt::emulations::NamedKeyCode(name, kOtherKeys); code >= 0)
        return code;
    if (name == "ALT-SHIFT_HELP")
        return 6015;
    struct Prefix {
        const char* text;
        int block;
    };
    // Order matters: "ALT-SHIFT-" must come before "ALT-", which would leave "SHIFT-F1" as an
    // unknown base; the empty prefix matches last.
    static const Prefix kPrefixes[] = {{"ALT-SHIFT-", 6000}, {"SHIFT-", 2000}, {"ALT-", 4000}, {"", 0}};
    for (const Prefix& prefix : kPrefixes) {
        // Each prefix adds its block to the base key's code, so "SHIFT-DO" gives 29 + 2000 = 2029.
        if (name.rfind(prefix.text, 0) != 0)
            continue;
        const CString base = name.substr(std::strlen(prefix.text));
        for (const KeyCode& key : kFunctionKeys) {
            if (base == key.name)
                return key.code + prefix.block;
        }
        // The first matching prefix decides; an unknown base is not retried under a shorter
        // prefix.
        return -1;
    }
    return -1;
}
