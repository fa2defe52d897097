// Erasing characters, lines, the screen and columns of the current page, and setting or reversing the
// attributes of cells, with the protected-field options of the block-mode terminals.
#include <algorithm>

#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"

namespace {

bool IsProtected(DWORD attr) {
    return (attr & TE_ATTR_ERASABLE) == 0;
}

// The visual bits that an erase with current attributes takes from the examined word.
constexpr DWORD kErasedFromExamined =
    TE_ATTR_DIM | TE_ATTR_BOLD | TE_ATTR_BLINKING | TE_ATTR_INVISIBLE | TE_ATTR_UNDERLINED;

// The attribute word of an erased cell before the current attributes are added: protection set or
// cleared (unless kept), the null mark following the fill, and the examined visual bits, download and
// mark flags cleared.
DWORD ErasedAttributes(DWORD attr, WCHAR fill, bool setProtection, bool makeProtected) {
    if (setProtection) {
        if (makeProtected)
            attr &= ~static_cast<DWORD>(TE_ATTR_ERASABLE);
        else
            attr |= TE_ATTR_ERASABLE;
    }
    if (fill == 0)
        attr |= TE_ATTR_NULL;
    else
        attr &= ~static_cast<DWORD>(TE_ATTR_NULL);
    return attr & ~(kErasedFromExamined | TE_ATTR_DOWNLOAD | TE_ATTR_MARKED);
}

bool IsLineDrawing(WCHAR c) {
    return c >= 0x2500 && c <= 0x2570;
}

// The columns a line mode covers on a row.
void ModeColumns(const CGenTePage* page, ClearMode mode, int* first, int* last) {
    *first = mode == CLEAR_CURSOR_TO_END ? page->m_nCursorCol : 0;
    *last = mode == CLEAR_START_TO_CURSOR ? page->m_nCursorCol : page->m_nColumns - 1;
}

// The rows a screen mode covers and the line mode of each of them.
void ScreenRows(const CGenTePage* page, ClearMode mode, int* first, int* last) {
    const int lastRow = page->m_nRows - page->m_nReservedBottom - 1;
    *first = mode == CLEAR_CURSOR_TO_END ? page->m_nCursorRow : page->m_nReservedTop;
    *last = mode == CLEAR_START_TO_CURSOR ? page->m_nCursorRow : lastRow;
}

// An erased cell takes the in-use colours when it is erased in the current attributes with reverse on,
// else the page's defaults; on a reversed screen it keeps its colours.
void EraseColours(const CGenTePage* page, CLineInfo* line, int column, bool currentAttributes, DWORD& attr) {
    if (page->m_bReverseScreen)
        return;
    if (currentAttributes && (page->m_dwCurAttr & TE_ATTR_REVERSED)) {
        attr |= TE_ATTR_REVERSED;
        line->SetForeColour(column, page->m_dwCurrentFore);
        line->SetBackColour(column, page->m_dwCurrentBack);
    } else {
        attr &= ~static_cast<DWORD>(TE_ATTR_REVERSED);
        line->SetForeColour(column, page->m_dwDefaultFore);
        line->SetBackColour(column, page->m_dwDefaultBack);
    }
}

ClearMode RowMode(ClearMode screenMode, int row, int first, int last) {
    if (screenMode == CLEAR_CURSOR_TO_END && row == first)
        return CLEAR_CURSOR_TO_END;
    if (screenMode == CLEAR_START_TO_CURSOR && row == last)
        return CLEAR_START_TO_CURSOR;
    return CLEAR_ALL;
}

} // namespace

void CTeData::EraseCell(CGenTePage* page, CLineInfo* line, int column, WCHAR fill, BYTE shownByte,
                        int makeProtected, int currentAttributes, int keepProtected, EraseMapping& last) {
    const WCHAR shown = fill == 0 ? WCHAR(' ') : fill;
    line->SetCharacterValues(column, static_cast<WORD>(shown), shownByte);
    DWORD attr = line->GetAttr(column);

    if (IsLineDrawing(fill) && m_bLineDrawingAlternatives)
        attr |= TE_ATTR_ALTLINEDRAW;
    else
        attr &= ~static_cast<DWORD>(TE_ATTR_ALTLINEDRAW);
    attr = ErasedAttributes(attr, fill, !keepProtected, makeProtected != 0);
    if (currentAttributes)
        attr |= page->m_dwCurAttr & kErasedFromExamined;

    CCharInfoEx* info = line->GetCharInfoEx(column);
    if (m_bVisualAttributesInUse)
        line->RemoveVisualAttribute(column);
    EraseColours(page, line, column, currentAttributes != 0, attr);
    info->SetAttributeSTX(0);
    info->SetAttributeETX(0);
    if (!StickyFaceLifting || (EngineFaceLiftOption && m_bWholeScreenClearing)) {
        // The page's Set_URL_Off, on the line in hand.
        attr &= ~static_cast<DWORD>(TE_ATTR_URL);
        info->SetAttributeClickableURL(0);
        info->SetAppearanceRulesAgent(nullptr);
        info->SetRulesAgentParsedURL(nullptr);
    }
    line->SetAttr(column, attr);
    const DWORD key = m_bEraseInCurrentAttributes ? (page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK) : attr;
    if (!last.known || last.key != key)
        last = {true, key, MappingOrDefault(page, key)};
    line->SetMapping(column, last.map);
}

