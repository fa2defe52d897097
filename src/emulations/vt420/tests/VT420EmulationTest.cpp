// The VT420 emulation through the engine's output entry: pages and their movement, lines per page,
// left and right margins, renditions over every page, the rectangular-area operations on page
// snapshots, macros, user-defined keys with modifiers, the skipped application program command and the
// reports.
#include <gtest/gtest.h>

#include <string>

#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt420/CVT420TE.h"

namespace {

using Terminal = qrt::test::VTTerminal<CVT420TE>;

const std::string ESC = "\033";
const std::string CSI = "\033[";
const std::string ST = "\033\\";

TEST(VT420Pages, MovementStaysWithinThePages) {
    struct Case {
        std::string bytes;
        int page;
    } cases[] = {
        {CSI + "4 P" + CSI + "2U", 5},
        {CSI + "4 P" + CSI + "9V", 0},
        {CSI + "U", 1},
        {CSI + "3 P", 2},
        {CSI + "99 P", 5},
        {CSI + "3 P" + CSI + "2 R", 0},
        {CSI + "2 Q" + CSI + " Q", 3},
    };
    for (const Case& c : cases) {
        Terminal t;
        ASSERT_EQ(t.data->NumberOfPages(), 6);
        t.Feed(c.bytes);
        EXPECT_EQ(t.data->m_nCurrentPage, c.page) << testing::PrintToString(c.bytes);
    }
    Terminal t;
    t.Feed(CSI + "5;7H" + "one" + CSI + "3 P");
    EXPECT_EQ(t.Cursor(), std::make_pair(4, 9)); // the cursor keeps its place on the new page
    EXPECT_EQ(t.Row(4), "");
    t.Feed(CSI + "3 R");
    EXPECT_EQ(t.Row(4), "      one");
    t.Feed(CSI + "2U");
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 0)); // NP homes the cursor
}

TEST(VT420Pages, LinesPerPageAndColumnsKeepThePageCount) {
    Terminal t;
    t.Feed(CSI + "144t");
    EXPECT_EQ(t.data->NumberOfPages(), 1);
    EXPECT_EQ(t.Page()->m_nRows, 49);
    t.Feed(CSI + "24t");
    EXPECT_EQ(t.data->NumberOfPages(), 6);
    EXPECT_EQ(t.Page()->m_nRows, 25);
    t.Feed("text" + CSI + "?3h");
    EXPECT_EQ(t.Page()->m_nColumns, 132);
    EXPECT_EQ(t.data->NumberOfPages(), 6);
    EXPECT_EQ(t.Row(0), "");
    t.Feed(CSI + "1;100Hx" + CSI + "80$|");
    EXPECT_EQ(t.Page()->m_nColumns, 80);
    EXPECT_EQ(t.Cursor().second, 79);
}

TEST(VT420Margins, LeftRightMarginsNeedTheirMode) {
    Terminal t;
    t.Feed(CSI + "10;11s");
    EXPECT_EQ(t.Page()->m_nLeftMargin, 0);
    t.Feed(CSI + "?69h" + CSI + "10;11s");
    EXPECT_EQ(t.Page()->m_nLeftMargin, 10);
    EXPECT_EQ(t.Page()->m_nRightMargin, 11);
    t.Feed(CSI + "10;10s"); // a one-column region is refused
    EXPECT_EQ(t.Page()->m_nRightMargin, 11);
    t.Feed(CSI + "5;20s" + CSI + "1;20Habcd");
    EXPECT_EQ(t.Row(0).substr(19), "a");
    EXPECT_EQ(t.Row(1).substr(4), "bcd"); // wraps to the left margin
    // Right of the right margin text runs on to the screen's edge, and wraps there.
    t.Feed(CSI + "3;30Habc" + CSI + "4;78Hwxyz");
    EXPECT_EQ(t.Row(2).substr(29), "abc");
    EXPECT_EQ(t.Row(3).substr(77), "wxy");
    EXPECT_EQ(t.Row(4), "    z");
    t.Feed(CSI + "?69l");
    EXPECT_EQ(t.Page()->m_nLeftMargin, 0);
    EXPECT_EQ(t.Page()->m_nRightMargin, 80);
    EXPECT_EQ(t.data->GetPage(3)->m_bLeftRightMarginMode, 0);
}

