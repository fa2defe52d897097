// The TVI955 emulator: binding, conversion through the active set, escape recognition, the actions of the
// table with their parameter bytes, the control-sequence parser, visual attributes, boxes, the screen
// colour exchange, control characters, protected cells and the names of programmable keys.
#include "emulations/tvi955/CTVI955TE.h"

#include <algorithm>
#include <cctype>

#include "engine/CGenTePage.h"

namespace {

// The attributes ESC G sets.
constexpr DWORD kLineAttributes =
    TE_ATTR_BLINKING | TE_ATTR_UNDERLINED | TE_ATTR_REVERSED | TE_ATTR_INVISIBLE;

constexpr BYTE kEM = 0x19;
constexpr BYTE kCAN = 0x18;
constexpr BYTE kSUB = 0x1A;

// What a control sequence may hold before its final byte: numbers, separators, the private-mode markers,
// and controls (which act once it is complete; ESC starts the parameters again), but not CAN or SUB.
constexpr CGenTerminal::SequenceBytes kParameterBytes = CGenTerminal::ListSequenceBytes([](int b) {
    return (b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?' ||
           ((b < 0x20 || b == 0x7F) && b != 0x18 && b != 0x1A);
});

// Rows and columns of ESC = and ESC H count from 0x20; "~" before the column adds 80 (the columns of a
// wide screen beyond the first 80).
constexpr int kAddressBias = 0x20;
constexpr int kWideColumnOffset = 80;

struct KeyName {
    const char* name;
    int code;
};

constexpr KeyName kProgrammableKeys[] = {
    {"F6", 2007},       {"F7", 2008},    {"F8", 2009},    {"F9", 2010},    {"F10", 2011}, {"F11", 2012},
    {"F12", 2013},      {"F13", 2017},   {"F14", 2018},   {"F15", 2019},   {"UP", 91},    {"DOWN", 101},
    {"LEFT", 100},      {"RIGHT", 102},  {"KP0", 103},    {"KP1", 92},     {"KP2", 93},   {"KP3", 94},
    {"KP4", 76},        {"KP5", 77},     {"KP6", 78},     {"KP7", 59},     {"KP8", 60},   {"KP9", 61},
    {"KPDECIMAL", 104}, {"KPCOMMA", 88}, {"KPMINUS", 32}, {"KPENTER", 95},
};

bool IsProtected(CGenTePage* page, int row, int column) {
    return (page->GetCurrentLineInfo(row)->GetAttr(column) & TE_ATTR_ERASABLE) == 0;
}

// The bytes of a string the terminal skips, up to and including the first `byte` from `from` on, or the
// CAN or SUB that cancels it; 0 when neither has come yet.
int Through(const BYTE* position, int available, int from, BYTE byte) {
    for (int k = 0; k < available; ++k) {
        if ((k >= from && position[k] == byte) || position[k] == kCAN || position[k] == kSUB)
            return k + 1;
    }
    return 0;
}

} // namespace

CTVI955TE::CTVI955TE()
    : m_pGraphics(std::make_unique<CUnicodeMapping>("TVI_SPECIAL_GRAPHICS")),
      m_pAscii(std::make_unique<CUnicodeMapping>("DEC_ASCII")) {
    m_pActive = m_pAscii.get();
}

CTVI955TE::~CTVI955TE() = default;

// ---- Binding ----

void CTVI955TE::SetDefaultValues(CTeData* data) {
    SetStandardDimensions(data, 24, 0, 0);
}

void CTVI955TE::InitialiseTerminal(CTeData* data) {
    CGenTerminal::InitialiseTerminal(data);
    SetDefaultValues(data);
    CGenTePage* page = data->GetCurrentPage();
    page->m_nReservedTop = page->m_nReservedBottom = 0;
    ResetScreenUnlessKept(data, 24, 0);
    data->SetTerminalType("tvi955");
    data->m_bEraseInCurrentAttributes = 1;
    // A write in the last column wraps only before the next character, as hosts' descriptions of the
    // terminal say: a full line and its CR LF take one row. Set here, not left from the emulation before.
    data->m_bDeferredWrap = 1;
    page = data->GetCurrentPage();
    if (page->m_nRows != data->m_nLines)
        page->SetRows(data->m_nLines);
    data->m_bVisualAttributesInUse = 1;
    data->m_bRewriteVisualAttributeCells = 1;
    // On the terminal an attribute holds up to the next attribute cell, not over it: a host that puts
    // an attribute back over an earlier one must not restyle the rest of the screen.
    data->m_bVisualAttributePassOver = 0;
}

// ---- Characters ----

int CTVI955TE::CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                               std::vector<BYTE>& raw) {
    const WORD* active = m_pActive->GetTable();
    const WORD* ascii = m_pAscii->GetTable();
    const BYTE* p = position;
    const BYTE* const end = position + *remaining;
    int count = 0;
    for (; p < end; ++p) {
        const BYTE b = *p;
        if ((b & 0x7F) < 0x20)
            break;
        // The graphics set holds only its drawing characters; the other bytes show as in ASCII, and a
        // byte of neither (DEL, the upper half) as itself.
        WORD c = active != nullptr ? active[b] : 0;
        if (c == 0 && ascii != nullptr)
            c = ascii[b];
        if (c == 0) {
            if (b == 0x7F)
                continue; // DEL takes no cell
            c = b;
        }
        text.push_back(c);
        raw.push_back(b);
        ++count;
    }
    *remaining = static_cast<int>(end - p);
    text.push_back(0);
    raw.push_back(0);
    return count;
}

