// The VT100 emulation fed through the engine's output entry: cursor addressing and motion within the
// scrolling region, control sequences split across blocks and interrupted, attributes, erasing, modes,
// reports, character sets, line sizes, tabs, resets, the printer controller and typed characters.
#include <gtest/gtest.h>

#include <string>

#include "VT100TestSupport.h"
#include "platform/Sound.h"
#include "support/TestSupport.h"

namespace {

using qrt::test::Snapshot;
using qrt::test::VT100Terminal;

using qrt::test::ESC;
using qrt::test::CSI;

TEST(VT100Cursor, AddressingAndRelativeMoves) {
    struct Case {
        std::string bytes;
        int row;
        int column;
    } cases[] = {
        {CSI + "5;10H", 4, 9},
        {CSI + "5H", 4, 0},
        {CSI + ";H", 0, 0},
        {CSI + "H", 0, 0},
        {CSI + "0005;0010f", 4, 9}, // leading zeros
        {CSI + "99;999H", 23, 79},  // clamped to the screen
        {CSI + "10;10H" + CSI + "3A", 6, 9},
        {CSI + "10;10H" + CSI + "A", 8, 9},
        {CSI + "10;10H" + CSI + "0B", 10, 9}, // 0 counts as 1
        {CSI + "10;10H" + CSI + "5C", 9, 14},
        {CSI + "10;10H" + CSI + "20D", 9, 0},
        {CSI + "10;10H" + ESC + "M" + ESC + "D" + ESC + "E", 10, 0},
        {CSI + "1;1H" + CSI + "1BX", 1, 1},
        // Relative moves stop at the margins when they start inside the region.
        {CSI + "5;15r" + CSI + "10;1H" + CSI + "20A", 4, 0},
        {CSI + "5;15r" + CSI + "10;1H" + CSI + "20B", 14, 0},
        {CSI + "5;15r" + CSI + "2;1H" + CSI + "20B", 14, 0},
        {CSI + "5;15r" + CSI + "20;1H" + CSI + "20B", 23, 0},
        // DECSTBM homes the cursor; in origin mode rows count from the top margin and stop at the bottom.
        {CSI + "10;10H" + CSI + "5;15r", 0, 0},
        {CSI + "5;15r" + CSI + "?6h", 4, 0},
        {CSI + "5;15r" + CSI + "?6h" + CSI + "3;7H", 6, 6},
        {CSI + "5;15r" + CSI + "?6h" + CSI + "20;1H", 14, 0},
        {CSI + "5;15r" + CSI + "?6h" + CSI + "?6l", 0, 0},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes.substr(1);
    }
}

TEST(VT100Cursor, ScrollingRegionScrollsOnlyItsLines) {
    VT100Terminal t;
    t.Feed(CSI + "1;1Htop" + CSI + "24;1Hbottom" + CSI + "2;23r" + CSI + "23;1H1\r\n2\r\n3");
    EXPECT_EQ(t.Row(0), "top");
    EXPECT_EQ(t.Row(23), "bottom");
    EXPECT_EQ(t.Row(20), "1");
    EXPECT_EQ(t.Row(22), "3");
    // Reverse index at the top margin scrolls the region down.
    t.Feed(CSI + "2;1H" + ESC + "M");
    EXPECT_EQ(t.Row(21), "1");
    EXPECT_EQ(t.Row(0), "top");
    // A region of one line, or one beyond the screen, is refused.
    t.Feed(CSI + "5;5r" + CSI + "3;30r");
    EXPECT_EQ(t.Page()->m_nTopMargin, 1);
    EXPECT_EQ(t.Page()->m_nBottomMargin, 22);
}

// Every split of a stream into two blocks gives the screen and replies of the whole stream: sequences
// held at the end of a block complete with the next, and the controls inside a sequence run once.
TEST(VT100Output, SplitAtEveryBytePositionGivesTheSameScreen) {
    const std::string stream = CSI + "2J" + CSI + "3;5HA" + CSI + "1;4;7mB" + CSI + "22m" + ESC + "(0qx" +
                               ESC + "(B" + CSI + "1" + "\b" + "0;2" + "\n" + "H" + "C" + ESC + "7" + CSI +
                               "12;1H" + ESC + "8D" + "\x9b" + "6;6H" + "E" + CSI + "6n" + ESC + "#6W" + CSI +
                               "?7l" + CSI + "20C" + "wrapless" + ESC + ")0" + "\x0e" + "a" + "\x0f" + "a";
    VT100Terminal whole;
    whole.Feed(stream);
    const auto expected = Snapshot(whole.Page());
    for (std::size_t split = 1; split < stream.size(); ++split) {
        VT100Terminal t;
        t.Feed(stream.substr(0, split));
        t.Feed(stream.substr(split));
        ASSERT_EQ(Snapshot(t.Page()), expected) << "split at " << split;
        ASSERT_EQ(t.Replies(), whole.Replies()) << "split at " << split;
    }
    VT100Terminal bytewise;
    bytewise.FeedInBlocks(stream, 1);
    EXPECT_EQ(Snapshot(bytewise.Page()), expected);
    EXPECT_EQ(whole.Replies(), CSI + "6;7R");
}

TEST(VT100Output, ControlsInsideAndInterruptedSequences) {
    struct Case {
        std::string bytes;
        std::string row0;
        std::string row1;
    } cases[] = {
        // BEL, BS and CR act inside a sequence; the sequence then completes.
        {"ab" + CSI + "1\a0;2H" + "x", "ab", ""},
        {"abc" + CSI + "\b\b\bCx", "axc", ""},
        {"abc" + CSI + "2\rCx", "abx", ""},
        // CAN and SUB cancel a sequence; what follows is text.
        {"a" + CSI + "1\x18" + "5Hb", "a5Hb", ""},
        {"a" + CSI + "1\x1a" + "5Hb", "a5Hb", ""},
        // ESC starts a new sequence inside one.
        {"a" + CSI + "1" + CSI + "2;1Hb", "a", "b"},
        // NUL and DEL inside are padding: the sequence completes instead of waiting.
        {"a" + CSI +
             std::string("2\0;\x7f"
                         "1Hb",
                         7),
         "a", "b"},
        // Unknown escape sequences are ignored whole, designations with unknown names too.
        {"a" + ESC + "#9b" + ESC + " Xc" + ESC + "(Xd" + ESC + "(%5e", "abcde", ""},
        // Sequences with intermediates or other private markers are not the VT100's.
        {"a" + CSI + "5 qb" + CSI + ">1cc" + CSI + "3:4md", "abcd", ""},
        // Parameters past the tenth are dropped; huge values are capped.
        {CSI + "0;0;0;0;0;0;0;0;0;0;1;1mx" + CSI + "99999999999999999999Cy", "x" + std::string(78, ' ') + "y",
         ""},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Row(0), c.row0) << c.bytes;
        EXPECT_EQ(t.Row(1), c.row1) << c.bytes;
        EXPECT_EQ(t.emulator.GetSavedLength(), 0) << c.bytes;
    }
    VT100Terminal t;
    t.Feed(CSI + "0;0;0;0;0;0;0;0;0;0;1;1mx" + CSI + "99999999999999999999Cy");
    EXPECT_EQ(t.Attr(0, 0) & TE_ATTR_BOLD, 0u);
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 79));
}

