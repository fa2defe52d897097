// Writing with wrap, cursor motion, line feed into the scroll-back, tabs, and the insertion and deletion
// of characters and lines.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using qrt::test::RowText;
using qrt::test::ScreenText;
using qrt::test::Terminal;

// Immediate wrap moves to the next row as the 80th character is written; deferred wrap holds the
// cursor on column 79 with a pending flag; with wrap off, extra characters overwrite the last
// column.
TEST(ScreenOperations, WrapImmediateDeferredAndOff) {
    const std::string eighty(80, 'a');
    {
        Terminal t;
        t.Feed(eighty);
        EXPECT_EQ(t.Page()->m_nCursorRow, 1);
        EXPECT_EQ(t.Page()->m_nCursorCol, 0);
    }
    {
        Terminal t;
        t.data->m_bDeferredWrap = 1;
        t.Feed(eighty);
        EXPECT_EQ(t.Page()->m_nCursorRow, 0);
        EXPECT_EQ(t.Page()->m_nCursorCol, 79);
        EXPECT_EQ(t.Page()->m_bPendingWrap, 1);
        // The pending wrap is carried out before b is written, so b lands at row 1 column 0 and
        // the cursor ends on column 1.
        t.Feed("b");
        EXPECT_EQ(RowText(t.Page(), 1)[0], 'b');
        EXPECT_EQ(t.Page()->m_nCursorCol, 1);

        // The carriage return clears the pending wrap, so c overwrites the start of the same row
        // instead of wrapping.
        t.Feed("\x1b[1;1H" + eighty + "\r");
        EXPECT_EQ(t.Page()->m_bPendingWrap, 0);
        t.Feed("c");
        EXPECT_EQ(RowText(t.Page(), 0)[0], 'c');
    }
    {
        Terminal t;
        t.data->m_bAutoWrap = 0;
        t.Feed(eighty + "xyz");
        // x, y and z all land in column 79, leaving z there beside the a in column 78.
        EXPECT_EQ(RowText(t.Page(), 0).substr(78), "az");
        EXPECT_EQ(t.Page()->m_nCursorRow, 0);
    }
}

TEST(ScreenOperations, WritingRepaintsEachSegmentOnce) {
    Terminal t;
    const WORD text[] = {'h', 'e', 'l', 'l', 'o', 0};
    const BYTE raw[] = {'h', 'e', 'l', 'l', 'o', 0};
    // Both arrays end in 0; the five letters repaint one rectangle, columns 0 to 4 of row 0 with
    // inclusive edges.
    t.data->TextAction(text, raw);
    const auto rects = t.views.Rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].right, 4);
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_EQ(rects[0].bottom, 0);
}

TEST(ScreenOperations, LineFeedMovesTheRegionTopIntoScrollback) {
    Terminal t;
    t.data->SetScrollbackSize(100);
    // The last row gets no CR LF, so the cursor ends on row 23 and the next line feed is the first
    // to scroll.
    for (int i = 0; i < 24; ++i)
        t.Feed("row" + std::to_string(i) + (i < 23 ? "\r\n" : ""));
    t.views.hints.clear();
    t.Feed("\n");
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->m_nScrollbackLines, 1);
    EXPECT_EQ(page->m_nViewTop, 1);
    EXPECT_EQ(page->m_nScrollbackFree, 99);
    EXPECT_EQ(page->m_nScrolledLines, 1);
    EXPECT_EQ(page->GetLineStoreCount(), 25);
    EXPECT_EQ(RowText(page, 0).substr(0, 4), "row1");
    EXPECT_EQ(page->GetStoreLine(0)->GetChar(3), '0');
    EXPECT_EQ(RowText(page, 23).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(t.views.Count(TE_HINT_LINE_SCROLLED), 1);

    // With a region below the first row nothing reaches the scroll-back.
    t.Feed("\x1b[5;10r\x1b[10;1H\n");
    EXPECT_EQ(page->m_nScrollbackLines, 1);
    EXPECT_EQ(RowText(page, 4).substr(0, 4), "row6");

    // A full scroll-back drops its oldest line.
    t.data->SetScrollbackSize(1);
    t.Feed("\x1b[1;24r\x1b[24;1H\n");
    EXPECT_EQ(page->m_nScrollbackLines, 1);
    EXPECT_EQ(page->GetLineStoreCount(), 25);
    EXPECT_EQ(page->GetStoreLine(0)->GetChar(3), '1');
}

