// Building a page, its geometry and scroll-back, and the values of single cells.
#include "engine/CGenTePage.h"

#include <algorithm>
#include <vector>

#include "charsets/CharacterSets.h"
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "rules/CAttributeMap.h"

namespace {

// The status line holds the reserved top row at any screen width.
constexpr int kStatusLineCells = TE_MAX_COLUMNS;

// Keeps a width in 1..TE_MAX_COLUMNS: 0 becomes 1, and anything wider becomes TE_MAX_COLUMNS, the
// size of the tab-stop array and the status line.
int CapColumns(int columns) {
    return std::clamp(columns, 1, TE_MAX_COLUMNS);
}

// UpdateLineForDoubleWidthHeight repacks a row's cells only when a type change crosses between
// this set and the other types.
bool IsDoubleWidthType(int type) {
    return type == TE_LINE_DOUBLE_WIDTH || type == TE_LINE_DOUBLE_BOTH_TOP ||
           type == TE_LINE_DOUBLE_BOTH_BOTTOM;
}

} // namespace

// m_nPrevRows starts equal to the row count; SetRows compares against it to tell whether the
// bottom margin sat at the screen bottom. The current colours start at the terminal data's
// defaults, and the appearance starts at map 0.
CGenTePage::CGenTePage(CTeData* data, int rows, int columns)
    : m_pTeData(data), m_nColumns(CapColumns(columns)), m_nRows(std::max(rows, 1)), m_nPrevRows(m_nRows),
      m_dwDefaultFore(data->m_dwDefaultForeground), m_dwDefaultBack(data->m_dwDefaultBackground),
      m_dwCurrentFore(m_dwDefaultFore), m_dwCurrentBack(m_dwDefaultBack),
      m_pCurrentAppearance(data->GetAttributeMap(0)) {
    // The whole configured scroll-back is free at first, because no line has been scrolled off
    // yet.
    m_nScrollbackFree = data->m_nScrollbackSize;
    ResetTabStops();

    // With national replacement the native slot takes the table named by GetWyse60NRCSetName
    // instead of the plain native one.
    const char* native = data->m_bUseNationalReplacement ? GetWyse60NRCSetName() : "WYSE60_NATIVE";
    m_CharSets[SetNative] = std::make_unique<CUnicodeMapping>(native);
    m_CharSets[SetMultinational] = std::make_unique<CUnicodeMapping>("WYSE60_MULTINATIONAL");
    m_CharSets[SetPCEquivalent] = std::make_unique<CUnicodeMapping>("WYSE60_PC_EQUIVALENT");
    m_CharSets[SetASCII] = std::make_unique<CUnicodeMapping>("DEC_ASCII");
    m_CharSets[SetGraphics1] = std::make_unique<CUnicodeMapping>("WYSE60_GRAPHICS_1");
    m_CharSets[SetGraphics2] = std::make_unique<CUnicodeMapping>("WYSE60_GRAPHICS_2");
    m_CharSets[SetGraphics3] = std::make_unique<CUnicodeMapping>("WYSE60_GRAPHICS_3");
    // The banks alternate native and multinational tables. m_CharSets owns the tables, and every
    // slot borrows from it, so the slots stay valid for the page's life.
    CUnicodeMapping* nativeSet = m_CharSets[SetNative].get();
    CUnicodeMapping* multinational = m_CharSets[SetMultinational].get();
    m_pFontBank = {nativeSet, multinational, nativeSet, multinational};
    m_pUpperHalf = multinational;
    m_pPrimary = nativeSet;
    m_pSecondary = multinational;
    m_pSavedPrimary = nativeSet;
    m_pSavedSecondary = multinational;

    // InitData needs m_nRows and m_nColumns, which the initialiser list has already capped.
    InitData();
}

CGenTePage::~CGenTePage() {
    DeleteData();
}