void CTeData::ClearLine(int row, ClearMode mode, WCHAR fill, int skipProtected, int doNotStop,
                        int makeProtected, int currentAttributes, int keepProtected) {
    EraseMapping mapping;
    ClearLine(row, mode, fill, skipProtected, doNotStop, makeProtected, currentAttributes, keepProtected,
              mapping);
}

void CTeData::ClearLine(int row, ClearMode mode, WCHAR fill, int skipProtected, int doNotStop,
                        int makeProtected, int currentAttributes, int keepProtected, EraseMapping& mapping) {
    CGenTePage* page = m_pCurrentPage;
    int first = 0;
    int last = 0;
    ModeColumns(page, mode, &first, &last);
    if (m_pThinClient != nullptr && mode == CLEAR_ALL)
        m_pThinClient->ClientClearLine(row);
    CLineInfo* line = page->GetCurrentLineInfo(row);
    line->SetLineNeedsFaceLifting();
    const BYTE shownByte = Uni2Key(static_cast<WORD>(fill == 0 ? WCHAR(' ') : fill));
    for (int c = first; c <= last; ++c) {
        if (IsProtected(line->GetAttr(c))) {
            if (mode == CLEAR_CURSOR_TO_END && !doNotStop && page->m_bProtectMode)
                break;
            if ((skipProtected && page->m_bProtectMode) || keepProtected)
                continue;
        }
        EraseCell(page, line, c, fill, shownByte, makeProtected, currentAttributes, keepProtected, mapping);
    }
    if (last >= first)
        InvalidateCharRect(row, first, last - first + 1, 1);
}

void CTeData::ClearCurrentLine(ClearMode mode, WCHAR fill, int skipProtected, int doNotStop,
                               int makeProtected, int currentAttributes, int keepProtected) {
    // Erasing, like every editing function, cancels a wrap pending in the last column.
    m_pCurrentPage->m_bPendingWrap = 0;
    ClearLine(m_pCurrentPage->m_nCursorRow, mode, fill, skipProtected, doNotStop, makeProtected,
              currentAttributes, keepProtected);
}

void CTeData::ClearChar(int count, WCHAR fill, int skipProtected, int doNotStop, int makeProtected,
                        int currentAttributes) {
    CGenTePage* page = m_pCurrentPage;
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    page->m_bPendingWrap = 0;
    // Erasing stops at the end of the line, the last cell included.
    const int n = std::min(CellsForCharacters(page, count), page->m_nColumns - column);
    if (n <= 0)
        return;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    line->SetLineNeedsFaceLifting();
    for (int c = column; c < column + n; ++c) {
        DWORD attr = line->GetAttr(c);
        if (IsProtected(attr)) {
            if (!doNotStop && page->m_bProtectMode)
                break;
            if (skipProtected && page->m_bProtectMode)
                continue;
        }
        const WCHAR shown = fill == 0 ? WCHAR(' ') : fill;
        line->SetCharacterValues(c, static_cast<WORD>(shown), Uni2Key(static_cast<WORD>(shown)));
        if (IsLineDrawing(fill) && m_bLineDrawingAlternatives)
            attr |= TE_ATTR_ALTLINEDRAW;
        else
            attr &= ~static_cast<DWORD>(TE_ATTR_ALTLINEDRAW);
        attr = ErasedAttributes(attr, fill, true, makeProtected != 0);
        if (currentAttributes)
            attr |= page->m_dwCurAttr & kErasedFromExamined;
        EraseColours(page, line, c, currentAttributes != 0, attr);
        if (!StickyFaceLifting)
            page->Set_URL_Off(row, c);
        page->Set_Char_Attr(row, c, attr);
    }
    InvalidateCharRect(row, column, n, 1);
}