TEST(ScreenOperations, LineFeedInProtectModeGoesToTheTopMargin) {
    Terminal t;
    t.Page()->m_bProtectMode = 1;
    // In protect mode a line feed on the region's bottom row sends the cursor to its top margin,
    // row 2 for a region starting at row 3, and scrolls nothing.
    t.Feed("\x1b[3;20r\x1b[20;1H\n");
    EXPECT_EQ(t.Page()->m_nCursorRow, 2);
    EXPECT_EQ(t.Page()->m_nScrolledLines, 0);
}

TEST(ScreenOperations, CursorMotionClampsOrWraps) {
    Terminal t;
    CGenTePage* page = t.Page();
    // Out-of-range targets clamp to the 24 by 80 screen when cursor wrap is off.
    t.data->DoCursorMotion(page, 30, 100, 1);
    EXPECT_EQ(page->m_nCursorRow, 23);
    EXPECT_EQ(page->m_nCursorCol, 79);
    t.data->DoCursorMotion(page, -3, -3, 1);
    EXPECT_EQ(page->m_nCursorRow, 0);
    EXPECT_EQ(page->m_nCursorCol, 0);

    t.data->m_bCursorWrap = 1;
    // With cursor wrap, -1 wraps to the last row and column, and 25, 81 wraps to 1, 1, one past
    // each size.
    t.data->DoCursorMotion(page, -1, -1, 1);
    EXPECT_EQ(page->m_nCursorRow, 23);
    EXPECT_EQ(page->m_nCursorCol, 79);
    t.data->DoCursorMotion(page, 25, 81, 1);
    EXPECT_EQ(page->m_nCursorRow, 1);
    EXPECT_EQ(page->m_nCursorCol, 1);
    t.data->m_bCursorWrap = 0;

    // Double-width rows count two screen columns per character.
    page->GetCurrentLineInfo(6)->m_nLineType = TE_LINE_DOUBLE_WIDTH;
    // On a double-width row character 5 sits at screen column 10; a backspace steps back one
    // character, two columns, and column 60 clamps to the 40th character at column 78.
    t.data->DoCursorMotion(page, 6, 5, 1);
    EXPECT_EQ(page->m_nCursorCol, 10);
    t.Feed("\b");
    EXPECT_EQ(page->m_nCursorCol, 8);
    t.data->DoCursorMotion(page, 6, 60, 1);
    EXPECT_EQ(page->m_nCursorCol, 78);

    page->m_bPendingWrap = 1;
    t.data->DoCursorMotion(page, 0, 0, 1);
    EXPECT_EQ(page->m_bPendingWrap, 0);
}

// Runs both motions on two identically set-up terminals over 8 states, 3 starts, 10 rows and 9
// columns, 2160 moves, requiring the same cursor, a cleared pending wrap and the same repaint
// rectangles in order.
TEST(ScreenOperations, AbsoluteMotionLandsAndRepaintsAsTheGeneralMotion) {
    struct State {
        const char* name;
        int origin;
        int top;
        int bottom;
        int reservedTop;
        int wideRow; // -1: none
        int cursorWrap;
        int protect;
    };
    const State states[] = {
        {"plain", 0, 0, 23, 0, -1, 0, 0},       {"origin", 1, 4, 19, 0, -1, 0, 0},
        {"reserved top", 0, 0, 23, 1, -1, 0, 0}, {"origin reserved", 1, 0, 23, 2, -1, 0, 0},
        {"double width", 0, 0, 23, 0, 5, 0, 0},  {"origin double", 1, 5, 9, 0, 5, 0, 0},
        {"cursor wrap", 0, 0, 23, 0, 5, 1, 0},   {"protect", 0, 0, 23, 0, -1, 0, 1},
    };
    const int rows[] = {-5, 0, 1, 3, 5, 9, 22, 23, 24, 9999};
    const int columns[] = {-3, 0, 1, 39, 40, 78, 79, 80, 200};
    const int starts[][2] = {{0, 0}, {5, 10}, {12, 79}};
    for (const State& s : states) {
        Terminal general;
        Terminal inlined;
        for (Terminal* t : {&general, &inlined}) {
            CGenTePage* page = t->Page();
            page->SetScrollingRegion(s.top, s.bottom);
            page->m_bOriginMode = s.origin;
            page->m_nReservedTop = s.reservedTop;
            if (s.wideRow >= 0)
                page->UpdateLineForDoubleWidthHeight(s.wideRow, TE_LINE_DOUBLE_WIDTH);
            t->data->m_bCursorWrap = s.cursorWrap;
            page->m_bProtectMode = s.protect;
        }
        for (const auto& start : starts) {
            for (int row : rows) {
                for (int column : columns) {
                    for (Terminal* t : {&general, &inlined}) {
                        t->Page()->m_nCursorRow = start[0];
                        t->Page()->m_nCursorCol = start[1];
                        // Pending wrap is set before every move so each move must clear it.
                        t->Page()->m_bPendingWrap = 1;
                        t->views.hints.clear();
                    }
                    general.data->DoCursorMotion(general.Page(), row, column, 1);
                    inlined.data->DoAbsoluteCursorMotion(inlined.Page(), row, column);
                    // Names the case, since each ASSERT ends the test at the first mismatch.
                    const std::string where = std::string(s.name) + " from " + std::to_string(start[0]) +
                                              "," + std::to_string(start[1]) + " to " +
                                              std::to_string(row) + "," + std::to_string(column);
                    ASSERT_EQ(inlined.Page()->m_nCursorRow, general.Page()->m_nCursorRow) << where;
                    ASSERT_EQ(inlined.Page()->m_nCursorCol, general.Page()->m_nCursorCol) << where;
                    ASSERT_EQ(inlined.Page()->m_bPendingWrap, 0) << where;
                    const std::vector<RECT> expected = general.views.Rects();
                    const std::vector<RECT> actual = inlined.views.Rects();
                    ASSERT_EQ(actual.size(), expected.size()) << where;
                    for (std::size_t i = 0; i < expected.size(); ++i) {
                        ASSERT_EQ(actual[i].left, expected[i].left) << where;
                        ASSERT_EQ(actual[i].top, expected[i].top) << where;
                        ASSERT_EQ(actual[i].right, expected[i].right) << where;
                        ASSERT_EQ(actual[i].bottom, expected[i].bottom) << where;
                    }
                }
            }
        }
    }
}

