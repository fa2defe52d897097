// Wyse 60 forms: the cursor's skip over protected cells, the unprotected-field moves, the STX and ETX
// marks, the transmission of a block, a line or the page, and page switching.
#include <algorithm>

#include "emulations/wyse60/CWyse60TE.h"
#include "engine/CGenTePage.h"

namespace {

// Moves the cursor across protected cells, between unprotected fields and between STX and ETX
// marks. Each of these walks wraps from the bottom margin to the top margin. The same page also
// feeds GetSendBlock, which walks a region cell by cell into text for the host, with escapes or
// separators where protection changes. The Send methods choose the region and drop an empty
// result. A cell counts as protected when it is not erasable. SwitchPage clears a page the first
// time it is shown, except page 0.
constexpr char kESC = 0x1B;
constexpr char kFieldSeparator = 0x1C; // an omitted protected run
constexpr char kUS = 0x1F;             // between rows of a block
constexpr char kLF = 0x0A;             // the end of a block

// A protected cell is one the page does not report as erasable.
bool Protected(CGenTePage* page, int row, int column) {
    return page->Is_Erasable(row, column) == 0;
}

// The steps a field walk from `row` may take: each cell of the margins and of the start's row once. The
// walk ends where it began, which a start outside the margins never comes back to.
int WalkCells(const CGenTePage* page, int row) {
    // For example, with margins 1 to 23, row 5 and 80 columns, the walk gets (23 - 1 + 1) * 80 + 1
    // = 1841 steps.
    return (std::max(page->m_nBottomMargin, row) - std::min(page->m_nTopMargin, row) + 1) * page->m_nColumns +
           1;
}

} // namespace

// Moves the cursor forward to the first unprotected cell after a protected one, for example after
// a character is written. It returns 1 when the cursor moved. It does nothing outside protect
// mode, above the reserved top, below the bottom margin or on an unprotected cell.
int CWyse60TE::SkippedOver(CTeData* data, int row, int column) const {
    CGenTePage* page = data->GetCurrentPage();
    if (!page->m_bProtectMode || row < page->m_nReservedTop || row > page->m_nBottomMargin ||
        !Protected(page, row, column))
        return 0;
    const int columns = page->m_nColumns;
    auto found = [&](int r, int c) {
        page->m_nCursorRow = r;
        page->m_nCursorCol = c;
        return 1;
    };
    for (int c = column + 1; c < columns; ++c)
        if (!Protected(page, row, c))
            return found(row, c);
    for (int r = row + 1; r <= page->m_nBottomMargin; ++r)
        for (int c = 0; c < columns; ++c)
            if (!Protected(page, r, c))
                return found(r, c);
    // The wrapped pass starts at the top margin and includes the start row again, so cells before
    // the start column are found too.
    for (int r = page->m_nTopMargin; r <= row; ++r)
        for (int c = 0; c < columns; ++c)
            if (!Protected(page, r, c))
                return found(r, c);
    // When a page has no unprotected cell left, protect mode is switched off, so later calls stop
    // searching.
    page->m_bProtectMode = 0;
    return 0;
}

// Mirrors SkippedOver backwards: it searches the row to the left, then the rows up to the top
// margin, then from the bottom margin back to the start row.
int CWyse60TE::SkippedBackOver(CTeData* data, int row, int column) const {
    CGenTePage* page = data->GetCurrentPage();
    if (!page->m_bProtectMode || row < page->m_nReservedTop || row > page->m_nBottomMargin ||
        !Protected(page, row, column))
        return 0;
    const int last = page->m_nColumns - 1;
    auto found = [&](int r, int c) {
        page->m_nCursorRow = r;
        page->m_nCursorCol = c;
        return 1;
    };
    for (int c = column - 1; c >= 0; --c)
        if (!Protected(page, row, c))
            return found(row, c);
    for (int r = row - 1; r >= page->m_nTopMargin; --r)
        for (int c = last; c >= 0; --c)
            if (!Protected(page, r, c))
                return found(r, c);
    for (int r = page->m_nBottomMargin; r >= row; --r)
        for (int c = last; c >= 0; --c)
            if (!Protected(page, r, c))
                return found(r, c);
    page->m_bProtectMode = 0;
    return 0;
}

