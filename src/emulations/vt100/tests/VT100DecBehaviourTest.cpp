// The VT100 against the terminal's documented behaviour where it is easy to get wrong: double-width rows
// (cursor moves, editing, erasing back to single width, the line-size lock), insert mode at the right
// margin, tab stops of a 132-column screen, line feeds below the scrolling region, the parameter request
// and the host's private packet and designations cut off at any byte, and printer-controller mode
// reaching a printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "VT100TestSupport.h"
#include "engine/EngineResources.h"
#include "platform/MessageBox.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"

namespace {

using qrt::test::Snapshot;
using qrt::test::VT100Terminal;

using qrt::test::ESC;
using qrt::test::CSI;

// A double-width row 0 holding "abcdef" (screen "aabbccddeeff"), cursor after it.
std::string WideRow() {
    return CSI + "H" + "abcdef" + ESC + "#6";
}

TEST(VT100DoubleWidth, CursorMovesCountCharactersNotHalves) {
    struct Case {
        std::string bytes;
        int column; // screen column: twice the character position
    } cases[] = {
        {WideRow(), 12},
        {WideRow() + "\b", 10},
        {WideRow() + "\b\b\b\b\b\b\b", 0},
        {WideRow() + CSI + "2D", 8},
        {WideRow() + CSI + "3D" + CSI + "C", 8},
        {WideRow() + CSI + "99C", 78},
        {WideRow() + "\r\t", 16},           // the stop at character 8
        {WideRow() + "\r\t\t\t\t\t\t", 78}, // no stop past character 39: the last character
        {WideRow() + CSI + "1;3H", 4},
        {WideRow() + CSI + "1;3H" + ESC + "7" + CSI + "1;9H" + ESC + "8", 4},
        {WideRow() + CSI + "1;2H" + ESC + "7" + CSI + "2;1H" + ESC + "8", 2},
        // Onto the row from a single-width row: the character position is kept.
        {WideRow() + CSI + "2;5H" + CSI + "A", 8},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(0, c.column)) << c.bytes;
        EXPECT_EQ(t.Cursor().second % 2, 0) << c.bytes;
    }
    // Back on a single-width row the position is the character's.
    VT100Terminal t;
    t.Feed(WideRow() + CSI + "1;5H" + CSI + "B");
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 4));
}

TEST(VT100DoubleWidth, EditingMovesWholeCharacters) {
    struct Case {
        std::string edit;
        std::string row;
    } cases[] = {
        {CSI + "1;2H" + CSI + "@", "aa  bbccddeeff"},
        {CSI + "1;2H" + CSI + "2P", "aaddeeff"},
        {CSI + "1;2H" + CSI + "2X", "aa    ddeeff"},
        {CSI + "1;2H" + CSI + "4h" + "Z", "aaZZbbccddeeff"},
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(WideRow() + c.edit);
        EXPECT_EQ(t.Row(0), c.row) << c.edit;
    }
}

TEST(VT100DoubleWidth, ErasingAWholeLineMakesItSingleWidthAgain) {
    auto type = [](VT100Terminal& t, int row) { return t.Page()->GetCurrentLineInfo(row)->m_nLineType; };
    struct Case {
        std::string erase;
        int row0; // line type of the double-width row 0 afterwards
        int row2; // and of the double-height row 2
    } cases[] = {
        {CSI + "2J", TE_LINE_SINGLE, TE_LINE_SINGLE},
        {ESC + "c", TE_LINE_SINGLE, TE_LINE_SINGLE},
        {ESC + "#8", TE_LINE_SINGLE, TE_LINE_SINGLE},
        {CSI + "?3h", TE_LINE_SINGLE, TE_LINE_SINGLE},
        {CSI + "2;1H" + CSI + "J", TE_LINE_DOUBLE_WIDTH, TE_LINE_SINGLE},
        {CSI + "1;3H" + CSI + "J", TE_LINE_DOUBLE_WIDTH, TE_LINE_SINGLE},
        {CSI + "1;1H" + CSI + "0J", TE_LINE_SINGLE, TE_LINE_SINGLE},
        {CSI + "3;1H" + CSI + "1J", TE_LINE_SINGLE, TE_LINE_DOUBLE_BOTH_TOP},
        {CSI + "2K", TE_LINE_DOUBLE_WIDTH, TE_LINE_DOUBLE_BOTH_TOP}, // erasing in the line keeps its size
    };
    for (const Case& c : cases) {
        VT100Terminal t;
        t.Feed(WideRow() + CSI + "3;1H" + "top" + ESC + "#3" + CSI + "1;1H");
        t.Feed(c.erase);
        EXPECT_EQ(type(t, 0), c.row0) << c.erase;
        EXPECT_EQ(type(t, 2), c.row2) << c.erase;
    }
}

