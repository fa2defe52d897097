// The terminal view: marked screen text. The selection lives as marks on the page's cells; its
// rectangle is kept in line-store indices, so that scrolling the view while a selection stands does not
// move it off its text.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/GlobalMemory.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/WindowApi.h"
#include "rules/CParsedURL.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/URLList.h"

namespace {

// Both a space and a zero character count as blank, for the word scan in SelectWord and for
// trimming in LastNonBlank.
bool IsBlank(WORD ch) {
    return ch == ' ' || ch == 0;
}

// The text of a global block of UTF-16 (up to its NUL), bounded by the block's size.
std::wstring TakeUnicode(HGLOBAL block) {
    std::wstring text;
    if (!block)
        return text;
    const SIZE_T units = GlobalSize(block) / sizeof(WCHAR);
    if (const auto* p = static_cast<const WCHAR*>(GlobalLock(block))) {
        std::size_t n = 0;
        while (n < units && p[n] != 0)
            ++n;
        text.assign(p, p + n);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return text;
}

// The block is always freed here, so the caller must not free it again. The text stops at the
// first NUL or at the block's size, whichever comes first.
std::string TakeAnsi(HGLOBAL block) {
    std::string text;
    if (!block)
        return text;
    const SIZE_T size = GlobalSize(block);
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
        std::size_t n = 0;
        while (n < size && p[n] != 0)
            ++n;
        text.assign(p, n);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return text;
}

} // namespace

// Mode 3 is the line form, where only rows need to be non-empty. Dragging from column 10 of row 5
// back to column 3 of row 7 gives left 10, right 3, top 5, bottom 8, and that still counts as a
// selection.
BOOL CZnltermView::HasSelection() const {
    return m_nFinishedSelection != 0 && m_rectSelection.bottom > m_rectSelection.top &&
           (m_nFinishedSelection == 3 || m_rectSelection.right > m_rectSelection.left);
}

// Trims only when nothing but blanks lies at or past end, so a row whose text continues past the
// range stays marked in full. For "ab  " with first 0 and end 4, the result is 2. With end 2 and a
// non-blank cell at 3, the result stays 2.
int CZnltermView::LastNonBlank(CGenTePage* page, int index, int first, int end) const {
    CLineInfo* line = page->GetStoreLine(index);
    const int count = std::min(line->GetCount(), page->m_nColumns);
    for (int c = end; c < count; ++c) {
        if (!IsBlank(line->GetChar(c)))
            return end; // text beyond the range: the range is marked whole
    }
    int last = std::min(end, count);
    while (last > first && IsBlank(line->GetChar(last - 1)))
        --last;
    return last;
}

// firstIndex is a line-store index, not a view row; each row is turned into a view row by
// subtracting m_nViewTop. Store lines outside the store are skipped.
void CZnltermView::MarkCells(int firstColumn, int firstIndex, int endColumn, int rows, BOOL on) {
    CGenTePage* page = GetCurrentPage();
    if (!page || rows <= 0)
        return;
    const int storeCount = page->GetLineStoreCount();
    // Marking takes the line form from m_bTrimSelection, which SetSelectionEnd sets for stream
    // selections. Unmarking reads the selection mode instead, because trimming does not matter
    // there.
    const bool lineForm = !on ? m_nFinishedSelection == 3 || m_nSelectionMode == 3 : m_bTrimSelection;
    for (int i = 0; i < rows; ++i) {
        const int index = firstIndex + i;
        if (index < 0 || index >= storeCount)
            continue;
        int first = firstColumn;
        int end = endColumn;
        // With 80 columns, firstColumn 10, endColumn 3 and rows 3, the marked spans are 10–80,
        // then 0–80, then 0–3.
        if (lineForm && rows > 1) {
            if (i > 0)
                first = 0;
            if (i < rows - 1)
                end = page->m_nColumns;
        }
        end = std::min(end, page->m_nColumns);
        // Trimming applies only when marking, so unmarking still clears cells that trimming left
        // unmarked earlier.
        if (on && m_bTrimSelection)
            end = LastNonBlank(page, index, first, end);
        const int row = index - page->m_nViewTop;
        for (int c = std::max(first, 0); c < end; ++c) {
            if (on)
                page->Set_Marked_On(row, c);
            else
                page->Set_Marked_Off(row, c);
        }
    }
    // Only the part that shows in the view is repainted, always across the full width.
    const int top = std::max(firstIndex - page->m_nViewTop, 0);
    const int bottom = std::min(firstIndex + rows - page->m_nViewTop, page->m_nRows);
    if (bottom > top)
        QueueRepaint(CellRectToPixels(top, 0, page->m_nColumns, bottom - top));
}

void CZnltermView::UnmarkSelection() {
    const RECT& r = m_rectSelection;
    if (r.bottom <= r.top)
        return;
    CGenTePage* page = GetCurrentPage();
    if (!page)
        return;
    // Unmark every column of the rows: trimming and the line form leave no other marks behind.
    const int saved = m_nFinishedSelection;
    // Mode 4 keeps MarkCells out of the line form, so every row is unmarked from column 0 to the
    // last column. The rectangle is left as it is; callers reset it themselves.
    m_nFinishedSelection = 4;
    const int savedMode = m_nSelectionMode;
    m_nSelectionMode = 4;
    MarkCells(0, r.top, page->m_nColumns, r.bottom - r.top, FALSE);
    m_nFinishedSelection = saved;
    m_nSelectionMode = savedMode;
}

void CZnltermView::SetSelectionEnd(int column, int row) {
    CGenTePage* page = GetCurrentPage();
    if (!page)
        return;
    // During a drag the live mode decides the shape; otherwise the finished one does.
    const int mode = m_nSelectionMode != 0 ? m_nSelectionMode : m_nFinishedSelection;
    // The row comes in view coordinates and is stored as a line-store index. This keeps the
    // selection on its text when the view scrolls.
    const int index = row + page->m_nViewTop;
    UnmarkSelection();
    RECT r{};
    // Ending on the anchor cell leaves an empty rectangle, so HasSelection reports nothing even
    // though a finished mode is set.
    if (column == m_ptSelectionAnchor.x && index == m_ptSelectionAnchor.y) {
        m_rectSelection = r;
        m_nFinishedSelection = mode;
        return;
    }
    // Block form: both corners are ordered on their own. Anchor (5,10) and end (2,12) give left 2,
    // right 5, top 10, bottom 13, since bottom is exclusive.
    if (mode == 4) {
        r.left = std::min<LONG>(column, m_ptSelectionAnchor.x);
        r.right = std::max<LONG>(column, m_ptSelectionAnchor.x);
        r.top = std::min<LONG>(index, m_ptSelectionAnchor.y);
        r.bottom = std::max<LONG>(index, m_ptSelectionAnchor.y) + 1;
        m_bTrimSelection = FALSE;
    } else {
        // Stream form: the two points are ordered by row and then by column. right can then be
        // less than left when the selection spans several rows.
        POINT start = m_ptSelectionAnchor;
        POINT end{column, index};
        if (end.y < start.y || (end.y == start.y && end.x < start.x))
            std::swap(start, end);
        r = RECT{start.x, start.y, end.x, end.y + 1};
        m_bTrimSelection = TRUE;
    }
    r.top = std::max<LONG>(r.top, 0);
    r.bottom = std::min<LONG>(r.bottom, page->GetLineStoreCount());
    r.left = std::clamp<LONG>(r.left, 0, page->m_nColumns);
    r.right = std::clamp<LONG>(r.right, 0, page->m_nColumns);
    m_rectSelection = r;
    m_nFinishedSelection = mode;
    MarkCells(r.left, r.top, r.right, r.bottom - r.top, TRUE);
}

// UnmarkSelection reads the rectangle, so it must run before the rectangle is reset.
void CZnltermView::ClearSelection() {
    UnmarkSelection();
    m_nSelectionMode = 0;
    m_nFinishedSelection = 0;
    m_rectSelection = RECT{};
    m_nSelectionKind = 0;
}

void CZnltermView::CancelSelection() {
    if (m_nFinishedSelection != 0)
        ClearSelection();
}

std::wstring CZnltermView::GetSelectionText(std::string* ansi) const {
    CGenTePage* page = GetCurrentPage();
    if (ansi)
        ansi->clear();
    if (!page || !HasSelection())
        return {};
    // GetText works in view rows, so the store indices are shifted back. The two flags pass on the
    // block form and the line form.
    RECT cells = m_rectSelection;
    cells.top -= page->m_nViewTop;
    cells.bottom -= page->m_nViewTop;
    HGLOBAL unicode = nullptr;
    HGLOBAL bytes = nullptr;
    page->GetText(&unicode, ansi ? &bytes : nullptr, cells, m_nFinishedSelection == 4, 0,
                  m_nFinishedSelection == 3);
    if (ansi)
        *ansi = TakeAnsi(bytes);
    return TakeUnicode(unicode);
}

// state 2 is a press, 3 a move, and anything else a release.
void CZnltermView::TrackSelection(int x, int y, int state) {
    CGenTePage* page = GetCurrentPage();
    CTeData* data = GetTeData();
    if (!page || !data)
        return;
    BOOL outside = FALSE;
    POINT cell = PointToNearestCell(x, y, &outside);
    if (state == 2) {
        const POINT under = PointToCell(x, y, &outside);
        // Pressing on an already marked cell starts a drag-and-drop of that text instead of a new
        // selection.
        if (!outside && HasSelection() && page->Is_Marked(under.y, under.x)) {
            DragSelection(&under);
            return;
        }
        ClearSelection();
        // Modes 1 and 2 are pending: nothing is marked until the pointer leaves the anchor cell.
        // Mode 2, pressed with Shift, later becomes the block form 4, and mode 1 becomes the
        // stream form 3.
        m_nSelectionMode = (m_nLastMouseFlags & MK_SHIFT) ? 2 : 1;
        m_bMouseCaptured = TRUE; // the press holds the pointer until it is released
        m_ptSelectionAnchor = POINT{cell.x, cell.y + page->m_nViewTop};
        return;
    }
    if (state == 3) {
        if (m_nSelectionMode == 0)
            return;
        // The view scrolls only once a real selection is under way, not while it is still pending.
        if (m_nSelectionMode >= 3 && outside) {
            // Past the top or bottom edge the view scrolls one line a move, so that the drag reaches the
            // scroll-back and back down.
            if (y < m_nOriginY && page->m_nViewTop > 0)
                ScrollLines(page, -1);
            else if (y >= m_nOriginY + page->m_nRows * m_nCellHeight &&
                     page->m_nViewTop < page->m_nScrollbackLines)
                ScrollLines(page, 1);
        }
        // Clamping keeps the end on a visible row even when the pointer is above or below the text
        // area.
        cell.y = std::clamp<LONG>(cell.y, 0, page->m_nRows - 1);
        if (m_nSelectionMode <= 2) {
            if (cell.x == m_ptSelectionAnchor.x && cell.y + page->m_nViewTop == m_ptSelectionAnchor.y)
                return;
            m_nSelectionMode = m_nSelectionMode == 2 ? 4 : 3;
        }
        SetSelectionEnd(cell.x, cell.y);
        return;
    }
    // A press and release without any move leaves the finished mode at 0, which ClearSelection set
    // on the press, so a plain click selects nothing.
    if (m_nSelectionMode >= 3)
        m_nFinishedSelection = m_nSelectionMode;
    m_nSelectionMode = 0;
    m_bMouseCaptured = FALSE;
}

void CZnltermView::DragSelection(const POINT* cell) {
    std::string ansi;
    const std::wstring marked = GetSelectionText(&ansi);
    if (!marked.empty()) {
        const std::u16string unicode(marked.begin(), marked.end());
        COleDataSource source;
        for (const auto& [format, bytes, size] :
             {std::tuple{CF_UNICODETEXT, static_cast<const void*>(unicode.c_str()),
                         (unicode.size() + 1) * sizeof(char16_t)},
              std::tuple{CF_TEXT, static_cast<const void*>(ansi.c_str()), ansi.size() + 1}}) {
            // The sizes count the terminating NUL. A block that cannot be locked is freed; a
            // filled block is handed to the data source.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
            if (void* p = block ? GlobalLock(block) : nullptr) {
                std::memcpy(p, bytes, size);
                GlobalUnlock(block);
                source.CacheGlobalData(static_cast<CLIPFORMAT>(format), block);
            } else if (block) {
                GlobalFree(block);
            }
        }
        // Pressed on a URL: a program that takes URLs gets it as one, with its text and its address.
        CParsedURL item;
        CZnltermDoc* document = GetDocument();
        if (cell && document && document->GetCellParsedURL(cell->y, cell->x, item))
            if (HGLOBAL list = CreateURLList(1)) {
                const CString text = item.GetFullURL(TRUE);
                const CString address = item.GetFullURL(FALSE);
                if (HGLOBAL filled = AddURLToList(list, text.c_str(), address.c_str()))
                    source.CacheGlobalData(UrlListFormat(), filled);
                else
                    GlobalFree(list);
            }
        source.DoDragDrop(DROPEFFECT_COPY);
    }
    // The selection is cleared after the drag, and also when there was no text to drag.
    ClearSelection();
}

void CZnltermView::SelectWord(int x, int y) {
    CGenTePage* page = GetCurrentPage();
    if (!page)
        return;
    const POINT cell = PointToCell(x, y);
    const int index = cell.y + page->m_nViewTop;
    if (index < 0 || index >= page->GetLineStoreCount() || cell.x < 0 || cell.x >= page->m_nColumns)
        return;
    // Whether the click falls inside the current one-row selection decides the next step.
    const bool onSelection = HasSelection() && m_rectSelection.top == index &&
                             m_rectSelection.bottom == index + 1 && cell.x >= m_rectSelection.left &&
                             cell.x < m_rectSelection.right;
    // Three clicks on the same word select the word, then its line, then nothing. A click
    // elsewhere starts again at the word.
    if (m_nWordStep == 0)
        m_nWordStep = 1;
    else if (m_nWordStep == 1)
        m_nWordStep = onSelection ? 2 : 1;
    else
        m_nWordStep = onSelection ? 0 : 1;
    // This is read before ClearSelection, which removes the marks and resets the kind. After a
    // select-all, a click on marked text only clears it.
    const BOOL afterSelectAll = m_nSelectionKind == 2 && page->Is_Marked(cell.y, cell.x);
    ClearSelection();
    if (m_nWordStep == 0 || afterSelectAll) {
        m_nWordStep = 0;
        return;
    }
    CLineInfo* line = page->GetStoreLine(index);
    const int count = std::min(line->GetCount(), page->m_nColumns);
    int first = cell.x;
    int end = cell.x;
    if (m_nWordStep == 1) {
        // A click on a blank cell selects nothing and resets the cycle.
        if (IsBlank(line->GetChar(cell.x))) {
            m_nWordStep = 0;
            return;
        }
        while (first > 0 && !IsBlank(line->GetChar(first - 1)))
            --first;
        while (end < count && !IsBlank(line->GetChar(end)))
            ++end;
    } else {
        // The line step covers the row from column 0 to its last non-blank character.
        first = 0;
        end = count;
        while (end > 0 && IsBlank(line->GetChar(end - 1)))
            --end;
    }
    if (end <= first) {
        m_nWordStep = 0;
        return;
    }
    m_nSelectionKind = 1;
    m_ptSelectionAnchor = POINT{first, index};
    // Mode 3 makes SetSelectionEnd use the stream form with trimming. The mode is then reset, so
    // no drag stays pending; end is an exclusive column.
    m_nSelectionMode = 3;
    SetSelectionEnd(end, cell.y);
    m_nSelectionMode = 0;
    m_nFinishedSelection = 3;
}

void CZnltermView::SelectRange(BOOL all) {
    CGenTePage* page = GetCurrentPage();
    if (!page)
        return;
    ClearSelection();
    m_nSelectionKind = 2;
    // Holding Shift gives the block form.
    m_nSelectionMode = (GetKeyState(VK_SHIFT) & 0x8000) ? 4 : 3;
    const int firstIndex = all ? 0 : page->m_nViewTop;
    const int lastIndex = all ? page->GetLineStoreCount() - 1 : page->m_nViewTop + page->m_nRows - 1;
    m_ptSelectionAnchor = POINT{0, firstIndex};
    // SetSelectionEnd takes a view row, so the index is shifted back. With m_nViewTop 100 and 124
    // stored lines, select-all passes row 23, which becomes index 123 again.
    SetSelectionEnd(page->m_nColumns, lastIndex - page->m_nViewTop);
    m_nFinishedSelection = m_nSelectionMode;
    m_nSelectionMode = 0;
}

void CZnltermView::OnSelectAll() {
    SelectRange(TRUE);
}

void CZnltermView::OnSelectVisible() {
    SelectRange(FALSE);
}

void CZnltermView::OnUpdateSelectAll(CCmdUI* ui) {
    CGenTePage* page = GetCurrentPage();
    ui->Enable(page && page->m_nScrollbackLines > 0);
}
