// The VT420's rectangular-area operations: copy (DECCRA), erase (DECERA), selective erase (DECSERA),
// fill (DECFRA), attribute change and reversal (DECCARA, DECRARA, with the extent of DECSACE) and the
// checksum report (DECRQCRA). Areas are given in the cursor's coordinates (from the margins in origin
// mode) and are cut to the page.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "emulations/vt420/CVT420TE.h"
#include "engine/CGenTePage.h"

namespace {

// The attributes SGR parameters name in DECCARA and DECRARA (0 all of them); 22-27 turn one off.
struct AreaAttribute {
    int parameter;
    DWORD bits;
    bool on;
};

constexpr AreaAttribute kAreaAttributes[] = {
    {1, TE_ATTR_BOLD, true},         {4, TE_ATTR_UNDERLINED, true}, {5, TE_ATTR_BLINKING, true},
    {7, TE_ATTR_REVERSED, true},     {8, TE_ATTR_INVISIBLE, true},  {22, TE_ATTR_BOLD, false},
    {24, TE_ATTR_UNDERLINED, false}, {25, TE_ATTR_BLINKING, false}, {27, TE_ATTR_REVERSED, false},
    {28, TE_ATTR_INVISIBLE, false},
};

constexpr DWORD kAllAreaAttributes =
    TE_ATTR_BOLD | TE_ATTR_UNDERLINED | TE_ATTR_BLINKING | TE_ATTR_REVERSED | TE_ATTR_INVISIBLE;

// Reads a parameter by index, giving 0 for any index past lastIndex, so an absent parameter and an
// explicit 0 both take the caller's default.
int Parameter(const int* parameters, int lastIndex, int index) {
    return index <= lastIndex ? parameters[index] : 0;
}

} // namespace

bool CVT420TE::ReadArea(CTeData* data, const int* parameters, int lastIndex, int first, Area* area,
                        bool stream) const {
    const CGenTePage* page = data->GetCurrentPage();
    // The last row an area may reach, above the rows reserved at the bottom of the page (such as
    // the status line).
    const int lastRow = page->m_nRows - page->m_nReservedBottom - 1;
    const bool origin = page->m_bOriginMode != 0;
    // In origin mode rows count from the top margin and stop at the bottom margin; otherwise they
    // count from row 0 and stop at lastRow.
    const int rowBase = origin ? page->m_nTopMargin : 0;
    const int rowLimit = origin ? page->m_nBottomMargin : lastRow;
    const bool horizontal = origin && page->m_bLeftRightMarginMode;
    // The left margin is read as 1-based, so m_nLeftMargin 10 puts column 1 of the area at index
    // 9; the right margin is capped at the page's width.
    const int columnBase = horizontal ? std::max(page->m_nLeftMargin - 1, 0) : 0;
    const int columnLimit =
        horizontal ? std::min(page->m_nRightMargin, page->m_nColumns) - 1 : page->m_nColumns - 1;
    const int top = std::max(Parameter(parameters, lastIndex, first), 1);
    const int left = std::max(Parameter(parameters, lastIndex, first + 1), 1);
    const int bottom = Parameter(parameters, lastIndex, first + 2);
    const int right = Parameter(parameters, lastIndex, first + 3);
    // Top and left below 1 count as 1, so with no origin mode the parameters 2;2;3;4 give the
    // 0-based rows 1-2 and columns 1-3.
    area->top = rowBase + top - 1;
    area->left = columnBase + left - 1;
    // A bottom or right of 0 runs to the limit, and a larger one is cut to it: 3;4;9;9 gives rows
    // 2-8 and columns 3-8.
    area->bottom = bottom > 0 ? std::min(rowBase + bottom - 1, rowLimit) : rowLimit;
    area->right = right > 0 ? std::min(columnBase + right - 1, columnLimit) : columnLimit;
    // In stream extent the corners may cross when the area spans more than one row.
    const bool columnsInOrder = area->left <= area->right || (stream && area->top < area->bottom);
    // False leaves the area unusable, and callers then do nothing: an inverted rectangle such as
    // 3;2;2;4, or a corner past the limits.
    return area->top <= area->bottom && columnsInOrder && area->top <= rowLimit && area->left <= columnLimit;
}

