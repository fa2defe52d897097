// The VT220 emulator's character sets (G0-G3, GL and GR, the supplemental set, national and
// multinational modes), binding and reset, its table actions, reports and typed characters.
#include "emulations/vt220/CVT220TE.h"

#include <algorithm>
#include <cstdio>

#include "charsets/CharacterSets.h"
#include "engine/CGenTePage.h"
#include "platform/Beep.h"

namespace {

// Mapping name used for G2, G3 and GR by default, and for the '<' designation when no national set
// is named.
constexpr const char* kSupplementalName = "DEC Supplemental Graphics";

} // namespace

// The emulator starts with 8-bit controls and with the supplemental set as G2, G3 and GR (GR
// invoked from set 2). The G pointers only alias the table m_pSupplemental owns. One soft-font
// character object is made per slot, coded from kFirstSoftChar upward.
CVT220TE::CVT220TE() : m_pSupplemental(std::make_unique<CUnicodeMapping>(kSupplementalName)) {
    m_bEightBit = 1;
    m_RunRules = RunRules::VT220;
    m_pG2 = m_pG3 = m_pGR = m_pSupplemental.get();
    m_nGRSet = 2;
    for (int k = 0; k < kSoftChars; ++k)
        m_SoftChars[static_cast<std::size_t>(k)] = std::make_unique<CSoftFontChar>(kFirstSoftChar + k);
}

// Each set is freed, so tables allocated per designation are deleted while shared ones are only
// forgotten.
CVT220TE::~CVT220TE() {
    for (int set = 0; set < 4; ++set)
        FreeSet(set);
    m_pGL = m_pGR = nullptr;
}

// ---- Character sets ----

bool CVT220TE::IsSharedTable(const CUnicodeMapping* table) const {
    // Null and the tables the emulator holds in its own members count as shared. Any other table
    // was made with new by LoadUnicodeTable and belongs to its slot, so only those are deleted.
    return table == nullptr || table == m_pSpecialGraphics.get() || table == m_pAscii.get() ||
           table == m_pSupplemental.get() || table == m_pKeyboard.get();
}

// Returns the slot itself so callers can reassign it. Any value other than 0-2 selects G3, e.g. 7
// gives G3.
CUnicodeMapping*& CVT220TE::SetTable(int set) {
    switch (set) {
    case 0:
        return m_pG0;
    case 1:
        return m_pG1;
    case 2:
        return m_pG2;
    default:
        return m_pG3;
    }
}

BYTE& CVT220TE::SetDesignatorRef(int set) {
    switch (set) {
    case 0:
        return m_cG0Designator;
    case 1:
        return m_cG1Designator;
    case 2:
        return m_cG2Designator;
    default:
        return m_cG3Designator;
    }
}

// The const accessors reuse the same switch, so a set number outside 0-3 maps the same way here.
CUnicodeMapping* CVT220TE::GetSet(int set) const {
    return const_cast<CVT220TE*>(this)->SetTable(set);
}

BYTE CVT220TE::GetDesignator(int set) const {
    return const_cast<CVT220TE*>(this)->SetDesignatorRef(set);
}

// An index outside 0 to kSoftChars-1 gives nullptr rather than an element.
const CSoftFontChar* CVT220TE::GetSoftChar(int index) const {
    return index >= 0 && index < kSoftChars ? m_SoftChars[static_cast<std::size_t>(index)].get() : nullptr;
}

// Frees the table in one slot only if it is owned, clears the slot and clears its supplemental
// flag. A shared table is left alive but the slot is still set to null, so callers must put a
// table back.
void CVT220TE::FreeSet(int set) {
    CUnicodeMapping*& table = SetTable(set);
    if (!IsSharedTable(table)) {
        // GL and GR never keep a freed table: they follow the next designation.
        if (m_pGL == table)
            m_pGL = m_pAscii.get();
        if (m_pGR == table)
            m_pGR = m_pAscii.get();
        delete table;
    }
    table = nullptr;
    m_bSupplemental[static_cast<std::size_t>(set)] = 0;
}

void CVT220TE::FreeG0Table() {
    FreeSet(0);
}
void CVT220TE::FreeG1Table() {
    FreeSet(1);
}
void CVT220TE::FreeG2Table() {
    FreeSet(2);
}
void CVT220TE::FreeG3Table() {
    FreeSet(3);
}