TEST(VT100Attributes, SelectGraphicRendition) {
    struct Case {
        std::string sgr;
        DWORD bits;
    } cases[] = {
        {CSI + "1;4;22m", TE_ATTR_UNDERLINED},
        {CSI + "1m" + CSI + "4m" + CSI + "5m" + CSI + "7m",
         TE_ATTR_BOLD | TE_ATTR_UNDERLINED | TE_ATTR_BLINKING | TE_ATTR_REVERSED},
        {CSI + "1;4;5;7m" + CSI + "m", 0},
        {CSI + "1;4;5;7m" + CSI + "0m", 0},
        {CSI + "1;4;5;7m" + CSI + "24;25;27m", TE_ATTR_BOLD},
        {CSI + "2m" + CSI + "8m" + CSI + "31m", 0}, // not VT100 renditions
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(c.sgr + "x");
        EXPECT_EQ(t.Attr(0, 0) & TE_ATTR_VISUAL_MASK & ~TE_ATTR_ERASABLE, c.bits) << c.sgr;
    }
    // DECSCA: protection is the Erasable bit cleared.
    VT100Terminal t;
    t.Feed(CSI + "1\"qa" + CSI + "0\"qb");
    EXPECT_EQ(t.Attr(0, 0) & TE_ATTR_ERASABLE, 0u);
    EXPECT_NE(t.Attr(0, 1) & TE_ATTR_ERASABLE, 0u);
}

