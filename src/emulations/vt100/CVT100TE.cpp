// The VT100 emulator's state and actions: character sets, binding and reset, modes, attributes, reverse
// screen, the actions of the escape table, the reports, saved cursor and the translation of typed
// characters.
#include "emulations/vt100/CVT100TE.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charsets/CharacterSets.h"
#include "engine/CGenTePage.h"
#include "platform/Beep.h"

namespace {

// Printer-controller mode hands the host's data to the session's terminal printer; a job that cannot
// open reports it there and the data is dropped, but the screen stays as the host expects.
void StartPrintJob(CTeData* data, TEPrintingMode mode) {
    data->m_Printer.StartPrintJob(mode);
}

void StopPrintJob(CTeData* data) {
    data->m_Printer.StopPrintJob();
}

struct NationalSet {
    BYTE designator;
    const char* table;
};

// Several designators share one table, for example '5' and 'C' both give DEC_FINNISH. The scan
// stops at the first match. 'B' is listed here too, so in 7-bit mode it yields a new owned ASCII
// table rather than the shared m_pAscii.
constexpr NationalSet kNationalSets[] = {
    {'4', "DEC_DUTCH"},
    {'5', "DEC_FINNISH"},
    {'C', "DEC_FINNISH"},
    {'6', "DEC_NORWEGIAN___DANISH"},
    {'E', "DEC_NORWEGIAN___DANISH"},
    {'7', "DEC_SWEDISH"},
    {'H', "DEC_SWEDISH"},
    {'=', "DEC_SWISS"},
    {'A', "DEC_BRITISH"},
    {'B', "DEC_ASCII"},
    {'K', "DEC_GERMAN"},
    {'Q', "DEC_FRENCH_CANADIAN"},
    {'R', "DEC_FRENCH"},
    {'Y', "DEC_ITALIAN"},
    {'Z', "DEC_SPANISH"},
};

} // namespace

// The special-graphics and ASCII tables are shared and live as long as the emulator. Every set
// pointer starts at the shared ASCII table, so at first nothing is owned and nothing is freed.
CVT100TE::CVT100TE()
    : m_pSpecialGraphics(std::make_unique<CUnicodeMapping>("DEC_SPECIAL_GRAPHICS")),
      m_pAscii(std::make_unique<CUnicodeMapping>("DEC_ASCII")) {
    m_pG0 = m_pG1 = m_pGL = m_pFallbackKeyboard = m_pGR = m_pAscii.get();
    LoadKeyboardTable();
}

// Only owned G0 and G1 tables are deleted here. The shared tables and the keyboard table go with
// their unique_ptr members. GL and GR only alias G0 or G1 and are never deleted themselves.
CVT100TE::~CVT100TE() {
    FreeG0Table();
    FreeG1Table();
}

// A table is owned when it came from LoadNationalTable: it is neither null nor one of the two
// shared tables. G0 and G1 are the only pointers that hold ownership.
bool CVT100TE::IsOwned(const CUnicodeMapping* table) const {
    return table != nullptr && table != m_pSpecialGraphics.get() && table != m_pAscii.get();
}

// ---- Character sets ----

void CVT100TE::FreeG0Table() {
    if (IsOwned(m_pG0)) {
        // GL and GR may still name the table; they follow the next designation, never a freed table.
        if (m_pGL == m_pG0)
            m_pGL = m_pAscii.get();
        if (m_pGR == m_pG0)
            m_pGR = m_pAscii.get();
        delete m_pG0;
    }
    // The pointer is cleared even when the table was shared, so the caller must assign G0 again.
    // Designate does this on the very next line.
    m_pG0 = nullptr;
}

void CVT100TE::FreeG1Table() {
    if (IsOwned(m_pG1)) {
        if (m_pGL == m_pG1)
            m_pGL = m_pAscii.get();
        if (m_pGR == m_pG1)
            m_pGR = m_pAscii.get();
        delete m_pG1;
    }
    m_pG1 = nullptr;
}

// The caller receives a heap table and must pass it to Designate, which takes ownership through G0
// or G1. In 8-bit mode no national set is loaded, so LoadUnicodeTable can only give the shared
// tables.
CUnicodeMapping* CVT100TE::LoadNationalTable(BYTE designator) {
    if (m_bEightBit)
        return nullptr;
    for (const NationalSet& set : kNationalSets) {
        if (set.designator == designator)
            return new CUnicodeMapping(set.table);
    }
    return nullptr;
}

// Examples: '0' gives the shared special graphics. 'A' in 7-bit mode gives a new British table.
// 'A' in 8-bit mode gives null, and the callers then either keep the current designation or fall
// back to ASCII. '1' and '2' are treated as ASCII.
CUnicodeMapping* CVT100TE::LoadUnicodeTable(BYTE designator) {
    if (CUnicodeMapping* national = LoadNationalTable(designator))
        return national;
    switch (designator) {
    case '0':
        return m_pSpecialGraphics.get();
    case '1':
    case '2':
    case 'B':
        return m_pAscii.get();
    default:
        return nullptr;
    }
}

