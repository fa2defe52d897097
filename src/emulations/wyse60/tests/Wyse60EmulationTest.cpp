// The Wyse 60 emulation fed through its output entry: each group of the escape table as a table of
// cases (host bytes, then the screen rows, attribute letters, cursor or bytes sent back), and the
// behaviours around them (pages, printing, the label and status lines, block send, function keys).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Wyse60TestSupport.h"
#include "charsets/CharacterSets.h"
#include "engine/CGenTePage.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"

namespace {

using qrt::test::Wyse60Terminal;

constexpr char ESC = '\x1b';

std::string E(const std::string& rest) {
    return std::string(1, ESC) + rest;
}

// ESC = with the row and column of the screen (row 1 is the first screen row).
std::string At(int row, int column) {
    return E("=") + static_cast<char>(row + 31) + static_cast<char>(column + 32);
}

TEST(Wyse60Emulation, StartsWithStatusAndLabelLinesAroundTwentyFourRows) {
    Wyse60Terminal t;
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->m_nRows, 26);
    EXPECT_EQ(page->m_nColumns, 80);
    EXPECT_EQ(page->m_nTopMargin, 1);
    EXPECT_EQ(page->m_nBottomMargin, 24);
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 0));
    EXPECT_EQ(t.data->GetTerminalType(), "wyse60");
    EXPECT_GE(t.data->NumberOfPages(), 3);
    t.Feed("x");
    EXPECT_EQ(t.Row(0), "       FDX        2:05p   1-  2");
    // The status columns are dim underlined (0xA4); the label fields are plain, their gaps invisible.
    EXPECT_EQ(t.Attr(0, 0), 0xA4u);
    EXPECT_EQ(t.Attr(25, 0), 0x80u);
    EXPECT_EQ(t.Attr(25, 9), 0x88u);
}

// The status line is there, with the clock of the moment, as soon as a session becomes a Wyse 60: not
// only once the host sends something, and not with the clock of an earlier binding.
TEST(Wyse60Emulation, StatusLineIsDrawnWhenTheEmulationIsBound) {
    for (const bool connected : {true, false}) {
        qrt::test::g_wyseHour = 22;
        qrt::test::g_wyseMinute = 53;
        Wyse60Terminal t(connected);
        EXPECT_EQ(t.Row(0), "       FDX       10:53p   1-  1") << connected;
        t.Feed("x");
        qrt::test::g_wyseMinute = 56;
        t.emulator.InitialiseTerminal(t.data.get());
        EXPECT_EQ(t.Row(0).substr(17, 6), "10:56p") << connected;
    }
    qrt::test::g_wyseHour = 14;
    qrt::test::g_wyseMinute = 5;
}

// A control sequence arriving a byte per read is read once, when its final byte comes, and the controls
// among its parameters act once, as when it arrives whole.
TEST(Wyse60Emulation, AControlSequenceCutIntoBytesActsOnce) {
    struct ProbedWyse60 : qrt::test::FixedWyseClock,
                          qrt::test::EmulatorTerminal<qrt::test::KeptSequenceProbe<CWyse60TE>> {
        ProbedWyse60() : EmulatorTerminal(true, "Wyse ASCII") {}
    };
    // The row byte '~' lies below the screen: the row stays.
    const std::string sequence = E("[~\b\b") + std::string(12, '0') + "1;2x";
    Wyse60Terminal whole;
    whole.Feed("abcdef" + sequence + "Z");
    ProbedWyse60 cut;
    cut.Feed("abcdef");
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        cut.Feed(sequence.substr(i, 1));
        if (i >= 9 && i + 1 < sequence.size()) {
            EXPECT_TRUE(cut.emulator.AddsBytesUnread()) << i;
        }
    }
    cut.Feed("Z");
    EXPECT_EQ(whole.Row(1), "abcdZf");
    EXPECT_EQ(cut.Row(1), whole.Row(1));
    EXPECT_EQ(cut.Cursor(), whole.Cursor());
}

