// The page model: a new page, margins and regions, resizing with scroll-back, row addressing and the
// reference rule of found items held by cells.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/CException.h"
#include "rules/CAttributeMap.h"
#include "rules/CParsedURL.h"

using qrt::test::RowText;
using qrt::test::Terminal;

TEST(PageModel, NewPageHasBlankCellsTabsAndFullMargins) {
    Terminal t;
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->m_nRows, 24);
    EXPECT_EQ(page->m_nColumns, 80);
    // A stop every eight columns, past the width too: a page made wider keeps them (132 columns).
    for (int c = 0; c < TE_MAX_COLUMNS; ++c)
        EXPECT_EQ(page->m_TabStops[static_cast<std::size_t>(c)], c % 8 == 0 ? 'T' : ' ') << c;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(page->Get_Attribute(r, c), 0u);
            ASSERT_EQ(page->GetCurrentLineInfo(r)->GetChar(c), ' ');
        }
    }
    EXPECT_EQ(page->m_nCursorRow, 0);
    EXPECT_EQ(page->m_nCursorCol, 0);
    EXPECT_EQ(page->m_nTopMargin, 0);
    EXPECT_EQ(page->m_nBottomMargin, 23);
    EXPECT_EQ(page->m_nLeftMargin, 0);
    EXPECT_EQ(page->m_nRightMargin, 80);
    EXPECT_EQ(page->m_dwInUseAttr, TE_ATTR_ERASABLE);
    EXPECT_EQ(page->m_pCurrentAppearance, t.data->GetAttributeMap(0));
    // The status line is 200 cells whatever the width.
    EXPECT_EQ(page->m_StatusLines.at(0)->GetCount(), TE_MAX_COLUMNS);
}

TEST(PageModel, ScrollingRegionIgnoresEmptyAndClampsToReservedRows) {
    Terminal t(80, 26);
    CGenTePage* page = t.Page();
    page->SetScrollingRegion(5, 5);
    page->SetScrollingRegion(6, 2);
    EXPECT_EQ(page->m_nTopMargin, 0);
    EXPECT_EQ(page->m_nBottomMargin, 25);

    page->m_nReservedTop = 1;
    page->m_nReservedBottom = 1;
    page->m_nCursorRow = 10;
    page->SetScrollingRegion(0, 99);
    EXPECT_EQ(page->m_nTopMargin, 1);
    EXPECT_EQ(page->m_nBottomMargin, 24);
    EXPECT_EQ(page->m_nCursorRow, 0);
    page->m_bOriginMode = 1;
    page->SetScrollingRegion(0, 99);
    EXPECT_EQ(page->m_nCursorRow, 1);

    // A region that lies wholly below the screen would invert the margins: the old ones stay.
    page->SetScrollingRegion(40, 50);
    EXPECT_EQ(page->m_nTopMargin, 1);
    EXPECT_EQ(page->m_nBottomMargin, 24);

    page->SetHorizontalScrollingRegion(-3, 500);
    EXPECT_EQ(page->m_nLeftMargin, 0);
    EXPECT_EQ(page->m_nRightMargin, 80);
    page->SetHorizontalScrollingRegion(10, 10);
    EXPECT_EQ(page->m_nRightMargin, 80);
}

TEST(PageModel, GrowingRowsInsertsAboveTheReservedBottomRow) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->m_nReservedBottom = 1;
    page->m_nBottomMargin = 22; // the last scrolling row
    page->SetCharacterValues(23, 0, 'S');
    page->SetRows(25);
    EXPECT_EQ(page->m_nRows, 25);
    EXPECT_EQ(page->GetLineStoreCount(), 25);
    EXPECT_EQ(RowText(page, 24)[0], 'S');
    EXPECT_EQ(RowText(page, 23)[0], ' ');
    EXPECT_EQ(page->m_nBottomMargin, 23);

    page->SetRows(20);
    EXPECT_EQ(page->GetLineStoreCount(), 20);
    EXPECT_EQ(page->m_nBottomMargin, 18);
}