// Designators known to the VT100 come first. '<' builds a supplemental mapping named by the
// national set, or by the default name when none is set. The result is 7-bit when that name is a
// DOS code page or national mode is 2, and 8-bit otherwise. 'd' gives the downloaded-font mapping.
// A new table is owned by the slot it is designated into, and an unknown designator gives nullptr.
CUnicodeMapping* CVT220TE::LoadUnicodeTable(CTeData* data, BYTE designator) {
    if (CUnicodeMapping* table = CVT100TE::LoadUnicodeTable(designator))
        return table;
    if (designator == '<') {
        const CString name = data != nullptr ? data->m_strNationalSet : CString();
        auto* table = new CUnicodeMapping(name.empty() ? kSupplementalName : name.c_str());
        const bool sevenBit =
            (!name.empty() && IsDOSCodePage(name)) || (data != nullptr && data->m_nNationalMode == 2);
        m_bEightBit = sevenBit ? 0 : 1;
        return table;
    }
    if (designator == 'd')
        return new CUnicodeMapping("DEC_DOWNLOAD");
    return nullptr;
}

// The old table is freed only if it differs from the new one, so designating the same table again
// keeps it. If the set is the one invoked into GL or GR, that pointer and designator follow at
// once. A GL designation also sets the character-set text to the designator, e.g. '0' gives "0".
void CVT220TE::DesignateSet(CTeData* data, int set, CUnicodeMapping* table, BYTE designator) {
    CUnicodeMapping*& slot = SetTable(set);
    if (slot != table)
        FreeSet(set);
    slot = table;
    SetDesignatorRef(set) = designator;
    if (m_nGLSet == set) {
        m_pGL = table;
        m_cGLDesignator = designator;
        if (data != nullptr)
            data->m_strCharacterSetText = CString(1, static_cast<char>(designator));
    }
    if (m_nGRSet == set) {
        m_pGR = table;
        m_cGRDesignator = designator;
    }
}

// Locking shift into GL; an empty slot falls back to ASCII. data must be non-null because the
// character-set text is always written.
void CVT220TE::InvokeGL(CTeData* data, int set) {
    m_nGLSet = set;
    m_pGL = SetTable(set) != nullptr ? SetTable(set) : m_pAscii.get();
    m_cGLDesignator = SetDesignatorRef(set);
    data->m_strCharacterSetText = CString(1, static_cast<char>(m_cGLDesignator));
}

// Locking shift into GR; an empty slot falls back to the supplemental set.
void CVT220TE::InvokeGR(int set) {
    m_nGRSet = set;
    m_pGR = SetTable(set) != nullptr ? SetTable(set) : m_pSupplemental.get();
    m_cGRDesignator = SetDesignatorRef(set);
}

// Frees all four sets, puts G0, G1 and GL back to ASCII ('B') and G2, G3 and GR back to the
// supplemental set ('<'). The emulator's and the session's national mode are kept equal. Only G2
// is flagged as supplemental, so only G2 is reloaded when the national set changes.
void CVT220TE::MultinationalMode(CTeData* data) {
    m_bEightBit = 1;
    m_nNationalMode = data->m_nNationalMode = 1;
    for (int set = 0; set < 4; ++set)
        FreeSet(set);
    m_pG0 = m_pG1 = m_pGL = m_pAscii.get();
    m_pG2 = m_pG3 = m_pGR = m_pSupplemental.get();
    m_cG0Designator = m_cG1Designator = m_cGLDesignator = 'B';
    m_cG2Designator = m_cG3Designator = m_cGRDesignator = '<';
    m_bSupplemental[2] = 1;
    m_nGLSet = 0;
    m_nGRSet = 2;
}

// Switches to 7-bit and makes G0 the keyboard's table. Because that table is shared, a later
// FreeSet never deletes it.
void CVT220TE::NationalMode(CTeData* data) {
    m_nNationalMode = data->m_nNationalMode = 2;
    m_bEightBit = 0;
    FreeSet(0);
    // G0 shares the keyboard's national set, which stays the emulator's own.
    m_pG0 = m_pGL = m_pKeyboard.get();
    m_cG0Designator = m_cGLDesignator = 'B';
    // The character-set text stays: it holds the set the user chose, designated next by
    // UpdateCharacterSetInfo.
    m_nGLSet = 0;
}