TEST(VT420Attributes, RenditionsReachEveryPageAndSgr24OnlyEndsUnderlining) {
    Terminal t;
    t.Feed(CSI + "7m");
    for (int page = 1; page < 6; ++page) {
        t.Feed(CSI + std::to_string(page + 1) + " P" + CSI + "Hx");
        EXPECT_NE(t.Attr(0, 0) & TE_ATTR_REVERSED, 0u) << page;
    }
    t.Feed(CSI + "0m" + CSI + "1 P" + CSI + "Hy");
    EXPECT_EQ(t.Attr(0, 0) & TE_ATTR_REVERSED, 0u);
    t.Feed(CSI + "1;1H");
    t.Feed(CSI + "0;4ma" + CSI + "24mb" + CSI + "8mc");
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_UNDERLINED, 0u);
    EXPECT_EQ(t.Attr(0, 1) & (TE_ATTR_UNDERLINED | TE_ATTR_INVISIBLE), 0u);
    EXPECT_NE(t.Attr(0, 2) & TE_ATTR_INVISIBLE, 0u);
}

// A 5x4 page corner filled with letters, row r column c holding 'a' + 5r + c.
void FillCorner(Terminal& t) {
    for (int r = 0; r < 4; ++r) {
        std::string row;
        for (int c = 0; c < 5; ++c)
            row += static_cast<char>('a' + 5 * r + c);
        t.Feed(CSI + std::to_string(r + 1) + ";1H" + row);
    }
}

TEST(VT420Rectangles, OperationsOnPageSnapshots) {
    struct Case {
        std::string operation;
        std::string rows[4];
    } cases[] = {
        {CSI + "2;2;3;4$z", {"abcde", "f   j", "k   o", "pqrst"}},         // DECERA
        {CSI + "42;2;2;3;3$x", {"abcde", "f**ij", "k**no", "pqrst"}},      // DECFRA
        {CSI + "1;1;2;2;1;3;4;1$v", {"abcde", "fghij", "klmab", "pqrfg"}}, // DECCRA
        {CSI + "1;1;2;3;1;2;2;1$v", {"abcde", "fabcj", "kfghx", "pqrst"}}, // overlapping copy
        {CSI + "3;4;9;9$z", {"abcde", "fghij", "klm", "pqr"}},             // cut to the page
        {CSI + "3;2;2;4$z", {"abcde", "fghij", "klmno", "pqrst"}},         // empty area
        {CSI + "?6h" + CSI + "2;4r" + CSI + "1;1;1;2$z", {"abcde", "  hij", "klmno", "pqrst"}}, // origin mode
    };
    for (const Case& c : cases) {
        Terminal t;
        FillCorner(t);
        if (c.operation.find("1;2;2;1$v") != std::string::npos)
            t.Feed(CSI + "3;5Hx"); // marks the cell the overlapping copy leaves alone
        t.Feed(c.operation);
        for (int r = 0; r < 4; ++r) {
            std::string expected = c.rows[r];
            std::string row = t.Row(r).substr(0, 5);
            if (c.operation.find("1;2;2;1$v") != std::string::npos && r == 2)
                expected = "kfghx";
            EXPECT_EQ(row, expected.substr(0, expected.find_last_not_of(' ') + 1))
                << testing::PrintToString(c.operation) << r;
        }
    }
}

