// The VT420 emulator: binding and reset, pages, margins, modes and attributes over every page, control
// sequences with intermediates, the application program command and its reports.
#include "emulations/vt420/CVT420TE.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/CGenTePage.h"
#include "engine/ITeKeyMap.h"

CVT420TE::CVT420TE() = default;

// Runs the VT320 setup first, then overrides the terminal type with "vt420" and asks the data
// object for six additional display pages.
void CVT420TE::InitialiseTerminal(CTeData* data) {
    CVT320TE::InitialiseTerminal(data);
    data->SetTerminalType("vt420");
    data->CreateAdditionalTEPages(6, 1, 1);
}

// A soft reset only does what the VT320 reset does. A hard reset also empties every macro and
// returns attribute changes to the character-stream extent. It then moves to page 0 with a repaint
// and recreates the additional pages, keeping their current count (NumberOfPages() - 1).
void CVT420TE::ResetTerminal(CTeData* data, int hard) {
    CVT320TE::ResetTerminal(data, hard);
    if (!hard)
        return;
    for (std::string& macro : m_Macros)
        macro.clear();
    m_bRectangleExtent = 0;
    SwitchPage(data, 0, 1, 1);
    data->CreateAdditionalTEPages(data->NumberOfPages() - 1, 0, 1);
}

// In pass-through printing a control character never acts on the display. It only goes to the
// printer, and only when echoToPrinter is set.
void CVT420TE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    if (data->m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH) {
        if (echoToPrinter)
            data->m_Printer.SendCharToPrinter(character);
        return;
    }
    CVT320TE::HandleControlChar(character, data, page, echoToPrinter);
}

// ---- Pages ----

int CVT420TE::SetLinesPerPage(CTeData* data, int pages, int lines) {
    // Each page in turn is made current without a repaint. Its row count becomes the usable lines
    // plus its reserved rows, e.g. 24 lines with one reserved bottom row gives 25 rows. The
    // scrolling region is reset to the rows between the reserved ones, and a cursor left below
    // that region moves up to its last row. Afterwards the remembered page is restored with a
    // repaint, clamped to the new page count. The result is always 1.
    const int current = data->m_nCurrentPage;
    data->CreateAdditionalTEPages(pages, 1, 1);
    for (int index = 0; index < data->NumberOfPages(); ++index) {
        SwitchPage(data, index, 0, 0);
        CGenTePage* page = data->GetCurrentPage();
        const int rows = lines + page->m_nReservedTop + page->m_nReservedBottom;
        data->SetLines(rows);
        page = data->GetCurrentPage();
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        if (page->m_nCursorRow > page->m_nRows - page->m_nReservedBottom - 1)
            data->DoCursorMotion(page, page->m_nRows - page->m_nReservedBottom - 1, page->m_nCursorCol, 1);
    }
    SwitchPage(data, std::min(current, data->NumberOfPages() - 1), 0, 1);
    return 1;
}

// A count of zero or less moves one page, so n = 0 from page 2 goes to page 3. The target is
// clamped to the last page, so moving past the end stays there.
int CVT420TE::NextPage(CTeData* data, int n) {
    const int target = std::min(data->m_nCurrentPage + std::max(n, 1), data->NumberOfPages() - 1);
    return SwitchPage(data, target, 0, 1);
}

// Same as NextPage in the other direction: a count below 1 means one page, and the target is
// clamped at page 0.
int CVT420TE::PrecedingPage(CTeData* data, int n) {
    const int target = std::max(data->m_nCurrentPage - std::max(n, 1), 0);
    return SwitchPage(data, target, 0, 1);
}

