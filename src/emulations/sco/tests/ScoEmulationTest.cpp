// The SCO console emulation fed through the engine's output entry: its escape table, cursor movement,
// erasing in the current colours, renditions and console colours, the "=" operations and their reports,
// the fonts, function-key definitions, modes, resets and typed characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ScoTestSupport.h"
#include "emulations/sco/CScoTE.h"
#include "engine/CGenTePage.h"

namespace {

using qrt::test::PaletteColour;
using qrt::test::Snapshot;
using Sco = qrt::test::ConsoleTerminal<CScoTE>;

const std::string ESC = "\033";
const std::string CSI = "\033[";

// A long control sequence arriving a byte per read is read once, when its final byte comes: until then
// each byte is only added to it.
TEST(ScoOutput, ALongControlSequenceCutIntoBytesIsReadOnce) {
    // KeptSequenceProbe wraps CScoTE, so the emulator can report whether the last byte was only
    // appended to a pending sequence rather than read.
    qrt::test::ConsoleTerminal<qrt::test::KeptSequenceProbe<CScoTE>> t;
    // The sequence is 21 bytes: CSI, twelve zeros, then "10;0020". It has no final byte, so each
    // single-byte Feed leaves it incomplete, and the leading zeros still give parameters 10 and
    // 20.
    const std::string sequence = CSI + std::string(12, '0') + "10;0020";
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        t.Feed(sequence.substr(i, 1));
        // From index 9 on, every byte must be reported as only appended. Earlier bytes are not
        // checked.
        if (i >= 9) {
            EXPECT_TRUE(t.emulator.AddsBytesUnread()) << i;
        }
    }
    t.Feed("H");
    // Parameters count from one and Cursor counts from zero, so 10;20 lands at (9, 19). The padded
    // zeros do not change the numbers.
    EXPECT_EQ(t.Cursor(), std::make_pair(9, 19));
    EXPECT_FALSE(t.emulator.AddsBytesUnread());
}

TEST(ScoEscapeTable, IsSortedUniqueAndWithinTheMatchLimit) {
    // A table of any other size stops the test here, before the per-row checks run.
    ASSERT_EQ(CScoTE::kEscapeTableRows, 76);
    std::set<std::string> seen;
    for (int i = 0; i < CScoTE::kEscapeTableRows; ++i) {
        const _IOSEQUEUNCE& row = CScoTE::kEscapeTable[i];
        EXPECT_LE(std::strlen(row.sequence), static_cast<std::size_t>(CScoTE::kMaxMatch)) << row.sequence;
        EXPECT_TRUE(seen.insert(row.sequence).second) << "repeated " << row.sequence;
        if (i > 0) {
            // Each row must compare below the next with strcmp. Together with the set check, this
            // makes the table strictly ascending in byte order.
            EXPECT_LT(std::strcmp(CScoTE::kEscapeTable[i - 1].sequence, row.sequence), 0) << row.sequence;
        }
    }
    // Every row can be matched.
    CScoTE emulator;
    for (int i = 0; i < CScoTE::kEscapeTableRows; ++i) {
        std::string data = CScoTE::kEscapeTable[i].sequence;
        // An empty sequence is given one NUL byte, so the parser has a byte to match against.
        if (data.empty())
            data.push_back('\0');
        // The length goes in and out by pointer. A row counts as matched only when it returns its
        // own action and the length is left at the full data size.
        int length = static_cast<int>(data.size());
        EXPECT_EQ(emulator.ParseOutputTable(reinterpret_cast<BYTE*>(data.data()), &length),
                  CScoTE::kEscapeTable[i].action)
            << i;
        EXPECT_EQ(length, static_cast<int>(data.size())) << i;
    }
}