// Appends to the stores without clearing them, so it expects them empty, as after construction or
// DeleteData. The right margin equals the column count because margins count columns from 1.
void CGenTePage::InitData() {
    m_nCursorRow = m_nCursorCol = 0;
    m_nTopMargin = 0;
    m_nBottomMargin = m_nRows - 1;
    m_nScrollbackLines = m_nViewTop = 0;
    m_nScrolledLines = 0;
    m_nLeftMargin = 0;
    m_nRightMargin = m_nColumns;
    CAttributeMap* map = m_pTeData->GetAttributeMap(0);
    for (int r = 0; r < m_nRows; ++r)
        m_Lines.push_back(MakeLine(m_nColumns, m_dwDefaultFore, m_dwDefaultBack, 0, map));
    // The status line is TE_MAX_COLUMNS wide at any page width, which is why SetColumns never
    // resizes it.
    m_StatusLines.push_back(MakeLine(kStatusLineCells, m_dwDefaultFore, m_dwDefaultBack, 0, map));
    // The change count moves so that a row cache from before no longer matches.
    ++m_nStoreChanges;
}

void CGenTePage::DeleteData() {
    // Lines above the view top go back to the free scroll-back count before the store empties.
    m_nScrollbackFree += m_nViewTop;
    m_Lines.clear();
    // Counted so that cached row pointers into the cleared lines are never used.
    ++m_nStoreChanges;
    m_StatusLines.clear();
}

std::unique_ptr<CLineInfo> CGenTePage::MakeLine(int columns, DWORD fore, DWORD back, DWORD attr,
                                                CAttributeMap* map) const {
    auto line = std::make_unique<CLineInfo>();
    // A single Append fills the line with spaces whose key byte comes from Uni2Key, all with the
    // given colours, attribute and map.
    line->Append(columns, ' ', m_pTeData->Uni2Key(' '), fore, back, attr, map);
    return line;
}

const CLineInfo& CGenTePage::UncachedStoreLine(int index) const {
    // Out-of-range indices throw rather than reach the deque.
    if (index < 0 || index >= static_cast<int>(m_Lines.size()))
        AfxThrowInvalidArgException();
    // Only an index in the screen part (at or after the view top) rebuilds the cache, so later
    // rows hit it. Scroll-back reads go straight to the deque.
    if (index >= m_nViewTop)
        RefreshRowCache();
    return *m_Lines[static_cast<std::size_t>(index)];
}

// Holds pointers to every line from the view top to the end. With 100 scroll-back lines and 24
// rows at view top 100 there are 24 entries. Any store change or view-top move makes the stamp
// differ.
void CGenTePage::RefreshRowCache() const {
    m_RowCache.clear();
    for (auto it = m_Lines.begin() + m_nViewTop; it != m_Lines.end(); ++it)
        m_RowCache.push_back(it->get());
    m_nRowCacheStamp = m_nStoreChanges;
    m_nRowCacheViewTop = m_nViewTop;
}

CLineInfo& CGenTePage::Line(int row) {
    // Negative rows also take this branch and throw at the size check.
    if (row < m_nReservedTop) {
        if (row < 0 || row >= static_cast<int>(m_StatusLines.size()))
            AfxThrowInvalidArgException();
        return *m_StatusLines[static_cast<std::size_t>(row)];
    }
    return StoreLine(row + m_nViewTop);
}

CLineInfo& CGenTePage::LineForStatus(int row, int useStatus) {
    // With useStatus 0 a reserved top row reads the store element beneath the status line.
    return useStatus ? Line(row) : StoreLine(row + m_nViewTop);
}

CLineInfo* CGenTePage::GetStoreLine(int index) {
    return &StoreLine(index);
}

std::unique_ptr<CLineInfo> CGenTePage::TakeStoreLine(int index) {
    // Counted both before and after, so no cache stamp can match a half-finished change, even when
    // the index check throws.
    ++m_nStoreChanges;
    if (index < 0 || index >= static_cast<int>(m_Lines.size()))
        AfxThrowInvalidArgException();
    auto it = m_Lines.begin() + index;
    // The owning pointer is moved out before the erase so that erasing does not destroy the line.
    std::unique_ptr<CLineInfo> line = std::move(*it);
    m_Lines.erase(it);
    ++m_nStoreChanges;
    // It may outlive the page.
    line->WatchChanges(nullptr);
    return line;
}