TEST(Wyse60Emulation, CursorAddressingAndMotion) {
    struct Case {
        std::string bytes;
        int row, column;
    };
    const Case cases[] = {
        {At(5, 10), 5, 10},
        {E("=") + "\x1f" + " ", 1, 0},  // 0x1F is the first screen row
        {E("=") + "\x10" + "!", 5, 1},  // a row byte below 0x1F keeps the row
        {E("=") + "!" + "\x10", 2, 79}, // a column byte below 0x1F: the last column
        {E("=") + "!" + "\x7f", 2, 79}, // past the last column: the last column
        {E("=") + "~" + "!", 5, 1},     // past the bottom margin: the row stays
        {E("w@x") + "$%", 5, 5},        // the byte after "w@" is skipped
        {E("a10R20C"), 10, 19},
        {E("a99R20C"), 5, 10}, // a row past the bottom margin does not move
        {E("a3X"), 5, 11},     // without "R" the digits are consumed, the X is shown
        {E("{"), 1, 0},
        {E("[%") + E("!"), 6, 10}, // ESC [ row byte
        {"\x1e", 1, 0},            // RS
        {"\x0b", 4, 10},           // VT
        {"\x16", 6, 10},           // SYN
        {"\x0c", 5, 11},           // FF
        {"\x1f", 6, 0},            // US
        {"\x08", 5, 9},            // BS
        {E("i"), 5, 16},           // tab stops every 8 columns
        {E("I"), 5, 8},
        {E("0") + E("i"), 5, 79}, // no stops: to the last column
        {E("1") + E("{") + At(5, 0) + E("i"), 5, 8},
    };
    for (const Case& c : cases) {
        Wyse60Terminal t;
        t.Feed(At(5, 10) + c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << testing::PrintToString(c.bytes);
    }
    // Wrapping moves: BS from the first column of the first row goes to the end of the bottom row; VT from
    // the first row to the bottom row; SYN stays on the bottom row.
    Wyse60Terminal t;
    t.Feed(E("{") + "\x08");
    EXPECT_EQ(t.Cursor(), std::make_pair(24, 79));
    t.Feed("\x16");
    EXPECT_EQ(t.Cursor(), std::make_pair(24, 79));
    t.Feed(E("{") + "\x0b");
    EXPECT_EQ(t.Cursor(), std::make_pair(24, 0));
}

TEST(Wyse60Emulation, EditingAndErasing) {
    struct Case {
        std::string bytes;
        int row;
        std::string text;
        std::string attrs;
    };
    // Row 2 holds "ABCDE" with "CD" protected (dim: the write-protect word), the cursor on column 1.
    const std::string form = At(2, 0) + "AB" + E(")") + "CD" + E("(") + "E" + At(2, 1);
    const Case cases[] = {
        {E("Q"), 2, "A BCDE", "...DD"},
        {E("W"), 2, "ACDE", ".DD"},
        {E("&") + E("Q"), 2, "A CDE", "..DD"}, // only the unprotected run moves
        {E("&") + E("W"), 2, "A CDE", "..DD"},
        {E("t"), 2, "A", ""},
        {E("&") + E("t"), 2, "A CDE", "..DD"}, // stops at the first protected cell
        {E("&") + E("cL"), 2, "A CD", "..DD"}, // goes on past it
        {E("T"), 2, "A", ""},
        {E("&") + E(";"), 2, "  CD", "..DD"},  // whole screen, protected cells kept
        {E("+"), 2, "", ""},                   // including protected cells
        {E(","), 2, "", std::string(80, 'p')}, // every cleared cell protected
        {E("&") + E(".x"), 2, "xxCDx" + std::string(75, 'x'), "..DD"},
        {E("q") + "z", 2, "AzBCDE", "...DD"}, // insert mode
        {E("q") + E("r") + "z", 2, "AzCDE", "..DD"},
        {E("V"), 2, "A CDE", "..DD"},
        {E("E"), 2, "", ""}, // insert line: the form moves down
        {E("R"), 2, "", ""},
        {E("&") + E("R"), 2, "ABCDE", "..DD"}, // not in protect mode
        {E("cI*"), 2, "A*CDE", "..DD"},
        {E("\x10"), 2, "A CDE", "..DD"}, // ESC DLE writes a space
    };
    for (const Case& c : cases) {
        Wyse60Terminal t;
        t.Feed(form + c.bytes);
        const std::string label = testing::PrintToString(c.bytes);
        EXPECT_EQ(t.Row(c.row), c.text) << label;
        EXPECT_EQ(t.Attrs(c.row), c.attrs) << label;
    }
    Wyse60Terminal t;
    t.Feed(form + E("*"));
    EXPECT_EQ(t.Row(2), "");
    EXPECT_NE(t.Attr(2, 2) & TE_ATTR_NULL, 0u) << "NUL fill";
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 0));
    t.Feed(At(3, 0) + "keep" + At(24, 0) + "bottom" + At(1, 0) + E("j"));
    EXPECT_EQ(t.Row(4), "keep") << "reverse line feed on the top margin inserts a line";
    EXPECT_EQ(t.Row(24), "");
}