TEST(VT100Erase, DisplayAndLine) {
    struct Case {
        std::string bytes;
        std::string screen;
    } cases[] = {
        {CSI + "J", "abc\nd"},
        {CSI + "0J", "abc\nd"},
        {CSI + "1J", "\n  fgh\nijk"},
        {CSI + "2J", ""},
        {CSI + "K", "abc\nd\nijk"},
        {CSI + "1K", "abc\n  fgh\nijk"},
        {CSI + "2K", "abc\n\nijk"},
        {CSI + "00K", "abc\nd\nijk"}, // leading zeros
        {CSI + "2X", "abc\nd  gh\nijk"},
        {CSI + "P", "abc\ndfgh\nijk"},
        {CSI + "X", "abc\nd fgh\nijk"},
        {CSI + "2@", "abc\nd  efgh\nijk"},
        {CSI + "1L", "abc\n\ndefgh\nijk"},
        {CSI + "1M", "abc\nijk"},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed("abc\r\ndefgh\r\nijk" + CSI + "2;2H" + c.bytes);
        EXPECT_EQ(t.Screen(), c.screen) << c.bytes.substr(1);
    }
}

TEST(VT100Modes, KeysNewLineInsertWrapCursorAndKeyboardLock) {
    VT100Terminal t;
    t.Feed(CSI + "?1h");
    EXPECT_EQ(t.keys.Last("UP"), "\033OA");
    EXPECT_EQ(t.keys.Last("LEFT"), "\033OD");
    t.Feed(CSI + "?1l");
    EXPECT_EQ(t.keys.Last("UP"), "\033[A");
    t.Feed(ESC + "=");
    EXPECT_EQ(t.keys.Last("KP0"), "\033Op");
    EXPECT_EQ(t.keys.Last("KPMINUS"), "\033Om");
    EXPECT_EQ(t.keys.Last("KPENTER"), "\033OM");
    t.Feed(ESC + ">");
    EXPECT_EQ(t.keys.Last("KP7"), "7");
    EXPECT_EQ(t.keys.Last("KPENTER"), "\r");
    EXPECT_EQ(t.keys.Last("PF4"), "\033OS");
    EXPECT_EQ(t.keys.flags.back(), 1u);

    t.Feed(CSI + "20h");
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_LF_IS_CRLF);
    EXPECT_EQ(t.data->m_nTransmitNewLineMode, 2);
    t.Feed("ab\ncd");
    EXPECT_EQ(t.Row(1), "cd");
    t.Feed(CSI + "20l");
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_AS_RECEIVED);

    t.Feed(CSI + "1;1H" + CSI + "4h" + "XY" + CSI + "4l" + "Z");
    EXPECT_EQ(t.Row(0), "XYZb");
    t.Feed(CSI + "?25l");
    EXPECT_EQ(t.data->GetNoCursor(), 1);
    t.Feed(CSI + "?25h" + CSI + "2h");
    EXPECT_EQ(t.data->GetNoCursor(), 0);
    EXPECT_EQ(t.data->m_nEmulatorFlag, 1);
    t.Feed(CSI + "2l");
    EXPECT_EQ(t.data->m_nEmulatorFlag, 0);

    // Deferred wrap with auto-wrap on; overwriting the last column with it off.
    t.Feed(CSI + "5;75H" + "123456" + "7");
    EXPECT_EQ(t.Row(4), std::string(74, ' ') + "123456");
    EXPECT_EQ(t.Row(5), "7");
    t.Feed(CSI + "?7l" + CSI + "8;75H" + "1234567");
    EXPECT_EQ(t.Row(7), std::string(74, ' ') + "123457");
}

TEST(VT100Modes, ColumnsAndReverseScreen) {
    VT100Terminal t;
    t.Feed("text" + CSI + "5;20r" + CSI + "?3h");
    EXPECT_EQ(t.Page()->m_nColumns, 132);
    EXPECT_EQ(t.Screen(), "");
    EXPECT_EQ(t.Page()->m_nTopMargin, 0);
    EXPECT_EQ(t.Page()->m_nBottomMargin, 23);
    t.Feed(CSI + "?3l");
    EXPECT_EQ(t.Page()->m_nColumns, 80);

    const DWORD fore = t.Page()->m_dwDefaultFore;
    const DWORD back = t.Page()->m_dwDefaultBack;
    t.Feed("x" + CSI + "?5h");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->GetForeColour(0), back);
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(23)->GetBackColour(79), fore);
    EXPECT_EQ(t.Page()->m_dwDefaultFore, back);
    t.Feed(CSI + "?5h"); // already reversed: nothing changes
    EXPECT_EQ(t.Page()->m_dwDefaultFore, back);
    t.Feed(CSI + "?5l");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->GetForeColour(0), fore);
    EXPECT_EQ(t.Page()->m_dwDefaultBack, back);
}