// Searches backwards from the given cell itself, so a mark under the cursor is found first. The
// cursor moves onto the mark. With no mark, the cursor is left where it was and 0 is returned.
// Protect mode does not matter here.
int CWyse60TE::FindSTX(CTeData* data, int row, int column) {
    CGenTePage* page = data->GetCurrentPage();
    const int last = page->m_nColumns - 1;
    auto found = [&](int r, int c) {
        page->m_nCursorRow = r;
        page->m_nCursorCol = c;
        return 1;
    };
    for (int c = column; c >= 0; --c)
        if (page->GetSTX(row, c))
            return found(row, c);
    for (int r = row - 1; r >= page->m_nTopMargin; --r)
        for (int c = last; c >= 0; --c)
            if (page->GetSTX(r, c))
                return found(r, c);
    for (int r = page->m_nBottomMargin; r >= row; --r)
        for (int c = last; c >= 0; --c)
            if (page->GetSTX(r, c))
                return found(r, c);
    return 0;
}

// Forward counterpart of FindSTX, starting at the given cell itself and wrapping from the bottom
// margin to the top margin.
int CWyse60TE::FindETX(CTeData* data, int row, int column) {
    CGenTePage* page = data->GetCurrentPage();
    const int columns = page->m_nColumns;
    auto found = [&](int r, int c) {
        page->m_nCursorRow = r;
        page->m_nCursorCol = c;
        return 1;
    };
    for (int c = column; c < columns; ++c)
        if (page->GetETX(row, c))
            return found(row, c);
    for (int r = row + 1; r <= page->m_nBottomMargin; ++r)
        for (int c = 0; c < columns; ++c)
            if (page->GetETX(r, c))
                return found(r, c);
    for (int r = page->m_nTopMargin; r <= row; ++r)
        for (int c = 0; c < columns; ++c)
            if (page->GetETX(r, c))
                return found(r, c);
    return 0;
}

void CWyse60TE::NextUnprotectedField(CTeData* data, int row, int column) {
    CGenTePage* page = data->GetCurrentPage();
    int r = row;
    int c = column;
    int cells = WalkCells(page, row);
    // step returns false when the budget from WalkCells runs out, with the cursor put back at the
    // start, or when the walk comes round to the start again. Every loop below stops on that
    // false.
    auto step = [&] {
        if (--cells <= 0) {
            r = row, c = column;
            return false;
        }
        if (++c >= page->m_nColumns) {
            c = 0;
            if (++r > page->m_nBottomMargin)
                r = page->m_nTopMargin;
        }
        return r != row || c != column;
    };
    bool moved = true;
    // The first loop leaves the unprotected field the cursor is in, and the second skips the
    // protected cells after it. The walk ends on the first cell of the next field. From a
    // protected start, only the second loop runs.
    while (moved && !Protected(page, r, c))
        moved = step();
    while (moved && Protected(page, r, c))
        moved = step();
    data->DoCursorMotion(page, r, c, 0);
}

void CWyse60TE::PreviousUnprotectedField(CTeData* data, int row, int column) {
    CGenTePage* page = data->GetCurrentPage();
    int r = row;
    int c = column;
    int cells = WalkCells(page, row);
    auto step = [&] {
        if (--cells <= 0) {
            r = row, c = column;
            return false;
        }
        if (--c < 0) {
            c = page->m_nColumns - 1;
            if (--r < page->m_nTopMargin)
                r = page->m_nBottomMargin;
        }
        return r != row || c != column;
    };
    // Steps once before testing, so the cell under the cursor does not count. The three loops then
    // back out of the current field, cross the protected run before it, and cross the previous
    // field. The walk stops at the first protected cell before that field.
    bool moved = step();
    while (moved && !Protected(page, r, c))
        moved = step();
    while (moved && Protected(page, r, c))
        moved = step();
    while (moved && !Protected(page, r, c))
        moved = step();
    data->DoCursorMotion(page, r, c, 0);
}