// The layout name is read as hex: the low 10 bits pick a table, and the next 6 bits refine it.
// Example: "00000807" gives value 0x807, primary 7 and sub 2, so the table is DEC_SWISS with
// dialect 11. A name that does not parse as hex gives 0, and with it DEC_ASCII and dialect 1.
void CVT100TE::LoadKeyboardTable() {
    char layoutName[9] = {};
    int convert = 0;
    GetLanguageConvertDetails(layoutName, &convert);
    const unsigned long value = std::strtoul(layoutName, nullptr, 16);
    const unsigned primary = value & 0x3FF;
    const unsigned sub = (value >> 10) & 0x3F;
    const char* table = "DEC_ASCII";
    int dialect = 1;
    switch (primary) {
    case 6:
        table = "DEC_NORWEGIAN___DANISH", dialect = 5;
        break;
    case 7:
        table = "DEC_GERMAN";
        // Sub 2 gives dialect 11; sub 1 or 3 to 5 gives 7; any other sub keeps 1, with the table
        // still DEC_GERMAN.
        dialect = sub == 2 ? 11 : (sub == 1 || (sub >= 3 && sub <= 5)) ? 7 : 1;
        if (sub == 2)
            table = "DEC_SWISS";
        break;
    case 9:
        // Only the listed subs switch to British; any other sub keeps DEC_ASCII with dialect 1.
        if ((sub >= 2 && sub <= 6) || sub == 8)
            table = "DEC_BRITISH", dialect = 2;
        break;
    case 10:
        table = "DEC_SPANISH", dialect = 15;
        break;
    case 11:
        table = "DEC_FINNISH", dialect = 6;
        break;
    case 12:
        table = "DEC_FRENCH";
        // Sub 3 gives 4 with DEC_FRENCH_CANADIAN, sub 4 gives 10 with DEC_SWISS, and sub 1, 2 or 5
        // gives 14. Any other sub, 0 included, keeps DEC_FRENCH with dialect 1.
        dialect = sub == 3 ? 4 : sub == 4 ? 10 : (sub == 1 || sub == 2 || sub == 5) ? 14 : 1;
        if (sub == 3)
            table = "DEC_FRENCH_CANADIAN";
        else if (sub == 4)
            table = "DEC_SWISS";
        break;
    case 16:
        table = "DEC_ITALIAN", dialect = 9;
        break;
    case 19:
        table = "DEC_DUTCH", dialect = 8;
        break;
    case 20:
        table = "DEC_NORWEGIAN___DANISH", dialect = 13;
        break;
    case 29:
        table = "DEC_SWEDISH", dialect = 12;
        break;
    default:
        break;
    }
    // Any earlier keyboard table is replaced and released here.
    m_pKeyboard = std::make_unique<CUnicodeMapping>(table);
    m_nKeyboardDialect = dialect;
}

// The old table of the set is freed before the new one is stored. Freeing first sends any GL or GR
// alias of it to ASCII, and the lines below then point GL and GR at the new table when that set is
// invoked. Reversing the order would leave GL or GR naming a deleted table.
void CVT100TE::Designate(int set, CUnicodeMapping* table, BYTE designator) {
    if (set == 0) {
        FreeG0Table();
        m_pG0 = table;
        m_cG0Designator = designator;
    } else {
        FreeG1Table();
        m_pG1 = table;
        m_cG1Designator = designator;
    }
    if (m_nGLSet == set) {
        m_pGL = table;
        m_cGLDesignator = designator;
    }
    if (m_nGRSet == set)
        m_pGR = table;
}

// Encoding tries G0 first, then G1, then the keyboard table, and gives 0 when none of them exists.
BYTE CVT100TE::Uni2Key(unsigned short character, CGenTePage*) {
    const CUnicodeMapping* table = m_pG0 != nullptr ? m_pG0 : m_pG1 != nullptr ? m_pG1 : m_pKeyboard.get();
    return table != nullptr ? table->Uni2Key(static_cast<SHORT>(character)) : 0;
}

