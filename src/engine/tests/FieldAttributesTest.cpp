// Field attributes of the block-mode terminals spread from the cursor (or the page's start) over the
// following cells. Lines remember what they were last filled with and skip it; whatever changed the
// cells between two spreads, a spread must leave every cell as spreading cell by cell does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"

namespace {

using qrt::test::Terminal;

struct Cell {
    DWORD attr;
    CAttributeMap* mapping;
    DWORD lastInvisibleReverse;
    bool visual;
    DWORD visualValue;

    bool operator==(const Cell&) const = default;
};
// Row after row.
using Cells = std::vector<Cell>;

// Into cells kept from one call to the next: new memory costs more than reading the page.
void Take(CGenTePage* page, Cells& cells) {
    cells.clear();
    for (int r = 0; r < page->m_nRows; ++r) {
        const CLineInfo& line = *page->GetCurrentLineInfo(r);
        for (int c = 0; c < page->m_nColumns; ++c) {
            const CCharInfoEx* info = line.GetCharInfoEx(c);
            cells.push_back({line.GetAttr(c), line.GetMapping(c), info->GetLastAttrInvisibleReverse(),
                             info->IsVisualAttribute() != 0, info->GetVisualAttribute()});
        }
    }
}

// Spreading as it was written first: every cell from the start to the first attribute cell that stops it.
void SpreadCellByCell(Cells& cells, CGenTePage* page, const CTeData& data, bool fromStart) {
    const DWORD attr = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    CAttributeMap* mapping = page->GetAttributeMapping(attr);
    const int lastRow = data.m_bVisualAttributeToEnd ? page->m_nRows - 1 : page->m_nCursorRow;
    bool metOne = false;
    int column = fromStart ? 0 : page->m_nCursorCol;
    for (int row = fromStart ? 0 : page->m_nCursorRow; row <= lastRow; ++row, column = 0) {
        for (; column < page->m_nColumns; ++column) {
            Cell& cell = cells[static_cast<std::size_t>(row * page->m_nColumns + column)];
            if (cell.visual) {
                if (fromStart || (metOne && !data.m_bVisualAttributePassOver))
                    return;
                metOne = true;
                continue;
            }
            cell.attr = attr;
            if (mapping != nullptr)
                cell.mapping = mapping;
            if (attr & TE_ATTR_INVISIBLE)
                cell.lastInvisibleReverse = 8;
            if (attr & TE_ATTR_REVERSED)
                cell.lastInvisibleReverse = 1;
        }
    }
}

DWORD LastVisualCellByCell(const Cells& cells) {
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
        if (cell->visual)
            return cell->visualValue;
    }
    return TE_ATTR_ERASABLE;
}