void CGenTePage::InsertStoreLine(int index, std::unique_ptr<CLineInfo> line) {
    ++m_nStoreChanges;
    // An index equal to the size is allowed and appends after the last line.
    if (index < 0 || index > static_cast<int>(m_Lines.size()))
        AfxThrowInvalidArgException();
    m_Lines.insert(m_Lines.begin() + index, std::move(line));
    ++m_nStoreChanges;
}

void CGenTePage::ReInitColours() {
    auto recolour = [this](CLineInfo& line) {
        // Only the first m_nColumns cells take the defaults, so status-line cells beyond the page
        // width keep their colours. Each cell's attribute word is kept.
        const int count = std::min(m_nColumns, line.GetCount());
        for (int c = 0; c < count; ++c)
            line.SetCharacterVisuals(c, m_dwDefaultFore, m_dwDefaultBack, line.GetAttr(c));
    };
    for (auto& line : m_Lines)
        recolour(*line);
    for (auto& line : m_StatusLines)
        recolour(*line);
}

void CGenTePage::SetRows(int rows) {
    ++m_nStoreChanges;
    // The store should hold the scroll-back plus n rows. With 100 scroll-back lines, 24 rows and a
    // new count of 20, total is 120 against 124, so 4 lines go from the end. A cursor at row 22
    // moves to 18; one at row 2 stops at the reserved top.
    const int n = std::max(rows, 1);
    const int total = m_nScrollbackLines + n;
    const int size = static_cast<int>(m_Lines.size());
    if (total < size) {
        const int removed = size - total;
        m_Lines.erase(m_Lines.end() - removed, m_Lines.end());
        m_nCursorRow = std::max(m_nCursorRow - removed, m_nReservedTop);
        // The bottom margin is pulled up only when it would reach into or past the reserved bottom
        // rows of the smaller screen.
        if (m_nBottomMargin + m_nReservedBottom >= n)
            m_nBottomMargin = n - m_nReservedBottom - 1;
    } else if (total > size) {
        const int added = total - size;
        const DWORD saved = m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
        // Unless erasing uses the current attributes, the new lines are made with the erasable
        // word alone. Observers are told of the temporary change.
        if (!m_pTeData->m_bEraseInCurrentAttributes) {
            m_dwInUseAttr = TE_ATTR_ERASABLE;
            m_dwLastInvisibleReverse = 0;
            ChangedAttribs(1);
        }
        const DWORD attr = m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
        for (int i = 0; i < added; ++i) {
            auto line = MakeLine(m_nColumns, m_dwDefaultFore, m_dwDefaultBack, attr, m_pCurrentAppearance);
            // New lines go above the reserved bottom rows; the clamp keeps the offset within the
            // store.
            const int bottomReserved = std::clamp(m_nReservedBottom, 0, static_cast<int>(m_Lines.size()));
            m_Lines.insert(m_Lines.end() - bottomReserved, std::move(line));
        }
        // The in-use word becomes the saved visual bits. The appearance changes only when that
        // word selects one.
        m_dwInUseAttr = saved;
        if (CAttributeMap* map = GetAttributeMapping(saved))
            m_pCurrentAppearance = map;
        // Reversed is tested last, so a word with both bits set leaves 1.
        if (saved & TE_ATTR_INVISIBLE)
            m_dwLastInvisibleReverse = 8;
        if (saved & TE_ATTR_REVERSED)
            m_dwLastInvisibleReverse = 1;
        ChangedAttribs(1);
        // The margin follows the screen bottom only when it sat at the old one. With 24 rows and 1
        // reserved bottom row, margin 22 becomes 28 on 30 rows. A smaller region is left alone.
        if (m_nBottomMargin == m_nPrevRows - m_nReservedBottom - 1)
            m_nBottomMargin = n - m_nReservedBottom - 1;
    }
    m_nRows = m_nPrevRows = n;
    // Keeps the top margin below the reserved top rows and not past the bottom margin.
    m_nTopMargin = std::min(std::max(m_nTopMargin, m_nReservedTop), m_nBottomMargin);
    ++m_nStoreChanges;
}