TEST(Wyse60Emulation, Modes) {
    {
        Wyse60Terminal t;
        t.Feed(E("B") + E("e)"));
        EXPECT_EQ(t.data->GetCommunicationMode(), 1) << "ESC e ) keeps block mode";
        EXPECT_EQ(t.Page()->m_nRows, 27);
        EXPECT_EQ(t.Page()->m_nBottomMargin, 25);
        t.Feed(E("B") + E("e("));
        EXPECT_EQ(t.data->GetCommunicationMode(), 0);
        EXPECT_EQ(t.Page()->m_nRows, 26);
        t.Feed(E("e+"));
        EXPECT_EQ(t.Page()->m_nRows, 45);
        EXPECT_EQ(t.Row(0).substr(7, 3), "FDX");
        t.Feed(E("B"));
        EXPECT_EQ(t.Row(0).substr(7, 3), "BLK");
    }
    {
        Wyse60Terminal t;
        t.Feed(E("`;"));
        EXPECT_EQ(t.Page()->m_nColumns, 132);
        t.Feed(E("`:"));
        EXPECT_EQ(t.Page()->m_nColumns, 80);
        t.Feed(E("`0"));
        EXPECT_EQ(t.data->GetNoCursor(), 1);
        t.Feed(E("`4"));
        EXPECT_EQ(t.data->GetNoCursor(), 0);
        EXPECT_EQ(t.data->GetBlockCursor(), 0);
        EXPECT_EQ(t.data->m_bSteadyCursor, 1);
        t.Feed(E("#"));
        EXPECT_EQ(t.Row(0).substr(0, 4), "LOCK");
        t.Feed("\x0e");
        EXPECT_EQ(t.Row(0).substr(0, 4), "    ");
        t.Feed(E("e&"));
        EXPECT_EQ(t.Row(0).substr(0, 4), "CAPS");
    }
    {
        // Auto-wrap off: the last column is overwritten. Scroll mode off: a line feed on the bottom
        // margin goes to the top margin.
        Wyse60Terminal t;
        t.Feed(E("d.") + At(3, 78) + "abc" + E("N") + At(24, 0) + "\nx");
        EXPECT_EQ(t.Row(3).substr(78), "ac");
        EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
        t.Feed(E("O") + At(24, 0) + "last\n");
        EXPECT_EQ(t.Row(23), "last") << "scroll mode on scrolls";
        t.Feed(E("e5") + At(5, 3) + "\r");
        EXPECT_EQ(t.Cursor(), std::make_pair(6, 0)) << "new-line mode";
    }
    {
        // Write-protect mode writes protected text in the write-protect attributes; a protect-mode
        // cursor move on a page without unprotected cells switches protect mode off.
        Wyse60Terminal t;
        t.Feed(At(2, 0) + E(")") + "pp" + E("(") + "u");
        EXPECT_EQ(t.Attrs(2), "DD");
        t.Feed(E(",") + E("&") + At(3, 3));
        EXPECT_EQ(t.Page()->m_bProtectMode, 0);
    }
}

TEST(Wyse60Emulation, EmbeddedAttributesAndScreenBackground) {
    struct Case {
        std::string bytes;
        std::string attrs; // row 2 from column 0
    };
    const std::string start = At(2, 0);
    const Case cases[] = {
        {E("G4") + "ab" + E("G0") + "c", "RR"},
        {E("G>") + "a", "+"},
        {E("Gp") + "a" + E("G1") + "b", "DI"},
        {E("G8") + "a" + E("G2") + "b" + E("G0") + "c", "UK"},
        {E("e0") + E("e3") + "abc" + At(2, 1) + E("G4"), std::string(80, 'R')}, // whole cursor line
        {E("e0") + E("e2") + "abc" + At(2, 78) + E("G4"), std::string(78, '.') + "RR"},
        {E("e0") + "abc" + At(2, 78) + E("G4"), std::string(78, '.') + "RR"}, // a new page's: the same
        {E("A04") + "a", std::string(80, 'R')},
        {E("A04") + E("A00") + "a", ""},
        {E("A07") + "a", ""}, // other codes: nothing
    };
    for (const Case& c : cases) {
        Wyse60Terminal t;
        t.Feed(start + c.bytes);
        EXPECT_EQ(t.Attrs(2), c.attrs) << testing::PrintToString(c.bytes);
    }
    // The rest of the screen goes on below the cursor line, to the last row above the label line.
    for (const std::string& extent : {std::string(), E("e2")}) {
        Wyse60Terminal u;
        u.Feed(E("e0") + extent + At(2, 78) + E("G4"));
        EXPECT_EQ(u.Attrs(3), std::string(80, 'R')) << testing::PrintToString(extent);
        EXPECT_EQ(u.Attrs(1), "") << testing::PrintToString(extent);
    }
    Wyse60Terminal t;
    t.Feed(start + E("G>") + "a");
    EXPECT_EQ(t.Attr(2, 0) & 0x3F,
              static_cast<DWORD>(TE_ATTR_BLINKING | TE_ATTR_UNDERLINED | TE_ATTR_REVERSED));
    // In write-protect mode "G2" changes the normal word: protected text keeps the write-protect word.
    t.Feed(At(3, 0) + E(")") + E("G2") + "w" + E("(") + "n");
    EXPECT_EQ(t.Attr(3, 0) & 0x3F, static_cast<DWORD>(TE_ATTR_DIM));
    EXPECT_EQ(t.Attr(3, 1) & 0x3F, static_cast<DWORD>(TE_ATTR_BLINKING));
}