TEST(VT420Rectangles, SelectiveEraseAndAttributes) {
    Terminal t;
    FillCorner(t);
    t.Feed(CSI + "2;2H" + CSI + "1\"q" + "G" + CSI + "0\"q");
    t.Feed(CSI + "1;1;2;3${");
    EXPECT_EQ(t.Row(0).substr(0, 5), "   de");
    EXPECT_EQ(t.Row(1).substr(0, 5), " G ij");
    // DECCARA in rectangle extent sets bold and underline; DECRARA reverses.
    t.Feed(CSI + "2*x" + CSI + "3;2;4;3;1;4$r" + CSI + "4;3;4;4;7$t");
    EXPECT_EQ(t.Attr(2, 1) & (TE_ATTR_BOLD | TE_ATTR_UNDERLINED), DWORD(TE_ATTR_BOLD | TE_ATTR_UNDERLINED));
    EXPECT_EQ(t.Attr(2, 3) & TE_ATTR_BOLD, 0u);
    EXPECT_NE(t.Attr(3, 3) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(t.Attr(3, 1) & TE_ATTR_REVERSED, 0u);
    // Stream extent runs from the first corner to the end of its row.
    t.Feed(CSI + "1*x" + CSI + "1;4;2;1;5$r");
    EXPECT_NE(t.Attr(0, 79) & TE_ATTR_BLINKING, 0u);
    EXPECT_NE(t.Attr(1, 0) & TE_ATTR_BLINKING, 0u);
    EXPECT_EQ(t.Attr(1, 1) & TE_ATTR_BLINKING, 0u);
    // The checksum covers characters and attributes; a blank page sums spaces only.
    Terminal blank;
    blank.Feed(ESC + " F" + CSI + "5;1;1;1;1;2*y");
    EXPECT_EQ(blank.Replies(), ESC + "P5!~FFC0" + ST);
    FillCorner(blank);
    blank.ClearReplies();
    blank.Feed(CSI + "1m" + CSI + "1;1H" + "A" + CSI + "6;1;1;1;1;2*y");
    EXPECT_EQ(blank.Replies(), ESC + "P6!~FEDD" + ST); // 'A' with bold, then 'b'
}

TEST(VT420Macros, DefineInvokeAndBound) {
    Terminal t;
    t.Feed(ESC + "P1;0;1!z!3;41;42" + ST);
    EXPECT_EQ(t.emulator.GetMacro(1), "AAAB");
    t.Feed(ESC + "P0;1;0!zabc" + ST);
    EXPECT_EQ(t.emulator.GetMacro(1), "");
    EXPECT_EQ(t.emulator.GetMacro(0), "abc");
    t.Feed(ESC + "P70;0;0!zxyz" + ST + ESC + "P;0;0!zxyz" + ST);
    EXPECT_EQ(t.emulator.GetMacro(0), "abc");
    t.Feed(ESC + "P2;0;1!zC8c8" + ST);
    EXPECT_EQ(t.emulator.GetMacro(2), "\xc8\xc8");
    // A macro runs as output from the host, where it is invoked; nothing goes back to the host.
    t.Feed(ESC + "P3;0;1!z1B5B313B3548" + ST + "q" + CSI + "3*zX");
    EXPECT_EQ(t.Row(0), "q   X");
    EXPECT_EQ(t.Replies(), "");
    // A macro that invokes itself stops.
    t.Feed(ESC + "P4;0;1!z2E1B5B342A7A" + ST + CSI + "2;1H" + CSI + "4*z");
    EXPECT_EQ(t.Row(1), "....");
    // The macro memory is bounded.
    t.Feed(ESC + "P5;0;1!z!9999;414141" + ST);
    EXPECT_EQ(t.emulator.GetMacro(5), "");
    t.emulator.ResetTerminal(t.data.get(), 1);
    EXPECT_EQ(t.emulator.GetMacro(0), "");
}

TEST(VT420Keys, UserDefinedKeysWithModifiers) {
    Terminal t;
    t.Feed(ESC + "P1;0;2|17/4142;18/43" + ST);
    EXPECT_EQ(t.keys.Last("SHIFT-F6"), "AB");
    EXPECT_EQ(t.keys.Last("SHIFT-F7"), "C");
    EXPECT_EQ(t.emulator.GetUDKLock(), 1);
    t.Feed(ESC + "P1;1;1|17/44" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "(none)");
    // Clearing all keys lifts the lock; absent parameters neither clear nor lock.
    t.Feed(ESC + "P0;1;1|17/44" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "D");
    EXPECT_EQ(t.keys.Last("SHIFT-F6"), "");
    EXPECT_EQ(t.emulator.GetUDKLock(), 0);
    t.Feed(ESC + "P;;1|18/45" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "D");
    EXPECT_EQ(t.keys.Last("F7"), "E");
    EXPECT_EQ(t.emulator.GetUDKLock(), 0);
    Terminal u;
    u.Feed(ESC + "P1;1;1|11/61;16/62;12/63" + ST + "z");
    EXPECT_EQ(u.keys.Last("F1"), "a");
    EXPECT_EQ(u.keys.Last("F2"), "(none)"); // 16 is no key and ends the string
    EXPECT_EQ(u.Row(0), "z");
    u.Feed(ESC + "P1;1;1|35/61" + ST);
    EXPECT_EQ(u.keys.Last("F11"), "(none)");
}

TEST(VT420Output, ApplicationProgramCommandIsSkippedAndRepliesAreExact) {
    Terminal t;
    t.Feed("a" + ESC + "_hidden text" + ST + "b");
    t.FeedInBlocks(ESC + "_more hidden" + ST + "c", 1);
    EXPECT_EQ(t.Row(0), "abc");
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {CSI + "c", CSI + "?64;1;2;6;7;8;9;18;21c"},
        {ESC + " G" + CSI + "c", "\x9b?64;1;2;6;7;8;9;18;21c"},
        {CSI + ">c", CSI + ">41;20;1c"},
        {ESC + ")0" + CSI + "1$w", ESC + "P1$u1;1;1;@@@02@B0%5%5" + ST},
        {CSI + "?69h" + CSI + "10;20s" + ESC + "P$qs" + ST, ESC + "P1$r10;20s" + ST},
        {CSI + "36t" + ESC + "P$qt" + ST, ESC + "P1$r36t" + ST},
        {ESC + "P$qm" + ST, ESC + "P1$r0m" + ST},
    };
    // The terminal starts with 8-bit controls; the cases ask for 7-bit ones first (S7C1T).
    Terminal fresh;
    fresh.Feed(CSI + "c");
    EXPECT_EQ(fresh.Replies(), "\x9b?64;1;2;6;7;8;9;18;21c");
    for (const Case& c : cases) {
        Terminal r;
        r.Feed(ESC + " F" + c.request);
        EXPECT_EQ(r.Replies(), c.reply) << testing::PrintToString(c.request);
    }
}

} // namespace