void CGenTePage::SetColumns(int columns) {
    ++m_nStoreChanges;
    const int n = CapColumns(columns);
    const int c = m_nColumns;
    if (n < c) {
        // Narrowing truncates every store line; the status lines keep their fixed width.
        for (auto& line : m_Lines) {
            const int count = line->GetCount();
            if (count > n)
                line->RemoveAt(n, count - n);
        }
    } else if (n > c) {
        for (auto& line : m_Lines) {
            // Widening pads each line with copies of its last cell's colours, attribute and
            // mapping, so a coloured background runs on to the new edge.
            const int last = line->GetCount() - 1;
            if (last < 0) {
                // A line with no cells gets default colours and the current appearance instead.
                line->Append(n, ' ', m_pTeData->Uni2Key(' '), m_dwDefaultFore, m_dwDefaultBack, 0,
                             m_pCurrentAppearance);
                continue;
            }
            line->InsertAt(last + 1, n - (last + 1), ' ', m_pTeData->Uni2Key(' '), line->GetForeColour(last),
                           line->GetBackColour(last), line->GetAttr(last), line->GetMapping(last));
        }
    }
    m_nColumns = n;
    // Any horizontal region is dropped, and the margins span the new width.
    m_nLeftMargin = 0;
    m_nRightMargin = n;
    // A cursor left beyond the new last column would make the next write address a cell that is gone.
    m_nCursorCol = std::min(m_nCursorCol, n - 1);
}

void CGenTePage::SetDimensions(int columns, int rows) {
    // Columns go first because the lines SetRows makes use m_nColumns, so new rows come out at the
    // new width.
    SetColumns(columns);
    SetRows(rows);
}

void CGenTePage::SetScrollbackSize(int lines) {
    ++m_nStoreChanges;
    const int n = std::max(lines, 0);
    // Shrinking drops the oldest lines from the front. With 100 held and 60 wanted, 40 go, view
    // top 100 becomes 60, and no room stays free. Growing to 150 only raises the free count to 50.
    if (n < m_nScrollbackLines) {
        const int drop = m_nScrollbackLines - n;
        m_Lines.erase(m_Lines.begin(), m_Lines.begin() + drop);
        m_nViewTop = std::max(m_nViewTop - drop, 0);
        m_nScrollbackLines = n;
        m_nScrollbackFree = 0;
    } else {
        m_nScrollbackFree = n - m_nScrollbackLines;
    }
    ++m_nStoreChanges;
}

void CGenTePage::SetScrollingRegion(int top, int bottom) {
    if (top >= bottom)
        return;
    // Both bounds are clamped outside the reserved rows. With 24 rows and 1 reserved bottom row, a
    // bottom of 30 becomes 22.
    const int newTop = std::max(top, m_nReservedTop);
    const int newBottom = std::min(bottom, m_nRows - m_nReservedBottom - 1);
    // Clamping can still invert a region that starts below the screen; keep the old margins then.
    if (newTop >= newBottom)
        return;
    m_nTopMargin = newTop;
    m_nBottomMargin = newBottom;
    // The cursor goes home: to the top margin in origin mode, otherwise to row 0.
    m_nCursorRow = m_bOriginMode ? m_nTopMargin : 0;
}

void CGenTePage::SetHorizontalScrollingRegion(int left, int right) {
    if (left >= right)
        return;
    // Clamped to 0 and the column count only; the cursor does not move.
    m_nLeftMargin = std::max(left, 0);
    m_nRightMargin = std::min(right, m_nColumns);
}

void CGenTePage::ResetTabStops() {
    // A 'T' sits at columns 0, 8, 16 and so on.
    for (int c = 0; c < TE_MAX_COLUMNS; ++c)
        m_TabStops[static_cast<std::size_t>(c)] = c % 8 == 0 ? 'T' : ' ';
}