BYTE CTVI955TE::Uni2Key(unsigned short character, CGenTePage*) {
    return m_pActive != nullptr ? m_pActive->Uni2Key(static_cast<SHORT>(character)) : 0;
}

// ---- Protected cells ----

bool CTVI955TE::MoveOffProtected(CTeData* data, int row, int column, int step) const {
    CGenTePage* page = data->GetCurrentPage();
    const int top = page->m_nTopMargin;
    const int bottom = page->m_nBottomMargin;
    const int columns = page->m_nColumns;
    const int cells = (bottom - top + 1) * columns;
    // Walk the region from the cell after (before) the start, round from the other margin, until back.
    int r = std::clamp(row, top, bottom);
    int c = column;
    for (int i = 0; i < cells; ++i) {
        c += step;
        if (c >= columns) {
            c = 0;
            r = r >= bottom ? top : r + 1;
        } else if (c < 0) {
            c = columns - 1;
            r = r <= top ? bottom : r - 1;
        }
        if (!IsProtected(page, r, c)) {
            page->m_nCursorRow = r;
            page->m_nCursorCol = c;
            return true;
        }
    }
    page->m_bProtectMode = 0;
    return false;
}

int CTVI955TE::SkippedOver(CTeData* data, int row, int column) const {
    CGenTePage* page = data->GetCurrentPage();
    if (!page->m_bProtectMode || row < 0 || row >= page->m_nRows || column < 0 ||
        column >= page->m_nColumns || !IsProtected(page, row, column))
        return 0;
    return MoveOffProtected(data, row, column, 1) ? 1 : 0;
}

int CTVI955TE::SkippedBackOver(CTeData* data, int row, int column) const {
    CGenTePage* page = data->GetCurrentPage();
    if (!page->m_bProtectMode || row < 0 || row >= page->m_nRows || column < 0 ||
        column >= page->m_nColumns || !IsProtected(page, row, column))
        return 0;
    return MoveOffProtected(data, row, column, -1) ? 1 : 0;
}

// ---- Escape sequences ----

int CTVI955TE::ParseOutputTable(BYTE* data, int* count) {
    return MatchSequence(data, kEscapeTable, kEscapeTableRows, kMaxMatch, count);
}

int CTVI955TE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    if (*remaining <= 0)
        return TE_ESC_INCOMPLETE;
    int length = *remaining;
    const int result = ParseOutputTable(*position, &length);
    if (result == TE_ESC_INCOMPLETE)
        return result;
    if (result != TE_ESC_UNKNOWN) {
        *position += length;
        *remaining -= length;
        return result;
    }
    const int engine = CGenTerminal::ProcessEscape(data, position, remaining);
    if (engine != TE_ESC_UNKNOWN)
        return engine;
    if (**position == '[')
        return ParseControlSequence(data, position, remaining);
    return TE_ESC_UNKNOWN;
}