// Only the finals P, Q and R are acted on; others are dropped. The cursor's row and column are
// read before the switch and put back on the page switched to.
void CVT420TE::DecodeSpaceDelimiter(CTeData* data, BYTE final, int* parameters, int) {
    if (final != 'P' && final != 'Q' && final != 'R')
        return;
    const int row = data->GetCurrentPage()->m_nCursorRow;
    const int column = data->GetCurrentPage()->m_nCursorCol;
    const int n = parameters[0];
    if (final == 'P') {
        if (data->NumberOfPages() == 1)
            return;
        // P counts pages from 1: n = 3 selects index 2. Parameters 0 and 1 both select page 0, and
        // numbers past the end select the last page. With a single page nothing happens, not even
        // the cursor motion.
        SwitchPage(data, n >= 2 ? std::min(n - 1, data->NumberOfPages() - 1) : 0, 0, 1);
    } else if (final == 'Q') {
        NextPage(data, n);
    } else {
        PrecedingPage(data, n);
    }
    data->DoCursorMotion(data->GetCurrentPage(), row, column, 1);
}

// ---- Modes and attributes ----

void CVT420TE::SetMode(CTeData* data, const int* codes, int count) {
    // Codes other than columns and left/right margins go to the VT320 one at a time, in their
    // order. DECLRMM only sets the mode flag on the current page.
    for (int i = 0; i < count; ++i) {
        const int code = codes[i];
        if (code != ModeColumns && code != ModeLeftRightMargins) {
            CVT320TE::SetMode(data, &code, 1);
            continue;
        }
        if (code == ModeLeftRightMargins) {
            CGenTePage* page = data->GetCurrentPage();
            page->m_bLeftRightMarginMode = 1;
            // Margins and double-width lines do not go together: every line becomes single width.
            for (int row = 0; row < page->m_nRows - page->m_nReservedBottom; ++row)
                page->UpdateLineForDoubleWidthHeight(row, TE_LINE_SINGLE);
            continue;
        }
        // Changing to 132 columns always works on page 0, without repainting. The page is cleared;
        // the status line is also cleared while its mode is 2. The cursor goes home and the
        // scrolling region is reset. The additional pages are recreated with the same count, and
        // the original page is restored, clamped, with a repaint.
        const int current = data->m_nCurrentPage;
        SwitchPage(data, 0, 0, 0);
        data->SetColumnMode(TE_COLUMNS_WIDE);
        CGenTePage* page = data->GetCurrentPage();
        data->ClearScreen(CLEAR_ALL, ' ', 0, 0, 0, 0, 0);
        if (m_nStatusMode == 2)
            data->ClearLine(page->m_nRows - 1, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
        data->DoCursorMotion(page, 0, 0, 1);
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        data->CreateAdditionalTEPages(data->NumberOfPages() - 1, 0, 1);
        SwitchPage(data, std::min(current, data->NumberOfPages() - 1), 0, 1);
    }
}

// Resetting DECLRMM clears the mode on every page. It sets the left margin to 0 and the right
// margin to the column count, which ReportSetting reports as "1;<columns>s". The current page is
// then switched to again so it repaints.
void CVT420TE::ResetMode(CTeData* data, const int* codes, int count) {
    for (int i = 0; i < count; ++i) {
        const int code = codes[i];
        if (code != ModeColumns && code != ModeLeftRightMargins) {
            CVT320TE::ResetMode(data, &code, 1);
            continue;
        }
        const int current = data->m_nCurrentPage;
        if (code == ModeLeftRightMargins) {
            for (int index = 0; index < data->NumberOfPages(); ++index) {
                CGenTePage* page = data->GetPage(index);
                page->m_bLeftRightMarginMode = 0;
                page->m_nLeftMargin = 0;
                page->m_nRightMargin = page->m_nColumns;
            }
            SwitchPage(data, current, 0, 1);
            continue;
        }
        // Returning to 80 columns follows the same steps as setting 132 columns in SetMode: page
        // 0, clear, home, scrolling region, recreate pages, restore.
        SwitchPage(data, 0, 0, 0);
        data->SetColumnMode(TE_COLUMNS_NORMAL);
        CGenTePage* page = data->GetCurrentPage();
        data->ClearScreen(CLEAR_ALL, ' ', 0, 0, 0, 0, 0);
        if (m_nStatusMode == 2)
            data->ClearLine(page->m_nRows - 1, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
        data->DoCursorMotion(page, 0, 0, 1);
        page->SetScrollingRegion(page->m_nReservedTop, page->m_nRows - page->m_nReservedBottom - 1);
        data->CreateAdditionalTEPages(data->NumberOfPages() - 1, 0, 1);
        SwitchPage(data, std::min(current, data->NumberOfPages() - 1), 0, 1);
    }
}

// Renditions are copied only between different pages. The switch itself is always requested, so
// switching to the current page still clears or repaints as asked.
int CVT420TE::SwitchPage(CTeData* data, int index, int clear, int repaint) {
    // The renditions are the terminal's, not a page's: the page switched to takes them over. Kept on the
    // current page only, they cost nothing per SGR.
    constexpr DWORD kRenditions =
        TE_ATTR_BOLD | TE_ATTR_UNDERLINED | TE_ATTR_BLINKING | TE_ATTR_REVERSED | TE_ATTR_INVISIBLE;
    const CGenTePage* from = data->GetCurrentPage();
    CGenTePage* to = data->GetPage(index);
    if (to != from) {
        to->m_dwInUseAttr = (to->m_dwInUseAttr & ~kRenditions) | (from->m_dwInUseAttr & kRenditions);
        to->m_dwLastInvisibleReverse = from->m_dwLastInvisibleReverse;
        to->ChangedAttribs(1);
    }
    return data->SwitchToPage(index, clear, repaint);
}

// ---- Control sequences ----

void CVT420TE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                               int privateMarker) {
    // U and V move forward or back by n pages, with 0 meaning 1, then home the cursor at row 0,
    // column 0. With any private marker the sequence is dropped and does not reach the VT320.
    const int n = parameters[0];
    switch (*final) {
    case 'U':
    case 'V':
        if (privateMarker != 0)
            return;
        if (*final == 'U')
            NextPage(data, n);
        else
            PrecedingPage(data, n);
        data->DoCursorMotion(data->GetCurrentPage(), 0, 0, 1);
        return;
    case 'h':
    case 'l': {
        int codes[kMaxParameters];
        // Each parameter becomes an internal mode code. Private numbers map through the list
        // below, plain 4 and 20 map to insert and new-line, and anything unknown or under another
        // marker becomes 0. The code list keeps its parameter positions.
        for (int i = 0; i <= lastIndex; ++i) {
            const int v = parameters[i];
            if (privateMarker == '?')
                codes[i] = v == 1    ? ModeCursorKeys
                           : v == 3  ? ModeColumns
                           : v == 5  ? ModeReverseScreen
                           : v == 6  ? ModeOrigin
                           : v == 7  ? ModeAutoWrap
                           : v == 19 ? ModePrintExtent
                           : v == 25 ? ModeShowCursor
                           : v == 69 ? ModeLeftRightMargins
                                     : 0;
            else if (privateMarker == 0)
                codes[i] = v == 4 ? ModeInsert : v == 20 ? ModeNewLine : 0;
            else
                codes[i] = 0;
        }
        if (*final == 'h')
            SetMode(data, codes, lastIndex + 1);
        else
            ResetMode(data, codes, lastIndex + 1);
        return;
    }
    case '@':
    case 'P':
    case 'L':
    case 'M':
        // With left/right margins set, ICH, DCH, IL and DL act only inside the margins, and a
        // count of 0 means 1. Without margins they fall through to the VT320.
        if (privateMarker == 0 && data->GetCurrentPage()->m_bLeftRightMarginMode) {
            EditWithinMargins(data, *final, std::max(n, 1));
            return;
        }
        break;
    // S scrolls up and T down. With margins set, the rows from the top margin shift between the
    // margins only. Otherwise the whole scrolling region scrolls by n.
    case 'S':
    case 'T':
        if (privateMarker != 0)
            return;
        if (CGenTePage* page = data->GetCurrentPage(); page->m_bLeftRightMarginMode)
            ShiftRowsWithinMargins(data, page->m_nTopMargin, std::max(n, 1), *final == 'T');
        else
            ScrollRegion(data, n, *final == 'S');
        return;
    case 's': {
        CGenTePage* page = data->GetCurrentPage();
        if (privateMarker != 0 || !page->m_bLeftRightMarginMode)
            return; // without DECLRMM, CSI s saves nothing here and moves nothing
        // The left margin defaults to 1. The right margin defaults to the column count when it is
        // missing or 0. Example: "10;10" gives right - left = 0 and is ignored, "10;11" is
        // accepted, and a right margin beyond the last column is ignored. An accepted pair homes
        // the cursor.
        const int left = std::max(parameters[0], 1);
        const int right = lastIndex >= 1 && parameters[1] > 0 ? parameters[1] : page->m_nColumns;
        if (right - left < 1 || right > page->m_nColumns)
            return; // DEC ignores a region of less than two columns
        page->SetHorizontalScrollingRegion(left, right);
        MoveCursorTo(data, 0, 0);
        return;
    }
    default:
        break;
    }
    CVT320TE::DecodeDelimiter(data, final, parameters, lastIndex, privateMarker);
}

// Margins are kept 1-based: left becomes 0-based by subtracting 1, with 0 allowed after a reset.
// Right is clamped to [left + 1, columns] and then made 0-based. Example: margins 5..20 give
// columns 4..19.
void CVT420TE::EditWithinMargins(CTeData* data, BYTE final, int count) {
    CGenTePage* page = data->GetCurrentPage();
    const int left = std::max(page->m_nLeftMargin - 1, 0);
    const int right = std::clamp(page->m_nRightMargin, left + 1, page->m_nColumns) - 1;
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    // Outside the margins the editing controls do nothing, as on the terminal.
    if (column < left || column > right)
        return;
    if (final == '@' || final == 'P') {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        // Example: cursor at column 10 with margins 4..19. ICH 3 copies cells 16..10 into 19..13,
        // going from the right so no source is overwritten first, then blanks 10..12. DCH 3 copies
        // 13..19 into 10..16 and blanks 17..19. A count of 50 is cut to 10, the ten cells up to
        // the right margin, which are simply blanked.
        const int n = std::min(count, right - column + 1);
        auto copy = [&](int to, int from) {
            SetCell(data, page, line, to, line->GetChar(from), line->GetByte(from), line->GetForeColour(from),
                    line->GetBackColour(from), line->GetAttr(from));
        };
        if (final == '@') {
            for (int c = right; c >= column + n; --c)
                copy(c, c - n);
        } else {
            for (int c = column; c <= right - n; ++c)
                copy(c, c + n);
        }
        const int blankFirst = final == '@' ? column : right - n + 1;
        for (int c = blankFirst; c < blankFirst + n; ++c)
            SetCell(data, page, line, c, ' ', ' ', page->m_dwDefaultFore, page->m_dwDefaultBack,
                    TE_ATTR_ERASABLE);
        // The repaint covers the whole row span between the margins, not just the cells that
        // moved.
        data->InvalidateCharRect(row, left, right - left + 1, 1);
        return;
    }
    // Line insertion and deletion act only when the cursor row lies between the top and bottom
    // margins.
    if (row < page->m_nTopMargin || row > page->m_nBottomMargin)
        return;
    ShiftRowsWithinMargins(data, row, count, final == 'L');
    // Inserting and deleting lines leave the cursor at the left margin.
    data->DoCursorMotion(page, row, left, 1);
}

// The count is cut to the rows left between firstRow and the bottom margin. Example: firstRow 5,
// bottom 9, count 2. Down copies rows 7..5 into 9..7, working upward so each source is read before
// it is overwritten, and blanks 5 and 6. Up copies 7..9 into 5..7 and blanks 8 and 9.
void CVT420TE::ShiftRowsWithinMargins(CTeData* data, int firstRow, int count, bool down) {
    CGenTePage* page = data->GetCurrentPage();
    const int left = std::max(page->m_nLeftMargin - 1, 0);
    const int right = std::clamp(page->m_nRightMargin, left + 1, page->m_nColumns) - 1;
    const int bottom = page->m_nBottomMargin;
    if (firstRow > bottom || count <= 0)
        return;
    const int n = std::min(count, bottom - firstRow + 1);
    auto copyRow = [&](int toRow, int fromRow) {
        CLineInfo* to = page->GetCurrentLineInfo(toRow);
        CLineInfo* from = page->GetCurrentLineInfo(fromRow);
        for (int c = left; c <= right; ++c)
            SetCell(data, page, to, c, from->GetChar(c), from->GetByte(c), from->GetForeColour(c),
                    from->GetBackColour(c), from->GetAttr(c));
    };
    auto blankRow = [&](int r) {
        CLineInfo* line = page->GetCurrentLineInfo(r);
        for (int c = left; c <= right; ++c)
            SetCell(data, page, line, c, ' ', ' ', page->m_dwDefaultFore, page->m_dwDefaultBack,
                    TE_ATTR_ERASABLE);
    };
    if (down) {
        for (int r = bottom; r >= firstRow + n; --r)
            copyRow(r, r - n);
        for (int r = firstRow; r < firstRow + n; ++r)
            blankRow(r);
    } else {
        for (int r = firstRow; r <= bottom - n; ++r)
            copyRow(r, r + n);
        for (int r = bottom - n + 1; r <= bottom; ++r)
            blankRow(r);
    }
    // The repaint covers every row from firstRow to the bottom margin, between the margins.
    data->InvalidateCharRect(firstRow, left, right - left + 1, bottom - firstRow + 1);
}

// Any sequence with both a private marker and an intermediate is dropped. The rest go to a handler
// chosen by the intermediate byte, and unknown intermediates are consumed silently.
void CVT420TE::DecodeIntermediateSequence(CTeData* data, BYTE intermediate, BYTE* final, int* parameters,
                                          int lastIndex, int privateMarker) {
    if (privateMarker != 0)
        return;
    switch (intermediate) {
    case ' ':
        DecodeSpaceDelimiter(data, *final, parameters, lastIndex);
        break;
    case '$':
        DecodeDollarDelimiter(data, *final, parameters, lastIndex);
        break;
    case '*':
        DecodeAsteriskDelimiter(data, *final, parameters, lastIndex);
        break;
    case '\'':
        DecodeApostropheDelimiter(data, *final, parameters, lastIndex);
        break;
    case '+':
        DecodePlusDelimiter(data, *final, parameters, lastIndex);
        break;
    case '!':
        DecodeExclamationMarkDelimiter(data, *final, parameters, lastIndex);
        break;
    case '"':
        DecodeQuotationMarkDelimiter(data, *final, parameters, lastIndex);
        break;
    default:
        break;
    }
}

// The apostrophe, plus, exclamation-mark and quotation-mark forms (locator, keyboard and conformance
// settings of the VT420 this emulation does not keep) are consumed and ignored.
void CVT420TE::DecodeApostropheDelimiter(CTeData*, BYTE, int*, int) {}

void CVT420TE::DecodePlusDelimiter(CTeData*, BYTE, int*, int) {}

void CVT420TE::DecodeExclamationMarkDelimiter(CTeData*, BYTE, int*, int) {}

void CVT420TE::DecodeQuotationMarkDelimiter(CTeData*, BYTE, int*, int) {}

// z runs the macro numbered by the first parameter. x chooses the rectangle extent only for the
// value 2; 0, 1 and any other value choose the character stream. y writes the area checksum.
void CVT420TE::DecodeAsteriskDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex) {
    if (final == 'z')
        InvokeMacro(data, parameters[0]);
    else if (final == 'x')
        m_bRectangleExtent = parameters[0] == 2 ? 1 : 0;
    else if (final == 'y')
        WriteAreaChecksum(data, parameters, lastIndex);
}