// Copies modes, attribute words, geometry, cursor, margins, colours and tab stops. The line
// stores, scroll-back counts, view top and character-set slots stay this page's own.
void CGenTePage::CopySettings(const CGenTePage* f) {
    m_dwCmpAttr = f->m_dwCmpAttr;
    m_dwCurAttr = f->m_dwCurAttr;
    m_dwWriteProtectAttr = f->m_dwWriteProtectAttr;
    m_dwDefaultWriteProtectAttr = f->m_dwDefaultWriteProtectAttr;
    m_dwInUseAttr = f->m_dwInUseAttr;
    m_dwNormalAttr = f->m_dwNormalAttr;
    m_dwLastInvisibleReverse = f->m_dwLastInvisibleReverse;
    m_bAttribsChanged = f->m_bAttribsChanged;
    m_bPendingWrap = f->m_bPendingWrap;
    m_bProtectMode = f->m_bProtectMode;
    m_bWriteProtectMode = f->m_bWriteProtectMode;
    m_bModeFlag1 = f->m_bModeFlag1;
    m_bModeFlag2 = f->m_bModeFlag2;
    m_bModeFlag3 = f->m_bModeFlag3;
    m_bOriginMode = f->m_bOriginMode;
    m_bLineSizeLock = f->m_bLineSizeLock;
    m_bInsertMode = f->m_bInsertMode;
    m_bScrollMode = f->m_bScrollMode;
    m_bShiftedLabelLine = f->m_bShiftedLabelLine;
    m_bReverseScreen = f->m_bReverseScreen;
    m_nColumns = f->m_nColumns;
    m_nRows = f->m_nRows;
    m_nPrevRows = f->m_nPrevRows;
    m_nCursorRow = f->m_nCursorRow;
    m_nCursorCol = f->m_nCursorCol;
    m_nSavedCursorRow = f->m_nSavedCursorRow;
    m_nSavedCursorCol = f->m_nSavedCursorCol;
    m_nTopMargin = f->m_nTopMargin;
    m_nBottomMargin = f->m_nBottomMargin;
    m_nReservedTop = f->m_nReservedTop;
    m_nReservedBottom = f->m_nReservedBottom;
    m_bCharAttrFlag = f->m_bCharAttrFlag;
    m_nAttrExtent = f->m_nAttrExtent;
    m_dwDefaultFore = f->m_dwDefaultFore;
    m_dwDefaultBack = f->m_dwDefaultBack;
    m_dwCurrentFore = f->m_dwCurrentFore;
    m_dwCurrentBack = f->m_dwCurrentBack;
    m_dwReverseFore = f->m_dwReverseFore;
    m_dwReverseBack = f->m_dwReverseBack;
    m_pCurrentAppearance = f->m_pCurrentAppearance;
    m_TabStops = f->m_TabStops;
    m_bLeftRightMarginMode = f->m_bLeftRightMarginMode;
    m_nLeftMargin = f->m_nLeftMargin;
    m_nRightMargin = f->m_nRightMargin;
    m_nRulesState = f->m_nRulesState;
}

int CGenTePage::LineType(int row) const {
    // Always reads the store, so a reserved top row reports the element under its status line.
    return StoreLine(row + m_nViewTop).m_nLineType;
}

int CGenTePage::Is_Dblheightline(int row) const {
    const int t = LineType(row);
    // Types 3 to 6 are double height: 3 and 5 are top halves, 4 and 6 bottom halves, and 5 and 6
    // also count as double width in Is_Dblwidthline.
    return (t >= 3 && t <= 6) ? 1 : 0;
}

int CGenTePage::Is_DblheightlineTop(int row) const {
    const int t = LineType(row);
    return (t == 3 || t == 5) ? 1 : 0;
}

int CGenTePage::Is_DblheightlineBottom(int row) const {
    const int t = LineType(row);
    return (t == 4 || t == 6) ? 1 : 0;
}

int CGenTePage::Is_DblheightDblwidthlineTop(int row) const {
    return LineType(row) == 5 ? 1 : 0;
}

