// Erasing with protected fields, whole-screen clears into the scroll-back, and attribute setting.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "IThinClientFake.h"

using qrt::test::RowText;
using qrt::test::Terminal;

namespace {

// A row of text whose columns 4 and 5 are protected.
void ProtectedRow(Terminal& t, int row) {
    t.Feed("\x1b[" + std::to_string(row + 1) + ";1Habcdefghij");
    CGenTePage* page = t.Page();
    page->Set_Erasable_Off(row, 4);
    page->Set_Erasable_Off(row, 5);
}

} // namespace

TEST(Erase, LineModesWithProtectedCells) {
    struct Case {
        int protectMode;
        int skipProtected;
        int doNotStop;
        int keepProtected;
        const char* left; // columns 0 .. 9 after erasing from column 2 to the end
    } cases[] = {
        {1, 0, 0, 0, "ab  efghij"}, // stops at the first protected cell
        {1, 1, 1, 0, "ab  ef    "}, // skips protected cells
        {0, 1, 0, 0, "ab        "}, // protection is off: everything goes
        {0, 0, 1, 1, "ab  ef    "}, // keep protected regardless of the mode
    };
    for (const Case& c : cases) {
        Terminal t;
        ProtectedRow(t, 0);
        t.Page()->m_bProtectMode = c.protectMode;
        t.Page()->m_nCursorCol = 2;
        t.data->ClearLine(0, CLEAR_CURSOR_TO_END, ' ', c.skipProtected, c.doNotStop, 0, 0, c.keepProtected);
        EXPECT_EQ(RowText(t.Page(), 0).substr(0, 10), c.left) << c.protectMode << c.skipProtected;
    }
}

TEST(Erase, ErasedCellsTakeFillNullAndProtection) {
    Terminal t;
    CGenTePage* page = t.Page();
    t.Feed("\x1b[7mabc");
    page->m_nCursorCol = 0;
    t.data->ClearCurrentLine(CLEAR_ALL, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(RowText(page, 0)[0], ' ');
    EXPECT_EQ(page->Get_Attribute(0, 0), TE_ATTR_ERASABLE | TE_ATTR_NULL);
    EXPECT_EQ(page->Get_FColor(0, 0), page->m_dwDefaultFore);

    t.data->ClearCurrentLine(CLEAR_ALL, 'x', 0, 0, 1, 0, 0);
    EXPECT_EQ(RowText(page, 0)[0], 'x');
    EXPECT_EQ(page->Get_Attribute(0, 0), 0u);

    // Current attributes come from the examined word.
    page->m_dwCurAttr = TE_ATTR_UNDERLINED | TE_ATTR_REVERSED | TE_ATTR_ERASABLE;
    t.data->ClearCurrentLine(CLEAR_START_TO_CURSOR, ' ', 0, 0, 0, 1, 0);
    EXPECT_EQ(page->Get_Attribute(0, 0), TE_ATTR_ERASABLE | TE_ATTR_UNDERLINED | TE_ATTR_REVERSED);

    t.data->m_bLineDrawingAlternatives = 1;
    t.data->ClearCurrentLine(CLEAR_ALL, 0x2500, 0, 0, 0, 0, 0);
    EXPECT_EQ(page->Get_Attribute(0, 10) & TE_ATTR_ALTLINEDRAW, TE_ATTR_ALTLINEDRAW);
    EXPECT_EQ(page->GetCurrentLineInfo(0)->GetChar(10), 0x2500);
}

TEST(Erase, WholeScreenClearPushesTheScreenIntoScrollback) {
    Terminal t;
    t.data->SetScrollbackSize(200);
    for (int i = 0; i < 24; ++i)
        t.Feed("\x1b[" + std::to_string(i + 1) + ";1Hrow" + std::to_string(i));
    t.data->ClearScreen(CLEAR_ALL, 0, 1, 0, 0, 0, 0);
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->m_nScrollbackLines, 24);
    WCHAR text[8] = {};
    page->GetLineCharsIncScrollback(0, 0, 3, text);
    EXPECT_EQ(std::u16string(text, 4), u"row0");
    page->GetLineCharsIncScrollback(23, 0, 4, text);
    EXPECT_EQ(std::u16string(text, 5), u"row23");
    for (int r = 0; r < 24; ++r)
        ASSERT_EQ(page->Get_Attribute(r, 0) & TE_ATTR_NULL, TE_ATTR_NULL);
    EXPECT_EQ(page->m_nCursorRow, 0);
    EXPECT_EQ(page->m_nCursorCol, 0);
    EXPECT_EQ(t.data->m_bWholeScreenClearing, 0);
}