TEST(Wyse60Emulation, CharacterSetsAndGraphics) {
    Wyse60Terminal t;
    CGenTePage* page = t.Page();
    const WORD* native = page->m_CharSets[CGenTePage::SetNative]->GetTable();
    t.Feed(At(2, 0) + E("H\x02") + "0" + E("H\x03") + "0");
    EXPECT_EQ(t.Char(2, 0), native[0x10]) << "graphics mode maps 0 to 0x10";
    EXPECT_EQ(t.Char(2, 1), '0');
    t.Feed(At(3, 0) + E("HA") + "A");
    EXPECT_EQ(t.Row(3), " A") << "one graphic, a space for A";

    // Bank 1 holds the secondary set: loading graphics 1 into it changes the secondary set at once.
    t.Feed(E("c@1C"));
    EXPECT_EQ(page->m_pSecondary, page->m_CharSets[CGenTePage::SetGraphics1].get());
    EXPECT_EQ(page->m_pPrimary, page->m_CharSets[CGenTePage::SetNative].get());
    const WORD* graphics = page->m_CharSets[CGenTePage::SetGraphics1]->GetTable();
    t.Feed(At(4, 0) + E("cE") + "a" + E("cD") + "a");
    EXPECT_EQ(t.Char(4, 0), graphics['a'] != 0 ? graphics['a'] : 'a');
    EXPECT_EQ(t.Char(4, 1), 'a');
    t.Feed(E("cBC"));
    EXPECT_EQ(page->m_pPrimary, page->m_CharSets[CGenTePage::SetGraphics1].get());
    t.Feed(E("cB0"));
    EXPECT_EQ(page->m_pPrimary, page->m_pFontBank[0]);
    t.Feed(E("cBZ"));
    EXPECT_EQ(page->m_pPrimary, page->m_pFontBank[0]) << "an unknown selector changes nothing";

    // With national replacement characters the national set takes the native set's place in every slot.
    Wyse60Terminal n;
    CUnicodeMapping* before = n.Page()->m_CharSets[CGenTePage::SetNative].get();
    n.data->m_bUseNationalReplacement = 1;
    n.emulator.UpdateCharacterSetInfo(n.data.get());
    CUnicodeMapping* national = n.Page()->m_CharSets[CGenTePage::SetNative].get();
    EXPECT_NE(national, before);
    EXPECT_EQ(n.Page()->m_pPrimary, national);
    EXPECT_EQ(n.Page()->m_pFontBank[2], national);
    EXPECT_EQ(CUnicodeMapping(GetWyse60NRCSetName()).GetTable(), national->GetTable());

    // Typed characters: ASCII as itself; a character only the multinational set holds as its byte less
    // 0x80; one no set holds is dropped.
    CUnicodeMapping* multinational = page->m_CharSets[CGenTePage::SetMultinational].get();
    BYTE only = 0;
    for (int c = 0xA0; c <= 0xFF && only == 0; ++c) {
        const BYTE b = multinational->Uni2Key(static_cast<SHORT>(c));
        if (b != 0 && b != 0x80 && page->m_pPrimary->Uni2Key(static_cast<SHORT>(c)) == 0 &&
            page->m_CharSets[CGenTePage::SetASCII]->Uni2Key(static_cast<SHORT>(c)) == 0)
            only = static_cast<BYTE>(c);
    }
    ASSERT_NE(only, 0);
    t.Feed(E("cD"));
    const char typed[] = {'a', '\r', static_cast<char>(only)};
    BYTE out[8] = {};
    t.emulator.CheckInput(t.data.get(), typed, 3, out);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], '\r');
    EXPECT_EQ(out[2], static_cast<BYTE>(multinational->Uni2Key(only) - 0x80));
    EXPECT_EQ(out[3], 0);
}