int CGenTePage::Is_DblheightDblwidthlineBottom(int row) const {
    return LineType(row) == 6 ? 1 : 0;
}

int CGenTePage::Is_DblheightSinglewidthlineTop(int row) const {
    return LineType(row) == 3 ? 1 : 0;
}

int CGenTePage::Is_DblheightSinglewidthlineBottom(int row) const {
    return LineType(row) == 4 ? 1 : 0;
}

void CGenTePage::SetCharacterValues(int row, int column, WCHAR ch, BYTE b) {
    Line(row).SetCharacterValues(column, static_cast<WORD>(ch), b);
    // A new character drops the cell's URL mark unless the terminal data has StickyFaceLifting
    // set.
    if (!m_pTeData->StickyFaceLifting)
        Set_URL_Off(row, column);
}

void CGenTePage::SetCharacterValues(int row, int column, WCHAR ch) {
    // The key byte comes from the terminal data's Uni2Key of the character.
    SetCharacterValues(row, column, ch, m_pTeData->Uni2Key(static_cast<WORD>(ch)));
}

void CGenTePage::Get_Char(int row, int column, WCHAR* out) {
    // Only the column is clamped; a bad row still throws.
    const int c = std::clamp(column, 0, m_nColumns - 1);
    *out = static_cast<WCHAR>(Line(row).GetChar(c));
}

void CGenTePage::InitCharAttribs(int row, int column) {
    // Zeroes the attribute word alone; the mapping and the extras stay.
    Line(row).SetAttr(column, 0);
}

void CGenTePage::Set_Char_Attr(int row, int column) {
    CLineInfo& line = Line(row);
    line.SetAttr(column, m_dwInUseAttr);
    line.SetMapping(column, m_pCurrentAppearance);
    // The cell's extras take the page's last invisible/reverse value along with the word and
    // appearance.
    line.GetCharInfoEx(column)->SetLastAttrInvisibleReverse(m_dwLastInvisibleReverse);
}

void CGenTePage::Set_Char_Attr(int row, int column, DWORD attr) {
    // Looks up the mapping on every call; runs of one attribute use the four-argument form
    // instead.
    Set_Char_Attr(row, column, attr, GetAttributeMapping(attr));
}

void CGenTePage::Set_Char_Attr(int row, int column, DWORD attr, CAttributeMap* mapping) {
    Line(row).SetCellAttr(column, attr, mapping);
}

void CGenTePage::Set_Char_FColor(int row, int column, DWORD colour) {
    Line(row).SetForeColour(column, colour);
}

void CGenTePage::Set_Char_BColor(int row, int column, DWORD colour) {
    Line(row).SetBackColour(column, colour);
}

DWORD CGenTePage::Get_Char_FColor(int row, int column) {
    return Line(row).GetForeColour(column);
}

DWORD CGenTePage::Get_Char_BColor(int row, int column) {
    return Line(row).GetBackColour(column);
}

DWORD CGenTePage::Get_Attribute(int row, int column) {
    return Line(row).GetAttr(column);
}

void CGenTePage::BlinkModify(int row, int first, int count, int on) {
    // Both overloads check the option because the line overload can also be called directly.
    if (!m_pTeData->m_bKeepBlinkFields)
        return;
    BlinkModify(Line(row), first, count, on);
}