int CTVI955TE::ParseControlSequence(CTeData* data, BYTE** position, int* remaining) {
    BYTE* p = *position; // at '['
    const int available = *remaining;
    if (available < 2)
        return TE_ESC_INCOMPLETE;
    if (p[1] == 0x1B) {
        ++*position;
        --*remaining;
        return TE_ESC_HANDLED;
    }
    int parameters[kMaxParameters] = {};
    int index = 0;
    int privateMarker = 0;
    int k = 1;
    for (;; ++k) {
        if (k >= available) {
            // Read again whole once its final byte is in; until then further parameters are only kept.
            m_Pending.kind = PendingSequence::Listed;
            m_Pending.listed = &kParameterBytes;
            return TE_ESC_INCOMPLETE;
        }
        const BYTE b = p[k];
        if (b >= '0' && b <= '9') {
            if (index < kMaxParameters) {
                int& value = parameters[index];
                value = value <= kMaxParameterValue / 10 ? value * 10 + (b - '0') : kMaxParameterValue;
            }
        } else if (b == ';') {
            index = std::min(index + 1, kMaxParameters);
        } else if (b == '=' || b == 0) {
            // "=" marks the terminal's private modes; NUL is padding, never a reason to wait.
        } else if (b == '?') {
            // Another terminal's private modes (programs send bracketed paste whatever the terminal).
            privateMarker = b;
        } else if (b == 0x1B) {
            // An ESC among the parameters starts them again.
            std::fill(std::begin(parameters), std::end(parameters), 0);
            index = 0;
            privateMarker = 0;
        } else if (b == 0x18 || b == 0x1A) {
            *position += k + 1;
            *remaining -= k + 1;
            return TE_ESC_UNKNOWN;
        } else if (b < 0x20 || b == 0x7F) {
            // Controls among the parameters act, once the sequence is complete (below).
        } else {
            break;
        }
    }
    // A sequence cut off by the end of a block is read again with the next block: its controls run now,
    // when it is complete, and only once.
    const bool execute = data->m_Printer.GetTEPrintingMode() != TE_PRINTING_PASSTHROUGH;
    if (execute) {
        for (int i = 1; i < k; ++i) {
            const BYTE b = p[i];
            if ((b < 0x20 && b != 0 && b != 0x1B) || b == 0x7F)
                HandleControlChar(b, data, data->GetCurrentPage(), 0);
        }
    }
    *position += k + 1;
    *remaining -= k + 1;
    if (execute)
        DecodeDelimiter(data, p + k, parameters, std::min(index, kMaxParameters - 1) + 1, privateMarker);
    return TE_ESC_HANDLED;
}

void CTVI955TE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int count, int privateMarker) {
    if (privateMarker == '?')
        return;
    CGenTePage* page = data->GetCurrentPage();
    const int n = parameters[0];
    const int m = count > 1 ? parameters[1] : 0;
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    switch (*final) {
    case 'A':
        data->DoCursorMotion(page, row - 1, column, 0);
        break;
    case 'B':
        data->DoCursorMotion(page, row + 1, column, 0);
        break;
    case 'C':
        data->DoCursorMotion(page, row, column + 1, 0);
        break;
    case 'D':
        data->DoCursorMotion(page, row, column - 1, 0);
        break;
    case 'H':
    case 'f':
        // Numbered from 1, as the terminal's description gives them to hosts; 0 counts as 1.
        data->DoCursorMotion(page, std::max(n, 1) - 1, std::max(m, 1) - 1, 1);
        break;
    case 'h':
    case 'l': {
        const int on = *final == 'h' ? 1 : 0;
        if (n == 2) {
            data->m_bVisualAttributeToEnd = on;
        } else if (n == 3 && data->m_bWideColumnsInUse != on) {
            // Only a change of width: the set-up of hosts' descriptions (tput init) asks for the 80
            // columns the screen has, and the cursor and the screen stay as they are then.
            data->SetColumnMode(on ? TE_COLUMNS_WIDE : TE_COLUMNS_NORMAL);
            page = data->GetCurrentPage();
            page->SetScrollingRegion(0, page->m_nRows - 1);
        } else if (n == 7) {
            data->m_bAutoWrap = on;
        }
        break;
    }
    default:
        break;
    }
}

void CTVI955TE::ClearWhole(CTeData* data, WCHAR fill) {
    CGenTePage* page = data->GetCurrentPage();
    page->m_bProtectMode = 0;
    page->m_bWriteProtectMode = 0;
    data->ClearScreen(CLEAR_ALL, fill, 1, 0, 0, 0, 0);
}

