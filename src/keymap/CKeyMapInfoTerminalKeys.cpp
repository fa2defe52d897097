// The terminal's own programmable keys: their defaults from the terminal keyboard layout, the host's
// programming of them, and the key tokens of send strings.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyboardLayoutExports.h"
#include "platform/Resources.h"

namespace {

// Layout strings are read into 50-byte buffers, as the layouts' own exports do.
constexpr int kLayoutStringSize = 50;
// Key ids are scanned from 0 to 999, and the modifier blocks start at 1000, so a key's string
// under a shift state is at its id plus the block: key 42 with Ctrl is string 3042.
constexpr UINT kLastKeyId = 999;

// Shift state bits match ModifierPrefixEnd: 1 for Shift, 2 for Ctrl, 4 for Alt, so Ctrl-Alt-Shift
// is 7.
struct ModifierBlock {
    UINT block;
    int state;
    const char* prefix;
};

// The string blocks of a terminal keyboard layout, the shift state each stands for and the prefix that
// item texts give it; largest first, as a programmed key id is split.
constexpr ModifierBlock kBlocks[] = {
    {8000, 7, "Ctrl-Alt-Shift-"}, {7000, 6, "Ctrl-Alt-"}, {6000, 5, "Alt-Shift-"},
    {5000, 3, "Ctrl-Shift-"},     {4000, 4, "Alt-"},      {3000, 2, "Ctrl-"},
    {2000, 1, "Shift-"},          {1000, 0, ""},
};

// Each byte goes to toupper as unsigned char, so bytes above 127 are not passed as negative
// values.
CString Upper(CString text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A null text gives an empty result. Only spaces are dropped, not tabs: "Ctrl - F1" becomes
// "CTRL-F1".
CString UpperWithoutBlanks(LPCSTR text) {
    CString result;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != ' ')
            result += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return result;
}

// LoadString fills at most 49 characters plus the terminator. With no layout, or a string that is
// missing or empty, the length is 0, found is false and the result is empty.
CString LayoutString(HMODULE layout, UINT id, bool* found = nullptr) {
    char buffer[kLayoutStringSize] = {};
    const int length = layout ? LoadString(layout, id, buffer, sizeof buffer) : 0;
    if (found)
        *found = length > 0;
    return CString(buffer, static_cast<size_t>(length));
}

// The end of the last modifier prefix of an upper-cased description, and the state the prefixes give.
size_t ModifierPrefixEnd(const CString& description, int* state) {
    // Each prefix is searched with rfind, and the end taken is the furthest one, so the order of
    // prefixes does not matter: "CTRL-ALT-F1" gives end 9 and state 6, leaving "F1".
    static constexpr struct {
        const char* text;
        int bit;
    } kPrefixes[] = {{"SHIFT-", 1}, {"CTRL-", 2}, {"ALT-", 4}};
    size_t end = 0;
    int bits = 0;
    for (const auto& prefix : kPrefixes) {
        const size_t at = description.rfind(prefix.text);
        if (at == CString::npos)
            continue;
        bits |= prefix.bit;
        end = std::max(end, at + std::strlen(prefix.text));
    }
    if (state)
        *state = bits;
    return end;
}

// The whole-sequence tokens of the layouts' string tables.
CString ReplaceSequenceToken(const CString& sequence) {
    // Only a sequence that is exactly one token is replaced. "<BLANK>" becomes empty, and any
    // other text comes back unchanged.
    if (sequence == "<VT>")
        return "\x0B";
    if (sequence == "<FF>")
        return "\x0C";
    if (sequence == "<BS>")
        return "\x08";
    if (sequence == "<DEL>")
        return "\x7F";
    if (sequence == "<BLANK>")
        return {};
    return sequence;
}

} // namespace