// Writes one cell's character, colours and attribute, then its attribute mapping, falling back to
// map 0 when the page has none for attr.
void CVT420TE::SetCell(CTeData* data, CGenTePage* page, CLineInfo* line, int column, WORD character, BYTE raw,
                       DWORD fore, DWORD back, DWORD attr) {
    line->SetCharacterValues(column, character, raw);
    line->SetCharacterVisuals(column, fore, back, attr);
    CAttributeMap* map = page->GetAttributeMapping(attr);
    line->SetMapping(column, map != nullptr ? map : data->GetAttributeMap(0));
}

void CVT420TE::FillArea(CTeData* data, const Area& area, WORD character, BYTE raw, bool selective) {
    CGenTePage* page = data->GetCurrentPage();
    // DECERA and DECSERA pass a space, and a DECFRA with a space also takes the erase path and its
    // default rendition.
    const bool erase = character == ' ' && raw == ' ';
    for (int row = area.top; row <= area.bottom; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        // Lines may be shorter than the page, so columns past the line's last cell are skipped.
        const int right = std::min(area.right, line->GetCount() - 1);
        for (int column = area.left; column <= right; ++column) {
            const DWORD old = line->GetAttr(column);
            if (selective && (old & TE_ATTR_ERASABLE) == 0)
                continue; // protected by DECSCA
            if (erase) {
                // Erased cells are blank in the default rendition and keep their protection.
                SetCell(data, page, line, column, ' ', ' ', page->m_dwDefaultFore, page->m_dwDefaultBack,
                        (old & TE_ATTR_ERASABLE) | TE_ATTR_ERASABLE);
            } else {
                // Filled cells take the current colours and only the visual bits of the attributes
                // in use.
                SetCell(data, page, line, column, character, raw, page->m_dwCurrentFore,
                        page->m_dwCurrentBack, page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK);
            }
        }
        // The whole requested width is invalidated for each row, including any part cut by a short
        // line.
        data->InvalidateCharRect(row, area.left, area.right - area.left + 1, 1);
    }
}

void CVT420TE::CopyArea(CTeData* data, const int* parameters, int lastIndex) {
    Area source;
    if (!ReadArea(data, parameters, lastIndex, 0, &source))
        return;
    // Parameters 4 and 7 are 1-based page numbers, 0 or absent meaning the first page; both must
    // exist.
    const int sourcePage = std::max(Parameter(parameters, lastIndex, 4), 1) - 1;
    const int targetPage = std::max(Parameter(parameters, lastIndex, 7), 1) - 1;
    if (sourcePage >= data->NumberOfPages() || targetPage >= data->NumberOfPages())
        return;
    // The destination corner, in the same coordinates; what falls off the page is not copied.
    int destination[4] = {Parameter(parameters, lastIndex, 5), Parameter(parameters, lastIndex, 6), 0, 0};
    Area target;
    // With bottom and right given as 0, the destination runs from its corner to the page's limits,
    // so only the corner matters.
    if (!ReadArea(data, destination, 3, 0, &target))
        return;
    CGenTePage* from = data->GetPage(sourcePage);
    CGenTePage* to = data->GetPage(targetPage);
    // The copy is the smaller of both extents: for 1;1;2;2 to row 3, column 4, the source is 2x2
    // and the target 2x77, giving 2 rows and 2 columns.
    const int rows = std::min(source.bottom - source.top, target.bottom - target.top) + 1;
    const int columns = std::min(source.right - source.left, target.right - target.left) + 1;
    // Read everything first: source and destination may overlap.
    struct Cell {
        WORD character;
        BYTE raw;
        DWORD fore, back, attr;
    };
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(rows * columns));
    for (int r = 0; r < rows; ++r) {
        // The area is read in the current page's bounds; a source page of fewer lines gives blanks.
        CLineInfo* line = source.top + r < from->m_nRows ? from->GetCurrentLineInfo(source.top + r) : nullptr;
        for (int c = 0; c < columns; ++c) {
            const int column = source.left + c;
            // A source line too short for the column yields a blank erasable cell in the source
            // page's default colours.
            if (line != nullptr && column < line->GetCount())
                cells.push_back({line->GetChar(column), line->GetByte(column), line->GetForeColour(column),
                                 line->GetBackColour(column), line->GetAttr(column)});
            else
                cells.push_back({' ', ' ', from->m_dwDefaultFore, from->m_dwDefaultBack, TE_ATTR_ERASABLE});
        }
    }
    // Cells were stored row by row, rows*columns of them, and k walks them in the same order.
    std::size_t k = 0;
    for (int r = 0; r < rows; ++r) {
        if (target.top + r >= to->m_nRows)
            break;
        CLineInfo* line = to->GetCurrentLineInfo(target.top + r);
        // k advances even for cells that are not written, so the next row still reads its own
        // cells; e.g. 1;1;2;3 copied to 2;2 makes row 1 "fabcj" and row 2 "kfgh" plus the
        // untouched fifth column.
        for (int c = 0; c < columns; ++c, ++k) {
            const int column = target.left + c;
            if (column < line->GetCount())
                SetCell(data, to, line, column, cells[k].character, cells[k].raw, cells[k].fore,
                        cells[k].back, cells[k].attr);
        }
        // The target page may be another page; only the shown page is repainted.
        if (to == data->GetCurrentPage())
            data->InvalidateCharRect(target.top + r, target.left, columns, 1);
    }
}