// In national mode the switch goes through action 155, and then the invoked GL set is designated
// again from the first character of the character-set text ('B' when empty). Otherwise the
// emulator turns multinational if the session asks for it, and every set flagged supplemental is
// loaded again, so a changed national-set name takes effect.
void CVT220TE::UpdateCharacterSetInfo(CTeData* data) {
    if (data->m_nNationalMode == 2) {
        int count = 0;
        DecodeAction(data, 155, nullptr, &count);
        // The invoked set is designated again from the character-set text the user chose.
        const BYTE designator = data->m_strCharacterSetText.empty()
                                    ? BYTE('B')
                                    : static_cast<BYTE>(data->m_strCharacterSetText[0]);
        if (CUnicodeMapping* table = LoadUnicodeTable(data, designator))
            DesignateSet(data, m_nGLSet, table, designator);
        return;
    }
    if (data->m_nNationalMode == 1 && m_nNationalMode != 1)
        MultinationalMode(data);
    for (int set = 0; set < 4; ++set) {
        if (!m_bSupplemental[static_cast<std::size_t>(set)])
            continue;
        CUnicodeMapping* table = LoadUnicodeTable(data, '<');
        DesignateSet(data, set, table, '<');
        // The flag is set again because DesignateSet frees the old, different table, and FreeSet
        // clears the flag.
        m_bSupplemental[static_cast<std::size_t>(set)] = 1;
    }
}

// ---- Binding and reset ----

void CVT220TE::InitialiseTerminal(CTeData* data) {
    // The keep setting is read before the VT100 initialisation runs. When it is off, the scrolling
    // region, the multinational mode and the national-set name go back to their defaults.
    const int keep = data->m_bKeepSettings;
    CVT100TE::InitialiseTerminal(data);
    SetDefaultValues(data);
    data->m_nTopReservedLines = data->m_nBottomReservedLines = 0;
    CGenTePage* page = data->GetCurrentPage();
    page->m_nReservedTop = page->m_nReservedBottom = 0;
    if (!keep) {
        page->SetScrollingRegion(0, page->m_nRows - 1);
        m_nNationalMode = data->m_nNationalMode = 1;
        m_bEightBit = 1;
        data->m_strNationalSet = kSupplementalName;
    }
    data->SetTerminalType("vt220");
    data->m_bEraseInCurrentAttributes = 0;
    data->m_bDeferredWrap = 1;
    // A key lock set by another session's host does not bind this one.
    m_bUDKLock = 0;
    // Replies take the 8-bit or 7-bit form the emulator is in when the session binds.
    m_bEightBitReplies = m_bEightBit;
}

// After the VT100 reset, the soft font is forgotten. In the 8-bit state G2, G3 and GR return to
// the supplemental set and the saved GR state is cleared; in the 7-bit state only G0 returns to
// ASCII. National or multinational mode follows the session's reset setting.
void CVT220TE::ResetTerminal(CTeData* data, int hard) {
    CVT100TE::ResetTerminal(data, hard);
    m_strSoftFontName.clear();
    for (int k = 0; k < kMaxFontCharacters; ++k)
        m_SoftChars[static_cast<std::size_t>(k)]->Clear();
    if (m_bEightBit) {
        FreeSet(2);
        FreeSet(3);
        m_pG2 = m_pG3 = m_pGR = m_pSupplemental.get();
        m_nGRSet = 2;
        m_cGRDesignator = 'B';
        m_cG2Designator = m_cG3Designator = '<';
        m_nSavedGRSet = 0;
        m_cSavedGRDesignator = 'B';
    } else {
        FreeSet(0);
        m_pG0 = m_pAscii.get();
        m_nGLSet = 0;
    }
    if (data->m_bVTResetSetsNationalMode) {
        m_nNationalMode = data->m_nNationalMode = 2;
    } else {
        MultinationalMode(data);
    }
    data->m_strCharacterSetText = "B";
}

// ---- Actions ----