TEST(VT100DoubleWidth, TheLineSizeLockRefusesDoubleSizesOnly) {
    VT100Terminal t;
    t.Page()->m_bLineSizeLock = 1;
    t.Feed("ab" + ESC + "#6" + ESC + "#3");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->m_nLineType, TE_LINE_SINGLE);
    t.Page()->m_bLineSizeLock = 0;
    t.Feed(ESC + "#6");
    t.Page()->m_bLineSizeLock = 1;
    t.Feed(ESC + "#5");
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->m_nLineType, TE_LINE_SINGLE);
    EXPECT_EQ(t.Row(0), "ab");
}

TEST(VT100InsertMode, ThePendingWrapComesFirstAndPushedOffCharactersAreLost) {
    VT100Terminal t;
    t.Feed(CSI + "2;1Hxyz" + CSI + "1;1H" + CSI + "4h" + std::string(79, 'a') + "B" + "C");
    EXPECT_EQ(t.Row(0), std::string(79, 'a') + "B");
    EXPECT_EQ(t.Row(1), "Cxyz");
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
    // Inserting pushes the end of the line off it.
    t.Feed(CSI + "1;1H" + "12");
    EXPECT_EQ(t.Row(0), "12" + std::string(78, 'a'));
}

TEST(VT100Tabs, AWideScreenHasAStopEveryEightColumns) {
    VT100Terminal t;
    t.Feed(CSI + "?3h" + std::string(16, '\t') + "x");
    EXPECT_EQ(t.Page()->m_nColumns, 132);
    EXPECT_EQ(t.Row(0), std::string(128, ' ') + "x");
    // Stops set and cleared past column 80 stay with the screen.
    t.Feed(CSI + "3g" + CSI + "1;101H" + ESC + "H" + "\r\ty");
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 101));
}

TEST(VT100LineFeed, BelowTheScrollingRegionMovesDownToTheLastLine) {
    VT100Terminal t;
    t.Feed(CSI + "5;10r" + CSI + "20;1H" + "a\n" + "b" + CSI + "24;1H" + "c\n\nd");
    EXPECT_EQ(t.Row(19), "a");
    EXPECT_EQ(t.Row(20), " b");
    EXPECT_EQ(t.Row(23), "cd");
    EXPECT_EQ(t.Row(4), ""); // nothing scrolled
}

TEST(VT100Reports, ParameterRequestIsAnsweredAndTextAfterItShown) {
    VT100Terminal t;
    t.Feed(CSI + "0x" + "after" + CSI + "1x" + CSI + "0x" + CSI + "2x");
    EXPECT_EQ(t.Replies(),
              CSI + "2;1;1;120;120;1;0x" + CSI + "3;1;1;120;120;1;0x" + CSI + "2;1;1;120;120;1;0x");
    EXPECT_EQ(t.Row(0), "after");
    // Without its parameter it asks as with 0.
    t.ClearReplies();
    t.Feed(CSI + "x" + "report.txt" + "\x1b\\" + "shown");
    EXPECT_EQ(t.Replies(), CSI + "2;1;1;120;120;1;0x");
    EXPECT_EQ(t.Row(0), "afterreport.txtshown");
}

// Every cut of the stream into blocks, down to a byte per block, gives the screen of the whole stream.
void ExpectSameAtEveryCut(const std::string& stream, const std::function<void(VT100Terminal&)>& check) {
    VT100Terminal whole;
    whole.Feed(stream);
    check(whole);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        VT100Terminal t;
        t.Feed(stream.substr(0, cut));
        t.Feed(stream.substr(cut));
        ASSERT_EQ(Snapshot(t.Page()), Snapshot(whole.Page())) << "cut at " << cut;
        check(t);
    }
    VT100Terminal bytewise;
    bytewise.FeedInBlocks(stream, 1);
    EXPECT_EQ(Snapshot(bytewise.Page()), Snapshot(whole.Page()));
    check(bytewise);
}