// The loop takes printable bytes until the first control byte. Because the high bit is stripped
// first, C1 bytes from 0x80 to 0x9F stop it too. GR bytes are looked up through the GL table.
// Example: 0xE1 gives low 0x61, which becomes table[0x61], or 'a' when that entry is 0. A table
// entry of 0 means the byte keeps its 7-bit value.
int CVT100TE::CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                              std::vector<BYTE>& raw) {
    const WORD* table = m_pGL != nullptr ? m_pGL->GetTable() : nullptr;
    const BYTE* p = position;
    const BYTE* const end = position + *remaining;
    int count = 0;
    for (; p < end; ++p) {
        const BYTE b = *p;
        const BYTE low = b & 0x7F;
        if (low < 0x20)
            break;
        // DEL is a padding character on receipt: it takes no cell.
        if (low == 0x7F)
            continue;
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

// The base class handles every control byte first. Only SO and SI add a GL switch, and only when
// no passthrough print is running, since during one the bytes belong to the printer.
void CVT100TE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    CGenTerminal::HandleControlChar(character, data, page, echoToPrinter);
    if (character != 0x0E && character != 0x0F)
        return;
    if (data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH)
        return;
    // SO invokes G1 into GL, SI G0.
    m_nGLSet = character == 0x0E ? 1 : 0;
    m_pGL = m_nGLSet == 1 ? m_pG1 : m_pG0;
    m_cGLDesignator = m_nGLSet == 1 ? m_cG1Designator : m_cG0Designator;
    // The status text always shows the designator of the set now in GL.
    data->m_strCharacterSetText = CString(1, static_cast<char>(m_cGLDesignator));
}

// ---- Binding and reset ----

void CVT100TE::SetDefaultValues(CTeData* data) {
    SetStandardDimensions(data, 24, 0, 0);
}

// Base initialisation runs before the VT100 defaults are applied. National mode and the set text
// are cleared only when ResetScreenUnlessKept returns true.
void CVT100TE::InitialiseTerminal(CTeData* data) {
    CGenTerminal::InitialiseTerminal(data);
    SetDefaultValues(data);
    CGenTePage* page = data->GetCurrentPage();
    page->m_nReservedTop = page->m_nReservedBottom = 0;
    if (ResetScreenUnlessKept(data, 24, 1)) {
        data->m_nNationalMode = 0;
        m_nNationalMode = 0;
        data->m_strCharacterSetText.clear();
    }
    data->SetTerminalType("vt100");
    data->m_bEraseInCurrentAttributes = 0;
    data->m_bDeferredWrap = 1;
    page = data->GetCurrentPage();
    // The rows are resized only when they differ from m_nLines.
    if (page->m_nRows != data->m_nLines)
        page->SetRows(data->m_nLines);
}

// A hard reset also drops unfinished output and sends CR LF to the host; action 85 calls it with
// hard set to 0. The order is: modes, scrolling region, numeric keypad, plain and erasable
// attributes, ASCII in every set, default saved-cursor state, and last the cursor home and a full
// clear.
void CVT100TE::ResetTerminal(CTeData* data, int hard) {
    if (hard)
        ForgetUnfinishedOutput(data);
    // Insert and origin mode go back too: a reset that left them would misplace everything after it.
    static const int kReset[] = {ModeNewLine,      ModeReverseScreen, ModePrintExtent, ModeCursorKeys,
                                 ModeKeyboardLock, ModeInsert,        ModeOrigin};
    static const int kSet[] = {ModeAutoWrap, ModeShowCursor};
    ResetMode(data, kReset, static_cast<int>(std::size(kReset)));
    SetMode(data, kSet, static_cast<int>(std::size(kSet)));
    CGenTePage* page = data->GetCurrentPage();
    // The region runs from the top reserved lines to the last row above the bottom reserved lines.
    // With 24 rows and nothing reserved, that is rows 0 to 23.
    page->SetScrollingRegion(data->m_nTopReservedLines, page->m_nRows - data->m_nBottomReservedLines - 1);
    int count = 0;
    // Action 10 programs the numeric keypad. It reads neither position nor count, so null and 0
    // are enough here.
    DecodeAction(data, 10, nullptr, &count);
    static const int kAttributes[] = {1, 9};
    // Code 1 clears blink, underline, bold and reverse, and code 9 sets Erasable, so after a reset
    // no new character is protected.
    SetAttributeMode(data, kAttributes, 2);

    FreeG0Table();
    FreeG1Table();
    m_pG0 = m_pG1 = m_pGL = m_pAscii.get();
    // GR is reset only when it was invoked from G0 or G1. Otherwise it keeps its table, which
    // FreeG0Table or FreeG1Table would already have sent to ASCII if it had aliased a freed table.
    if (m_nGRSet == 0 || m_nGRSet == 1)
        m_pGR = m_pAscii.get();
    m_nGLSet = 0;
    m_cGLDesignator = m_cG0Designator = m_cG1Designator = 'B';
    data->m_strCharacterSetText = "B";
    m_cSavedDesignator = 'B';
    m_nSavedGLSet = 0;
    // These values make a restore done before any save give G0 as ASCII in GL with erasable
    // attributes.
    m_dwSavedAttributes = TE_ATTR_ERASABLE;

    data->DoCursorMotion(page, 0, 0, 1);
    data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 1, 0);
    if (hard)
        data->WriteConnection("\r\n");
}

// ---- Modes ----

