// The AT386 console emulation where it differs from the SCO console: remembered colours on the reset of
// renditions, addressing by 0x60 and "d", the cursor shape, wrapping cursor motion, the ignored auto-wrap
// switch, decimal function keys, and the "=" operations it leaves out; and the plug-in's exports.
#include <gtest/gtest.h>

#include <string>

#include "emulations/at386/CAt386Te.h"
#include "emulations/sco/tests/ScoTestSupport.h"
#include "engine/CGenTePage.h"
#include "platform/Module.h"
#include "platform/Resources.h"

namespace {

using qrt::test::PaletteColour;
using At386 = qrt::test::ConsoleTerminal<CAt386Te>;

const std::string ESC = "\033";
const std::string CSI = "\033[";

TEST(At386Output, ALongControlSequenceCutIntoBytesIsReadOnce) {
    qrt::test::ConsoleTerminal<qrt::test::KeptSequenceProbe<CAt386Te>> t;
    // Twelve leading zeros leave the parameters at 10 and 20; H counts rows and columns from 1, so
    // the cursor ends at (9, 19).
    const std::string sequence = CSI + std::string(12, '0') + "10;0020";
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        t.Feed(sequence.substr(i, 1));
        // From index 9 on, each byte fed alone must be added to the kept sequence without the
        // sequence being read again.
        if (i >= 9) {
            EXPECT_TRUE(t.emulator.AddsBytesUnread()) << i;
        }
    }
    t.Feed("H");
    EXPECT_EQ(t.Cursor(), std::make_pair(9, 19));
}

TEST(At386Rendition, ResetBringsBackTheRememberedColoursAnd27KeepsReverse) {
    At386 t;
    // 31;47m changes only the current colours; 0m puts back the pair chosen by = 4 F and = 2 G,
    // console colour 2 being palette entry 10.
    t.Feed(CSI + "=4F" + CSI + "=2G" + CSI + "31;47m" + CSI + "0mX");
    EXPECT_EQ(t.Fore(0, 0), PaletteColour(4)); // console colour 4 again
    EXPECT_EQ(t.Back(0, 0), PaletteColour(10));
    // X, Y and Z land in columns 0, 1 and 2: 27 leaves Y reversed, and of 1;24;25;21 only the bold
    // reaches Z.
    t.Feed(CSI + "7m" + CSI + "27mY" + CSI + "1;24;25;21mZ");
    EXPECT_NE(t.Attr(0, 1) & TE_ATTR_REVERSED, 0u);
    EXPECT_NE(t.Attr(0, 2) & TE_ATTR_BOLD, 0u);
}

TEST(At386Cursor, AddressingShapeAndWrap) {
    struct Case {
        std::string bytes;
        int row;
        int column;
    } cases[] = {
        {CSI + "3;3H" + CSI + "5`", 2, 5}, {CSI + "3;3H" + CSI + "5d", 5, 2},
        {CSI + "3;3H" + CSI + "5G", 2, 4}, // the SCO console's G
        {CSI + "3;80H" + CSI + "C", 2, 0}, // right of the last column reappears at the left edge
        {CSI + "1;1H" + CSI + "A", 23, 0}, {CSI + "5;5H" + "\b\b\b\b\b", 4, 79},
    };
    // CSI 3;3H puts the cursor at (2, 2). Motion wraps: C from column 79 goes to column 0, A from
    // row 0 goes to row 23 of the 24, and five backspaces from (4, 4) end at (4, 79).
    for (const Case& c : cases) {
        At386 t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes.substr(1);
    }
    At386 t;
    t.Feed(CSI + "1c");
    EXPECT_EQ(t.data->GetBlockCursor(), 1);
    t.Feed(CSI + "2c");
    EXPECT_EQ(t.data->GetNoCursor(), 1);
    t.Feed(CSI + "0c");
    EXPECT_EQ(t.data->GetBlockCursor(), 0);
    EXPECT_EQ(t.data->GetNoCursor(), 0);
    // 7 names no shape, so the cursor stays shown.
    t.Feed(CSI + "7c");
    EXPECT_EQ(t.data->GetNoCursor(), 0);
}

TEST(At386Modes, AutoWrapSwitchIsIgnoredWhenTheSettingSaysSo) {
    At386 t;
    t.data->m_bIgnoreAutoWrapMode = 1;
    // With the setting on, only ?7l is dropped; 20h in the same feed still makes a received LF
    // count as CR LF.
    t.Feed(CSI + "?7l" + CSI + "20h");
    EXPECT_EQ(t.data->m_bAutoWrap, 1);
    EXPECT_EQ(t.data->m_nReceiveNewLineMode, TE_NEWLINE_LF_IS_CRLF);
    t.data->m_bIgnoreAutoWrapMode = 0;
    t.Feed(CSI + "?7l");
    EXPECT_EQ(t.data->m_bAutoWrap, 0);
}