TEST(Wyse60Emulation, StatusLineClockAndPosition) {
    struct Case {
        int hour, minute;
        const char* clock;
    };
    const Case cases[] = {
        {12, 5, "12:05p"}, {0, 30, " 0:30a"}, {23, 59, "11:59p"}, {9, 0, " 9:00a"}, {-1, 0, "-1:00a"}};
    for (const Case& c : cases) {
        qrt::test::g_wyseHour = c.hour;
        qrt::test::g_wyseMinute = c.minute;
        Wyse60Terminal t;
        t.Feed(At(12, 40));
        EXPECT_EQ(t.Row(0).substr(17, 6), c.clock);
        EXPECT_EQ(t.Row(0).substr(25, 6), "12- 41");
    }
    qrt::test::g_wyseHour = 14;
    qrt::test::g_wyseMinute = 5;
    Wyse60Terminal t;
    t.Feed(E("`a"));
    EXPECT_EQ(t.Row(0), "       FDX") << "kind 2: no clock, no position";
    t.Feed(E("Fhost says hi\r") + "x");
    EXPECT_EQ(t.Row(0).substr(32), "host says hi");
    EXPECT_EQ(t.Row(1), "x") << "the message's CR is not carried out";
    t.Feed(E("A3") + "4");
    EXPECT_EQ(t.Attr(0, 32) & 0x3F, static_cast<DWORD>(TE_ATTR_REVERSED));
    t.Feed(E("`c"));
    EXPECT_EQ(t.emulator.GetStatusLineKind(), 0);
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_INVISIBLE, 0u) << "off: the status text is invisible";
    t.Feed(E("`b"));
    EXPECT_EQ(t.Attr(0, 32) & 0x3F, static_cast<DWORD>(TE_ATTR_REVERSED)) << "former attributes back";
    EXPECT_EQ(t.Row(0).substr(17, 6), " 2:05p");
    t.Feed(At(3, 0) + E("GA") + At(3, 2));
    t.Feed("");
    EXPECT_EQ(t.Row(0).substr(25, 6), " 3-  3") << "double width: the column halved, rounding up";
}