void CVT220TE::WriteCharacter(CTeData* data, WORD character, BYTE raw) {
    const WORD text[2] = {character, 0};
    const BYTE bytes[2] = {raw, 0};
    OutputText(data, data->GetCurrentPage(), text, bytes);
}

// Shows the next byte from G2 or G3 for one character without changing GL. With no byte yet, it
// asks for one more byte and returns 0. A byte outside 0x20-0x7F consumes nothing and returns 1,
// so that byte is read as ordinary input. A zero table entry shows the byte itself, e.g. 0x41
// gives 'A'.
int CVT220TE::SingleShift(CTeData* data, int set, BYTE* position, int available, int* count) {
    if (available <= 0 || position == nullptr) {
        *count = 1; // the character is still to come
        return 0;
    }
    const BYTE b = position[0];
    if (b < 0x20 || b > 0x7F)
        return 1;
    const CUnicodeMapping* table = SetTable(set);
    const WORD* entries = table != nullptr ? table->GetTable() : nullptr;
    const WORD c = entries != nullptr && entries[b] != 0 ? entries[b] : b;
    WriteCharacter(data, c, b);
    *count = 1;
    return 1;
}

// Returns 1 when the action is handled and 0 when it is unknown or needs more bytes. Actions
// 108-111 designate the loaded soft font into G0-G3 when the bytes match its name. If the input
// runs out mid-name it waits: with name "AB" and only 'A' available, it sets count 1 and returns
// 0. A mismatch falls through to the other actions.
int CVT220TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    const int available = *count;
    // Soft-font designations: the name after the intermediate is compared with the loaded font's.
    if (action >= 108 && action <= 111 && position != nullptr && !m_strSoftFontName.empty()) {
        const int length = static_cast<int>(m_strSoftFontName.size());
        int matched = 0;
        while (matched < length && matched < available &&
               position[matched] == static_cast<BYTE>(m_strSoftFontName[static_cast<std::size_t>(matched)]))
            ++matched;
        if (matched == length) {
            DesignateSet(data, action - 108, LoadUnicodeTable(data, 'd'), 'd');
            *count = matched;
            return 1;
        }
        if (matched == available) {
            *count = std::max(available, 1); // the name may still complete
            return 0;
        }
    }
    if (const int done = CVT100TE::DecodeAction(data, action, position, count))
        return done;
    // A nonzero count from the VT100 means it is waiting for more bytes, so no action is taken
    // yet.
    if (*count != 0)
        return 0; // the VT100 waits for the rest of a name
    *count = 0;
    CGenTePage* page = data->GetCurrentPage();
    switch (action) {
    case 25:
    case 28:
    case 31:
    case 34: {
        // Actions 25, 28, 31 and 34 give sets 0-3, e.g. (34-25)/3 = 3.
        const int set = (action - 25) / 3;
        DesignateSet(data, set, LoadUnicodeTable(data, '<'), '<');
        m_bSupplemental[static_cast<std::size_t>(set)] = 1;
        break;
    }
    case 29:
    case 32: {
        // Special Graphics is shared, so it is stored directly and never deleted. GL or GR follow
        // it if the set is invoked there.
        const int set = action == 29 ? 2 : 3;
        FreeSet(set);
        SetTable(set) = m_pSpecialGraphics.get();
        SetDesignatorRef(set) = '0';
        if (m_nGLSet == set)
            m_pGL = m_pSpecialGraphics.get();
        if (m_nGRSet == set)
            m_pGR = m_pSpecialGraphics.get();
        break;
    }
    case 30:
    case 33: {
        // position points just past the sequence, so the byte before it is the final character
        // naming the set.
        const BYTE final = position != nullptr ? position[-1] : 0;
        if (CUnicodeMapping* table = LoadUnicodeTable(data, final))
            DesignateSet(data, action == 30 ? 2 : 3, table, final);
        break;
    }
    case 58:
    case 59: {
        // DECSCL: a conformance level change is a soft reset; level 1 and the 7-bit forms reply with
        // 7-bit controls, the others with 8-bit ones.
        m_bEightBit = action == 59 ? 1 : 0;
        m_bEightBitReplies = m_bEightBit;
        ResetTerminal(data, 0);
        // After the soft reset, auto-wrap is reset too.
        const int autoWrap = ModeAutoWrap;
        ResetMode(data, &autoWrap, 1);
        break;
    }
    // Actions 61, 63 and 65 invoke G1-G3 into GR; actions 62 and 64 invoke G2 or G3 into GL.
    case 61:
        InvokeGR(1);
        break;
    case 63:
        InvokeGR(2);
        break;
    case 65:
        InvokeGR(3);
        break;
    case 62:
        InvokeGL(data, 2);
        break;
    case 64:
        InvokeGL(data, 3);
        break;
    case 66:
    case 67:
        return SingleShift(data, action == 66 ? 2 : 3, position, available, count);
    case 72:
    case 73:
    case 74:
        // Actions 72-74 and 75-77 map in order onto clear modes 0-2 for the screen and the line.
        data->ClearScreen(static_cast<ClearMode>(action - 72), ' ', 0, 1, 0, 0, 1);
        break;
    case 75:
    case 76:
    case 77:
        data->ClearCurrentLine(static_cast<ClearMode>(action - 75), ' ', 0, 1, 0, 0, 1);
        break;
    case 84:
        break;
    case 104:
        WriteSecondaryDeviceAttributeReport(data);
        break;
    case 105:
        WriteCsiReport(data, "?10n");
        break;
    case 106:
        WriteCsiReport(data, m_bUDKLock ? "?21n" : "?20n");
        break;
    case 107: {
        char body[16];
        // For dialect 2 the reply body is "?27;2n".
        std::snprintf(body, sizeof body, "?27;%dn", m_nKeyboardDialect);
        WriteCsiReport(data, body);
        break;
    }
    case 155:
        NationalMode(data);
        break;
    case 156:
        MultinationalMode(data);
        break;
    case 159:
        m_bEightBitReplies = 0;
        break;
    case 160:
        m_bEightBitReplies = 1;
        break;
    default:
        (void)page;
        return 0;
    }
    return 1;
}