int CTVI955TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    const int available = *count;
    *count = 0;
    CGenTePage* page = data->GetCurrentPage();
    // Actions with parameter bytes wait (return 0 with the bytes they need counted) until they are there.
    auto need = [&](int bytes) {
        if (available >= bytes)
            return true;
        *count = available;
        return false;
    };
    auto address = [&](int at) {
        // r c, or r "~" c for the columns beyond the first 80.
        if (!need(at + 2))
            return 0;
        const bool wide = position[at + 1] == '~';
        if (wide && !need(at + 3))
            return 0;
        const int r = position[at] - kAddressBias;
        const int c = position[at + (wide ? 2 : 1)] - kAddressBias + (wide ? kWideColumnOffset : 0);
        data->DoCursorMotion(page, std::max(r, 0), std::max(c, 0), 1);
        *count = at + (wide ? 3 : 2);
        return 1;
    };
    switch (action) {
    case ActionAddress:
        return address(0);
    case ActionAddressPage:
        return address(1);
    case ActionClearToNulls:
        ClearWhole(data, 0);
        break;
    case ActionClearToSpaces:
        ClearWhole(data, m_cClearCharacter);
        break;
    case ActionClearEndOfScreen:
        data->ClearScreen(CLEAR_CURSOR_TO_END, 0, 0, 0, 0, 0, 0);
        break;
    case ActionClearEndOfLine:
        data->ClearCurrentLine(CLEAR_CURSOR_TO_END, 0, 0, 1, 0, 0, 0);
        break;
    case ActionInsertLine:
        data->InsertLine(1, 0);
        break;
    case ActionDeleteLine:
        data->DeleteLine(1, 0);
        break;
    case ActionDeleteChar:
        data->DeleteChar(1, 0, -1);
        break;
    case ActionReverseLineFeed:
        // Up a row; on the top line the screen moves down under the cursor.
        if (page->m_nCursorRow == page->m_nTopMargin)
            data->InsertLine(1, 0);
        else
            data->DoCursorMotion(page, page->m_nCursorRow - 1, page->m_nCursorCol, 0);
        break;
    case ActionInsertOn:
    case ActionInsertOff:
        page->m_bInsertMode = action == ActionInsertOn ? 1 : 0;
        break;
    case ActionProtectOn:
    case ActionProtectOff:
        page->m_bProtectMode = action == ActionProtectOn ? 1 : 0;
        break;
    case ActionWriteProtectOn:
    case ActionWriteProtectOff:
        page->m_bWriteProtectMode = action == ActionWriteProtectOn ? 1 : 0;
        break;
    case ActionGraphicsOn:
        page->Set_InUse_Graphics_On();
        page->ChangedAttribs(1);
        m_pActive = m_pGraphics.get();
        break;
    case ActionGraphicsOff:
        page->Set_InUse_Graphics_Off();
        page->ChangedAttribs(1);
        m_pActive = m_pAscii.get();
        break;
    case ActionVisualAttribute: {
        if (!need(1))
            return 0;
        const int value = position[0];
        SetAttributeMode(data, &value, 1);
        *count = 1;
        break;
    }
    case ActionCursorShape: {
        if (!need(1))
            return 0;
        *count = 1;
        const BYTE shape = position[0];
        if (shape == '0') {
            data->SetNoCursor(1);
        } else if (shape >= '1' && shape <= '4') {
            data->SetBlockCursor(shape <= '2' ? 1 : 0);
            data->m_bSteadyCursor = shape == '2' || shape == '4' ? 1 : 0;
            data->SetNoCursor(0);
        }
        break;
    }
    case ActionBox: {
        if (!need(2))
            return 0;
        const bool wide = position[0] == '~';
        if (wide && !need(3))
            return 0;
        const int width = position[wide ? 1 : 0] - kAddressBias + (wide ? kWideColumnOffset : 0);
        const int height = position[wide ? 2 : 1] - kAddressBias;
        DrawBlockGraphic(data, width, height);
        *count = wide ? 3 : 2;
        break;
    }
    case ActionReverseScreen:
    case ActionNormalScreen: {
        const int normal = action == ActionNormalScreen ? 1 : 0;
        if (m_bNormalScreen != normal) {
            m_bNormalScreen = normal;
            ScreenMode(data);
        }
        break;
    }
    case ActionRewriteOn:
    case ActionRewriteOff: {
        // ESC F1, which hosts' descriptions of the terminal send to set it up, makes attributes the
        // characters': a program highlights a run by its two ends and writes it plainly again later,
        // which fields that reach to the next attribute cell cannot show.
        const int fields = action == ActionRewriteOn ? 1 : 0;
        data->m_bRewriteVisualAttributeCells = fields;
        if (data->m_bVisualAttributesInUse != fields) {
            data->m_bVisualAttributesInUse = fields;
            page->m_dwInUseAttr &= ~kLineAttributes;
            page->ChangedAttribs(1);
        }
        break;
    }
    case ActionCopyPrinting:
        data->m_Printer.StartPrintJob(TE_PRINTING_COPY);
        break;
    case ActionPassThroughPrinting:
        data->m_Printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        break;
    case ActionStopPrinting:
        data->m_Printer.StopPrintJob();
        break;
    case ActionSkipFour:
    case ActionSkipThree:
    case ActionSkipOne: {
        const int bytes = action == ActionSkipFour ? 4 : action == ActionSkipThree ? 3 : 1;
        if (!need(bytes))
            return 0;
        *count = bytes;
        break;
    }
    case ActionSkipUnlessSpace:
        if (!need(1))
            return 0;
        if (position[0] == ' ')
            break;
        [[fallthrough]];
    case ActionSkipTwoThenToEM: {
        const int through = Through(position, available, 2, kEM);
        if (through == 0) {
            *count = available;
            return 0;
        }
        *count = through;
        break;
    }
    case ActionSkipToEM:
    case ActionSkipToCR: {
        const int through = Through(position, available, 0, action == ActionSkipToEM ? kEM : '\r');
        if (through == 0) {
            *count = available;
            return 0;
        }
        *count = through;
        break;
    }
    default:
        return 0;
    }
    return 1;
}