void CVT100TE::ProgramKey(CTeData* data, const char* name, const char* bytes) {
    // The key definition takes the form name'bytes', for example UP'\033OA'.
    const std::string text = std::string(name) + "'" + bytes + "'";
    data->ProgramKey(text.c_str(), 1);
}

// In application mode, KP5 sends ESC O u, because '5' plus 0x40 is 'u'. KPMINUS sends ESC O m,
// KPCOMMA sends ESC O l, and KPDECIMAL sends ESC O n. PF1 to PF4 are the same in both modes.
void CVT100TE::ProgramKeypad(CTeData* data, bool application) {
    static const char* const kKeys[] = {"KP0", "KP1", "KP2", "KP3",     "KP4",     "KP5",      "KP6",
                                        "KP7", "KP8", "KP9", "KPMINUS", "KPCOMMA", "KPDECIMAL"};
    static const char kNumeric[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', ',', '.'};
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        // Application mode sends ESC O and the numeric byte plus 0x40.
        const std::string bytes = application ? std::string("\033O") + static_cast<char>(kNumeric[i] + 0x40)
                                              : std::string(1, kNumeric[i]);
        ProgramKey(data, kKeys[i], bytes.c_str());
    }
    ProgramKey(data, "KPENTER", application ? "\033OM" : "\r");
    ProgramKey(data, "PF1", "\033OP");
    ProgramKey(data, "PF2", "\033OQ");
    ProgramKey(data, "PF3", "\033OR");
    ProgramKey(data, "PF4", "\033OS");
}

// Each code is handled on its own. Codes without a case, ModePrintExtent among them, change
// nothing. ModeReverseScreen and ModeColumns repaint or clear the screen, and ModeOrigin homes the
// cursor.
void CVT100TE::SetMode(CTeData* data, const int* codes, int count) {
    for (int i = 0; i < count; ++i) {
        CGenTePage* page = data->GetCurrentPage();
        switch (codes[i]) {
        case ModeNewLine:
            data->m_nTransmitNewLineMode = 2;
            data->m_nReceiveNewLineMode = TE_NEWLINE_LF_IS_CRLF;
            break;
        case ModeCursorKeys:
            ProgramKey(data, "UP", "\033OA");
            ProgramKey(data, "DOWN", "\033OB");
            ProgramKey(data, "RIGHT", "\033OC");
            ProgramKey(data, "LEFT", "\033OD");
            break;
        case ModeInsert:
            page->m_bInsertMode = 1;
            break;
        case ModeReverseScreen:
            // ScreenMode swaps the colours both ways, so calling it twice undoes the swap. The
            // flag makes it run only on a real change of mode.
            if (!m_bReverseScreen) {
                m_bReverseScreen = 1;
                ScreenMode(data);
            }
            break;
        case ModeOrigin:
            page->m_bOriginMode = 1;
            data->DoCursorMotion(page, 0, 0, 1);
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 1;
            break;
        case ModeShowCursor:
            data->SetNoCursor(0);
            break;
        case ModeColumns:
            ChangeColumnMode(data, TE_COLUMNS_WIDE);
            break;
        case ModeKeyboardLock:
            data->m_nEmulatorFlag = 1;
            break;
        default:
            break;
        }
    }
}

// Both column modes clear the screen and home the cursor. The new scrolling region is taken from
// the page's reserved top and bottom lines.
void CVT100TE::ChangeColumnMode(CTeData* data, eTEColumnMode mode) {
    data->SetColumnMode(mode);
    CGenTePage* page = data->GetCurrentPage();
    // A change of width also gives the whole screen back as scrolling region.
    page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
    data->ClearScreen(CLEAR_ALL, ' ', 0, 0, 0, 0, 0);
    data->DoCursorMotion(page, 0, 0, 1);
}

// ResetMode mirrors SetMode: each reset undoes what the matching SetMode case set, and codes
// without a case are ignored.
void CVT100TE::ResetMode(CTeData* data, const int* codes, int count) {
    for (int i = 0; i < count; ++i) {
        CGenTePage* page = data->GetCurrentPage();
        switch (codes[i]) {
        case ModeNewLine:
            data->m_nTransmitNewLineMode = 1;
            data->m_nReceiveNewLineMode = TE_NEWLINE_AS_RECEIVED;
            break;
        case ModeCursorKeys:
            ProgramKey(data, "UP", "\033[A");
            ProgramKey(data, "DOWN", "\033[B");
            ProgramKey(data, "RIGHT", "\033[C");
            ProgramKey(data, "LEFT", "\033[D");
            break;
        case ModeInsert:
            page->m_bInsertMode = 0;
            break;
        case ModeReverseScreen:
            if (m_bReverseScreen) {
                ScreenMode(data);
                m_bReverseScreen = 0;
            }
            break;
        case ModeOrigin:
            page->m_bOriginMode = 0;
            data->DoCursorMotion(page, 0, 0, 1);
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 0;
            break;
        case ModeShowCursor:
            data->SetNoCursor(1);
            break;
        case ModeColumns:
            ChangeColumnMode(data, TE_COLUMNS_NORMAL);
            break;
        case ModeKeyboardLock:
            data->m_nEmulatorFlag = 0;
            break;
        default:
            break;
        }
    }
}