// Only an escape whose next byte is '_' is taken here; everything else goes to the VT320. The
// terminator search starts after the '_'. When it finds none, the remaining bytes become pending
// host text with no known terminator, and the scan restart point is kept at remaining - 2 (at
// least 0). The result is then reported as incomplete. When a terminator is found, the position
// advances by end + 1, which includes the '_' itself.
int CVT420TE::ProcessEscape(CTeData* data, BYTE** position, int* remaining) {
    if (*remaining <= 0 || (*position)[0] != '_')
        return CVT320TE::ProcessEscape(data, position, remaining);
    // An application program command means nothing here: skipped with its terminator, held until then.
    int terminator = 0;
    const int end = FindStringEnd(*position + 1, *remaining - 1, &terminator);
    if (end < 0) {
        m_Pending.kind = PendingSequence::HostText;
        m_Pending.terminator = -1;
        m_Pending.sevenBitOnly = false;
        m_Pending.scanned = std::max(*remaining - 2, 0);
        return TE_ESC_INCOMPLETE;
    }
    *position += end + 1;
    *remaining -= end + 1;
    return TE_ESC_HANDLED;
}

int CVT420TE::DecodeAction(CTeData* data, int action, BYTE* position, int* count) {
    switch (action) {
    case 9:
    case 10: {
        // Action 9 loads the application strings and action 10 the numeric ones into every keypad
        // key in the table. KPMINUS has no application string. It gets ESC O m on a PC-style key
        // map and ESC O S otherwise, and a missing key map counts as not PC-style.
        const bool application = action == 9;
        const bool pc = data->m_pKeyMap != nullptr && data->m_pKeyMap->IsPCKeyboardStyle();
        struct Keypad {
            const char* key;
            const char* application;
            const char* numeric;
        };
        static const Keypad kKeypad[] = {
            {"KP0", "\033Op", "0"},          {"KP1", "\033Oq", "1"},
            {"KP2", "\033Or", "2"},          {"KP3", "\033Os", "3"},
            {"KP4", "\033Ot", "4"},          {"KP5", "\033Ou", "5"},
            {"KP6", "\033Ov", "6"},          {"KP7", "\033Ow", "7"},
            {"KP8", "\033Ox", "8"},          {"KP9", "\033Oy", "9"},
            {"KPMINUS", nullptr, "-"},       {"ALT-KPMINUS", "\033Om", "-"},
            {"KPCOMMA", "\033Ol", ","},      {"KPDECIMAL", "\033On", "."},
            {"KPENTER", "\033OM", "\r"},     {"PF1", "\033OP", "\033OP"},
            {"PF2", "\033OQ", "\033OQ"},     {"PF3", "\033OR", "\033OR"},
            {"PF4", "\033OS", "\033OS"},     {"KPSLASH", "\033OQ", "/"},
            {"KPMULT", "\033OR", "*"},       {"KPPLUS", "\033Ol", "+"},
            {"KPDEL", "\033On", "\x7f"},     {"KPINSERT", "\033Op", "\033[2~"},
            {"KPEND", "\033Oq", "\033[4~"},  {"KPDOWN", "\033Or", "\033[B"},
            {"KPNEXT", "\033Os", "\033[6~"}, {"KPLEFT", "\033Ot", "\033[D"},
            {"KPRIGHT", "\033Ov", "\033[C"}, {"KPHOME", "\033Ow", "\033[H"},
            {"KPUP", "\033Ox", "\033[A"},    {"KPPRIOR", "\033Oy", "\033[5~"},
        };
        for (const Keypad& key : kKeypad) {
            const char* bytes = application ? key.application : key.numeric;
            if (bytes == nullptr)
                bytes = pc ? "\033Om" : "\033OS";
            ProgramKey(data, key.key, bytes);
        }
        *count = 0;
        return 1;
    }
    case 39: {
        // A reverse index at the top margin scrolls only between the left and right margins while they
        // are set, as a line feed at the bottom margin does; left or right of them it does nothing.
        CGenTePage* page = data->GetCurrentPage();
        // Away from the top margin, or without margins, the reverse index is left to the VT320. At
        // the top margin with margins set it is consumed here even when the cursor lies outside
        // them. It always clears the pending wrap.
        if (!page->m_bLeftRightMarginMode || page->m_nCursorRow != page->m_nTopMargin)
            break;
        const int left = std::max(page->m_nLeftMargin - 1, 0);
        const int right = std::clamp(page->m_nRightMargin, left + 1, page->m_nColumns) - 1;
        if (page->m_nCursorCol >= left && page->m_nCursorCol <= right)
            ShiftRowsWithinMargins(data, page->m_nTopMargin, 1, true);
        page->m_bPendingWrap = 0;
        *count = 0;
        return 1;
    }
    case 53:
    case 54:
    case 55:
    case 56:
        // The bare editing controls: within the margins while they are set.
        if (!data->GetCurrentPage()->m_bLeftRightMarginMode)
            break;
        // Actions 53 to 56 become IL, DL, ICH and DCH with a count of 1. Without margins they fall
        // through to the VT320.
        EditWithinMargins(data, action == 53 ? 'L' : action == 54 ? 'M' : action == 55 ? '@' : 'P', 1);
        *count = 0;
        return 1;
    case 161:
    case 162:
    case 163:
    case 164:
    case 165:
    case 166: {
        // The action selects pages and lines through these tables. 161 gives six pages of 24 lines
        // and 162 five pages of 25. 163 gives four pages of 36, and 164 to 166 give three, two and
        // one page of 48.
        static const int kPages[] = {6, 5, 4, 3, 2, 1};
        static const int kLines[] = {24, 25, 36, 48, 48, 48};
        SetLinesPerPage(data, kPages[action - 161], kLines[action - 161]);
        *count = 0;
        return 1;
    }
    case 167:
    case 168: {
        // Unlike DECCOLM, this changes the width without clearing or homing. It only pulls a
        // cursor past the new last column back onto it, e.g. column 100 becomes 79 at 80 columns.
        data->SetColumnMode(action == 167 ? TE_COLUMNS_NORMAL : TE_COLUMNS_WIDE);
        CGenTePage* page = data->GetCurrentPage();
        if (page->m_nCursorCol >= page->m_nColumns)
            data->DoCursorMotion(page, page->m_nCursorRow, page->m_nColumns - 1, 1);
        *count = 0;
        return 1;
    }
    default:
        break;
    }
    const int result = CVT320TE::DecodeAction(data, action, position, count);
    return result;
}