TEST(PageModel, ScrollbackSizeDropsOldestOrOnlyRaisesFreeRoom) {
    Terminal t;
    t.data->SetScrollbackSize(100);
    for (int i = 0; i < 30; ++i)
        t.Feed("line " + std::to_string(i) + "\r\n");
    CGenTePage* page = t.Page();
    ASSERT_EQ(page->m_nScrollbackLines, 7);
    EXPECT_EQ(page->m_nScrollbackFree, 93);

    t.data->SetScrollbackSize(3);
    EXPECT_EQ(page->m_nScrollbackLines, 3);
    EXPECT_EQ(page->m_nScrollbackFree, 0);
    EXPECT_EQ(page->m_nViewTop, 3);
    // The newest three stayed: lines 4, 5 and 6.
    WCHAR text[8] = {};
    page->GetLineCharsIncScrollback(0, 0, 5, text);
    EXPECT_EQ(std::u16string(text, 6), u"line 4");
    EXPECT_EQ(qrt::test::ScreenText(page).substr(0, 6), "line 7");

    t.data->SetScrollbackSize(10);
    EXPECT_EQ(page->m_nScrollbackLines, 3);
    EXPECT_EQ(page->m_nScrollbackFree, 7);
}

TEST(PageModel, ColumnsWidenFromTheLastCellAndAreCappedAt200) {
    Terminal t;
    CGenTePage* page = t.Page();
    CAttributeMap* map = t.data->GetAttributeMap(5);
    page->Set_Char_FColor(3, 79, 0x1000004);
    page->Set_Char_BColor(3, 79, 0x1000007);
    page->GetCurrentLineInfo(3)->SetAttr(79, 0x85);
    page->Set_Char_Mapping(3, 79, map);
    page->m_nCursorCol = 100;

    page->SetColumns(132);
    EXPECT_EQ(page->m_nColumns, 132);
    EXPECT_EQ(page->m_nRightMargin, 132);
    for (int c = 80; c < 132; ++c) {
        ASSERT_EQ(page->Get_FColor(3, c), 0x1000004u);
        ASSERT_EQ(page->Get_BColor(3, c), 0x1000007u);
        ASSERT_EQ(page->Get_Attribute(3, c), 0x85u);
        ASSERT_EQ(page->GetCurrentLineInfo(3)->GetMapping(c), map);
    }
    page->SetColumns(80);
    EXPECT_EQ(page->GetCurrentLineInfo(3)->GetCount(), 80);
    // The cursor never stays outside the row.
    EXPECT_EQ(page->m_nCursorCol, 79);

    page->SetColumns(500);
    EXPECT_EQ(page->m_nColumns, TE_MAX_COLUMNS);
    EXPECT_EQ(page->GetCurrentLineInfo(0)->GetCount(), TE_MAX_COLUMNS);
}

TEST(PageModel, RowAddressingAndRangeChecks) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->m_nReservedTop = 1;
    page->SetCharacterValues(0, 0, 'S'); // the status line
    EXPECT_EQ(page->m_StatusLines[0]->GetChar(0), 'S');
    EXPECT_EQ(page->GetStoreLine(0)->GetChar(0), ' ');
    EXPECT_THROW(page->Get_Attribute(24, 0), CInvalidArgException);
    EXPECT_THROW(page->Get_Attribute(1, 80), CInvalidArgException);
    EXPECT_THROW(page->Get_Attribute(-1, 0), CInvalidArgException);

    page->m_nReservedTop = 0;
    page->SetCharacterValues(2, 0, 'a');
    page->SetCharacterValues(2, 79, 'z');
    WCHAR ch = 0;
    page->Get_Char(2, 500, &ch);
    EXPECT_EQ(ch, u'z');
    page->Get_Char(2, -4, &ch);
    EXPECT_EQ(ch, u'a');

    // Probing transmit-block marks on rows without a line is not an error.
    EXPECT_EQ(page->GetSTX(40, 0), 0);
    page->SetSTX(40, 0, 1);
}