// These are the class's own attribute codes: 1 is plain, 2 and 3 reverse, 4 and 5 blink, 6 and 16
// bold, 7 and 8 underline, 9 and 10 Erasable. An unknown code takes the continue and triggers no
// ChangedAttribs. The Erasable codes are left out of the notification.
void CVT100TE::SetAttributeMode(CTeData* data, const int* codes, int count) {
    CGenTePage* page = data->GetCurrentPage();
    for (int i = 0; i < count; ++i) {
        const int code = codes[i];
        switch (code) {
        case 1:
            page->Set_InUse_Blinking_Off();
            page->Set_InUse_Underlined_Off();
            page->Set_InUse_Bold_Off();
            page->Set_InUse_Reversed_Off();
            break;
        case 2:
            page->Set_InUse_Reversed_On();
            // The marker is set when reverse is turned on and is not cleared when it is turned
            // off.
            page->m_dwLastInvisibleReverse = 1;
            break;
        case 3:
            page->Set_InUse_Reversed_Off();
            break;
        case 4:
            page->Set_InUse_Blinking_On();
            break;
        case 5:
            page->Set_InUse_Blinking_Off();
            break;
        case 6:
            page->Set_InUse_Bold_On();
            break;
        case 16:
            page->Set_InUse_Bold_Off();
            break;
        case 7:
            page->Set_InUse_Underlined_On();
            break;
        case 8:
            page->Set_InUse_Underlined_Off();
            break;
        case 9:
            page->Set_InUse_Erasable_On();
            break;
        case 10:
            page->Set_InUse_Erasable_Off();
            break;
        default:
            continue;
        }
        if (code != 9 && code != 10)
            page->ChangedAttribs(1);
    }
}

// Only cells drawn in the page's default colours have their foreground and background exchanged;
// cells with other colours keep them. Then, if the bottom-right cell was exchanged, the window
// colours are set to the swapped pair. Otherwise the page's default colours are swapped instead.
void CVT100TE::ScreenMode(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    const DWORD fore = page->m_dwDefaultFore;
    const DWORD back = page->m_dwDefaultBack;
    bool lastExchanged = false;
    for (int r = 0; r < page->m_nRows; ++r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
        // Lines shorter than the page are not read past their end. For this reason a short last
        // line never sets lastExchanged.
        const int columns = std::min(page->m_nColumns, line->GetCount());
        for (int c = 0; c < columns; ++c) {
            const bool exchange = line->GetForeColour(c) == fore && line->GetBackColour(c) == back;
            if (exchange) {
                line->SetForeColour(c, back);
                line->SetBackColour(c, fore);
            }
            if (r == page->m_nRows - 1 && c == page->m_nColumns - 1)
                lastExchanged = exchange;
        }
        data->InvalidateCharRect(r, 0, page->m_nColumns, 1);
    }
    if (lastExchanged) {
        data->SetBackgroundColour(fore);
        data->SetForegroundColour(back);
    } else {
        page->m_dwDefaultFore = back;
        page->m_dwDefaultBack = fore;
    }
}

// ---- Cursor ----

void CVT100TE::MoveCursorRows(CTeData* data, int rows) {
    CGenTePage* page = data->GetCurrentPage();
    const int row = page->m_nCursorRow;
    int target = row + rows;
    if (rows < 0)
        target = row >= page->m_nTopMargin ? std::max(target, page->m_nTopMargin) : std::max(target, 0);
    else
        target = row <= page->m_nBottomMargin ? std::min(target, page->m_nBottomMargin)
                                              : std::min(target, page->m_nRows - page->m_nReservedBottom - 1);
    data->DoCursorMotion(page, target, page->m_nCursorCol, 0);
}

void CVT100TE::MoveCursorColumns(CTeData* data, int columns) {
    CGenTePage* page = data->GetCurrentPage();
    const int column = page->m_nCursorCol;
    int target = std::clamp(column + columns, 0, page->m_nColumns - 1);
    // With left and right margins set, a move that starts between them stops at the one it meets.
    if (page->m_bLeftRightMarginMode) {
        // The margins are stored 1-based. Example: a left margin of 5 and a right margin of 40
        // give columns 4 and 39. From column 30, a move of +20 stops at 39. From column 45, the
        // move is only clamped to the screen width.
        const int left = std::max(page->m_nLeftMargin - 1, 0);
        const int right = std::clamp(page->m_nRightMargin, 1, page->m_nColumns) - 1;
        if (columns > 0 && column <= right)
            target = std::min(target, right);
        else if (columns < 0 && column >= left)
            target = std::max(target, left);
    }
    data->DoCursorMotion(page, page->m_nCursorRow, target, 0);
}