// The map is cleared first, so without a layout module it stays empty.
void CKeyMapInfo::LoadDefaultKeyMap() {
    m_terminalKeys.ClearAll();
    if (!m_hTermKeyboardDLL)
        return;
    for (UINT id = 0; id <= kLastKeyId; ++id) {
        bool found = false;
        CString name = LayoutString(m_hTermKeyboardDLL, id, &found);
        if (!found)
            continue;
        // The key's name is the first line of its string, upper-cased; a string with no line feed
        // is taken whole.
        name = Upper(name.substr(0, name.find('\n')));
        bool known = false;
        // Only the even entries of staticMutilsKeysSave are compared, and the scan stops at an
        // entry that starts with a terminator; a name not listed there gets no mappings.
        for (size_t i = 0; staticMutilsKeysSave[i][0] != '\0' && !known; i += 2)
            known = name == staticMutilsKeysSave[i];
        if (!known)
            continue;
        // All eight blocks are tried, and each one is present in kBlocks, so the find_if always
        // finds an entry.
        for (UINT block = 1000; block <= 8000; block += 1000) {
            CString sequence = LayoutString(m_hTermKeyboardDLL, id + block, &found);
            const auto entry = std::find_if(std::begin(kBlocks), std::end(kBlocks),
                                            [block](const ModifierBlock& b) { return b.block == block; });
            // A mapping already made for the same name and state is kept, so the lowest key id
            // with a given name wins.
            if (!found || m_terminalKeys.FindMapping(name.c_str(), entry->state))
                continue;
            auto mapping = std::make_unique<CSingleTerminalKeyMapping>();
            mapping->m_strIdentifier = name;
            mapping->m_nShiftState = entry->state;
            mapping->m_Sequence.SetSequence(sequence.c_str(), TRUE, FALSE);
            // Defaults start with the host direction; ProgramKey replaces it with the direction it
            // is given.
            mapping->m_dwProgramValue = CMapItem::directionHost;
            m_terminalKeys.Add(mapping.release());
        }
    }
}

// The layout's exported ProgramTerminalKey turns the host's string into a key id, and 0 or less
// means nothing is changed. The function returns 0 on every path.
int CKeyMapInfo::ProgramKey(LPCSTR keyString, unsigned long direction) {
    auto program = reinterpret_cast<PFN_ProgramTerminalKey>(TermKeyboardProc("ProgramTerminalKey"));
    if (!program || !keyString)
        return 0;
    CString value = keyString;
    const int id = program(value);
    if (id <= 0)
        return 0;

    UINT keyId = static_cast<UINT>(id);
    int state = 0;
    CString prefix;
    // kBlocks runs largest first, so the first block not above the id wins: 5042 becomes key 42,
    // state 3, "Ctrl-Shift-". The 1000 block is skipped, so an id below 2000 is used whole with
    // state 0.
    for (const ModifierBlock& entry : kBlocks) {
        if (entry.block >= 2000 && keyId >= entry.block) {
            keyId -= entry.block;
            state = entry.state;
            prefix = entry.prefix;
            break;
        }
    }
    // The name is the second line of the key's string, or the first line when the second is empty;
    // a string without a line feed is used whole. For example, "F1\nPF1" gives "PF1".
    const CString text = LayoutString(m_hTermKeyboardDLL, keyId);
    CString name = text;
    const size_t lineFeed = text.find('\n');
    if (lineFeed != CString::npos) {
        const size_t end = text.find('\n', lineFeed + 1);
        name = text.substr(lineFeed + 1, end == CString::npos ? CString::npos : end - lineFeed - 1);
        if (name.empty())
            name = text.substr(0, lineFeed);
    }

    // The value is bytes as the host sent them: kept as bytes, so that a "^" or "\" in it stays itself.
    if (CSingleTerminalKeyMapping* mapping = m_terminalKeys.FindMapping(Upper(name).c_str(), state)) {
        mapping->m_Sequence.SetSequence(value.c_str(), FALSE, FALSE);
        mapping->m_dwProgramValue = direction;
    }
    // Items are matched by their text, ignoring case, against the prefix plus the name, for
    // example "CTRL-SHIFT-PF1".
    const CString title = Upper(prefix + name);
    for (const auto& record : m_mapData) {
        for (int i = 0; i < record->GetMapItemArraySize(); ++i) {
            CMapItem* item = record->GetMapItem(i);
            if (Upper(item->GetText()) != title)
                continue;
            // try_emplace stores only the first value saved for an item, so reprogramming keeps
            // the user's own value rather than an earlier host value.
            m_hostProgrammed.try_emplace(item, UserValue{item->GetReadableSequence(), item->GetDirection()});
            item->SetSequence(value.c_str(), FALSE);
            item->SetDirection(direction);
        }
    }
    return 0;
}