TEST(ScreenOperations, DoubleWidthRowsWriteBothHalves) {
    Terminal t;
    t.Page()->GetCurrentLineInfo(0)->m_nLineType = TE_LINE_DOUBLE_WIDTH;
    // Each character fills two cells on a double-width row, so AB covers columns 0 to 3 and the
    // cursor reaches column 4.
    t.Feed("AB");
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 5), "AABB ");
    EXPECT_EQ(t.Page()->m_nCursorCol, 4);
    // A carriage return repaints the whole character the cursor leaves and the one it reaches.
    t.views.hints.clear();
    t.Feed("\r");
    const std::vector<RECT> rects = t.views.Rects();
    ASSERT_GE(rects.size(), 2u);
    // The cursor leaves the pair at columns 4 and 5 and reaches the pair at 0 and 1, repainted in
    // that order.
    EXPECT_EQ(rects[0].left, 4);
    EXPECT_EQ(rects[0].right, 5); // inclusive
    EXPECT_EQ(rects[1].left, 0);
    EXPECT_EQ(rects[1].right, 1);
}

// Scrolling the screen under the cursor keeps its character position, also on double-width rows.
TEST(ScreenOperations, ScrollingKeepsTheCursorsCharacterPosition) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->UpdateLineForDoubleWidthHeight(0, TE_LINE_DOUBLE_WIDTH);
    t.data->DoCursorMotion(page, 0, 5, 1);
    ASSERT_EQ(page->m_nCursorCol, 10);
    t.data->ScrollDown(1); // row 0 is now a new single-width line
    // The fresh row 0 is single-width, so the cursor keeps character 5 at column 5; making it
    // double-width again puts it back at 10.
    EXPECT_EQ(page->m_nCursorCol, 5);
    page->UpdateLineForDoubleWidthHeight(0, TE_LINE_DOUBLE_WIDTH);
    EXPECT_EQ(page->m_nCursorCol, 10);
    page->UpdateLineForDoubleWidthHeight(1, TE_LINE_DOUBLE_WIDTH);
    t.data->ScrollUp(1); // the double-width row 1 comes up under the cursor
    // Row 0 is double-width before and after the scroll, so character 5 stays at column 10.
    EXPECT_EQ(page->m_nCursorCol, 10);
    EXPECT_EQ(page->Is_Dblwidthline(0), 1);
}

TEST(ScreenOperations, TabsMoveBetweenStops) {
    Terminal t;
    CGenTePage* page = t.Page();
    // Default stops fall every eight columns: two tabs reach 16, one back tab returns to 8, and a
    // count of 0 does not move.
    t.data->ForwardTab(2);
    EXPECT_EQ(page->m_nCursorCol, 16);
    t.data->BackTab(1);
    EXPECT_EQ(page->m_nCursorCol, 8);
    t.data->ForwardTab(0);
    EXPECT_EQ(page->m_nCursorCol, 8);
    // Filling the stops with spaces leaves none, so a tab runs to the last column and a back tab
    // to the first.
    page->m_TabStops.fill(' ');
    t.data->ForwardTab(1);
    EXPECT_EQ(page->m_nCursorCol, 79);
    t.data->BackTab(1);
    EXPECT_EQ(page->m_nCursorCol, 0);
}