// The arguments are 0-based rows. An accepted region homes the cursor through MoveCursorTo.
void CVT100TE::SetScrollingRegion(CTeData* data, int top, int bottom) {
    CGenTePage* page = data->GetCurrentPage();
    // A region of fewer than two lines is refused and changes nothing, the cursor included.
    if (top >= bottom || bottom >= page->m_nRows)
        return;
    page->SetScrollingRegion(top, bottom);
    MoveCursorTo(data, 0, 0);
}

void CVT100TE::ChangeLineSize(CTeData* data, int lineType) {
    CGenTePage* page = data->GetCurrentPage();
    // A locked line size refuses the double sizes; single width is always allowed.
    if (lineType != TE_LINE_SINGLE && page->m_bLineSizeLock)
        return;
    // Only the cursor's row changes size.
    page->UpdateLineForDoubleWidthHeight(page->m_nCursorRow, lineType);
}

// Only the visual attribute bits and the GL choice are saved here. Action 41 saves the position
// separately through SaveCursorPosition.
void CVT100TE::SaveCursor(CGenTePage* page) {
    m_dwSavedAttributes = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    m_nSavedGLSet = m_nGLSet;
    m_cSavedDesignator = m_cGLDesignator;
}

// A designator byte is saved rather than a table pointer, because a later designation may delete
// an owned table. The table is rebuilt, and an unknown designator, such as a national one in 8-bit
// mode, falls back to ASCII. The saved set is designated again, replacing whatever it held, and GL
// is invoked from it.
void CVT100TE::RestoreCursor(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    page->m_dwInUseAttr = m_dwSavedAttributes;
    page->ChangedAttribs(1);
    CUnicodeMapping* table = LoadUnicodeTable(m_cSavedDesignator);
    if (table == nullptr)
        table = m_pAscii.get();
    m_nGLSet = m_nSavedGLSet;
    Designate(m_nSavedGLSet, table, m_cSavedDesignator);
    m_pGL = table;
    m_cGLDesignator = m_cSavedDesignator;
}

// ---- Reports ----

void CVT100TE::WriteDeviceAttributeReport(CTeData* data) {
    // The same fixed reply is sent whatever parameters the request carried.
    data->WriteConnection("\033[?1;0c");
}

// ---- Actions ----

namespace {
// The modes of the table rows 43-47 (set) and 48-52 (reset): LNM, DECCKM, DECSCNM, DECOM, DECAWM.
constexpr int kTableModes[] = {CVT100TE::ModeNewLine, CVT100TE::ModeCursorKeys, CVT100TE::ModeReverseScreen,
                               CVT100TE::ModeOrigin, CVT100TE::ModeAutoWrap};
} // namespace