TEST(Wyse60Emulation, LabelLines) {
    Wyse60Terminal t;
    t.Feed(E("z(") + "unshifted labels\r" + E("z)") + "shifted labels\r" + "x");
    EXPECT_EQ(t.Row(25), "unshifted labels");
    EXPECT_EQ(t.Row(1), "x");
    t.emulator.UpdateOnKeyPress(t.data.get(), 16, 256);
    EXPECT_EQ(t.Row(25), "shifted labels");
    t.emulator.UpdateOnKeyPress(t.data.get(), 16, 257);
    EXPECT_EQ(t.Row(25), "unshifted labels");
    t.Feed(E("z\x7f"));
    t.emulator.UpdateOnKeyPress(t.data.get(), 16, 256);
    EXPECT_EQ(t.Row(25), "unshifted labels") << "the shifted line is disabled";
    t.emulator.UpdateOnKeyPress(t.data.get(), 16, 257);

    // One key's label: field 0 at columns 0-8, field 4 at 41-49; a long label is cut at the field end.
    Wyse60Terminal k;
    k.Feed(E("z0") + "First\r" + E("z4") + "a label too long\r" + E("{"));
    EXPECT_EQ(k.Row(25), "First" + std::string(36, ' ') + "a label t");
    EXPECT_EQ(k.Attr(25, 0), 0x80u);
    // A key byte outside the label keys stores nothing and programs no key.
    k.Feed(E("zAnothing\r") + E("{"));
    EXPECT_EQ(k.Row(25), "First" + std::string(36, ' ') + "a label t");
    EXPECT_TRUE(k.keys.programmed.empty());
    // Label 14 (key ">") of the narrow layout lies past column 80: kept, not shown.
    k.Feed(E("z>") + "hidden\r" + E("{"));
    EXPECT_EQ(k.data->m_arrWyseCharacters[0][141], 'h');
    EXPECT_EQ(k.Row(25), "First" + std::string(36, ' ') + "a label t");

    // 132 columns: sixteen fields of seven cells, label 4 at 34-40, label 15 at 124-130.
    Wyse60Terminal w;
    w.Feed(E("`;") + E("z4") + "four\r" + E("z?") + "fifteen\r" + E("{"));
    EXPECT_EQ(w.Row(25).substr(34, 7), "four   ");
    EXPECT_EQ(w.Row(25).substr(124, 7), "fifteen");
    EXPECT_NE(w.Attr(25, 131) & TE_ATTR_INVISIBLE, 0u) << "column 131 is a gap";
    // ESC f makes the unshifted labels reverse; ESC A1 gives both lines an attribute.
    w.Feed(E("f") + "by f\r");
    EXPECT_EQ(w.Row(25), "by f");
    EXPECT_NE(w.Attr(25, 1) & TE_ATTR_REVERSED, 0u);
    // After ESC f the screen background sequences set the labels: ESC ^ 1 reverse for the shifted line,
    // normal for the unshifted one.
    w.Feed(E("^1"));
    EXPECT_EQ(w.emulator.GetLabelAttribute(0) & TE_ATTR_REVERSED, 0u);
    EXPECT_NE(w.emulator.GetLabelAttribute(1) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(w.Page()->m_bReverseScreen, 1);
    w.Feed(E("^0"));
    EXPECT_EQ(w.emulator.GetLabelAttribute(1) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(w.Page()->m_bReverseScreen, 0);
    w.Feed(E("A1q"));
    EXPECT_EQ(w.emulator.GetLabelAttribute(0), w.emulator.GetLabelAttribute(1));
    Wyse60Terminal r;
    r.Feed(E("A1r"));
    EXPECT_EQ(w.emulator.GetLabelAttribute(0), r.emulator.GetLabelAttribute(0)) << "q reads as r";
}

// A label is told from a key's text by what follows its CR, but only as far as the received block goes:
// the prompt and echo a host sends after labelling a key show at once.
TEST(Wyse60Emulation, ALabelDoesNotHideTheTextAfterIt) {
    Wyse60Terminal t;
    t.Feed(E("z0") + "Help\r" + "$ ");
    EXPECT_EQ(t.Row(25).substr(0, 4), "Help");
    EXPECT_EQ(t.Row(1), "$");
    t.Feed("ls");
    EXPECT_EQ(t.Row(1), "$ ls");
    // Ending a block, the CR ends the label too.
    t.Feed(E("z1") + "Quit\r");
    t.Feed("\r\n$ ");
    EXPECT_EQ(t.Row(25).substr(0, 14), "Help      Quit");
    EXPECT_EQ(t.Row(2), "$");
    EXPECT_TRUE(t.keys.programmed.empty());
    // The same key with a DEL after the CR in the block is programmed, CR included.
    t.Feed(E("z0") + "ls\r\x7f" + "x");
    ASSERT_EQ(t.keys.programmed.size(), 1u);
    EXPECT_EQ(t.keys.programmed[0], "0ls\r\x7f");
    EXPECT_EQ(t.Row(2), "$ x");
    // A key that takes no label waits for its DEL across blocks.
    t.Feed(E("z@") + "cd\r");
    t.Feed("\x7fy");
    ASSERT_EQ(t.keys.programmed.size(), 2u);
    EXPECT_EQ(t.keys.programmed[1], "@cd\r\x7f");
    EXPECT_EQ(t.Row(2), "$ xy");
}

TEST(Wyse60Emulation, LabelAndMessageTextsAreBounded) {
    Wyse60Terminal t;
    const std::string longText(5000, 'L');
    t.Feed(E("z(") + longText + "\r" + E("F") + longText + "\r" + E("z0") + longText + "\r" + E("{") + "ok");
    EXPECT_EQ(t.data->m_arrWyseCharacters[0].size(), static_cast<std::size_t>(CWyse60TE::kMaxText + 1));
    EXPECT_EQ(t.emulator.GetHostMessage().size(), static_cast<std::size_t>(CWyse60TE::kMaxText + 1));
    EXPECT_EQ(t.Row(1), "ok");
    EXPECT_EQ(t.Row(25), std::string(80, 'L'));
    // A key program without its DEL waits for it, but keeps no more than a bounded text.
    t.Feed(E("z@") + std::string(3000, 'k') + "\x7f" + "after");
    ASSERT_EQ(t.keys.programmed.size(), 1u);
    EXPECT_LE(t.keys.programmed[0].size(), static_cast<std::size_t>(CWyse60TE::kMaxKeyText));
    EXPECT_EQ(t.keys.programmed[0].back(), '\x7f');
    EXPECT_EQ(t.Row(1), "okafter");
}

TEST(Wyse60Emulation, BlockSendIsByteExact) {
    // STX "AB" (protected "CD") "EF" ETX on one row.
    const std::string form = At(3, 0) + E("8") + "AB" + E(")") + "CD" + E("(") + "EF" + E("9");
    {
        Wyse60Terminal t;
        t.Feed(form + E("S"));
        EXPECT_EQ(t.Sent(), "AB\x1c"
                            "EF\n");
        t.Feed(At(3, 20) + E("s"));
        EXPECT_EQ(t.Sent(), "AB\x1b)CD\x1b(EF\n");
    }
    {
        // A block over two rows carries one US at the row change.
        Wyse60Terminal t;
        t.Feed(At(3, 77) + E("8") + "xy" + At(4, 0) + "z" + E("9") + E("S"));
        EXPECT_EQ(t.Sent(), "xy\x1fz\n");
    }
    {
        // A line-drawing character goes back as the byte the host wrote, not as its code's low byte.
        Wyse60Terminal t;
        t.Feed(At(3, 0) + E("8") + E("cE") + "Z" + E("cD") + "a" + E("9") + E("S"));
        ASSERT_EQ(t.Char(3, 1), 0x250C);
        EXPECT_EQ(t.Sent(), "Za\n");
    }
    {
        // Without marks the page is sent: every row of the region, rows separated by US.
        Wyse60Terminal t;
        t.Feed(At(1, 0) + "top" + E("5"));
        const std::string sent = t.Sent();
        EXPECT_EQ(sent.substr(0, 3), "top");
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x1f'), 23);
        EXPECT_EQ(sent.back(), '\n');
        EXPECT_EQ(sent.size(), 24u * 80u - 1u + 23u + 1u);
    }
    {
        // The line: from column 0 up to the last column, which is not sent.
        Wyse60Terminal t;
        t.Feed(At(2, 0) + "ab" + E(")") + "P" + E("(") + At(2, 79) + "z" + At(2, 0) + E("4"));
        EXPECT_EQ(t.Sent(), "ab\x1b)P\x1b(" + std::string(76, ' ') + "\n");
        t.Feed(E("&") + E("M"));
        EXPECT_EQ(t.Sent(), "a");
    }
}

TEST(Wyse60Emulation, ReportsAndFieldMoves) {
    struct Case {
        std::string bytes;
        std::string sent;
    };
    const Case cases[] = {
        {At(1, 0) + E("?"), "  \r"},    {At(5, 10) + E("?"), "$*\r"},     {At(5, 10) + E("/"), "0$*\r"},
        {At(5, 10) + E("w`"), "0$*\r"}, {At(5, 10) + E("b"), "005R011C"}, {E(" "), "60\n"},
    };
    for (const Case& c : cases) {
        Wyse60Terminal t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Sent(), c.sent) << testing::PrintToString(c.bytes);
    }
    // Protect mode: tabs go from field to field, and the cursor never rests on a protected cell.
    Wyse60Terminal t;
    t.Feed(At(2, 0) + E(")") + "LABEL:" + E("(") + "     " + E(")") + "NEXT:" + E("(") + E("&") + At(2, 0));
    EXPECT_EQ(t.Cursor(), std::make_pair(2, 6));
    t.Feed("\t");
    EXPECT_EQ(t.Cursor(), std::make_pair(2, 16));
    t.Feed(E("I"));
    EXPECT_EQ(t.Cursor(), std::make_pair(2, 6));
    t.Feed("xyzzy!");
    EXPECT_EQ(t.Row(2), "LABEL:xyzzyNEXT:!");
}

TEST(Wyse60Emulation, PagesAreClearedOnTheirFirstVisitOnly) {
    Wyse60Terminal t;
    t.data->GetPage(1)->SetCharacterValues(3, 0, 'o', 'o');
    t.Feed(E("w1"));
    EXPECT_EQ(t.data->m_nCurrentPage, 1);
    EXPECT_EQ(t.Row(3), "") << "first visit clears";
    EXPECT_EQ(t.Row(0).substr(4, 1), "1");
    t.Feed(At(3, 0) + "one" + E("w0") + E("w1"));
    EXPECT_EQ(t.Row(3), "one");
    t.Feed(E("K"));
    EXPECT_EQ(t.data->m_nCurrentPage, 0) << "two pages: the next of page 1 is page 0";
    t.Feed(E("J"));
    EXPECT_EQ(t.data->m_nCurrentPage, 1);
    t.Feed(E("w/") + E("-/%%"));
    EXPECT_EQ(t.data->m_nCurrentPage, 1) << "a page byte below 0 switches nothing";
    EXPECT_EQ(t.Cursor(), std::make_pair(6, 5));
    t.Feed(E("eG") + E("J"));
    EXPECT_EQ(t.data->m_nCurrentPage, 2) << "three pages";
    t.Feed(E("wG"));
    EXPECT_EQ(t.data->m_nCurrentPage, 0);
}

TEST(Wyse60Emulation, PrintingAndTheLoneCAN) {
    {
        // A CAN (a cancelled transfer, binary output) leaves the screen alone.
        Wyse60Terminal t;
        t.Feed("A\x18"
               "B");
        EXPECT_EQ(t.Row(1), "AB");
        EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
        EXPECT_EQ(t.emulator.IsPrinting(), 0);
    }
    {
        // Enabled by the host, CAN starts pass-through printing: sequences are printed, not carried out;
        // DC4 still ends it.
        Wyse60Terminal t;
        t.Feed(At(2, 0) + "kept" + At(1, 0) + E("~!") + "\x18" + "hidden" + E("+") + E("=") + "\x14" +
               "shown");
        EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
        EXPECT_EQ(t.Row(1), "shown");
        EXPECT_EQ(t.Row(2), "kept") << "the clear was printed, not carried out";
        t.Feed(E("d#"));
        EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_PASSTHROUGH);
        t.Feed("\x14" + E("cA") + "skipped\x19" + "\x18" + "seen");
        EXPECT_EQ(t.Row(1), "shownseen") << "ESC c A turns CAN printing off again";
        t.Feed(E("cA") + "cancelled\x1a" + "!");
        EXPECT_EQ(t.Row(1), "shownseen!") << "SUB ends the skipped string and clears nothing";
    }
    {
        // A ZMODEM header's CAN asks for a download when detection is on, and prints nothing.
        Wyse60Terminal t;
        t.data->m_bZmodemDetection = 1;
        t.Feed(E("~!") + "**\x18"
                         "B00000000000000\r\n");
        EXPECT_EQ(t.views.Count(TE_HINT_ZMODEM_PROMPT), 1);
        EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    }
}