TEST(VT100Output, HostPacketsAndDesignationsCutOffAnywhereWaitForTheirRest) {
    ExpectSameAtEveryCut("a" + CSI + "0~Zl2;1" + ESC + "\\" + "b", [](VT100Terminal& t) {
        EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 1);
        EXPECT_EQ(t.Row(0), "ab");
    });
    ExpectSameAtEveryCut("a" + CSI + "0~ZmL;xy;" + "b", [](VT100Terminal& t) { EXPECT_EQ(t.Row(0), "ab"); });
    // Designations the VT100 does not know are consumed whole, their names included.
    ExpectSameAtEveryCut("a" + ESC + ".A" + "b" + ESC + "/A" + "c" + ESC + "- B" + "d",
                         [](VT100Terminal& t) { EXPECT_EQ(t.Row(0), "abcd"); });
}

TEST(VT100Output, ALongUnfinishedSequenceFedAByteAtATimeCompletes) {
    std::string parameters;
    for (int i = 0; i < 20000; ++i)
        parameters += "0;";
    VT100Terminal t;
    t.FeedInBlocks(CSI + parameters + "1m" + "x", 1);
    EXPECT_EQ(t.Row(0), "x");
    EXPECT_EQ(t.Attr(0, 0) & TE_ATTR_BOLD, 0u); // parameters past the tenth are dropped
    EXPECT_EQ(t.emulator.GetSavedLength(), 0);

    // A host text the same way, and one too long to keep, which is given up and shown.
    VT100Terminal u;
    u.FeedInBlocks(CSI + "0~Z=S" + std::string(30000, 'p') + ESC + "x" + ESC + "\\" + "y", 1);
    EXPECT_EQ(u.data->m_strReplyPrefix, std::string(30000, 'p') + ESC + "x");
    EXPECT_EQ(u.Row(0), "y");
    VT100Terminal v;
    v.FeedInBlocks(CSI + std::string(CGenTerminal::kMaxSavedSequence + 10, '1'), 1);
    EXPECT_LT(v.emulator.GetSavedLength(), CGenTerminal::kMaxSavedSequence + 1);
}

class VT100Printer : public ::testing::Test {
protected:
    void SetUp() override {
        folder = qrt::test::TestHome() + "/vt100-printer";
        std::filesystem::create_directories(folder);
        previousHandler = SetMessageBoxHandler([this](HWND, const CString& text, const CString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        previousNotices = SetHostNoticeHandler([this](const CString& text) { notices.push_back(text); });
        qrt::printing::AddFilePrinter("VT100 Host", folder + "/host.prn");
    }
    void TearDown() override {
        qrt::printing::RemoveFilePrinter("VT100 Host");
        SetHostNoticeHandler(previousNotices);
        SetMessageBoxHandler(previousHandler);
    }
    std::string folder;
    std::vector<CString> messages; // boxes
    std::vector<CString> notices;  // told where they take no keys
    MessageBoxHandler previousHandler;
    HostNoticeHandler previousNotices;
};

TEST_F(VT100Printer, ControllerModeSendsTheHostsBytesToThePrinter) {
    VT100Terminal t;
    t.data->m_Printer.m_strPrinterName = "VT100 Host";
    t.data->m_Printer.m_bRawMode = 1;
    t.data->m_Printer.m_byCloseDelay = 0;
    t.Feed("a" + CSI + "5i" + "report\r\n" + CSI + "2J" + "\x9b" + "1m" + "end" + CSI + "4i" + "b");
    EXPECT_EQ(t.Screen(), "ab");
    EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    EXPECT_FALSE(t.data->m_Printer.IsJobOpen());
    // Sequences go to the printer as received, unexecuted; the mode's own end does not.
    EXPECT_EQ(qrt::test::ReadFile(folder + "/host.prn"), "report\r\n" + CSI + "2J" + "\x9b" + "1m" + "end");
    EXPECT_TRUE(messages.empty());
}

// The host's request must not open a box: it would take the session's keyboard.
TEST_F(VT100Printer, WithoutAPrinterTheUserIsToldWithoutABoxAndTheScreenStaysClean) {
    VT100Terminal t;
    t.data->m_Printer.m_strPrinterName = "No Such Printer";
    t.Feed("a" + CSI + "5i" + "lost" + CSI + "4i" + "b");
    EXPECT_EQ(t.Screen(), "ab");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(notices.size(), 1u);
}

} // namespace