void CVT420TE::ChangeAreaAttributes(CTeData* data, const int* parameters, int lastIndex, bool reverse) {
    Area area;
    // Stream extent (DECSACE not set to rectangle) lets the corners cross, as ReadArea allows.
    if (!ReadArea(data, parameters, lastIndex, 0, &area, !m_bRectangleExtent))
        return;
    DWORD set = 0;
    DWORD clear = 0;
    DWORD toggle = 0;
    // Attribute parameters start at index 4; the max makes at least one pass, so an absent list
    // reads as 0.
    for (int i = 4; i <= std::max(lastIndex, 4); ++i) {
        const int p = Parameter(parameters, lastIndex, i);
        // 0 names every attribute: DECCARA clears them all and drops any set so far, DECRARA
        // reverses them all.
        if (p == 0) {
            if (reverse)
                toggle |= kAllAreaAttributes;
            else
                clear |= kAllAreaAttributes, set = 0;
            continue;
        }
        for (const AreaAttribute& attribute : kAreaAttributes) {
            if (attribute.parameter != p)
                continue;
            if (reverse) {
                if (attribute.on)
                    toggle |= attribute.bits; // DECRARA reverses; the "off" forms mean nothing there
            } else if (attribute.on) {
                set |= attribute.bits;
                clear &= ~attribute.bits;
            } else {
                clear |= attribute.bits;
                set &= ~attribute.bits;
            }
        }
    }
    CGenTePage* page = data->GetCurrentPage();
    for (int row = area.top; row <= area.bottom; ++row) {
        CLineInfo* line = page->GetCurrentLineInfo(row);
        // In stream extent the first and last rows run from and to the corners, the rows between whole.
        int first = area.left;
        int last = area.right;
        if (!m_bRectangleExtent) {
            // E.g. 1;4;2;1 in stream extent changes row 0 from column 3 to the page's last column
            // and row 1 at column 0 only.
            first = row == area.top ? area.left : 0;
            last = row == area.bottom ? area.right : page->m_nColumns - 1;
        }
        // Columns past the line's end are left alone; last may then fall below first, and the loop
        // does nothing.
        last = std::min(last, line->GetCount() - 1);
        for (int column = first; column <= last; ++column) {
            // Clear first, then set, then reverse; set and clear never share a bit, and reversal
            // is only used by DECRARA.
            const DWORD attr = ((line->GetAttr(column) & ~clear) | set) ^ toggle;
            line->SetAttr(column, attr);
            CAttributeMap* map = page->GetAttributeMapping(attr);
            line->SetMapping(column, map != nullptr ? map : data->GetAttributeMap(0));
        }
        // The max keeps the width at 0 when a short line leaves no columns.
        data->InvalidateCharRect(row, first, std::max(last - first + 1, 0), 1);
    }
}