// ---- Reports ----

void CVT220TE::WriteCsiReport(CTeData* data, const char* body) {
    // Uses the single byte 0x9B when replies are 8-bit and ESC [ otherwise, e.g. "?10n" goes out
    // as ESC [ ? 1 0 n in 7-bit form.
    std::string reply = m_bEightBitReplies ? std::string("\x9B") : std::string("\033[");
    reply += body;
    unsigned long written = 0;
    data->WriteConnection(reply.data(), static_cast<unsigned long>(reply.size()), &written);
}

std::string CVT220TE::DcsIntroducer() const {
    return m_bEightBitReplies ? std::string("\x90") : std::string("\033P");
}

std::string CVT220TE::StringTerminator() const {
    return m_bEightBitReplies ? std::string("\x9C") : std::string("\033\\");
}

void CVT220TE::WriteDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, "?62;1;2;6;7;9c");
}

void CVT220TE::WriteSecondaryDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, ">1;23;0c");
}

// ---- Saved cursor ----

void CVT220TE::SaveCursor(CGenTePage* page) {
    // Adds the GR invocation and the supplemental flags to what the VT100 saves.
    CVT100TE::SaveCursor(page);
    m_nSavedGRSet = m_nGRSet;
    m_cSavedGRDesignator = m_cGRDesignator;
    m_bSavedSupplemental = m_bSupplemental;
}

// Restores the saved attributes and the GL and GR sets. Each saved set is loaded again from its
// designator, with the supplemental set (G2, G3) or ASCII as the fallback. The saved flags are put
// back after the reloads.
void CVT220TE::RestoreCursor(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    page->m_dwInUseAttr = m_dwSavedAttributes;
    page->ChangedAttribs(1);
    // Copied first because FreeSet inside reload clears the flags.
    const std::array<int, 4> supplemental = m_bSavedSupplemental;
    auto reload = [&](int set, BYTE designator) -> CUnicodeMapping* {
        CUnicodeMapping* table = LoadUnicodeTable(data, designator);
        if (table == nullptr)
            table = set >= 2 ? m_pSupplemental.get() : m_pAscii.get();
        FreeSet(set);
        SetTable(set) = table;
        SetDesignatorRef(set) = designator;
        return table;
    };
    m_pGL = reload(m_nSavedGLSet, m_cSavedDesignator);
    // When GL and GR were saved from the same set, a second reload would free the table just given
    // to GL, so GR shares it instead.
    if (m_nSavedGRSet != m_nSavedGLSet)
        m_pGR = reload(m_nSavedGRSet, m_cSavedGRDesignator);
    else
        m_pGR = m_pGL;
    m_bSupplemental = supplemental;
    m_nGLSet = m_nSavedGLSet;
    m_cGLDesignator = m_cSavedDesignator;
    m_nGRSet = m_nSavedGRSet;
    m_cGRDesignator = m_cSavedGRDesignator;
    data->m_strCharacterSetText = CString(1, static_cast<char>(m_cGLDesignator));
}

