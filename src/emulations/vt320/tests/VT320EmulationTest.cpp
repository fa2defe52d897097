// The VT320 emulation through the engine's output entry: the status line in its three modes, writing to
// it, ANSI colours, the Invisible attribute, and the reports answered byte-exact.
#include <gtest/gtest.h>

#include <string>

#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt320/CVT320TE.h"

namespace {

using Terminal = qrt::test::VTTerminal<CVT320TE>;

using qrt::test::ESC;
using qrt::test::CSI;
const std::string ST = "\033\\";

TEST(VT320StatusLine, HostWritableLineKeepsTheMainCursorAndAttributes) {
    Terminal t;
    ASSERT_EQ(t.Page()->m_nRows, 25);
    t.Feed(CSI + "5;10H" + CSI + "1m" + CSI + "2$~" + CSI + "1$}" + CSI + "7mHello" + CSI + "0$}" + "x");
    EXPECT_EQ(t.Row(24), "Hello");
    EXPECT_NE(t.Attr(24, 0) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(t.Attr(24, 0) & TE_ATTR_BOLD, 0u); // the status line has attributes of its own
    EXPECT_EQ(t.Row(4), "         x");
    EXPECT_NE(t.Attr(4, 9) & TE_ATTR_BOLD, 0u);
    EXPECT_EQ(t.Attr(4, 9) & TE_ATTR_REVERSED, 0u);
    // Writing again continues where the last text ended; a line feed clears the line, never scrolls.
    t.Feed(CSI + "1$}" + " world" + CSI + "0$}");
    EXPECT_EQ(t.Row(24), "Hello world");
    t.Feed(CSI + "1$}" + "\r\nnew" + CSI + "0$}");
    EXPECT_EQ(t.Row(24), "new");
    EXPECT_EQ(t.Row(4), "         x");
    // The main display never reaches the status line.
    t.Feed(CSI + "99;1Hbottom" + "\n\n");
    EXPECT_EQ(t.Row(24), "new");
    EXPECT_EQ(t.Cursor().first, 23);
    t.Feed(CSI + "0$~");
    EXPECT_EQ(t.Row(24), "");
}

TEST(VT320StatusLine, IndicatorLineFollowsTheCursor) {
    Terminal t;
    t.Feed(CSI + "1$~");
    EXPECT_EQ(t.Row(24), " (01,001)");
    t.Feed(CSI + "12;40H");
    EXPECT_EQ(t.Row(24), " (12,040)");
    EXPECT_NE(t.Attr(24, 1) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(t.Cursor(), std::make_pair(11, 39));
    // Writing is refused outside the host-writable mode.
    t.Feed(CSI + "1$}" + "x");
    EXPECT_EQ(t.Row(11), std::string(40, ' ').substr(0, 39) + "x");
}

TEST(VT320Attributes, ColoursAndInvisible) {
    struct Case {
        std::string sgr;
        DWORD fore;
        DWORD back;
    } cases[] = {
        {"31", CodedColour(4), 0},  {"34", CodedColour(16), 0}, {"2;4;1", CodedColour(4), CodedColour(16)},
        {"46", 0, CodedColour(13)}, {"51", CodedColour(5), 0},  {"67", 0, CodedColour(23)},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(CSI + c.sgr + "m");
        if (c.fore != 0) {
            EXPECT_EQ(t.Page()->m_dwCurrentFore, c.fore) << c.sgr;
        }
        if (c.back != 0) {
            EXPECT_EQ(t.Page()->m_dwCurrentBack, c.back) << c.sgr;
        }
    }
    Terminal t;
    // SGR 8 hides and keeps the underline; 28 and 0 show again; 24 ends underlining.
    t.Feed(CSI + "4;8ma" + CSI + "28mb" + CSI + "8mc" + CSI + "0md" + CSI + "4;24me");
    EXPECT_EQ(t.Attr(0, 0) & (TE_ATTR_INVISIBLE | TE_ATTR_UNDERLINED),
              DWORD(TE_ATTR_INVISIBLE | TE_ATTR_UNDERLINED));
    EXPECT_EQ(t.Attr(0, 1) & TE_ATTR_INVISIBLE, 0u);
    EXPECT_NE(t.Attr(0, 2) & TE_ATTR_INVISIBLE, 0u);
    EXPECT_EQ(t.Attr(0, 3) & (TE_ATTR_INVISIBLE | TE_ATTR_UNDERLINED), 0u);
    EXPECT_EQ(t.Attr(0, 4) & TE_ATTR_UNDERLINED, 0u);
    // Colours stay on SGR 0 unless the session asks for them to be reset.
    t.Feed(CSI + "31m" + CSI + "0m");
    EXPECT_EQ(t.Page()->m_dwCurrentFore, CodedColour(4));
    t.data->m_bResetColoursOnAttributeReset = 1;
    t.Feed(CSI + "31m" + CSI + "0m");
    EXPECT_EQ(t.Page()->m_dwCurrentFore, CodedColour(22));
}

TEST(VT320Reports, AnswerByteExact) {
    struct Case {
        std::string setup;
        std::string request;
        std::string reply;
    } cases[] = {
        {"", CSI + "c", CSI + "?63;1;2;6;7;8;9c"},
        {ESC + " G", CSI + ">c", "\x9b>24;12;0c"},
        {CSI + "3;5H", CSI + "1$w", ESC + "P1$u3;5;1;@@@02@BB%5%5" + ST},
        {CSI + "1;4;5;7m" + CSI + "1\"q" + ESC + ")0" + ESC + "n", CSI + "1$w",
         ESC + "P1$u1;1;1;OA@22@B0%5%5" + ST},
        {ESC + " G", CSI + "1$w",
         "\x90"
         "1$u1;1;1;@@@02@BB%5%5\x9c"},
        {CSI + "3g" + CSI + "1;9H" + ESC + "H" + CSI + "1;30H" + ESC + "H", CSI + "2$w",
         ESC + "P2$u9/30" + ST},
        {"", CSI + "2$w", ESC + "P2$u9/17/25/33/41/49/57/65/73" + ST},
        {CSI + "4h", CSI + "4$p", CSI + "4;1$y"},
        {"", CSI + "4$p", CSI + "4;2$y"},
        {CSI + "?1h", CSI + "?1$p", CSI + "?1;1$y"},
        {CSI + "?7l", CSI + "?7$p", CSI + "?7;2$y"},
        {CSI + "?25l", CSI + "?25$p", CSI + "?25;2$y"},
        {"", CSI + "?2$p", CSI + "?2;1$y"},
        {CSI + "1;4m", ESC + "P$qm" + ST, ESC + "P1$r0;1;4m" + ST},
        {CSI + "5;20r", ESC + "P$qr" + ST, ESC + "P1$r5;20r" + ST},
        {CSI + "1\"q", ESC + "P$q\"q" + ST, ESC + "P1$r1\"q" + ST},
        {"", ESC + "P$qx" + ST, ESC + "P0$r" + ST}, // not reported; the request is not echoed
    };
    // The terminal starts with 8-bit controls; the cases ask for 7-bit ones first (S7C1T).
    Terminal fresh;
    fresh.Feed(CSI + "c");
    EXPECT_EQ(fresh.Replies(), "\x9b?63;1;2;6;7;8;9c");
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(ESC + " F" + c.setup);
        t.ClearReplies();
        t.Feed(c.request);
        EXPECT_EQ(t.Replies(), c.reply) << testing::PrintToString(c.setup + c.request);
    }
}

TEST(VT320Reset, HardResetClearsTheHostWritableLine) {
    Terminal t;
    t.Feed(CSI + "2$~" + CSI + "1$}" + "status" + CSI + "5;5H");
    ASSERT_TRUE(t.emulator.IsWritingToStatus());
    t.emulator.ResetTerminal(t.data.get(), 1);
    EXPECT_FALSE(t.emulator.IsWritingToStatus());
    EXPECT_EQ(t.Row(24), "");
    t.Feed("main");
    EXPECT_EQ(t.Row(0), "main");
}

// A new connection's output goes to the main display, where the last host left the cursor; the status
// line keeps its mode and what the last host wrote there.
TEST(VT320Reset, ANewConnectionWritesToTheMainDisplay) {
    Terminal t;
    t.Feed(CSI + "5;5H" + "old" + CSI + "2$~" + CSI + "1$}" + "status");
    t.emulator.ForgetUnfinishedOutput(t.data.get());
    EXPECT_FALSE(t.emulator.IsWritingToStatus());
    t.Feed("new");
    EXPECT_EQ(t.Row(4), "    oldnew");
    EXPECT_EQ(t.Row(24), "status");
    EXPECT_EQ(t.emulator.GetStatusMode(), 2);
}

} // namespace