// With blanks removed, "Shift - F5" becomes "SHIFT-F5", which is looked up as name "F5" with state
// 1.
CSingleTerminalKeyMapping* CKeyMapInfo::LookUpKeyByDescription(LPCSTR description) const {
    const CString text = UpperWithoutBlanks(description);
    int state = 0;
    const size_t end = ModifierPrefixEnd(text, &state);
    return m_terminalKeys.FindMapping(text.substr(end).c_str(), state);
}

// The modifiers are dropped and the state is ignored. Only the first record whose PC key text
// matches is used, and its terminal-key and sequence items are joined. An unknown key leaves out
// empty, yet the result is still TRUE.
BOOL CKeyMapInfo::LookUpKeyMapDataEscSequenceByDescription(LPCSTR description, CString& out) const {
    out.clear();
    const CString text = UpperWithoutBlanks(description);
    const CString keyName = text.substr(ModifierPrefixEnd(text, nullptr));
    for (const auto& record : m_mapData) {
        if (Upper(GetPCKeyText(record.get())) != keyName)
            continue;
        for (int i = 0; i < record->GetMapItemArraySize(); ++i) {
            const CMapItem* item = record->GetMapItem(i);
            if (item->GetType() == CMapItem::typeTerminalKey || item->GetType() == CMapItem::typeSequence)
                out += item->GetRealSequence();
        }
        break;
    }
    return TRUE;
}

// "<KEY(d)>" and "<PCKEY(d)>" tokens are replaced in order of position: "A<KEY(Shift-F5)>B"
// becomes "A", then the F5 sequence with Shift, then "B".
void CKeyMapInfo::DeTokenizeSendKeys(CString& text) const {
    static constexpr const char kKeyToken[] = "<KEY(";
    static constexpr const char kPCKeyToken[] = "<PCKEY(";
    CString output;
    CString rest = text;
    for (;;) {
        const size_t key = rest.find(kKeyToken);
        const size_t pcKey = rest.find(kPCKeyToken);
        if (key == CString::npos && pcKey == CString::npos)
            break;
        const bool isPCKey = pcKey != CString::npos && (key == CString::npos || pcKey < key);
        const size_t start = isPCKey ? pcKey : key;
        output += rest.substr(0, start);
        // sizeof counts the terminator, hence the -1. The token's opening is removed before the
        // ')' is looked for, so every pass consumes text and the loop ends.
        rest.erase(0, start + (isPCKey ? sizeof kPCKeyToken : sizeof kKeyToken) - 1);

        const size_t close = rest.find(')');
        // A token with no ')' leaves "!!ERROR!!", and the scan goes on in the text that follows.
        if (close == CString::npos) {
            output += "!!ERROR!!";
            continue;
        }
        const CString description = rest.substr(0, close);
        rest.erase(0, close + 1);
        // A PC key takes the key map data's sequence first and falls back to the terminal key. A
        // KEY token whose key is unknown adds nothing.
        if (isPCKey) {
            CString sequence;
            LookUpKeyMapDataEscSequenceByDescription(description.c_str(), sequence);
            if (sequence.empty())
                if (const CSingleTerminalKeyMapping* mapping = LookUpKeyByDescription(description.c_str()))
                    sequence = mapping->m_Sequence.GetRealSequence();
            output += sequence;
        } else if (const CSingleTerminalKeyMapping* mapping = LookUpKeyByDescription(description.c_str())) {
            output += ReplaceSequenceToken(mapping->m_Sequence.GetRealSequence());
        }
        // One space before the '>' is allowed, so "<KEY(F1) >" and "<KEY(F1)>" are both consumed
        // whole.
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (!rest.empty() && rest[0] == '>')
            rest.erase(0, 1);
    }
    // Text after the last token is appended unchanged.
    text = output + rest;
}