// ---- Visual attributes ----

void CTVI955TE::SetAttributeMode(CTeData* data, const int* values, int count) {
    if (count < 1)
        return;
    CGenTePage* page = data->GetCurrentPage();
    constexpr DWORD kLineBits = TE_ATTR_BLINKING | TE_ATTR_UNDERLINED;
    switch (values[0]) {
    case '0':
        page->m_dwInUseAttr &= ~kLineBits;
        page->Set_InUse_Reversed_Off();
        page->Set_InUse_Invisible_Off();
        break;
    case '1':
        page->m_dwInUseAttr &= ~kLineBits;
        page->Set_InUse_Invisible_On();
        page->Set_InUse_Reversed_Off();
        page->m_dwLastInvisibleReverse = TE_ATTR_INVISIBLE;
        break;
    case '2':
        page->Set_InUse_Underlined_Off();
        page->Set_InUse_Blinking_On();
        page->Set_InUse_Reversed_Off();
        page->Set_InUse_Invisible_Off();
        break;
    case '4':
        page->m_dwInUseAttr &= ~kLineBits;
        page->Set_InUse_Reversed_On();
        page->Set_InUse_Invisible_Off();
        page->m_dwLastInvisibleReverse = TE_ATTR_REVERSED;
        break;
    case '8':
        page->Set_InUse_Blinking_Off();
        page->Set_InUse_Underlined_On();
        page->Set_InUse_Reversed_Off();
        page->Set_InUse_Invisible_Off();
        break;
    default:
        break;
    }
    if (!data->m_bVisualAttributesInUse) {
        // Character attributes: what is written from here on takes it, and no cell changes.
        page->ChangedAttribs(1);
        return;
    }
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    const bool rewrite = data->m_bRewriteVisualAttributeCells != 0;
    if (rewrite) {
        page->Set_Char_Attr(row, column, 0);
        page->SetCharacterValues(row, column, ' ', ' ');
    } else {
        page->Set_VAWriteOnce_On(row, column);
    }
    page->Set_Visual_On(row, column, page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK);
    page->Set_Erasable_Off(row, column);
    data->InvalidateCharRect(row, column, 1, 1);
    if (rewrite)
        data->DoCursorMotion(page, row, column + 1, 0);
    page = data->GetCurrentPage();
    page->ChangedAttribs(1);
    data->UpdateForVisualAttrib(0);
    page->m_dwInUseAttr &= ~kLineBits;
    page->Set_InUse_Reversed_Off();
    page->Set_InUse_Invisible_Off();
    page->ChangedAttribs(1);
}