void CTeData::ClearScreen(ClearMode mode, WCHAR fill, int homeCursor, int skipProtected, int makeProtected,
                          int currentAttributes, int keepProtected) {
    CGenTePage* page = m_pCurrentPage;
    int first = 0;
    int last = 0;
    ScreenRows(page, mode, &first, &last);
    page->m_bPendingWrap = 0;
    m_bWholeScreenClearing = 1;
    if (mode == CLEAR_ALL && page->m_nScrollbackLines + page->m_nScrollbackFree > 0 && last >= first) {
        // Keep what was on the screen: push its lines into the scroll-back.
        const int row = page->m_nCursorRow;
        page->m_nCursorRow = last;
        for (int i = first; i <= last; ++i)
            DoLineFeed(page);
        page->m_nCursorRow = row;
    }
    EraseMapping mapping;
    for (int row = first; row <= last; ++row) {
        const ClearMode rowMode = RowMode(mode, row, first, last);
        ClearLine(row, rowMode, fill, skipProtected, 1, makeProtected, currentAttributes, keepProtected,
                  mapping);
        // A line erased whole goes back to single width, as on the terminals with double-size lines.
        CLineInfo* line = page->GetCurrentLineInfo(row);
        if (line->m_nLineType == TE_LINE_SINGLE)
            continue;
        const int column = page->m_nCursorCol;
        const int lastColumn = page->Is_Dblwidthline(row) ? page->m_nColumns - 2 : page->m_nColumns - 1;
        if (rowMode == CLEAR_ALL || (rowMode == CLEAR_CURSOR_TO_END && column == 0) ||
            (rowMode == CLEAR_START_TO_CURSOR && column >= lastColumn))
            page->UpdateLineForDoubleWidthHeight(row, TE_LINE_SINGLE);
    }
    if (homeCursor) {
        DoCursorMotion(page, 0, 0, 1);
        SetCaretRect();
    }
    m_bWholeScreenClearing = 0;
}

void CTeData::ClearColumn(int firstRow, int lastRow, int column, WCHAR fill, int skipProtected, int,
                          int makeProtected, int currentAttributes, int keepProtected) {
    CGenTePage* page = m_pCurrentPage;
    for (int row = firstRow; row <= lastRow; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        DWORD attr = line->GetAttr(column);
        if (IsProtected(attr) && ((skipProtected && page->m_bProtectMode) || keepProtected))
            continue;
        const WCHAR shown = fill == 0 ? WCHAR(' ') : fill;
        line->SetCharacterValues(column, static_cast<WORD>(shown), Uni2Key(static_cast<WORD>(shown)));
        attr = ErasedAttributes(attr, fill, !keepProtected, makeProtected != 0);
        if (currentAttributes)
            attr |= page->m_dwCurAttr & TE_ATTR_UNDERLINED;
        EraseColours(page, line, column, currentAttributes != 0, attr);
        line->SetAttr(column, attr);
    }
    if (lastRow >= firstRow)
        InvalidateCharRect(firstRow, column, 1, lastRow - firstRow + 1);
}

void CTeData::SetPartLineAttributes(int row, int firstColumn, int lastColumn, AttributeSetMode setMode,
                                    unsigned long attr, int skipProtected, int doNotStop) {
    CGenTePage* page = m_pCurrentPage;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    line->SetLineNeedsFaceLifting();
    const int first = std::max(firstColumn, 0);
    const int last = std::min(lastColumn, page->m_nColumns - 1);
    for (int c = first; c <= last; ++c) {
        DWORD word = line->GetAttr(c);
        if (IsProtected(word) && page->m_bProtectMode) {
            if (!doNotStop)
                break;
            if (skipProtected)
                continue;
        }
        if (setMode == ATTRSET_REVERSE_ON) {
            line->GetCharInfoEx(c)->SetLastAttrInvisibleReverse(1);
            page->Set_Char_Attr(row, c, word | TE_ATTR_REVERSED);
        } else if (setMode == ATTRSET_REVERSE_OFF) {
            page->Set_Char_Attr(row, c, word & ~static_cast<DWORD>(TE_ATTR_REVERSED));
        } else {
            page->Set_Char_Attr(row, c, static_cast<DWORD>(attr));
        }
    }
    if (last >= first)
        InvalidateCharRect(row, first, last - first + 1, 1);
}

void CTeData::SetLineAttributes(int row, ClearMode mode, AttributeSetMode setMode, unsigned long attr,
                                int skipProtected, int doNotStop) {
    int first = 0;
    int last = 0;
    ModeColumns(m_pCurrentPage, mode, &first, &last);
    // Stopping at a protected cell belongs to the cursor-to-end form only.
    SetPartLineAttributes(row, first, last, setMode, attr, skipProtected,
                          mode == CLEAR_CURSOR_TO_END ? doNotStop : 1);
}

void CTeData::SetPageAttributes(ClearMode mode, AttributeSetMode setMode, unsigned long attr,
                                int skipProtected, int doNotStop) {
    int first = 0;
    int last = 0;
    ScreenRows(m_pCurrentPage, mode, &first, &last);
    for (int row = first; row <= last; ++row)
        SetLineAttributes(row, RowMode(mode, row, first, last), setMode, attr, skipProtected, doNotStop);
}