// ---- Reports ----

std::string CVT420TE::ReportSetting(CTeData* data, const std::string& request) {
    // "s" reports the margins with defaults applied, e.g. "1;80s" after a reset. "t" counts the
    // rows left after the reserved ones: 25 rows with one reserved gives "24t". "$|" reports the
    // column count. The conformance reply's second value is 0 with eight-bit replies and 1
    // otherwise. Any other request goes to the VT320.
    CGenTePage* page = data->GetCurrentPage();
    char text[48];
    if (request == "s") {
        const int left = std::max(page->m_nLeftMargin, 1);
        const int right = page->m_nRightMargin > 0 ? page->m_nRightMargin : page->m_nColumns;
        std::snprintf(text, sizeof text, "%d;%ds", left, right);
        return text;
    }
    if (request == "t") {
        std::snprintf(text, sizeof text, "%dt",
                      page->m_nRows - page->m_nReservedTop - page->m_nReservedBottom);
        return text;
    }
    if (request == "$|") {
        std::snprintf(text, sizeof text, "%d$|", page->m_nColumns);
        return text;
    }
    if (request == "\"p") {
        std::snprintf(text, sizeof text, "64;%d\"p", m_bEightBitReplies ? 0 : 1);
        return text;
    }
    return CVT320TE::ReportSetting(data, request);
}

// The primary device attributes are a fixed string, sent as a CSI report.
void CVT420TE::WriteDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, "?64;1;2;6;7;8;9;18;21c");
}

// The secondary device attributes are likewise a fixed string.
void CVT420TE::WriteSecondaryDeviceAttributeReport(CTeData* data) {
    WriteCsiReport(data, ">41;20;1c");
}