// ---- Received and typed characters ----

int CVT220TE::CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                              std::vector<BYTE>& raw) {
    // Converts the run of printable bytes at position: bytes below 0x80 go through GL and the rest
    // through GR, with the low seven bits as the index and a zero entry meaning the byte itself.
    // It stops at the first control and sets remaining to the bytes left. For example, 'A' 0xC1
    // ESC in 8-bit mode gives two characters and leaves 1 byte. Both arrays end with a 0.
    const WORD* left = m_pGL != nullptr ? m_pGL->GetTable() : nullptr;
    const WORD* right = m_pGR != nullptr ? m_pGR->GetTable() : nullptr;
    const BYTE* p = position;
    const BYTE* const end = position + *remaining;
    int count = 0;
    for (; p < end; ++p) {
        const BYTE b = *p;
        const BYTE low = b & 0x7F;
        // With 8-bit controls off, 0x80-0x9F are characters of the right half.
        if (low < 0x20 && (b < 0x80 || m_bEightBit))
            break;
        // DEL is skipped, neither counted nor stored.
        if (b == 0x7F)
            continue; // DEL is padding on receipt
        const WORD* table = b < 0x80 ? left : right;
        const WORD c = table != nullptr && table[low] != 0 ? table[low] : low;
        text.push_back(c);
        raw.push_back(b);
        ++count;
    }
    *remaining = static_cast<int>(end - p);
    text.push_back(0);
    raw.push_back(0);
    return count;
}

// Returns the number of bytes written to out, which needs room for length+1 because a terminating
// 0 is added. Controls and DEL pass unchanged, and in 8-bit mode so does every byte below 0xA0.
// Other characters are mapped to the byte the host reads, and those with no byte are dropped with
// a beep.
int CVT220TE::CheckInput(CTeData* data, const char* typed, int length, BYTE* out) {
    int k = 0;
    for (int i = 0; i < length; ++i) {
        const BYTE b = static_cast<BYTE>(typed[i]);
        if ((m_bEightBit && b < 0xA0) || b < 0x20 || b == 0x7F) {
            out[k++] = b;
            continue;
        }
        // A typed letter beyond ASCII goes as its code in the set the host reads (DEC's supplemental set
        // has ÿ at 0xFD and no ý), in 8-bit mode too.
        WCHAR character = b;
        // The language conversion runs only when a language value is set.
        if (data->m_nLanguageValue != 0)
            ConvertUnicodeIfRequired(data->m_szLanguageCode.data(), &character);
        const BYTE key = TypedCharacterKey(data, character);
        if (key == 0) {
            MessageBeep(0xFFFFFFFF); // no terminal byte for it: dropped
            continue;
        }
        out[k++] = key;
    }
    out[k] = 0;
    return k;
}

// GL's byte wins. Otherwise, in 8-bit mode, GR's byte is sent with the high bit set, e.g. 0x69
// goes as 0xE9. A GR byte below 0x20 or no byte at all gives 0.
BYTE CVT220TE::TypedCharacterKey(CTeData*, WCHAR character) {
    if (const BYTE key = m_pGL != nullptr ? m_pGL->Uni2Key(static_cast<SHORT>(character)) : 0)
        return key;
    // With eight bits the right half is the host's too: a letter of its set there (a Latin-2 one) goes
    // as its byte in that half.
    const BYTE right = m_bEightBit && m_pGR != nullptr ? m_pGR->Uni2Key(static_cast<SHORT>(character)) : 0;
    return right >= 0x20 ? static_cast<BYTE>(right | 0x80) : 0;
}