TEST(ScoCursor, MovesAndAddressing) {
    struct Case {
        std::string bytes;
        int row;
        int column;
    } cases[] = {
        {CSI + "5;10H", 4, 9},
        {CSI + "5H", 4, 0},
        {CSI + "0;0H", 0, 0},
        {CSI + "99;999f", 23, 79},
        {CSI + "10;10H" + CSI + "0A", 9, 9}, // a count of 0 does not move
        {CSI + "10;10H" + CSI + "A", 8, 9},  // no count moves one
        {CSI + "10;10H" + CSI + "3A", 6, 9},
        {CSI + "10;10H" + CSI + "1B", 10, 9},
        {CSI + "10;10H" + CSI + "4e", 13, 9},
        {CSI + "10;10H" + CSI + "2F", 7, 0},
        {CSI + "10;10H" + CSI + "5C", 9, 14},
        {CSI + "10;10H" + CSI + "5a", 9, 14},
        {CSI + "10;10H" + CSI + "20D", 9, 0},
        {CSI + "10;10H" + CSI + "30G", 9, 29},
        {CSI + "10;10H" + CSI + "30`", 9, 29},
        {CSI + "10;10H" + CSI + "3d", 2, 9},
        {CSI + "10;10H" + CSI + "s" + CSI + "H" + CSI + "u", 9, 9},
        {CSI + "10;10H" + ESC + "7" + CSI + "2;2H" + ESC + "8", 9, 9},
        {CSI + "10;20H" + CSI + "2Z", 9, 8},
        {"ab" + CSI + std::string("1\0;5H", 5), 0, 4}, // NUL in the parameters is padding
    };
    // Each case uses a fresh terminal. The 99;999 case shows addresses clamping to the last row
    // and column, (23, 79). CSI 2Z from column 19 moves back two stops, past 16, to 8.
    for (const Case& c : cases) {
        Sco t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes.substr(1);
    }
}

TEST(ScoOutput, EditingSequences) {
    struct Case {
        std::string bytes;
        std::string row0;
        std::string row1;
    } cases[] = {
        {"abcdef" + CSI + "1;3H" + CSI + "2@", "ab  cdef", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "@", "ab cdef", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "2P", "abef", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "P", "abdef", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "3X", "ab   f", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "K", "ab", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "1K", "   def", ""},
        {"abcdef" + CSI + "1;3H" + CSI + "2K", "", ""},
        {"one\r\ntwo" + CSI + "1;1H" + CSI + "L", "", "one"},
        {"one\r\ntwo" + CSI + "1;1H" + CSI + "M", "two", ""},
        {"one\r\ntwo" + CSI + "2S", "", ""},
        {"one\r\ntwo" + CSI + "T", "", "one"},
        {"one\r\ntwo" + CSI + "2;1H" + CSI + "1J", "", " wo"},
        {"one\r\ntwo" + ESC + "c", "", ""},
        {"one\r\ntwo\f", "", ""},
        // Sequences the console ignores leave no trace.
        {"a" + ESC + ")0" + ESC + "*<" + ESC + "D" + ESC + "-C1" + ESC + "{" + CSI + "?25lb" + ESC + "\x05" +
             "c",
         "abc", ""},
    };
    // Only rows 0 and 1 are compared. CSI 1J at (1, 0) erases row 0 and the first cell of row 1,
    // leaving " wo". CSI 2S scrolls both lines away.
    for (const Case& c : cases) {
        Sco t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Row(0), c.row0) << c.bytes;
        EXPECT_EQ(t.Row(1), c.row1) << c.bytes;
    }
    // The whole-screen clears home the cursor.
    Sco t;
    // With erasing in the current colours on, as a fresh terminal has it, ED 2 also sends the
    // cursor home.
    t.Feed("one\r\ntwo" + CSI + "2J");
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 0));
}

TEST(ScoRendition, AttributesAndConsoleColours) {
    struct Case {
        std::string sgr;
        DWORD attr; // visual bits of the written cell
        int fore;   // palette entries
        int back;
    } cases[] = {
        {"", 0, 22, 1},
        {"1", TE_ATTR_BOLD, 22, 1},
        {"4;5", TE_ATTR_UNDERLINED | TE_ATTR_BLINKING, 22, 1},
        {"1;4;5;8;0", 0, 22, 1},
        {"31", 0, 4, 1},  // ANSI red is console colour 4
        {"34", 0, 16, 1}, // ANSI blue is console colour 1
        {"37;44", 0, 22, 16},
        {"2;14;1", 0, 8, 16},
        {"2;14;1;5", TE_ATTR_BLINKING, 8, 16},
        {"53;62", 0, 8, 11},   // the bright colours: ANSI 3 and 2 are console 14 and 10
        {"2;99;1", 0, 22, 16}, // a colour number above 15 is dropped
        {"7;27", 0, 22, 1},
        {"21;24;25;99", 0, 22, 1},
    };
    for (const Case& c : cases) {
        Sco t;
        t.Feed(CSI + c.sgr + "mX");
        // The mask keeps the visual bits and drops the erasable one, so only the rendition is
        // compared.
        EXPECT_EQ(t.Attr(0, 0) & (TE_ATTR_VISUAL_MASK & ~TE_ATTR_ERASABLE), c.attr) << c.sgr;
        // Colours are compared as palette entries. The defaults are entry 22 on entry 1, and the
        // cases show ANSI numbers being reordered to console numbers before they reach the
        // palette.
        EXPECT_EQ(t.Fore(0, 0), PaletteColour(c.fore)) << c.sgr;
        EXPECT_EQ(t.Back(0, 0), PaletteColour(c.back)) << c.sgr;
    }
}