TEST(ScreenOperations, InsertAndDeleteCharacters) {
    struct Case {
        const char* moves;
        char op; // '@' insert, 'P' delete
        int count;
        const char* row; // the first 10 columns, then the last 3
    } cases[] = {
        {"\x1b[1;3H", '@', 2, "ab  cdefgh|  x"},
        {"\x1b[1;3H", 'P', 2, "abefghij  |z  "},
        // Counts beyond the line reach its last cell, which goes (or is pushed out) too.
        {"\x1b[1;80H", '@', 1, "abcdefghij|xy "},
        {"\x1b[1;80H", 'P', 5, "abcdefghij|xy "},
        {"\x1b[1;78H", '@', 99, "abcdefghij|   "},
    };
    for (const Case& c : cases) {
        Terminal t;
        // abcdefghij fills columns 0 to 9 and xyz columns 77 to 79; each case compares those two
        // stretches after one insert or delete.
        t.Feed("abcdefghij\x1b[1;78Hxyz");
        // Inserting 2 at column 2 shifts cdefgh right and pushes xyz two columns on, so only x
        // stays, at column 79.
        t.Feed(std::string(c.moves) + "\x1b[" + std::to_string(c.count) + c.op);
        const std::string row = RowText(t.Page(), 0);
        EXPECT_EQ(row.substr(0, 10) + "|" + row.substr(77), c.row) << c.moves << c.op << c.count;
        // Inserting and deleting never change the line's length of 80 cells.
        EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->GetCount(), 80);
    }
}

TEST(ScreenOperations, InsertAndDeleteLinesWithinTheRegion) {
    Terminal t;
    for (int i = 0; i < 6; ++i)
        t.Feed("L" + std::to_string(i) + "\r\n");
    // Region rows 1 to 5: the line inserted at row 2 pushes L4 out of the region's bottom, while
    // L5 on row 6 stays.
    t.Feed("\x1b[1;5r\x1b[2;1H\x1b[1L");
    EXPECT_EQ(ScreenText(t.Page()).substr(0, 16), "L0\n\nL1\nL2\nL3\nL5\n");
    // Deleting two lines at row 2 removes the blank line and L1 and opens two blank lines at the
    // region's bottom.
    t.Feed("\x1b[2;1H\x1b[2M");
    EXPECT_EQ(ScreenText(t.Page()).substr(0, 14), "L0\nL2\nL3\n\n\nL5\n");
    // Below the region nothing changes.
    t.Feed("\x1b[6;1H\x1b[1M");
    EXPECT_EQ(RowText(t.Page(), 5).substr(0, 2), "L5");
}

TEST(ScreenOperations, BoxDrawingMarksCellsForAlternativeLineDrawing) {
    Terminal t;
    t.data->m_bLineDrawingAlternatives = 1;
    // The first cell holds a box-drawing character and the second a plain x; only the first gets
    // the alternative line-drawing attribute, though both raw bytes are x.
    const WORD text[] = {0x2502, 'x', 0};
    const BYTE raw[] = {'x', 'x', 0};
    t.data->TextAction(text, raw);
    EXPECT_EQ(t.Page()->Get_Attribute(0, 0) & TE_ATTR_ALTLINEDRAW, TE_ATTR_ALTLINEDRAW);
    EXPECT_EQ(t.Page()->Get_Attribute(0, 1) & TE_ATTR_ALTLINEDRAW, 0u);
}

TEST(ScreenOperations, ScrollingWithMarginsKeepsTheCellsOutside) {
    // A 20 by 4 screen with wrap off, so each 20-letter fill stays on its own row.
    Terminal t(20, 4);
    CGenTePage* page = t.Page();
    t.data->m_bAutoWrap = 0;
    for (int r = 0; r < 4; ++r)
        t.Feed("\x1b[" + std::to_string(r + 1) + ";1H" + std::string(20, static_cast<char>('a' + r)));
    page->m_bLeftRightMarginMode = 1;
    page->SetHorizontalScrollingRegion(5, 10); // columns 4 .. 9 scroll
    // A line feed on the bottom row inside the margins scrolls only columns 4 to 9 up one row: row
    // 0 takes the b's there, row 2 the d's, row 3 goes blank, and cells outside stay.
    t.Feed("\x1b[4;6H\n");
    EXPECT_EQ(RowText(page, 0), "aaaabbbbbbaaaaaaaaaa");
    EXPECT_EQ(RowText(page, 2), "ccccddddddcccccccccc");
    EXPECT_EQ(RowText(page, 3), "dddd      dddddddddd");
}