void CGenTePage::BlinkModify(CLineInfo& line, int first, int count, int on) {
    if (!m_pTeData->m_bKeepBlinkFields)
        return;
    const int s = first;
    const int e = first + count;
    // A negative count changes nothing, and removing from a row with no fields has nothing to cut.
    if (e < s || (!on && line.m_arrBlinkFields.empty()))
        return;
    // Fields are kept as sorted, disjoint ranges: adding merges, removing cuts.
    std::vector<std::pair<int, int>> ranges;
    for (const auto& field : line.m_arrBlinkFields)
        ranges.emplace_back(field->m_nStart, field->m_nEnd);
    std::vector<std::pair<int, int>> result;
    if (on) {
        ranges.emplace_back(s, e);
        std::sort(ranges.begin(), ranges.end());
        for (const auto& r : ranges) {
            // Touching ranges merge as well: (2,5) plus a field for first 6, count 2 (6,8) gives
            // (2,8).
            if (!result.empty() && r.first <= result.back().second + 1)
                result.back().second = std::max(result.back().second, r.second);
            else
                result.push_back(r);
        }
    } else {
        for (const auto& r : ranges) {
            if (r.second < s || r.first > e) {
                result.push_back(r);
                continue;
            }
            // Removing first 4, count 2 (4 to 6) from (2,10) leaves (2,3) and (7,10).
            if (r.first < s)
                result.emplace_back(r.first, s - 1);
            if (r.second > e)
                result.emplace_back(e + 1, r.second);
        }
    }
    // An unchanged removal keeps the existing field objects; adding always rebuilds them.
    if (result == ranges && !on)
        return;
    line.m_arrBlinkFields.clear();
    for (const auto& r : result)
        line.m_arrBlinkFields.push_back(std::make_unique<BlinkField>(r.first, r.second));
}

int CGenTePage::UpdateLineForDoubleWidthHeight(int row, int lineType) {
    CLineInfo& line = Line(row);
    const int oldType = line.m_nLineType;
    // Height-only changes skip the repacking: the type is set and the row repainted.
    if (oldType == lineType)
        return 1;
    const bool wasWide = IsDoubleWidthType(oldType);
    const bool willBeWide = IsDoubleWidthType(lineType);
    if (wasWide != willBeWide) {
        struct Cell {
            WORD ch;
            BYTE b;
            DWORD fore, back, attr;
            CAttributeMap* map;
        };
        const int count = line.GetCount();
        std::vector<Cell> cells;
        cells.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            cells.push_back({line.GetChar(c), line.GetByte(c), line.GetForeColour(c), line.GetBackColour(c),
                             line.GetAttr(c), line.GetMapping(c)});
            // Each cell is copied before ReInitializeCell clears it. Only character, byte,
            // colours, attribute and mapping are written back, so found items and other extras are
            // released.
            line.ReInitializeCell(c);
        }
        auto put = [&line](int column, const Cell& cell) {
            line.SetCharacterValues(column, cell.ch, cell.b);
            line.SetCharacterVisuals(column, cell.fore, cell.back, cell.attr);
            line.SetMapping(column, cell.map);
        };
        // Widening an 80-cell row puts cells 0..39 on column pairs 0-1 .. 78-79, and cells 40..79
        // are lost. A cursor at column 30 moves to 60; one at 45 stops at 78, the last pair's left
        // cell.
        const int half = count / 2;
        if (willBeWide) {
            for (int k = 0; k < half; ++k) {
                put(2 * k, cells[static_cast<std::size_t>(k)]);
                put(2 * k + 1, cells[static_cast<std::size_t>(k)]);
            }
            if (row == m_nCursorRow)
                m_nCursorCol = std::min(m_nCursorCol * 2, std::max(m_nColumns - 2, 0));
        } else {
            // Narrowing gathers columns 0, 2, .. 78 into 0..39, and a cursor at column 61 moves to
            // 30.
            for (int k = 0; k < half; ++k)
                put(k, cells[static_cast<std::size_t>(2 * k)]);
            // The right half is left blank.
            const Cell blank{' ', m_pTeData->Uni2Key(' '),      m_dwDefaultFore, m_dwDefaultBack,
                             0,   m_pTeData->GetAttributeMap(0)};
            for (int c = half; c < count; ++c)
                put(c, blank);
            if (row == m_nCursorRow)
                m_nCursorCol /= 2;
        }
        // Each field stays once: the next paint rebuilds the fields of the cells it draws.
        line.m_arrBlinkFields.clear();
    }
    // The new type is stored in every case, after any repacking.
    line.m_nLineType = lineType;
    // The cursor is on another row when a whole screen is made single width.
    m_pTeData->InvalidateCharRect(row, 0, m_nColumns, 1);
    // The result is always 1.
    return 1;
}