void CWyse60TE::GetSendBlock(CTeData* data, int firstRow, int firstColumn, int endRow, int endColumn,
                             CString* out, int withProtected) {
    CGenTePage* page = data->GetCurrentPage();
    const int columns = page->m_nColumns;
    int r = firstRow;
    int c = firstColumn;
    bool inProtected = false;
    // Every cell of the region at most once, even for an end that the walk never meets.
    const int limit = (page->m_nBottomMargin - page->m_nTopMargin + 1) * columns;
    // The end cell is not sent: the loop stops as soon as it reaches that cell. limit ends the
    // walk when the end is never reached.
    for (int steps = 0; steps < limit && !(r == endRow && c == endColumn); ++steps) {
        const bool isProtected = Protected(page, r, c);
        // With protected text included, a protected run is wrapped in ESC ')' and ESC '('. Without
        // it, the run is dropped and one separator marks where it was. For example, "AB", then
        // protected "xx", then "C" becomes AB, FS, C.
        if (isProtected != inProtected) {
            if (isProtected && withProtected)
                *out += CString{kESC, ')'};
            else if (!isProtected)
                *out += withProtected ? CString{kESC, '('} : CString(1, kFieldSeparator);
            inProtected = isProtected;
        }
        if (!isProtected || withProtected)
            *out += static_cast<char>(CellByte(page, r, c));
        if (++c >= columns) {
            c = 0;
            if (++r > page->m_nBottomMargin)
                r = page->m_nTopMargin;
            // The row separator goes between rows only. It is left out when the next cell is the
            // end.
            if (!(r == endRow && c == endColumn))
                *out += kUS;
        }
    }
    *out += kLF;
}

int CWyse60TE::SendBlock(CTeData* data, int firstRow, int firstColumn, int endRow, int endColumn,
                         int withProtected) {
    CString text;
    GetSendBlock(data, firstRow, firstColumn, endRow, endColumn, &text, withProtected);
    // A length of one means the text holds only the final LF, so nothing is sent and 0 is
    // returned.
    if (text.size() <= 1)
        return 0;
    // The STX cell itself (or the ESC that opens its protected run) is not sent.
    text.erase(0, 1);
    data->WriteConnection(text.c_str());
    return 1;
}

int CWyse60TE::SendLine(CTeData* data, int withProtected) {
    CGenTePage* page = data->GetCurrentPage();
    CString text;
    GetSendBlock(data, page->m_nCursorRow, 0, page->m_nCursorRow, page->m_nColumns - 1, &text, withProtected);
    if (text.size() <= 1)
        return 0;
    data->WriteConnection(text.c_str());
    return 1;
}

int CWyse60TE::SendPage(CTeData* data, int withProtected) {
    CGenTePage* page = data->GetCurrentPage();
    CString text;
    // A nonzero left margin is taken one-based and turned into a column, so margin 1 starts at
    // column 0. Margin 0 also starts at 0.
    const int left = page->m_nLeftMargin > 0 ? page->m_nLeftMargin - 1 : 0;
    GetSendBlock(data, page->m_nTopMargin, left, page->m_nBottomMargin, page->m_nColumns - 1, &text,
                 withProtected);
    if (text.size() <= 1)
        return 0;
    data->WriteConnection(text.c_str());
    return 1;
}

// Returns the low byte of the stored character, except in the case described below.
BYTE CWyse60TE::CellByte(CGenTePage* page, int row, int column) {
    CLineInfo* line = page->GetCurrentLineInfo(row);
    const WORD character = line->GetChar(column);
    // A character beyond Latin-1 (line drawing, a graphics set) goes back as the byte the host wrote.
    if (character >= 0x100 && line->GetByte(column) != 0)
        return line->GetByte(column);
    return static_cast<BYTE>(character & 0xFF);
}

void CWyse60TE::SwitchPage(CTeData* data, int page) {
    // A page byte below "0" or past the pages there are names no page: nothing happens.
    const int pages = m_bThreePages ? 3 : 2;
    if (page < 0 || page >= pages || page >= data->NumberOfPages())
        return;
    // A page other than 0 is cleared only on its first visit. The fresh flag is dropped at once,
    // so later switches keep its contents.
    const int clear = page != 0 && m_bPageFresh[page] ? 1 : 0;
    m_bPageFresh[page] = 0;
    data->SwitchToPage(page, clear, 1);
    // The status line is marked for a full redraw, and the label line is redrawn at once for the
    // new page.
    m_bStatusLineOutdated = 1;
    UpdateLabelLine(data);
}