// Random changes of every kind a host or the page makes to attribute words, mappings, extras and
// attribute cells, each followed now and then by a spread compared with spreading cell by cell. Few
// attributes, so that fills often meet what they filled before.
TEST(FieldAttributes, SpreadingLeavesEveryCellAsSpreadingCellByCell) {
    struct Size {
        int columns;
        int lines;
        std::uint32_t seeds;
        int steps;
    };
    for (const auto& [columns, lines, seeds, steps] :
         {Size{80, 24, 6, 3000}, Size{13, 5, 6, 3000}, Size{200, 100, 2, 1000}}) {
        for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(lines) + " seed " +
                         std::to_string(seed));
            Terminal t(columns, lines);
            CTeData& data = *t.data;
            data.m_bVisualAttributesInUse = 1;
            std::mt19937 random(seed);
            const auto pick = [&](int n) {
                return static_cast<int>(random() % static_cast<std::uint32_t>(n));
            };
            const DWORD attrs[] = {0,
                                   TE_ATTR_ERASABLE,
                                   TE_ATTR_REVERSED | TE_ATTR_ERASABLE,
                                   TE_ATTR_UNDERLINED,
                                   TE_ATTR_INVISIBLE | TE_ATTR_BLINKING,
                                   TE_ATTR_REVERSED | TE_ATTR_INVISIBLE};
            const DWORD lastInvisibleReverse[] = {0, 1, 8};
            const auto anyAttr = [&] { return attrs[pick(static_cast<int>(std::size(attrs)))]; };
            // Cells near the bottom right, where fills to the page's end meet them, come up more often.
            const auto anyRow = [&] { return pick(2) ? lines - 1 - pick(std::min(lines, 3)) : pick(lines); };
            const auto anyColumn = [&] { return pick(columns); };
            const auto at = [](int row, int column) {
                return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
            };
            Cells expected;
            Cells spread;
            for (int step = 0; step < steps; ++step) {
                CGenTePage* page = t.Page();
                const int row = anyRow();
                const int column = anyColumn();
                CLineInfo* line = page->GetCurrentLineInfo(row);
                switch (pick(14)) {
                case 0:
                    page->Set_Visual_On(row, column, anyAttr());
                    break;
                case 1:
                    page->Set_Visual_Off(row, column);
                    break;
                case 2:
                    page->Set_Char_Attr(row, column, anyAttr());
                    break;
                case 3:
                    line->GetCharInfoEx(column)->SetLastAttrInvisibleReverse(lastInvisibleReverse[pick(3)]);
                    break;
                case 4:
                    line->SetAttr(column, anyAttr());
                    break;
                case 5:
                    line->SetMapping(column, page->GetAttributeMapping(anyAttr()));
                    break;
                case 6:
                    // Characters written by the output loop, over attribute cells too.
                    page->SetCurrentAttribute(anyAttr());
                    t.Feed(at(row, column) + std::string(static_cast<std::size_t>(1 + pick(6)), 'x'));
                    break;
                case 7:
                    t.Feed(at(row, column) + "\x1b[" + std::to_string(1 + pick(4)) + (pick(2) ? "@" : "P"));
                    break;
                case 8:
                    t.Feed(at(row, column) + (pick(2) ? "\x1b[K" : "\x1b[3X"));
                    break;
                case 9:
                    // Scrolling, with the attribute cells of the line leaving the top.
                    t.Feed(at(lines - 1, column) + "\n");
                    break;
                case 10:
                    t.Feed(at(row, 0) + (pick(2) ? "\x1b[L" : "\x1b[M"));
                    break;
                default: {
                    page->m_nCursorRow = row;
                    page->m_nCursorCol = column;
                    page->SetCurrentAttribute(anyAttr());
                    data.m_bVisualAttributeToEnd = pick(5) != 0;
                    data.m_bVisualAttributePassOver = pick(3) == 0;
                    const bool fromStart = pick(6) == 0;
                    Take(page, expected);
                    SpreadCellByCell(expected, page, data, fromStart);
                    data.UpdateForVisualAttrib(fromStart ? 1 : 0);
                    Take(page, spread);
                    ASSERT_EQ(spread, expected) << "step " << step;
                    ASSERT_EQ(data.GetVisualAttribute(), LastVisualCellByCell(expected)) << "step " << step;
                    for (int r = 0; r < lines; ++r) {
                        const auto first = expected.begin() + r * columns;
                        const bool any =
                            std::any_of(first, first + columns, [](const Cell& c) { return c.visual; });
                        ASSERT_EQ(data.CheckLineForVisualAttribute(r) != 0, any)
                            << "step " << step << " row " << r;
                    }
                    break;
                }
                }
            }
        }
    }
}

// Only rows whose cells change are repainted: a field filled again with what it holds repaints nothing.
TEST(FieldAttributes, AFieldFilledAgainWithWhatItHoldsRepaintsNothing) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->Set_Visual_On(3, 10, TE_ATTR_REVERSED);
    page->m_nCursorRow = 3;
    page->m_nCursorCol = 10;
    page->SetCurrentAttribute(TE_ATTR_REVERSED);
    t.data->UpdateForVisualAttrib(0);
    EXPECT_EQ(t.views.Rects().size(), 21u); // row 3 from the cursor and the 20 rows below
    EXPECT_EQ(page->Get_Attribute(23, 79), TE_ATTR_REVERSED);

    t.views.hints.clear();
    page->GetCurrentLineInfo(7)->SetAttr(5, 0);
    t.data->UpdateForVisualAttrib(0);
    ASSERT_EQ(t.views.Rects().size(), 1u);
    EXPECT_EQ(t.views.Rects()[0].top, 7);
    EXPECT_EQ(page->Get_Attribute(7, 5), TE_ATTR_REVERSED);
}

} // namespace