TEST(At386Equals, TabsAlwaysAndNoColourReport) {
    At386 t;
    // Even after =2L, 65g shows no character, and the two =M requests get no reply.
    t.Feed(CSI + "=2L" + CSI + "65g" + CSI + "=1M" + CSI + "=0M");
    EXPECT_EQ(t.Row(0), ""); // CSI g stays the tab clear
    EXPECT_EQ(t.Replies(), "");
    EXPECT_EQ(t.emulator.GetClearsTabs(), 1);
    EXPECT_EQ(t.data->GetTerminalType(), "at386");
    EXPECT_EQ(t.data->m_bCursorWrap, 1);
}

TEST(At386FunctionKeys, TwoDigitKeys) {
    At386 t;
    t.Feed(ESC + "Q11'text'" + ESC + "Q3|x|");
    // Cut after the first digit, the collector must wait for the next block to learn whether a
    // second digit follows, rather than take '0' as the delimiter of key 1.
    t.FeedInBlocks(ESC + "Q1", 3);
    t.Feed("0'y'");
    ASSERT_EQ(t.keys.programmed.size(), 3u);
    EXPECT_EQ(t.keys.programmed[0], ESC + "Q11'text'");
    EXPECT_EQ(t.keys.programmed[1], ESC + "Q3|x|");
    EXPECT_EQ(t.keys.programmed[2], ESC + "Q10'y'");
    // Definitions are taken whole and put nothing on the screen.
    EXPECT_EQ(t.Screen(), "");

    struct Case {
        std::string spec;
        int code;
        std::string value;
    } cases[] = {
        {"\033Q11'text'", 13, "text"}, {"\033Q12'text'", -1, "text"}, {"\033Q 0'^a'", 2, "\x01"},
        {"\033Q3|a|", 5, "a"},         {"\033Q'x'", -1, "\033Q'x'"},  {"\033Q99999'x'", -1, "\033Q99999'x'"},
    };
    // A text of another shape, with no key number or a number too long, comes back untouched with
    // -1; ^a becomes the byte 0x01.
    for (const Case& c : cases) {
        CString spec = c.spec;
        EXPECT_EQ(CAt386Te::ProgramTerminalKeyText(spec), c.code) << c.spec;
        EXPECT_EQ(spec, c.value) << c.spec;
    }
}

TEST(At386Plugin, BindsByTerminalTypeWithItsKeyboard) {
    HMODULE module = LoadLibrary("QRTAT386.DLL");
    ASSERT_NE(module, nullptr);
    auto construct =
        reinterpret_cast<CGenTerminal* (*)(CTeData*)>(GetProcAddress(module, MAKEINTRESOURCE(1)));
    ASSERT_NE(construct, nullptr);
    // A null data only returns the shared object, so both exports must give the same pointer.
    EXPECT_EQ(
        reinterpret_cast<CGenTerminal* (*)(CTeData*)>(GetProcAddress(module, "ConstructAt386"))(nullptr),
        construct(nullptr));
    EXPECT_EQ(construct(nullptr)->GetDefaultTermType(), "at386");
    EXPECT_EQ(CTeData::GetDefaultTermType("AT386"), "at386");
    CTeData data;
    ASSERT_EQ(data.OnNewTerminal("QRTAT386.DLL"), 1);
    EXPECT_EQ(data.m_bCursorWrap, 1);

    auto escapeCode = reinterpret_cast<void (*)(int, bool, bool, bool, CString&)>(
        GetProcAddress(module, "GetTerminalEscapeCode"));
    ASSERT_NE(escapeCode, nullptr);
    CString result;
    // Key 13 is F12; the <BS> token of key 24 turns into the backspace byte.
    escapeCode(13, false, false, false, result);
    EXPECT_EQ(result, "\033OA");
    escapeCode(24, false, false, false, result);
    EXPECT_EQ(result, "\b");
    auto program = reinterpret_cast<int (*)(CString&)>(GetProcAddress(module, "ProgramTerminalKey"));
    CString spec = "\033Q1 'x'";
    // Key number 1 becomes key index 3.
    EXPECT_EQ(program(spec), 3);
    EXPECT_NE(FindResource(module, "IDR_DEFAULT", "Keymap"), nullptr);
    FreeLibrary(module);
}

} // namespace