TEST(VT100Reports, DeviceAttributesStatusAndCursorPosition) {
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {CSI + "c", CSI + "?1;0c"},
        {CSI + "0c", CSI + "?1;0c"},
        {ESC + "Z", CSI + "?1;0c"},
        {CSI + ">c", ""}, // a VT220 request
        {CSI + "5n", CSI + "0n"},
        {CSI + "7;12H" + CSI + "6n", CSI + "7;12R"},
        {CSI + "5;10r" + CSI + "?6h" + CSI + "2;3H" + CSI + "6n", CSI + "2;3R"}, // from the top margin
        {"\x9b" + std::string("6n"), CSI + "1;1R"},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(c.request);
        EXPECT_EQ(t.Replies(), c.reply) << c.request.substr(1);
    }
}

TEST(VT100CharacterSets, DesignationInvocationAndSavedCursor) {
    VT100Terminal t;
    t.Feed(ESC + "(K" + "[\\]{|}~" + ESC + "(0" + "lqkx" + ESC + "(B" + "[");
    const std::u16string row0(
        reinterpret_cast<const char16_t*>(t.Page()->GetCurrentLineInfo(0)->GetCharsPointer()), 12);
    EXPECT_EQ(row0, u"ÄÖÜäöüß┌─┐│[");
    EXPECT_EQ(t.data->m_strCharacterSetText, "B");

    // SO and SI switch between G1 and G0; ESC ) 1 puts ASCII into G1.
    t.Feed("\r\n" + ESC + ")0" + "\x0e" + "q" + "\x0f" + "q" + ESC + ")1" + "\x0e" + "q");
    EXPECT_EQ(t.Char(1, 0), 0x2500);
    EXPECT_EQ(t.Char(1, 1), 'q');
    EXPECT_EQ(t.Char(1, 2), 'q');
    EXPECT_EQ(t.data->m_strCharacterSetText, "1");
    t.Feed("\x0f");

    // ESC 7 keeps position, attributes and the invoked set; ESC 8 brings them back.
    t.Feed(CSI + "5;5H" + CSI + "1m" + ESC + "(0" + ESC + "7" + CSI + "m" + ESC + "(B" + CSI + "1;1H" + ESC +
           "8" + "q");
    EXPECT_EQ(t.Char(4, 4), 0x2500);
    EXPECT_NE(t.Attr(4, 4) & TE_ATTR_BOLD, 0u);
    EXPECT_EQ(t.Cursor(), std::make_pair(4, 5));

    // Typed characters go back through G0.
    EXPECT_EQ(t.data->Uni2Key(0x2500), 'q');
}

TEST(VT100CharacterSets, SharedByEverySessionOfTheEmulator) {
    VT100Terminal first;
    CTeData second(nullptr, nullptr, 61000, 1);
    second.m_pEmulator = &first.emulator;
    first.emulator.InitialiseTerminal(&second);
    first.Feed(ESC + "(0");
    std::string bytes = "q";
    first.emulator.CheckOutput(&second, reinterpret_cast<BYTE*>(bytes.data()), 1);
    EXPECT_EQ(second.GetCurrentPage()->GetCurrentLineInfo(0)->GetChar(0), 0x2500);
}

TEST(VT100Screen, LineSizeAlignmentAndTabs) {
    VT100Terminal t;
    t.Feed("abcdef" + ESC + "#6");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->m_nLineType, TE_LINE_DOUBLE_WIDTH);
    EXPECT_EQ(t.Row(0), "aabbccddeeff");
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 12));
    t.Feed(ESC + "#5");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->m_nLineType, TE_LINE_SINGLE);
    EXPECT_EQ(t.Row(0), "abcdef");
    t.Feed("\r\n" + ESC + "#3" + "\r\n" + ESC + "#4");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(1)->m_nLineType, TE_LINE_DOUBLE_BOTH_TOP);
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(2)->m_nLineType, TE_LINE_DOUBLE_BOTH_BOTTOM);

    t.Feed(CSI + "5;5r" + ESC + "#8");
    EXPECT_EQ(t.Row(0), std::string(80, 'E'));
    EXPECT_EQ(t.Row(23), std::string(80, 'E'));
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 0));

    VT100Terminal tabs;
    tabs.Feed("\tA" + CSI + "3g" + CSI + "1;4H" + ESC + "H" + CSI + "1;12H" + ESC + "H" + "\r\tB\tC" + CSI +
              "1;4H" + CSI + "g" + "\r\tD");
    EXPECT_EQ(tabs.Row(0), "   B    A  D");
}