TEST(ScoRendition, ReverseShowsTheColoursExchanged) {
    Sco t;
    t.Feed(CSI + "7m" + CSI + "31;44mX");
    // The cell keeps foreground 4 and background 16, and the page's reverse pair holds them
    // swapped, 16 and 4.
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_REVERSED, 0u);
    // The cell keeps the normal colours; the painter exchanges them for a reversed cell.
    EXPECT_EQ(t.Fore(0, 0), PaletteColour(4));
    EXPECT_EQ(t.Back(0, 0), PaletteColour(16));
    EXPECT_EQ(t.Page()->m_dwReverseFore, PaletteColour(16));
    EXPECT_EQ(t.Page()->m_dwReverseBack, PaletteColour(4));
}

TEST(ScoRendition, ErasesTakeTheCurrentColoursUntilTurnedOff) {
    Sco t;
    t.Feed(CSI + "44m" + CSI + "2J");
    // A clear after 44m fills every cell with the current background, here checked at (10, 40).
    EXPECT_EQ(t.Back(10, 40), PaletteColour(16));
    // The cursor goes to (4, 0), and EL from there colours the line out to column 79 with green,
    // palette entry 10.
    t.Feed(CSI + "5;1H" + CSI + "42m" + CSI + "K");
    EXPECT_EQ(t.Back(4, 79), PaletteColour(10));
    // CSI =1L turns erasing in the current colours off. The following ED 2 then no longer homes
    // the cursor.
    t.Feed(CSI + "=1L" + CSI + "40m" + CSI + "2J");
    // Without the current colours the clear leaves the cursor where it is.
    EXPECT_EQ(t.Cursor(), std::make_pair(4, 0));
}

TEST(ScoEquals, ColoursCursorAndReports) {
    Sco t;
    // A =nM report is written to the host as two decimal numbers, a space and a newline. After
    // =1F, =0M gives "1 0\n".
    t.Feed(CSI + "=1F" + CSI + "=0M");
    EXPECT_EQ(t.Replies(), "1 0\n");
    EXPECT_EQ(t.emulator.GetRememberedForeground(), PaletteColour(16));
    t.comms.writes.clear();
    t.Feed(CSI + "=4H" + CSI + "=2I" + CSI + "=1M" + CSI + "=14J" + CSI + "=9K" + CSI + "=2M");
    EXPECT_EQ(t.Replies(), "4 2\n14 9\n");
    t.comms.writes.clear();
    // =16F is refused, so a second =0M still reports foreground 1.
    t.Feed(CSI + "=16F" + CSI + "=0M"); // above 15: nothing
    EXPECT_EQ(t.Replies(), "1 0\n");

    // Console colour 3 shows as palette entry 13 on the border.
    t.Feed(CSI + "=3A");
    EXPECT_EQ(t.data->m_dwBorderBackground, PaletteColour(13));
    struct Shape {
        std::string bytes;
        int hidden;
        int block;
    } shapes[] = {{"=14;12C", 1, 0}, {"=10;12C", 0, 0}, {"=0;15C", 0, 1}, {"=0;12C", 0, 0}};
    for (const Shape& s : shapes) {
        t.Feed(CSI + s.bytes);
        EXPECT_EQ(t.data->GetNoCursor(), s.hidden) << s.bytes;
        EXPECT_EQ(t.data->GetBlockCursor(), s.block) << s.bytes;
    }
}