// The action is the row number of the escape table. position points just past the matched bytes,
// so position[-1] is the final byte. On entry *count holds the bytes still available; on exit it
// holds the extra bytes consumed, which is 0 for most rows. The result is 1 when the action was
// handled, and 0 for an unknown row or when more bytes are needed.
int CVT100TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    const int available = *count;
    *count = 0;
    CGenTePage* page = data->GetCurrentPage();
    auto attributes = [&](int code) { SetAttributeMode(data, &code, 1); };
    auto setMode = [&](int code) { SetMode(data, &code, 1); };
    auto resetMode = [&](int code) { ResetMode(data, &code, 1); };
    switch (action) {
    case 1:
        MoveCursorTo(data, 0, 0);
        break;
    case 2:
    case 3:
    case 4:
        // Rows 2 to 4 map in order onto ClearMode values 0 to 2; rows 5 to 7 do the same for the
        // current line.
        data->ClearScreen(static_cast<ClearMode>(action - 2), ' ', 0, 0, 0, 0, 0);
        break;
    case 5:
    case 6:
    case 7:
        data->ClearCurrentLine(static_cast<ClearMode>(action - 5), ' ', 0, 1, 0, 0, 0);
        break;
    case 8:
        WriteDeviceAttributeReport(data);
        break;
    case 9:
    case 10:
        // Row 9 selects the application keypad and row 10 the numeric keypad.
        ProgramKeypad(data, action == 9);
        break;
    case 11:
        MoveCursorRows(data, -1);
        break;
    case 12:
        MoveCursorRows(data, 1);
        break;
    case 13:
        MoveCursorColumns(data, 1);
        break;
    case 14:
        MoveCursorColumns(data, -1);
        break;
    case 16:
        attributes(1);
        break;
    case 17:
        attributes(6);
        break;
    case 18:
        attributes(7);
        break;
    case 19:
        attributes(4);
        break;
    case 20:
        attributes(2);
        break;
    case 21:
        data->WriteConnection("\033[0n");
        break;
    case 22: {
        // In origin mode the host addresses rows from the top margin, and the report answers in the same
        // terms, as the terminals do: what it reports, a cursor position sent back reaches.
        const int row = page->m_nCursorRow - (page->m_bOriginMode ? page->m_nTopMargin : 0);
        // On a double-width row, screen column 10 is reported as 6, that is 10 / 2 + 1.
        const int column =
            page->Is_Dblwidthline(page->m_nCursorRow) ? page->m_nCursorCol / 2 : page->m_nCursorCol;
        char reply[32];
        std::snprintf(reply, sizeof reply, "\033[%d;%dR", row + 1, column + 1);
        data->WriteConnection(reply);
        break;
    }
    case 23:
    case 26:
        // Row 23 designates G0 and row 26 designates G1. The status text changes only when that
        // set is the one in GL.
        Designate(action == 23 ? 0 : 1, m_pSpecialGraphics.get(), '0');
        if (m_nGLSet == (action == 23 ? 0 : 1))
            data->m_strCharacterSetText = "0";
        break;
    case 24:
    case 27: {
        // A null position gives 0, which LoadUnicodeTable rejects, so the designation is left
        // unchanged. An unknown final byte leaves it unchanged too.
        const BYTE final = position != nullptr ? position[-1] : 0;
        if (CUnicodeMapping* table = LoadUnicodeTable(final)) {
            const int set = action == 24 ? 0 : 1;
            Designate(set, table, final);
            if (m_nGLSet == set)
                data->m_strCharacterSetText = CString(1, static_cast<char>(final));
        }
        break;
    }
    case 37:
        data->DoLineFeed(page);
        break;
    case 38:
        data->DoCarriageReturn(page);
        data->DoLineFeed(page);
        break;
    case 39:
        // At the top margin a line is inserted to scroll the region down. Above the margin the
        // cursor just moves up, and on row 0 outside the region nothing happens.
        if (page->m_nCursorRow == page->m_nTopMargin)
            data->InsertLine(1, 0);
        else if (page->m_nCursorRow > 0)
            data->DoCursorMotion(page, page->m_nCursorRow - 1, page->m_nCursorCol, 0);
        break;
    case 40:
        if (data->GetDocument() != nullptr)
            data->UpdateWindow();
        // This goes through the class's own SetScrollingRegion, so the cursor homes, and a screen
        // with fewer than two free rows is left as is.
        SetScrollingRegion(data, page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        break;
    case 41:
        data->SaveCursorPosition(page);
        SaveCursor(page);
        break;
    case 42: {
        RestoreCursor(data);
        // The saved column is a screen column; on a double-width row it names character column / 2.
        const int row = std::clamp(page->m_nSavedCursorRow, 0, page->m_nRows - 1);
        const int column = page->Is_Dblwidthline(row) ? page->m_nSavedCursorCol / 2 : page->m_nSavedCursorCol;
        data->DoCursorMotion(page, row, column, 1);
        break;
    }
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
        // For example, row 45 gives kTableModes[2], ModeReverseScreen.
        setMode(kTableModes[action - 43]);
        break;
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
        resetMode(kTableModes[action - 48]);
        break;
    // The bare forms of the editing sequences act once, as their parameterised forms do with 1.
    case 53:
    case 54:
        // Lines are inserted or deleted only while the cursor is inside the scrolling region.
        if (page->m_nCursorRow >= page->m_nTopMargin && page->m_nCursorRow <= page->m_nBottomMargin) {
            if (action == 53)
                data->InsertLine(1, 0);
            else
                data->DeleteLine(1, 0);
        }
        break;
    case 55:
        data->InsertChar(1, 0, -1);
        break;
    case 56:
        data->DeleteChar(1, 0, -1);
        break;
    case 57:
        data->ClearChar(1, ' ', 0, 1, 0, 0);
        break;
    case 68:
        StartPrintJob(data, TE_PRINTING_PASSTHROUGH);
        break;
    case 69:
        StopPrintJob(data);
        break;
    // DECSCA: a protected character is one whose Erasable bit is clear.
    case 70:
        attributes(9);
        break;
    case 71:
        attributes(10);
        break;
    case 78:
        setMode(ModeShowCursor);
        break;
    case 79:
        resetMode(ModeShowCursor);
        break;
    case 80:
        setMode(ModeInsert);
        break;
    case 81:
        resetMode(ModeInsert);
        break;
    case 82:
        setMode(ModePrintExtent);
        break;
    case 83:
        resetMode(ModePrintExtent);
        break;
    case 85:
        ResetTerminal(data, 0);
        // ESC c puts the terminal back to its power-up state, tab stops included; DECSTR keeps them.
        if (position != nullptr && position[-1] == 'c')
            page->ResetTabStops();
        break;
    case 88:
        // 'T' marks a tab stop and ' ' marks none. A cursor column at or past TE_MAX_COLUMNS
        // changes nothing.
        if (page->m_nCursorCol < TE_MAX_COLUMNS)
            page->m_TabStops[static_cast<std::size_t>(page->m_nCursorCol)] = 'T';
        break;
    case 89:
        page->m_TabStops.fill(' ');
        break;
    case 90:
        if (page->m_nCursorCol < TE_MAX_COLUMNS)
            page->m_TabStops[static_cast<std::size_t>(page->m_nCursorCol)] = ' ';
        break;
    case 108:
    case 109:
    case 110:
    case 111: {
        // A designation whose name no row knows: the name (intermediates, then a final byte) is skipped.
        // A name cut off by the end of the block waits for the rest, also when none of it is there yet.
        int k = 0;
        // Example: with the bytes " !Z" available, k reaches 2 on 'Z' and then 3, so three bytes
        // are consumed. A byte outside 0x30 to 0x7E after the intermediates is not consumed.
        while (k < available && position[k] >= 0x20 && position[k] <= 0x2F)
            ++k;
        if (k >= available) {
            *count = std::max(available, 1);
            m_Pending.kind = PendingSequence::Intermediates;
            return 0;
        }
        if (position[k] >= 0x30 && position[k] <= 0x7E)
            ++k;
        *count = k;
        break;
    }
    case 113:
        ChangeLineSize(data, TE_LINE_DOUBLE_BOTH_TOP);
        break;
    case 114:
        ChangeLineSize(data, TE_LINE_DOUBLE_BOTH_BOTTOM);
        break;
    case 115:
        ChangeLineSize(data, TE_LINE_DOUBLE_WIDTH);
        break;
    case 116:
        ChangeLineSize(data, TE_LINE_SINGLE);
        break;
    case 117:
        // Row 117 is accepted and consumed with no effect.
        break;
    case 157:
        // DECALN also gives the whole screen back as scrolling region.
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        // The screen is filled with 'E' and the cursor homed through MoveCursorTo.
        data->ClearScreen(CLEAR_ALL, 'E', 0, 0, 0, 0, 0);
        MoveCursorTo(data, 0, 0);
        break;
    case 169:
        setMode(ModeKeyboardLock);
        break;
    case 170:
        resetMode(ModeKeyboardLock);
        break;
    case 171: {
        // DECREQTPARM without its parameter asks as with 0.
        int parameters[kMaxParameters] = {};
        BYTE final = 'x';
        // A final byte of 'x' is supplied with an all-zero parameter list, and DecodeDelimiter
        // answers as it would for an explicit 0.
        DecodeDelimiter(data, &final, parameters, 0, 0);
        break;
    }
    default:
        // Unknown rows return 0 and consume nothing.
        return 0;
    }
    return 1;
}