TEST(VT100Reset, SoftAndHard) {
    VT100Terminal t;
    t.Feed(CSI + "1;4m" + CSI + "?6h" + CSI + "4h" + CSI + "?7l" + CSI + "20h" + ESC + "(0" + CSI + "3g" +
           "x");
    // DECSTR leaves a print job running (one that also shows what it prints).
    t.data->m_Printer.SetTEPrintingMode(TE_PRINTING_COPY);
    t.Feed(CSI + "!p");
    EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_COPY);
    EXPECT_EQ(t.Screen(), "");
    EXPECT_EQ(t.Page()->m_bOriginMode, 0);
    EXPECT_EQ(t.Page()->m_bInsertMode, 0);
    EXPECT_EQ(t.data->m_bAutoWrap, 1);
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_AS_RECEIVED);
    t.Feed("q\t");
    EXPECT_EQ(t.Char(0, 0), 'q');
    EXPECT_EQ(t.Attr(0, 0) & (TE_ATTR_BOLD | TE_ATTR_UNDERLINED), 0u);
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 79)); // DECSTR keeps the cleared tab stops

    // ESC c also gives the power-up tab stops back; the host gets nothing from it.
    t.Feed(ESC + "c" + "\t");
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 8));
    EXPECT_EQ(t.Replies(), "");

    // The reset command of the program is hard: it stops printing and sends CR LF.
    t.emulator.ResetTerminal(t.data.get(), 1);
    EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    EXPECT_EQ(t.Replies(), "\r\n");
}

TEST(VT100Output, EnginePacketsCountInEightBitFormOnlyWhileEightBitControlsAreOn) {
    VT100Terminal t;
    t.data->m_bIgnore8BitCSI = 1;
    t.Feed("\x9b"
           "0~Zl2\x9c" +
           ESC + "\\");
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 0);
    t.Feed(CSI + "0~Zl2" + ESC + "\\");
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 1);
    t.data->m_bIgnore8BitCSI = 0;
    t.Feed("\x9b"
           "0~Zl0\x9c");
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 0);
}

TEST(VT100Output, ZmodemStartAsksTheDocument) {
    VT100Terminal t;
    t.data->m_bZmodemDetection = 1;
    t.Feed("**\x18"
           "B00000000000000\r\n");
    EXPECT_EQ(t.data->m_bZmodemPromptPending, 1);
    EXPECT_EQ(t.views.Count(TE_HINT_ZMODEM_PROMPT), 1);
    // The announcement a byte per read, as on a serial line, is found all the same; a CAN that turns out
    // to be something else is only a CAN.
    VT100Terminal u;
    u.data->m_bZmodemDetection = 1;
    u.FeedInBlocks("x**\x18"
                   "B00000000000000\r\n",
                   1);
    EXPECT_EQ(u.data->m_bZmodemPromptPending, 1);
    VT100Terminal v;
    v.data->m_bZmodemDetection = 1;
    v.FeedInBlocks("x\x18"
                   "B0y",
                   1);
    EXPECT_EQ(v.data->m_bZmodemPromptPending, 0);
    EXPECT_EQ(v.Row(0), "xB0y");
}

TEST(VT100Input, TypedCharacters) {
    VT100Terminal t;
    BYTE out[16] = {};
    // Sounds go to a file standing in for the sound device.
    SetWaveOutCapture((qrt::test::TestHome() + "/bell.wav").c_str());
    t.emulator.CheckInput(t.data.get(), "aZ\r\x1b\x7f", 5, out);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "aZ\r\x1b\x7f");
    EXPECT_EQ(GetWaveOutCaptureCount(), 0);
    // A character the keyboard's set has no byte for is dropped, with a beep.
    t.emulator.CheckInput(t.data.get(), "a\xe9z", 3, out);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "az");
    EXPECT_EQ(GetWaveOutCaptureCount(), 1);
    // The host's BEL rings the bell and takes no cell.
    t.Feed("a\ab");
    EXPECT_EQ(GetWaveOutCaptureCount(), 2);
    EXPECT_EQ(t.Row(0), "ab");
    SetWaveOutCapture(nullptr);
}

TEST(VT100Output, EightBitTextShowsItsSevenBitCharactersAndDelTakesNoCell) {
    VT100Terminal t;
    t.Feed("\xc1\x7f\xe2" + std::string("\xff") + "c");
    EXPECT_EQ(t.Row(0), "Abc");
}

} // namespace