TEST(ScoEquals, GShowsCharactersOrClearsTabs) {
    Sco t;
    // With =2L, CSI 65g writes 'A' as a graphics cell, and =1g writes the alternative font's glyph
    // for byte 1.
    t.Feed(CSI + "=2L" + CSI + "65g" + CSI + "=1g");
    EXPECT_EQ(t.Char(0, 0), 'A');
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_GRAPHICS, 0u);
    EXPECT_EQ(t.Char(0, 1), 0x263A); // the alternative font's face for 1
    // Writing with g leaves the current rendition without the graphics bit.
    EXPECT_EQ(t.Page()->m_dwInUseAttr & TE_ATTR_GRAPHICS, 0u);
    // With =3L, CSI 3g clears every tab stop. The tab from column 0 then runs to column 79.
    t.Feed(CSI + "=3L" + CSI + "3g" + "\r\tX");
    EXPECT_EQ(t.Char(0, 79), 'X'); // no stop left: the tab goes to the last column
    EXPECT_EQ(t.Row(0).find("A"), 0u);
    Sco u;
    // With =3L, CSI g clears only the stop under the cursor. Column 8 loses its stop, and the tab
    // from column 0 stops at 16.
    u.Feed(CSI + "=3L" + CSI + "9G" + CSI + "g" + "\r\tX");
    EXPECT_EQ(u.Row(0), std::string(16, ' ') + "X");
}

TEST(ScoFonts, HighBitAndControlDisplay) {
    Sco t;
    // 12m selects the high-bit font, 10m the normal one, and 11m shows control bytes as glyphs.
    // The five characters advance the cursor to column 5.
    t.Feed(CSI + "12mAq" + CSI + "10mA" + CSI + "11m\x01\x1a" + CSI + "10m");
    EXPECT_EQ(t.Char(0, 0), 0x2534); // 0x41 shown as code page 437's 0xC1
    EXPECT_EQ(t.Char(0, 1), 0x00B1); // 0xF1
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_GRAPHICS, 0u);
    EXPECT_EQ(t.Char(0, 2), 'A');
    EXPECT_EQ(t.Attr(0, 2) & TE_ATTR_GRAPHICS, 0u);
    EXPECT_EQ(t.Char(0, 3), 0x263A);
    EXPECT_EQ(t.Char(0, 4), 0x2192);
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 5));
    // Line drawing as curses draws it for this console: the alternate set is the high-bit font.
    Sco u;
    // Z, D and ? plus 0x80 are 0xDA, 0xC4 and 0xBF, code page 437's corner and line bytes.
    u.Feed(CSI + "12mZDDD?" + CSI + "10m");
    EXPECT_EQ(u.Row(0), "┌───┐");
}

TEST(ScoFunctionKeys, DefinitionsReachTheKeyMapWhole) {
    Sco t;
    t.Feed("a" + ESC + "Q0'^[[A'b");
    // FeedInBlocks delivers two bytes per call, so this definition spans several calls and must
    // still arrive whole.
    t.FeedInBlocks(ESC + "Q<\"text\"c", 2);
    t.Feed(ESC + "Q1'" + std::string(31, 'x') + "'d");
    t.Feed(ESC + "Q2'" + std::string(32, 'y') + "'e");
    // Each definition that reaches the key map ends at its closing delimiter. The byte after the
    // delimiter is output.
    ASSERT_EQ(t.keys.programmed.size(), 3u);
    EXPECT_EQ(t.keys.programmed[0], ESC + "Q0'^[[A'");
    EXPECT_EQ(t.keys.programmed[1], ESC + "Q<\"text\"");
    EXPECT_EQ(t.keys.programmed[2], ESC + "Q1'" + std::string(31, 'x') + "'");
    // The definition longer than 31 bytes is dropped; what follows its 31 bytes is output.
    EXPECT_EQ(t.Row(0), "abcdy'e");
}

TEST(ScoFunctionKeys, TextNotation) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"^a", "\x01"}, {"^A", "\x01"}, {"^[[A", "\033[A"}, {"^^", "\x1e"}, {"x^", "x^"}, {"^m^j", "\r\n"},
    };
    // A caret before a character gives that character's control code, case ignored: ^a and ^A are
    // 0x01, and ^^ is 0x1E. A caret at the end stays literal.
    for (const Case& c : cases)
        EXPECT_EQ(CScoTE::TranslateKeyText(c.text), c.bytes) << c.text;
}