// A clear looks the appearance up once for a run of cells with one key: on a reversed screen the cells
// keep their reverse bit, so rows written reversed and plain, and a plain cell amid reversed ones, must
// each still take the appearance of their own key.
TEST(Erase, ScreenClearGivesEachCellTheAppearanceOfItsOwnKey) {
    Terminal t;
    CGenTePage* page = t.Page();
    t.Feed("\x1b[1;1H\x1b[7mrev\x1b[0mx\x1b[7mrev\x1b[2;1H\x1b[0mplain\x1b[3;1H\x1b[7mrev\x1b[0m");
    page->m_bReverseScreen = 1;
    t.data->m_bEraseInCurrentAttributes = 0; // the cell's own word keys its appearance
    t.data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 0, 0);
    const struct {
        int row;
        int column;
        DWORD key;
    } cells[] = {{0, 0, TE_ATTR_REVERSED}, {0, 3, 0}, {0, 4, TE_ATTR_REVERSED}, {1, 0, 0},
                 {2, 0, TE_ATTR_REVERSED}, {2, 3, 0}};
    for (const auto& c : cells) {
        ASSERT_EQ(page->Get_Attribute(c.row, c.column) & TE_ATTR_MAPKEY_MASK, c.key) << c.row << "," << c.column;
        EXPECT_EQ(page->Get_Char_Mapping(c.row, c.column), page->GetAttributeMapping(c.key))
            << c.row << "," << c.column;
    }
}

TEST(Erase, ScreenModesCoverTheRowsBetweenReservedLines) {
    Terminal t;
    CGenTePage* page = t.Page();
    for (int i = 0; i < 24; ++i)
        t.Feed("\x1b[" + std::to_string(i + 1) + ";1Hxxxxxxxx");
    page->m_nReservedTop = 1;
    page->m_nReservedBottom = 1;
    page->m_StatusLines[0]->SetCharacterValues(0, 'S', 'S');
    page->m_nCursorRow = 5;
    page->m_nCursorCol = 3;
    t.data->ClearScreen(CLEAR_START_TO_CURSOR, ' ', 0, 0, 0, 0, 0);
    EXPECT_EQ(page->m_StatusLines[0]->GetChar(0), 'S');
    EXPECT_EQ(RowText(page, 1).substr(0, 8), "        ");
    EXPECT_EQ(RowText(page, 5).substr(0, 8), "    xxxx");
    EXPECT_EQ(RowText(page, 6).substr(0, 8), "xxxxxxxx");

    t.data->ClearScreen(CLEAR_CURSOR_TO_END, ' ', 0, 0, 0, 0, 0);
    EXPECT_EQ(RowText(page, 5).substr(0, 8), "        ");
    EXPECT_EQ(RowText(page, 22).substr(0, 8), "        ");
    EXPECT_EQ(RowText(page, 23).substr(0, 8), "xxxxxxxx");
}

TEST(Erase, EraseCharactersReachesTheLastColumn) {
    Terminal t;
    t.Feed(std::string(80, 'z'));
    t.Feed("\x1b[1;79H\x1b[5X");
    EXPECT_EQ(RowText(t.Page(), 0).substr(76), "zz  ");
    t.Feed("\x1b[1;1H\x1b[3X");
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 4), "   z");
}

TEST(Erase, LineAndPageAttributes) {
    Terminal t;
    CGenTePage* page = t.Page();
    t.Feed("abcdef");
    page->Set_Erasable_Off(0, 2);
    page->m_bProtectMode = 1;
    t.data->SetLineAttributes(0, CLEAR_ALL, ATTRSET_REVERSE_ON, 0, 1, 0);
    EXPECT_EQ(page->Get_Attribute(0, 1), TE_ATTR_ERASABLE | TE_ATTR_REVERSED);
    EXPECT_EQ(page->GetCharInfoEx(0, 1)->GetLastAttrInvisibleReverse(), 1u);
    EXPECT_EQ(page->Get_Attribute(0, 2), 0u); // protected and skipped
    t.data->SetLineAttributes(0, CLEAR_ALL, ATTRSET_REVERSE_OFF, 0, 1, 0);
    EXPECT_EQ(page->Get_Attribute(0, 1), TE_ATTR_ERASABLE);

    page->m_bProtectMode = 0;
    page->m_nCursorRow = 1;
    page->m_nCursorCol = 0;
    t.data->SetPageAttributes(CLEAR_START_TO_CURSOR, ATTRSET_WRITE, TE_ATTR_BOLD | TE_ATTR_ERASABLE, 0, 0);
    EXPECT_EQ(page->Get_Attribute(0, 70), TE_ATTR_BOLD | TE_ATTR_ERASABLE);
    EXPECT_EQ(page->Get_Attribute(1, 0), TE_ATTR_BOLD | TE_ATTR_ERASABLE);
    EXPECT_EQ(page->Get_Attribute(1, 1), 0u);
    EXPECT_EQ(page->Get_Char_Mapping(1, 0)->AttributeKey, 0x10);
}

TEST(Erase, ClearedLinesAreToldToAThinClient) {
    Terminal t;
    qrt::test::FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.data->ClearLine(3, CLEAR_ALL, ' ', 0, 0, 0, 0, 0);
    t.data->ClearLine(4, CLEAR_CURSOR_TO_END, ' ', 0, 0, 0, 0, 0);
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(client.Texts(), std::vector<std::string>{"ClientClearLine(3)"});
}