void CVT100TE::OutputText(CTeData* data, CGenTePage* page, const WORD* text, const BYTE* raw) {
    // In insert mode the text is placed through InsertText; otherwise TextAction is used.
    if (page->m_bInsertMode)
        data->InsertText(text, raw);
    else
        data->TextAction(text, raw);
}

// ---- Typed characters ----

int CVT100TE::CheckInput(CTeData* data, const char* typed, int length, BYTE* out) {
    int k = 0;
    for (int i = 0; i < length; ++i) {
        const BYTE b = static_cast<BYTE>(typed[i]);
        WCHAR character = b;
        bool converted = false;
        // The language conversion is tried only when a language value is set.
        if (data->m_nLanguageValue != 0)
            converted = ConvertUnicodeIfRequired(data->m_szLanguageCode.data(), &character) != FALSE;
        if (!converted && (b < 0x20 || (b >= 0x7F && b <= 0x9F))) {
            out[k++] = b;
            continue;
        }
        // Without a converted character, the byte is taken in the Latin-1 code page that the platform
        // layer uses as the system's ANSI code page.
        const BYTE key = TypedCharacterKey(data, character);
        if (key == 0) {
            MessageBeep(0xFFFFFFFF);
            continue;
        }
        out[k++] = key;
    }
    out[k] = 0;
    return k;
}

// The keyboard table is tried first. Only in 8-bit mode does a miss fall back to
// m_pFallbackKeyboard, the shared ASCII table set in the constructor. A result of 0 means no key.
BYTE CVT100TE::TypedCharacterKey(CTeData*, WCHAR character) {
    BYTE key = m_pKeyboard != nullptr ? m_pKeyboard->Uni2Key(static_cast<SHORT>(character)) : 0;
    if (key == 0 && m_bEightBit && m_pFallbackKeyboard != nullptr)
        key = m_pFallbackKeyboard->Uni2Key(static_cast<SHORT>(character));
    return key;
}