TEST(ScoModes, WrapNewLineColumnsAndKeyboard) {
    Sco t;
    // With autowrap off, "abcd" from column 78 puts 'a' at 78 and then keeps overwriting column
    // 79, ending with 'd'.
    t.Feed(CSI + "?7l" + CSI + "1;79Habcd");
    EXPECT_EQ(t.Row(0).substr(78), "ad");
    // With autowrap on, 'x' fills column 79 and 'y' wraps to the start of row 1.
    t.Feed(CSI + "?7h" + CSI + "1;80Hxy");
    EXPECT_EQ(t.Row(1), "y");
    t.Feed(CSI + "20h");
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_LF_IS_CRLF);
    t.Feed(CSI + "20l" + CSI + "2h");
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_AS_RECEIVED);
    EXPECT_EQ(t.data->m_nEmulatorFlag, 1);
    t.Feed(CSI + "2l" + CSI + "?3h");
    EXPECT_EQ(t.data->m_nEmulatorFlag, 0);
    // CSI ?3h widens the page to 132 columns, and CSI ?3l restores 80.
    EXPECT_EQ(t.Page()->m_nColumns, 132);
    t.Feed(CSI + "?3l");
    EXPECT_EQ(t.Page()->m_nColumns, 80);
}

TEST(ScoReset, SoftLeavesAllHardRestores) {
    Sco t;
    t.Feed(CSI + "?7l" + CSI + "1;31;44mtext" + CSI + "2h");
    const auto before = Snapshot(t.Page());
    // A soft reset, argument 0, must leave the page unchanged and autowrap still off.
    t.emulator.ResetTerminal(t.data.get(), 0);
    EXPECT_EQ(Snapshot(t.Page()), before);
    EXPECT_EQ(t.data->m_bAutoWrap, 0);
    t.emulator.ResetTerminal(t.data.get(), 1);
    EXPECT_EQ(t.Screen(), "");
    EXPECT_EQ(t.data->m_bAutoWrap, 1);
    EXPECT_EQ(t.data->m_nEmulatorFlag, 0);
    EXPECT_EQ(t.Page()->m_dwInUseAttr & TE_ATTR_BOLD, 0u);
    EXPECT_EQ(t.Page()->m_dwDefaultFore, PaletteColour(22));
    EXPECT_EQ(t.Page()->m_dwDefaultBack, PaletteColour(1));
    // Nothing fed in this test writes to the host, so the CR LF in the replies comes from the
    // resets.
    EXPECT_EQ(t.Replies(), "\r\n");
}

TEST(ScoOutput, SplitAtEveryBytePositionGivesTheSameScreen) {
    const std::string stream = CSI + "2J" + CSI + "3;5HA" + CSI + "1;31;44mB" + CSI +
                               std::string("=2;\0"
                                           "4;1M",
                                           7) +
                               CSI + "12mZD?" + CSI + "10m" + "\x9b" + "6;6H" + "E" + ESC + "Q3|x^Ay|" + CSI +
                               "2;14;1mC" + CSI + "=2L" + CSI + "66g" + ESC + "7" + CSI + "H" + ESC + "8D";
    Sco whole;
    whole.Feed(stream);
    const auto expected = Snapshot(whole.Page());
    // Every cut from 1 to size-1 is tried. Each must give the whole-stream page and the same
    // programmed keys, including cuts inside the NUL-padded =M parameters, the 0x9B introducer and
    // the ESC Q definition.
    for (std::size_t split = 1; split < stream.size(); ++split) {
        Sco t;
        t.Feed(stream.substr(0, split));
        t.Feed(stream.substr(split));
        ASSERT_EQ(Snapshot(t.Page()), expected) << "split at " << split;
        ASSERT_EQ(t.keys.programmed, whole.keys.programmed) << "split at " << split;
    }
    // The 8-bit CSI puts 'E' at (5, 5). The definition after it prints nothing, so 'C' follows at
    // column 6.
    EXPECT_EQ(whole.Row(5).substr(5, 2), "EC");
    EXPECT_EQ(whole.keys.programmed.size(), 1u);
}