// DECRQCRA: the negated 16-bit sum of the area's characters and attributes, as DEC terminals compute it.
void CVT420TE::WriteAreaChecksum(CTeData* data, const int* parameters, int lastIndex) {
    // Parameter 0 is the request's id, echoed in the reply; parameter 1 is a 1-based page, and the
    // area starts at parameter 2.
    const int id = Parameter(parameters, lastIndex, 0);
    const int pageNumber = std::max(Parameter(parameters, lastIndex, 1), 1) - 1;
    unsigned sum = 0;
    Area area;
    // An absent page or an empty area leaves sum 0, and the reply carries 0000.
    if (pageNumber < data->NumberOfPages() && ReadArea(data, parameters, lastIndex, 2, &area)) {
        CGenTePage* page = data->GetPage(pageNumber);
        for (int row = area.top; row <= area.bottom && row < page->m_nRows; ++row) {
            CLineInfo* line = page->GetCurrentLineInfo(row);
            for (int column = area.left; column <= area.right && column < line->GetCount(); ++column) {
                const DWORD attr = line->GetAttr(column);
                // Each cell adds its raw byte and a weight per attribute: two blank spaces give
                // 0x40, reported as 0x10000-0x40 = FFC0; a bold 'A' and a 'b' give 0x41+0x80+0x62
                // = 0x123, reported as FEDD.
                sum += line->GetByte(column);
                sum += (attr & TE_ATTR_BOLD) ? 0x80 : 0;
                sum += (attr & TE_ATTR_UNDERLINED) ? 0x10 : 0;
                sum += (attr & TE_ATTR_BLINKING) ? 0x40 : 0;
                sum += (attr & TE_ATTR_REVERSED) ? 0x20 : 0;
                sum += (attr & TE_ATTR_INVISIBLE) ? 0x08 : 0;
            }
        }
    }
    char body[32];
    std::snprintf(body, sizeof body, "%d!~%04X", id, (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
    const std::string reply = DcsIntroducer() + body + StringTerminator();
    unsigned long written = 0;
    data->WriteConnection(reply.data(), static_cast<unsigned long>(reply.size()), &written);
}

void CVT420TE::DecodeDollarDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex) {
    Area area;
    switch (final) {
    // DECCRA copies; 'z' (DECERA) erases every cell and '{' (DECSERA) only cells not protected by
    // DECSCA.
    case 'v':
        CopyArea(data, parameters, lastIndex);
        break;
    case 'z':
    case '{':
        if (ReadArea(data, parameters, lastIndex, 0, &area))
            FillArea(data, area, ' ', ' ', final == '{');
        break;
    case 'x': {
        const int character = Parameter(parameters, lastIndex, 0);
        // Only graphic characters fill; the character is taken in the sets invoked now.
        if ((character < 0x20 || character > 0x7E) && (character < 0xA0 || character > 0xFF))
            break;
        if (!ReadArea(data, parameters, lastIndex, 1, &area))
            break;
        // DECFRA takes its character in parameter 0 and its area from parameter 1; a byte below
        // 0x80 is looked up in the set invoked into GL, any other in the set invoked into GR.
        const CUnicodeMapping* table = character < 0x80 ? m_pGL : m_pGR;
        const WORD* entries = table != nullptr ? table->GetTable() : nullptr;
        const BYTE low = static_cast<BYTE>(character & 0x7F);
        // Both tables are indexed by the low seven bits; with no table or a zero entry the cell
        // shows that 7-bit value.
        const WORD shown = entries != nullptr && entries[low] != 0 ? entries[low] : low;
        // The raw byte keeps the full value, so 0xC8 stays 0xC8 for the checksum while showing
        // GR's entry at 0x48.
        FillArea(data, area, shown, static_cast<BYTE>(character), false);
        break;
    }
    case 'r':
    case 't':
        ChangeAreaAttributes(data, parameters, lastIndex, final == 't');
        break;
    default:
        break;
    }
}
