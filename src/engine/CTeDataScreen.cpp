// Screen operations on the current page: writing runs of text with wrap, cursor motion, line feed into
// the scroll-back, carriage return, tabs, scrolling and the insertion and deletion of characters and
// lines. Rows and columns are clamped (or wrapped) here so that the page operations below never see a
// cell outside the page.
#include <algorithm>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"

namespace {

bool IsDoubleWidth(int lineType) {
    return lineType == 2 || lineType == 5 || lineType == 6;
}

// The 0-based column of the left margin.
int LeftMarginColumn(const CGenTePage* page) {
    return std::max(page->m_nLeftMargin - 1, 0);
}

// The last column that written text advances to, where a pending wrap takes effect: the right margin's,
// unless the cursor is already right of it, where text runs on to the screen's edge.
int LastTextColumn(const CGenTePage* page) {
    const int edge = page->m_nColumns - 1;
    if (page->m_bLeftRightMarginMode) {
        const int right = std::clamp(page->m_nRightMargin - 1, 0, edge);
        if (page->m_nCursorCol <= right)
            return right;
    }
    return edge;
}

std::size_t Utf16ToUtf8(const WORD* text, char* out) {
    std::size_t k = 0;
    for (; *text != 0; ++text) {
        const WORD c = *text;
        if (c < 0x80) {
            out[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[k++] = static_cast<char>(0xC0 | (c >> 6));
            out[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[k++] = static_cast<char>(0xE0 | (c >> 12));
            out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[k++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[k] = 0;
    return k;
}

// The emulator's SkippedOver, asked only where it can answer anything but 0: off protect mode it answers
// 0 and changes nothing.
int SkippedOver(CTeData* data, int row, int column) {
    CGenTerminal* emulator = data->GetEmulator();
    return emulator != nullptr && data->GetCurrentPage()->m_bProtectMode
               ? emulator->SkippedOver(data, row, column)
               : 0;
}

} // namespace

CAttributeMap* CTeData::MappingOrDefault(CGenTePage* page, DWORD attr) {
    CAttributeMap* map = page->GetAttributeMapping(attr);
    return map != nullptr ? map : GetAttributeMap(0);
}

std::unique_ptr<CLineInfo> CTeData::BlankLine(CGenTePage* page, DWORD fore, DWORD back, DWORD attr,
                                              CAttributeMap* map) {
    std::unique_ptr<CLineInfo> line = std::move(m_pSpareLine);
    if (line == nullptr)
        line = std::make_unique<CLineInfo>();
    line->Reset(page->m_nColumns, ' ', Uni2Key(' '), fore, back, attr, map);
    return line;
}

void CTeData::RecycleLine(CGenTePage* page, std::unique_ptr<CLineInfo> line) {
    if (line != nullptr && line->GetCount() == page->m_nColumns)
        m_pSpareLine = std::move(line);
}

bool CTeData::WriteOneCell(WORD character, BYTE raw) {
    CGenTePage* page = m_pCurrentPage;
    // Pending wraps, protected and field cells, line-drawing and soft characters, double width and the
    // printer are the general loop's.
    if (page->m_bPendingWrap || page->m_bProtectMode || m_bVisualAttributesInUse || character >= 0x2500 ||
        m_Printer.GetTEPrintingMode() != TE_PRINTING_OFF)
        return false;
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    if (IsDoubleWidth(line->m_nLineType))
        return false;
    DWORD fore = page->m_dwCurrentFore;
    DWORD back = page->m_dwCurrentBack;
    // Only line graphics and reversed cells may take other colours.
    if ((page->m_dwInUseAttr & (TE_ATTR_GRAPHICS | TE_ATTR_REVERSED)) != 0)
        ModifyUsingColourMapAndAttributes(&fore, &back);
    if (page->HaveAttribsChanged())
        page->ChangedAttribs(0);
    if (!StickyFaceLifting)
        page->Set_URL_Off(row, column);
    line->WriteCell(column, character, raw, fore, back, page->m_dwInUseAttr, page->m_pCurrentAppearance);
    line->GetCharInfoEx(column)->SetLastAttrInvisibleReverse(page->m_dwLastInvisibleReverse);
    const bool atLast = column >= LastTextColumn(page);
    const bool wrapNow = atLast && m_bAutoWrap && !m_bDeferredWrap;
    if (!atLast)
        ++page->m_nCursorCol;
    else if (m_bAutoWrap && m_bDeferredWrap)
        page->m_bPendingWrap = 1;
    if (!line->m_arrBlinkFields.empty())
        page->BlinkModify(*line, column, 0, 0);
    InvalidateCharRect(row, column, 1, 1);
    if (wrapNow) {
        DoCarriageReturn(page);
        DoLineFeed(page);
    }
    page = m_pCurrentPage;
    if (SkippedOver(this, page->m_nCursorRow, page->m_nCursorCol))
        InvalidateCharRect(page->m_nCursorRow, page->m_nCursorCol, 1, 1);
    return true;
}

void CTeData::WriteRun(const WORD* characters, const BYTE* raw) {
    CGenTePage* page = m_pCurrentPage;
    int startRow = page->m_nCursorRow;
    int startColumn = page->m_nCursorCol;
    int segment = 0;
    CLineInfo* line = nullptr;
    int lineRow = -1;
    CGenTePage* linePage = nullptr;
    unsigned lineStoreChanges = 0;
    auto flush = [&] {
        if (segment > 0) {
            // The segment's row is usually the line in hand; looking it up again costs as much as the rest.
            if (line != nullptr && lineRow == startRow && linePage == page &&
                page->m_nStoreChanges == lineStoreChanges) {
                if (!line->m_arrBlinkFields.empty())
                    page->BlinkModify(*line, startColumn, segment - 1, 0);
            } else {
                page->BlinkModify(startRow, startColumn, segment - 1, 0);
            }
            InvalidateCharRect(startRow, startColumn, segment, 1);
            segment = 0;
        }
        page = m_pCurrentPage;
        startRow = page->m_nCursorRow;
        startColumn = page->m_nCursorCol;
    };
    auto wrap = [&] {
        flush();
        DoCarriageReturn(page);
        DoLineFeed(page);
        line = nullptr;
        page = m_pCurrentPage;
        startRow = page->m_nCursorRow;
        startColumn = page->m_nCursorCol;
    };

    const bool passThrough = m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH;
    if (!passThrough && characters[0] != 0) {
        DWORD fore = 0;
        DWORD back = 0;
        ModifyUsingColourMapAndAttributes(&fore, &back);
        for (std::size_t i = 0; characters[i] != 0; ++i) {
            const WORD c = characters[i];
            const BYTE r = raw[i];
            page = m_pCurrentPage;
            if (SkippedOver(this, page->m_nCursorRow, page->m_nCursorCol)) {
                flush();
                line = nullptr;
            }
            if (page->m_bPendingWrap) {
                page->m_bPendingWrap = 0;
                if (page->m_nCursorCol == LastTextColumn(page))
                    wrap();
            }
            if (page->HaveAttribsChanged())
                page->ChangedAttribs(0);

            const int row = page->m_nCursorRow;
            const int column = page->m_nCursorCol;
            // Scrolling moves lines, so the line is looked up again after anything that changed the store.
            if (line == nullptr || row != lineRow || page != linePage ||
                page->m_nStoreChanges != lineStoreChanges) {
                line = page->GetCurrentLineInfo(row);
                lineRow = row;
                linePage = page;
                lineStoreChanges = page->m_nStoreChanges;
            }
            DWORD attr = page->m_dwInUseAttr;
            CAttributeMap* appearance = page->m_pCurrentAppearance;
            bool carryVisual = false;
            if (c >= 0x2500 && c <= 0x2570 && m_bLineDrawingAlternatives) {
                attr |= TE_ATTR_ALTLINEDRAW;
            } else if (c >= 0xF000) {
                attr |= TE_ATTR_DOWNLOAD;
            } else if (m_bVisualAttributesInUse) {
                const DWORD writeProtect = page->m_dwWriteProtectAttr;
                attr = line->GetAttr(column);
                if (page->m_bWriteProtectMode)
                    attr = (attr | writeProtect) & ~static_cast<DWORD>(TE_ATTR_ERASABLE);
                CCharInfoEx* info = line->GetCharInfoEx(column);
                if (info->IsVisualAttribute()) {
                    if (!m_bRewriteVisualAttributeCells && info->Is_VAWriteOnce()) {
                        info->SetVAWriteOnce(0);
                    } else {
                        attr = (attr & ~writeProtect) | TE_ATTR_ERASABLE;
                        carryVisual = true;
                    }
                } else if (!page->m_bWriteProtectMode) {
                    attr = (attr & ~writeProtect) | TE_ATTR_ERASABLE;
                }
                // The cell shows its field's attribute, so it takes that attribute's appearance.
                appearance = MappingOrDefault(page, attr);
            }

            line->SetCharacterValues(column, c, r);
            if (!StickyFaceLifting)
                page->Set_URL_Off(row, column);
            line->SetCharacterVisuals(column, fore, back, attr);
            line->SetMapping(column, appearance);
            line->GetCharInfoEx(column)->SetLastAttrInvisibleReverse(page->m_dwLastInvisibleReverse);
            if (carryVisual)
                UpdateForVisualAttrib(0);

            const int last = LastTextColumn(page);
            if (IsDoubleWidth(line->m_nLineType) && page->m_nCursorCol < last) {
                ++page->m_nCursorCol;
                ++segment;
                const int right = page->m_nCursorCol;
                line->SetCharacterValues(right, c, r);
                // The right half is the same character: a soft or line-drawing one is drawn as such.
                line->SetCharacterVisuals(right, fore, back, attr);
                line->SetMapping(right, page->m_pCurrentAppearance);
            }
            if (page->m_nCursorCol < last) {
                ++page->m_nCursorCol;
                ++segment;
            } else {
                ++segment;
                if (!m_bAutoWrap) {
                    if (IsDoubleWidth(line->m_nLineType))
                        page->m_nCursorCol = std::max(page->m_nCursorCol - 1, 0);
                } else if (m_bDeferredWrap) {
                    page->m_bPendingWrap = 1;
                } else {
                    wrap();
                }
            }
        }
    }

    page = m_pCurrentPage;
    if (SkippedOver(this, page->m_nCursorRow, page->m_nCursorCol))
        InvalidateCharRect(page->m_nCursorRow, page->m_nCursorCol, 1, 1);
    if (m_Printer.GetTEPrintingMode() != TE_PRINTING_OFF) {
        if (m_Printer.IsRawMode()) {
            m_Printer.SendDataToPrinter(raw, -1);
        } else {
            std::size_t units = 0;
            while (characters[units] != 0)
                ++units;
            std::vector<char> text(units * 3 + 1);
            Utf16ToUtf8(characters, text.data());
            m_Printer.SendDataToPrinter(reinterpret_cast<const BYTE*>(text.data()), -1);
        }
    }
    flush();
}

void CTeData::InsertText(const WORD* characters, const BYTE* raw) {
    if (m_Printer.GetTEPrintingMode() == TE_PRINTING_PASSTHROUGH) {
        TextAction(characters, raw);
        return;
    }
    for (std::size_t i = 0; characters[i] != 0; ++i) {
        CGenTePage* page = m_pCurrentPage;
        if (page->m_bPendingWrap && page->m_nCursorCol == LastTextColumn(page)) {
            page->m_bPendingWrap = 0;
            DoCarriageReturn(page);
            DoLineFeed(page);
        }
        InsertChar(1, 0, -1);
        const WORD one[2] = {characters[i], 0};
        const BYTE oneRaw[2] = {raw[i], 0};
        TextAction(one, oneRaw);
    }
}

int CTeData::CellsForCharacters(const CGenTePage* page, int count) const {
    // A count beyond any line needs no doubling (and must not overflow): the callers cut it to the line.
    if (count > 0 && page->Is_Dblwidthline(page->m_nCursorRow))
        return count > TE_MAX_COLUMNS ? count : 2 * count;
    return count;
}

void CTeData::DoCursorMotion(CGenTePage* page, int row, int column, int absolute) {
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    const int floor = page->m_bOriginMode ? page->m_nTopMargin : page->m_nReservedTop;
    int r = row;
    if (m_bCursorWrap) {
        const int span = page->m_nBottomMargin + 1;
        // Most moves land inside: the division only for those that do not.
        if (r < 0 || r >= span) {
            r %= span;
            if (r < 0)
                r += span;
        }
        r = std::max(r, floor);
    } else {
        r = std::max(std::min(r, page->m_nRows - 1), floor);
    }
    r = std::min(r, page->m_nRows - 1);

    const bool oldWide = page->Is_Dblwidthline(oldRow) != 0;
    const bool newWide = r == oldRow ? oldWide : page->Is_Dblwidthline(r) != 0;
    int c = column;
    if (newWide) {
        // Columns of a double-width row are screen columns, two per character. An absolute column names
        // a character; a relative move along the row counts characters; a move onto the row from
        // another keeps the character position.
        if (absolute)
            c = 2 * column;
        else if (r == oldRow)
            c = (oldColumn & ~1) + 2 * (column - oldColumn);
        else if (oldWide)
            c = column & ~1;
        else
            c = 2 * column;
        c = std::clamp(c, 0, std::max(page->m_nColumns - 2, 0));
    } else {
        if (!absolute && oldWide)
            c = column / 2;
        if (m_bCursorWrap) {
            if (c < 0 || c >= page->m_nColumns) {
                c %= page->m_nColumns;
                if (c < 0)
                    c += page->m_nColumns;
            }
        } else {
            c = std::clamp(c, 0, page->m_nColumns - 1);
        }
    }
    page->m_nCursorRow = r;
    page->m_nCursorCol = c;
    SkippedOver(this, r, c);
    page->m_bPendingWrap = 0;
    InvalidateCharRect(oldRow, oldColumn, oldWide ? 2 : 1, 1);
    // SkippedOver may have moved the cursor on to another row.
    const bool wideNow = page->m_nCursorRow == r ? newWide : page->Is_Dblwidthline(page->m_nCursorRow) != 0;
    InvalidateCharRect(page->m_nCursorRow, page->m_nCursorCol, wideNow ? 2 : 1, 1);
}

void CTeData::InvalidateMotion(CGenTePage* page, int oldRow, int oldColumn, bool wideNow) {
    InvalidateCharRect(oldRow, oldColumn, page->Is_Dblwidthline(oldRow) ? 2 : 1, 1);
    InvalidateCharRect(page->m_nCursorRow, page->m_nCursorCol, wideNow ? 2 : 1, 1);
}

void CTeData::DoLineFeed(CGenTePage* page) {
    // A wrap left pending in the last column is cancelled by a move to the next line, as by any motion.
    page->m_bPendingWrap = 0;
    if (page->m_nCursorRow < page->m_nBottomMargin) {
        ++page->m_nCursorRow;
        return;
    }
    if (page->m_nCursorRow > page->m_nBottomMargin) {
        // Below the scrolling region the cursor moves down without scrolling, up to the last line.
        if (page->m_nCursorRow < page->m_nRows - page->m_nReservedBottom - 1)
            ++page->m_nCursorRow;
        return;
    }
    if (page->m_bProtectMode || !page->m_bScrollMode) {
        page->m_nCursorRow = page->m_nTopMargin;
        return;
    }

    const int top = page->m_nTopMargin;
    const int bottom = page->m_nBottomMargin;
    const int base = page->m_nViewTop;

    DWORD fore = page->m_dwDefaultFore;
    DWORD back = page->m_dwDefaultBack;
    DWORD attr = TE_ATTR_ERASABLE;
    if (m_bEraseInCurrentAttributes) {
        attr = m_bVisualAttributesInUse ? (GetVisualAttribute() & TE_ATTR_VISUAL_MASK)
                                        : (page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK);
        ModifyUsingColourMapAndAttributes(&fore, &back);
    }
    const DWORD mapAttr = page->m_bReverseScreen ? (attr | TE_ATTR_REVERSED) : attr;
    page->InsertStoreLine(base + bottom + 1,
                          BlankLine(page, fore, back, attr, MappingOrDefault(page, mapAttr)));

    // With left and right margins only the region between them scrolls: the cells outside keep their
    // screen place, so every row takes the outside cells of the row below before the rows move up.
    const bool partial =
        page->m_bLeftRightMarginMode && (page->m_nLeftMargin > 1 || page->m_nRightMargin < page->m_nColumns);
    const int leftEnd = partial ? LeftMarginColumn(page) : 0;
    const int rightStart = partial ? std::min(page->m_nRightMargin, page->m_nColumns) : page->m_nColumns;
    auto outside = [&](int c) { return c < leftEnd || c >= rightStart; };
    if (partial) {
        for (int e = bottom + 1; e > top; --e) {
            CLineInfo* to = page->GetStoreLine(base + e);
            CLineInfo* from = page->GetStoreLine(base + e - 1);
            for (int c = 0; c < page->m_nColumns; ++c) {
                if (!outside(c))
                    continue;
                to->SetCharacterValues(c, from->GetChar(c), from->GetByte(c));
                to->SetCharacterVisuals(c, from->GetForeColour(c), from->GetBackColour(c), from->GetAttr(c));
            }
        }
    }

    const bool topHadVisual = m_bVisualAttributesInUse && CheckLineForVisualAttribute(top);

    std::unique_ptr<CLineInfo> leaving = page->TakeStoreLine(base + top);
    if (top == page->m_nReservedTop && page->m_nScrollbackLines + page->m_nScrollbackFree > 0) {
        if (partial) {
            for (int c = 0; c < page->m_nColumns; ++c) {
                if (outside(c))
                    leaving->SetCharacterValues(c, ' ', Uni2Key(' '));
            }
        }
        // The line leaving the top becomes the newest scroll-back line; a full scroll-back drops its oldest.
        page->InsertStoreLine(base, std::move(leaving));
        if (page->m_nScrollbackFree > 0) {
            ++page->m_nViewTop;
            ++page->m_nScrollbackLines;
            --page->m_nScrollbackFree;
        } else {
            RecycleLine(page, page->TakeStoreLine(0));
        }
    } else {
        RecycleLine(page, std::move(leaving));
    }

    if (topHadVisual) {
        page->m_dwInUseAttr = TE_ATTR_ERASABLE;
        page->ChangedAttribs(1);
        UpdateForVisualAttrib(1);
    }
    SendHint(TE_HINT_LINE_SCROLLED);
    ++page->m_nScrolledLines;
    if (partial)
        InvalidateCharRect(0, 0, page->m_nColumns, page->m_nRows);
    else
        InvalidateCharRect(page->m_nRows - 1, 0, page->m_nColumns, 1);
    if (page->m_bReverseScreen)
        SetLineAttributes(bottom, CLEAR_ALL, ATTRSET_WRITE, mapAttr, 0, 1);
}

void CTeData::DoCarriageReturn(CGenTePage* page) {
    const int oldRow = page->m_nCursorRow;
    const int oldColumn = page->m_nCursorCol;
    const int left = LeftMarginColumn(page);
    page->m_nCursorCol = (page->m_bLeftRightMarginMode && page->m_nCursorCol >= left) ? left : 0;
    page->m_bPendingWrap = 0;
    if (m_pEmulator != nullptr)
        m_pEmulator->SkippedOver(this, page->m_nCursorRow, page->m_nCursorCol);
    if (m_bCRAddsLF)
        DoLineFeed(page);
    // A cursor on a double-width row covers two cells.
    InvalidateCharRect(oldRow, oldColumn, page->Is_Dblwidthline(oldRow) ? 2 : 1, 1);
    InvalidateCharRect(page->m_nCursorRow, page->m_nCursorCol,
                       page->Is_Dblwidthline(page->m_nCursorRow) ? 2 : 1, 1);
}

namespace {

// Tab stops count character positions: on a double-width row position k is screen column 2k.
struct TabRow {
    int width;    // character positions on the row
    int position; // the cursor's
};

TabRow TabRowOf(const CGenTePage* page) {
    const bool wide = page->Is_Dblwidthline(page->m_nCursorRow) != 0;
    return {wide ? page->m_nColumns / 2 : page->m_nColumns,
            wide ? page->m_nCursorCol / 2 : page->m_nCursorCol};
}

bool IsTabStop(const CGenTePage* page, int position) {
    return position >= 0 && position < TE_MAX_COLUMNS &&
           page->m_TabStops[static_cast<std::size_t>(position)] == 'T';
}

} // namespace

void CTeData::ForwardTab(int count) {
    CGenTePage* page = m_pCurrentPage;
    if (count <= 0)
        return;
    const TabRow tab = TabRowOf(page);
    int position = tab.position;
    int passed = 0;
    while (passed < count && position < tab.width) {
        ++position;
        if (position < tab.width && IsTabStop(page, position))
            ++passed;
    }
    DoCursorMotion(page, page->m_nCursorRow, page->m_nCursorCol + position - tab.position, 0);
}

void CTeData::BackTab(int count) {
    CGenTePage* page = m_pCurrentPage;
    if (count <= 0)
        return;
    const TabRow tab = TabRowOf(page);
    int position = tab.position;
    int passed = 0;
    while (passed < count && position >= 0) {
        --position;
        if (IsTabStop(page, position))
            ++passed;
    }
    DoCursorMotion(page, page->m_nCursorRow, page->m_nCursorCol + position - tab.position, 0);
}

namespace {

// The character position of the cursor: on a double-width row screen column / 2.
int CursorCharacter(const CGenTePage* page) {
    return page->Is_Dblwidthline(page->m_nCursorRow) ? page->m_nCursorCol / 2 : page->m_nCursorCol;
}

} // namespace

void CTeData::ScrollUp(int lines) {
    CGenTePage* page = m_pCurrentPage;
    const int row = page->m_nCursorRow;
    const int column = CursorCharacter(page);
    DoCursorMotion(page, 0, 0, 1);
    DeleteLine(lines, 1);
    // Back to the same character position, whatever line the rows now hold.
    DoCursorMotion(page, row, column, 1);
}

void CTeData::ScrollDown(int lines) {
    CGenTePage* page = m_pCurrentPage;
    const int row = page->m_nCursorRow;
    const int column = CursorCharacter(page);
    DoCursorMotion(page, 0, 0, 1);
    InsertLine(lines, 1);
    DoCursorMotion(page, row, column, 1);
}

void CTeData::InsertChar(int count, int withAttributes, int endColumn) {
    CGenTePage* page = m_pCurrentPage;
    const int column = page->m_nCursorCol;
    // Up to the end of the line: the cursor's own cell is among those the insertion may push out.
    // Editing at the cursor cancels a pending wrap even where it changes no cell.
    page->m_bPendingWrap = 0;
    const int n = std::min(CellsForCharacters(page, count), page->m_nColumns - column);
    if (n <= 0)
        return;
    int end = endColumn == -1 ? page->m_nColumns - n : endColumn;
    end = std::clamp(end, column, page->m_nColumns - n);
    CLineInfo* line = page->GetCurrentLineInfo(page->m_nCursorRow);
    line->RemoveAt(end, n);
    if (withAttributes)
        line->InsertAt(column, n, ' ', Uni2Key(' '), page->m_dwCurrentFore, page->m_dwCurrentBack,
                       page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK, page->m_pCurrentAppearance);
    else
        line->InsertAt(column, n, ' ', Uni2Key(' '), page->m_dwDefaultFore, page->m_dwDefaultBack,
                       TE_ATTR_ERASABLE, GetAttributeMap(0));
    InvalidateCharRect(page->m_nCursorRow, column, page->m_nColumns - column, 1);
}

void CTeData::DeleteChar(int count, int withAttributes, int startColumn) {
    CGenTePage* page = m_pCurrentPage;
    const int column = page->m_nCursorCol;
    page->m_bPendingWrap = 0;
    const int n = std::min(CellsForCharacters(page, count), page->m_nColumns - column);
    if (n <= 0)
        return;
    CLineInfo* line = page->GetCurrentLineInfo(page->m_nCursorRow);
    line->RemoveAt(column, n);
    int start = startColumn == -1 ? page->m_nColumns - n : startColumn;
    start = std::clamp(start, column, page->m_nColumns - n);
    if (withAttributes)
        line->InsertAt(start, n, ' ', Uni2Key(' '), page->m_dwCurrentFore, page->m_dwCurrentBack,
                       page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK, page->m_pCurrentAppearance);
    else
        line->InsertAt(start, n, ' ', Uni2Key(' '), page->m_dwDefaultFore, page->m_dwDefaultBack, 0,
                       GetAttributeMap(0));
    InvalidateCharRect(page->m_nCursorRow, column, page->m_nColumns - column, 1);
}

void CTeData::InsertLine(int count, int withAttributes) {
    ShiftRegionLines(count, withAttributes, true);
}

void CTeData::DeleteLine(int count, int withAttributes) {
    ShiftRegionLines(count, withAttributes, false);
}

void CTeData::ShiftRegionLines(int count, int withAttributes, bool insert) {
    CGenTePage* page = m_pCurrentPage;
    const int row = page->m_nCursorRow;
    const int bottom = page->m_nBottomMargin;
    page->m_bPendingWrap = 0;
    if (row > bottom)
        return;
    const int n = std::min(count, bottom - row + 1);
    if (n <= 0)
        return;
    const int base = page->m_nViewTop;
    // Inserting drops lines at the region's bottom and adds blanks at the cursor; deleting the reverse.
    const int dropped = base + (insert ? bottom : row);
    const int added = base + (insert ? row : bottom);
    for (int i = 0; i < n; ++i) {
        RecycleLine(page, page->TakeStoreLine(dropped));
        auto blank =
            withAttributes
                ? BlankLine(page, page->m_dwCurrentFore, page->m_dwCurrentBack,
                            page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK, page->m_pCurrentAppearance)
                : BlankLine(page, page->m_dwDefaultFore, page->m_dwDefaultBack, 0, GetAttributeMap(0));
        page->InsertStoreLine(added, std::move(blank));
    }
    page->ChangedAttribs(1);
    InvalidateCharRect(row, 0, page->m_nColumns, bottom - row + 1);
}

void CTeData::SaveCursorPosition(CGenTePage* page) {
    page->m_nSavedCursorRow = page->m_nCursorRow;
    page->m_nSavedCursorCol = page->m_nCursorCol;
}