// ---- Boxes ----

void CTVI955TE::DrawBlockGraphic(CTeData* data, int width, int height) {
    CGenTePage* page = data->GetCurrentPage();
    const int top = page->m_nCursorRow;
    const int left = page->m_nCursorCol;
    const int lastRow = page->m_nRows - 1;
    const int lastColumn = page->m_nColumns - 1;
    if (width < 0)
        return;
    page->Set_InUse_Graphics_On();
    page->ChangedAttribs(1);
    auto put = [&](int row, int column, WCHAR character) {
        if (row > lastRow || column > lastColumn)
            return;
        // The byte is the one the graphics set draws the character with, as a printer copy wants it.
        page->SetCharacterValues(row, column, character, m_pGraphics->Uni2Key(static_cast<SHORT>(character)));
        page->Set_Char_Attr(row, column);
    };
    auto across = [&](int row, WCHAR leftEnd, WCHAR rightEnd) {
        put(row, left, leftEnd);
        for (int c = left + 1; c < left + width; ++c)
            put(row, c, 0x2500);
        put(row, left + width, rightEnd);
    };
    int bottom = top;
    if (height < 2) {
        for (int c = left; c <= left + width; ++c)
            put(top, c, 0x2500);
    } else {
        across(top, 0x250C, 0x2510);
        for (int r = top + 1; r <= top + height - 1 && r <= lastRow; ++r) {
            put(r, left, 0x2502);
            put(r, left + width, 0x2502);
        }
        bottom = top + height;
        across(bottom, 0x2514, 0x2518);
    }
    page->Set_InUse_Graphics_Off();
    page->ChangedAttribs(1);
    const int right = std::min(left + width, lastColumn);
    bottom = std::min(bottom, lastRow);
    data->InvalidateCharRect(top, left, right - left + 1, bottom - top + 1);
}

// ---- Screen colours ----

void CTVI955TE::ScreenMode(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    const DWORD fore = page->m_dwDefaultFore;
    const DWORD back = page->m_dwDefaultBack;
    bool lastExchanged = false;
    for (int r = 0; r < page->m_nRows; ++r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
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

// ---- Control characters ----

void CTVI955TE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    const bool passThrough = data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH;
    if (character == 0x14) { // DC4
        data->m_Printer.StopPrintJob();
    } else if (character == 0x12) { // DC2
        data->m_Printer.StartPrintJob(TE_PRINTING_COPY);
    } else if (!passThrough) {
        switch (character) {
        case 0x0B: // VT: up
            data->DoCursorMotion(page, page->m_nCursorRow - 1, page->m_nCursorCol, 0);
            break;
        case 0x0C: // FF: right
            data->DoCursorMotion(page, page->m_nCursorRow, page->m_nCursorCol + 1, 0);
            break;
        case 0x16: // SYN: down, the Down key's own code; it does not scroll
            if (page->m_nCursorRow != page->m_nBottomMargin)
                data->DoCursorMotion(page, page->m_nCursorRow + 1, page->m_nCursorCol, 0);
            break;
        case 0x1A: // SUB
            data->ClearScreen(CLEAR_ALL, m_cClearCharacter, 1, 0, 0, 0, 0);
            break;
        case 0x1E: // RS: home
            data->DoCursorMotion(page, 0, 0, 1);
            break;
        default:
            CGenTerminal::HandleControlChar(character, data, page, echoToPrinter);
            return;
        }
    }
    if (passThrough && echoToPrinter)
        data->m_Printer.SendCharToPrinter(character);
}

// ---- Programmable keys ----

int CTVI955TE::ProgramTerminalKeyText(CString& programming) {
    const std::size_t quote = programming.find('\'');
    if (quote == CString::npos || programming.size() < quote + 2 || programming.back() != '\'')
        return -1;
    CString name = programming.substr(0, quote);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    programming = programming.substr(quote + 1, programming.size() - quote - 2);
    for (const KeyName& key : kProgrammableKeys) {
        if (name == key.name)
            return key.code;
    }
    return -1;
}