TEST(PageModel, DoubleSizeQueriesFollowTheLineType) {
    Terminal t;
    CGenTePage* page = t.Page();
    struct Case {
        int type;
        int width, height, top, bottom, bothTop, bothBottom, singleTop, singleBottom;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 1, 1, 0, 0, 0, 1, 0},
        {4, 0, 1, 0, 1, 0, 0, 0, 1}, {5, 1, 1, 1, 0, 1, 0, 0, 0}, {6, 1, 1, 0, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        page->GetCurrentLineInfo(4)->m_nLineType = c.type;
        EXPECT_EQ(page->Is_Dblwidthline(4), c.width) << c.type;
        EXPECT_EQ(page->Is_Dblheightline(4), c.height) << c.type;
        EXPECT_EQ(page->Is_DblheightlineTop(4), c.top) << c.type;
        EXPECT_EQ(page->Is_DblheightlineBottom(4), c.bottom) << c.type;
        EXPECT_EQ(page->Is_DblheightDblwidthlineTop(4), c.bothTop) << c.type;
        EXPECT_EQ(page->Is_DblheightDblwidthlineBottom(4), c.bothBottom) << c.type;
        EXPECT_EQ(page->Is_DblheightSinglewidthlineTop(4), c.singleTop) << c.type;
        EXPECT_EQ(page->Is_DblheightSinglewidthlineBottom(4), c.singleBottom) << c.type;
    }
}

namespace {
struct CountedURL : CParsedURL {
    explicit CountedURL(int* deleted) : m_pDeleted(deleted) {}
    ~CountedURL() override { ++*m_pDeleted; }
    int* m_pDeleted;
};
} // namespace

TEST(PageModel, FoundItemsLiveAsLongAsACellHoldsThem) {
    int deleted = 0;
    {
        CCharInfoEx a;
        auto* url = new CountedURL(&deleted);
        a.SetRulesAgentParsedURL(url);
        EXPECT_EQ(url->UseCount, 1);
        CCharInfoEx copy(a);
        EXPECT_EQ(url->UseCount, 2);
        copy.ReInitialize();
        EXPECT_EQ(url->UseCount, 1);
        EXPECT_EQ(deleted, 0);
        a.ReInitialize();
        EXPECT_EQ(deleted, 1);
    }

    Terminal t;
    CGenTePage* page = t.Page();
    auto* shared = new CountedURL(&deleted);
    for (int c = 0; c < 5; ++c)
        page->Set_URL_On_Data(1, c, t.data->GetAttributeMap(0), shared);
    EXPECT_EQ(shared->UseCount, 5);
    EXPECT_EQ(page->Is_URL(1, 3), 1);
    for (int c = 0; c < 4; ++c)
        page->Set_URL_Off(1, c);
    EXPECT_EQ(deleted, 1);
    page->Set_URL_Off(1, 4);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(page->Is_URL(1, 4), 0);
}

TEST(PageModel, DisplayTextSubstitutesFoundItems) {
    Terminal t;
    CGenTePage* page = t.Page();
    CAttributeMap appearance;
    appearance.TextSubstitute = 1;
    int deleted = 0;
    auto* url = new CountedURL(&deleted);
    url->m_pAttributeMap = &appearance;
    url->ParsedRect = RECT{2, 0, 7, 0};
    url->m_strSubstitute = u"ab";
    for (int c = 2; c <= 7; ++c)
        page->Set_URL_On_Data(0, c, &appearance, url);
    CLineInfo* line = page->GetCurrentLineInfo(0);
    line->m_bHasSubstitutions = TRUE;

    struct Case {
        int alignment;
        const char16_t* shown; // columns 0 to 9
    } cases[] = {{0, u"  ab      "}, {1, u"    ab    "}, {2, u"      ab  "}};
    for (const Case& c : cases) {
        appearance.SubstitutionAlignment = c.alignment;
        int substituted = -1;
        const WORD* text = line->GetTextW(1, &substituted);
        EXPECT_EQ(substituted, 1);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), 10), c.shown) << c.alignment;
    }
    int substituted = -1;
    EXPECT_EQ(line->GetTextW(0, &substituted)[2], ' ');
    EXPECT_EQ(substituted, 0);
    for (int c = 2; c <= 7; ++c)
        page->Set_URL_Off(0, c);
    EXPECT_EQ(deleted, 1);
}