TEST(Wyse60Emulation, PassThroughPrintsTheHostBytesAsTheyCame) {
    const std::string path = qrt::test::TestHome() + "/wyse-passthrough.prn";
    qrt::printing::AddFilePrinter("WyseRaw", path);
    for (std::size_t block : {1u, 3u, 64u}) {
        std::remove(path.c_str());
        Wyse60Terminal t;
        t.data->m_Printer.m_strPrinterName = "WyseRaw";
        t.data->m_Printer.m_bRawMode = 1;
        t.data->m_Printer.m_byCloseDelay = 0;
        t.FeedInBlocks(E("d#") + "text" + E("=!!") + "more\r\n" + E("G4") + "\x14" + "screen", block);
        EXPECT_EQ(qrt::test::ReadFile(path), "text\x1b=!!more\r\n\x1bG4") << "blocks of " << block;
        EXPECT_EQ(t.Row(1), "screen");
        EXPECT_EQ(t.Attrs(1), "") << "the attribute was printed, not set";
    }
    qrt::printing::RemoveFilePrinter("WyseRaw");
}

TEST(Wyse60Emulation, FunctionKeyProgramming) {
    Wyse60Terminal t;
    t.Feed(E("Z2qab\x7f") + E("z@text\x7f") + E("Z1A1\r2\x7f"));
    ASSERT_EQ(t.keys.programmed.size(), 3u);
    EXPECT_EQ(t.keys.programmed[0], "qab\x7f");
    EXPECT_EQ(t.keys.flags[0], 2u);
    EXPECT_EQ(t.keys.programmed[1], "@text\x7f");
    EXPECT_EQ(t.keys.flags[1], 1u);
    EXPECT_EQ(t.keys.programmed[2], "A1\r2\x7f") << "a CR before the DEL belongs to the sequence";
    // Cut into blocks anywhere, the same programs arrive.
    Wyse60Terminal b;
    b.FeedInBlocks(E("Z2qab\x7f") + E("z@text\x7f"), 1);
    EXPECT_EQ(b.keys.programmed, std::vector<std::string>({"qab\x7f", "@text\x7f"}));
    // A "Z" program ended by CR and ESC programs nothing.
    Wyse60Terminal z;
    z.Feed(E("Z0@abc\r") + E("{"));
    EXPECT_TRUE(z.keys.programmed.empty());
    // The reset gives every designator its default.
    z.Feed(E("cU"));
    EXPECT_EQ(z.keys.programmed.size(), 66u);
    EXPECT_EQ(z.keys.programmed.front(), "@");
    EXPECT_EQ(z.keys.programmed.back(), "z");
}