namespace {

TEST(VT420Scrolling, ScrollUpAndDownKeepTheCursor) {
    Terminal t;
    t.Feed("a\r\nb\r\nc" + CSI + "2;2H" + CSI + "S");
    EXPECT_EQ(t.Row(0), "b");
    EXPECT_EQ(t.Row(1), "c");
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
    t.Feed(CSI + "2T");
    EXPECT_EQ(t.Row(0), "");
    EXPECT_EQ(t.Row(2), "b");
    EXPECT_EQ(t.Row(24), ""); // the status line never scrolls
}

} // namespace

namespace {

TEST(VT420Margins, EditingStaysBetweenTheMargins) {
    struct Case {
        std::string edit;
        std::string row0;
        std::string row1;
    } cases[] = {
        {CSI + "1;6H" + CSI + "2@", "abcde  fghklmnopqrstuvwxyz", "bbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {CSI + "1;6H" + CSI + "2P", "abcdehij  klmnopqrstuvwxyz", "bbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {CSI + "1;6H" + CSI + "L", "abcde     klmnopqrstuvwxyz", "bbbbbfghijbbbbbbbbbbbbbbbb"},
        {CSI + "1;6H" + CSI + "M", "abcdebbbbbklmnopqrstuvwxyz", "bbbbb     bbbbbbbbbbbbbbbb"},
        {CSI + "1;2H" + CSI + "2@", "abcdefghijklmnopqrstuvwxyz", "bbbbbbbbbbbbbbbbbbbbbbbbbb"}, // outside
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed("abcdefghijklmnopqrstuvwxyz\r\nbbbbbbbbbbbbbbbbbbbbbbbbbb" + CSI + "3;24r" + CSI + "1;2r");
        t.Feed(CSI + "?69h" + CSI + "6;10s" + c.edit);
        EXPECT_EQ(t.Row(0), c.row0) << testing::PrintToString(c.edit);
        EXPECT_EQ(t.Row(1), c.row1) << testing::PrintToString(c.edit);
    }
}

TEST(VT420Margins, ScrollingDownAndUpStaysBetweenTheMargins) {
    // Rows 1-2 form the region, columns 4-8 the margins; the cursor's row and column stay where they were.
    struct Case {
        std::string scroll;
        std::string row0;
        std::string row1;
        std::pair<int, int> cursor;
    } cases[] = {
        {CSI + "1;5H" + ESC + "M", "abc     ij", "bbbdefghbb", {0, 4}},  // reverse index at the top margin
        {CSI + "1;1H" + ESC + "M", "abcdefghij", "bbbbbbbbbb", {0, 0}},  // left of the margins: nothing
        {CSI + "2;5H" + ESC + "M", "abcdefghij", "bbbbbbbbbb", {0, 4}},  // below the top margin: one row up
        {CSI + "1;5H" + CSI + "T", "abc     ij", "bbbdefghbb", {0, 4}},  // scroll down
        {CSI + "2;1H" + CSI + "2T", "abc     ij", "bbb     bb", {1, 0}}, // wherever the cursor is
        {CSI + "1;5H" + CSI + "S", "abcbbbbbij", "bbb     bb", {0, 4}},  // scroll up
        {CSI + "?69l" + CSI + "1;5H" + ESC + "M", "", "abcdefghij", {0, 4}}, // without the mode: whole lines
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed("abcdefghij\r\nbbbbbbbbbb\r\ncccccccccc" + CSI + "?69h" + CSI + "4;8s" + CSI + "1;2r");
        t.Feed(c.scroll);
        EXPECT_EQ(t.Row(0), c.row0) << testing::PrintToString(c.scroll);
        EXPECT_EQ(t.Row(1), c.row1) << testing::PrintToString(c.scroll);
        EXPECT_EQ(t.Row(2), "cccccccccc") << testing::PrintToString(c.scroll);
        EXPECT_EQ(t.Cursor(), c.cursor) << testing::PrintToString(c.scroll);
    }
}

TEST(VT420Margins, CursorMovesStopAtTheMarginsTheyStartWithin) {
    // Margins at columns 4 and 8: moves and tabs that start between them stop there; from outside they
    // go on to the screen's edge or the next tab stop.
    struct Case {
        std::string move;
        int column;
    } cases[] = {
        {CSI + "1;5H" + CSI + "20C", 7},
        {CSI + "1;10H" + CSI + "20C", 29},
        {CSI + "1;7H" + CSI + "20D", 3},
        {CSI + "1;3H" + CSI + "20D", 0},
        {CSI + "1;5H" + CSI + "C", 5},
        {CSI + "1;4H" + CSI + "D", 3},
        {CSI + "1;5H" + "\t", 7},
        {CSI + "1;8H" + "\t", 7},
        {CSI + "1;2H" + "\t", 7},
        {CSI + "1;10H" + "\t", 16},
        {CSI + "1;5H" + CSI + "?69l" + CSI + "20C", 24},
        {CSI + "1;5H" + CSI + "?69l" + "\t", 8},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(CSI + "?69h" + CSI + "4;8s" + c.move);
        EXPECT_EQ(t.Cursor(), std::make_pair(0, c.column)) << testing::PrintToString(c.move);
    }
}

} // namespace