TEST(ScoOutput, EightBitIntroducerAndZmodemDetection) {
    Sco t;
    t.Feed("a\x9b"
           "5Gb");
    // 0x9B acts as CSI, so CSI 5G moves the cursor to column 4, leaving three blanks before 'b'.
    EXPECT_EQ(t.Row(0), "a   b");
    t.data->m_bIgnore8BitCSI = 1;
    t.Feed("\x9b"
           "5G");
    // Once the 8-bit introducer is ignored, 0x9B is printed at column 5, and "5G" follows as text.
    EXPECT_EQ(t.Char(0, 5), 0x00A2); // the byte is code page 437's cent sign
    t.data->m_bZmodemDetection = 1;
    t.Feed("\x18"
           "B00");
    EXPECT_EQ(t.views.Count(TE_HINT_ZMODEM_PROMPT), 1);
    EXPECT_EQ(t.data->m_bZmodemPromptPending, 1);
}

TEST(ScoPrinting, PassThroughSendsTheBytesUnexecuted) {
    const std::string path = std::string(std::getenv("QRT_HOME")) + "/sco-print.out";
    Sco t;
    t.data->m_Printer.m_strPrinterName = "FILE:" + path;
    t.data->m_Printer.m_bRawMode = 1;
    t.data->m_Printer.m_byCloseDelay = 0;
    // CSI 5i starts the pass-through and CSI 4i ends it. The bytes between go to the printer file
    // unexecuted, so the screen row only gains 'a' and 'b'.
    t.Feed("a" + CSI + "5ihello" + CSI + "1;1H\fx" + CSI + "4ib");
    EXPECT_EQ(t.Row(0), "ab");
    EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    std::ifstream in(path, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "hello" + CSI + "1;1H\fx");
}

TEST(ScoInput, TypedCharactersInTheCodePage) {
    Sco t;
    t.data->m_strNationalSet = "Code Page 437 - MS-DOS Latin US";
    t.emulator.UpdateCharacterSetInfo(t.data.get());
    const std::string typed = "a\xe9\x01\xa4\x7f";
    // The zeroed buffer leaves a NUL after the converted bytes, which the string comparison below
    // relies on.
    BYTE out[16] = {};
    // Typed bytes are converted into the selected code page. Control bytes and DEL pass unchanged.
    t.emulator.CheckInput(t.data.get(), typed.data(), static_cast<int>(typed.size()), out);
    // é is 0x82 in code page 437; the currency sign has no place there and is dropped.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "a\x82\x01\x7f");
    // A name without a table keeps the set in force.
    t.data->m_strNationalSet = "no such code page";
    // An unknown set name keeps the previous table in force, so the table is never left null.
    t.emulator.UpdateCharacterSetInfo(t.data.get());
    EXPECT_NE(t.emulator.GetCodePageTable()->GetTable(), nullptr);
}

TEST(ScoBinding, InitialisationSetsTheConsole) {
    Sco t;
    // A fresh binding uses terminal type "ansi", 24 rows and erasing in the current colours.
    EXPECT_EQ(t.data->GetTerminalType(), "ansi");
    EXPECT_EQ(t.Page()->m_nRows, 24);
    EXPECT_EQ(t.data->m_bEraseInCurrentAttributes, 1);
    EXPECT_EQ(t.data->m_nEmulatorShape, (std::array<int, 3>{10, 12, 16}));
    // The default reverse pair is the defaults swapped: foreground entry 1 on background entry 22.
    EXPECT_EQ(t.Page()->m_dwReverseFore, PaletteColour(1));
    EXPECT_EQ(t.Page()->m_dwReverseBack, PaletteColour(22));
    // The language name is one the console knows.
    EXPECT_FALSE(t.data->m_strNationalSet.empty());
    // GetColourIndex maps palette entries back to console numbers, 27 to 0 and 25 to 7. The
    // unmatched 0x123456 gives 15.
    EXPECT_EQ(t.emulator.GetColourIndex(PaletteColour(27)), 0);
    EXPECT_EQ(t.emulator.GetColourIndex(PaletteColour(25)), 7);
    EXPECT_EQ(t.emulator.GetColourIndex(0x123456), 15);
    // GetRGBValue maps console colour 16 to palette entry 1.
    EXPECT_EQ(t.emulator.GetRGBValue(16), PaletteColour(1));
}

} // namespace