TEST(Wyse60Emulation, SequencesCutAnywhereGiveTheSameScreen) {
    const std::string stream = E("+") + At(2, 3) + E("G4") + "reverse" + E("G0") + E("z(") + "labels\r" +
                               E("Fmessage\r") + At(10, 0) + E(")") + "prot" + E("(") + E("c@1C") + E("cE") +
                               "gfx" + E("cD") + E("H\x02") + "0123" + E("H\x03") + E("a5R7C") + "end";
    Wyse60Terminal whole;
    whole.Feed(stream);
    for (std::size_t size : {1u, 2u, 3u, 5u}) {
        Wyse60Terminal t;
        t.FeedInBlocks(stream, size);
        EXPECT_EQ(qrt::test::Snapshot(t.Page()), qrt::test::Snapshot(whole.Page())) << "blocks of " << size;
    }
}

TEST(Wyse60Emulation, ResetRestoresSetsPagesAndLabels) {
    Wyse60Terminal t;
    t.Feed(E("c@1C") + E("cE") + E("z(") + "labels\r" + E("w1") + E("#"));
    t.emulator.ResetTerminal(t.data.get(), 1);
    CGenTePage* page = t.Page();
    EXPECT_EQ(t.data->m_nCurrentPage, 0);
    EXPECT_EQ(page->m_pPrimary, page->m_CharSets[CGenTePage::SetNative].get());
    EXPECT_EQ(page->m_pSecondary, page->m_CharSets[CGenTePage::SetMultinational].get());
    EXPECT_EQ(page->m_nCodePageSelector, CWyse60TE::Primary);
    EXPECT_EQ(t.Row(25), "");
    EXPECT_EQ(t.data->m_nEmulatorFlag, 0);
    EXPECT_EQ(t.Sent(), "\r\n");
}

} // namespace
