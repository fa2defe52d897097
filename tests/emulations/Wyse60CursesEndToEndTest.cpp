// Real curses programs drawn on the Wyse 60 emulation: dialog runs with TERM=wy60 (and wy60-43 after
// "tput reset", which switches the terminal to 43 lines) under script(1), which records everything it
// writes to its terminal; the recording is fed to the emulator in blocks of several sizes and the page
// dialog drew on must show its box. The screen-dump tool binds the emulation by its terminal type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptRecording.h"
#include "emulations/wyse60/tests/Wyse60TestSupport.h"
#include "engine/CGenTePage.h"
#include "platform/Module.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::HasTerminfo;
using qrt::test::OnPath;

// Runs the command line on a pseudo-terminal of the given size under script(1) with the terminal type
// and returns what it wrote there, without script's own first and last lines. Bounded by a time limit.
std::string Record(const std::string& term, int rows, const std::string& command, const fs::path& folder) {
    return qrt::test::RecordUnderScript(term, rows, command, folder / ("typescript-" + term));
}

std::string PageRow(CGenTePage* page, int row) {
    std::string text = qrt::test::RowText(page, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct Case {
    const char* term;
    int rows;
    const char* prepare; // run before dialog
};

class CursesOnWyse60 : public ::testing::TestWithParam<Case> {};

TEST_P(CursesOnWyse60, DialogInfoBoxIsDrawnWithLineGraphicsInReverse) {
    const Case& c = GetParam();
    if (!OnPath("dialog") || !OnPath("script") || !OnPath("timeout") || !OnPath("tput"))
        GTEST_SKIP() << "dialog, script or tput is not installed (scripts/setup installs them)";
    if (!HasTerminfo(c.term))
        GTEST_SKIP() << "no terminfo entry " << c.term << " (scripts/setup installs ncurses-term)";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "curses";
    fs::create_directories(folder);
    const std::string recorded = Record(
        c.term, c.rows,
        std::string(c.prepare) + "dialog --title Status --infobox \"Hello from dialog\\nsecond line\" 6 30",
        folder);
    ASSERT_FALSE(recorded.empty());

    qrt::test::Wyse60Terminal whole;
    whole.Feed(recorded);
    // Leaving, dialog shows display page 1 again; the box stays on page 0. Screen rows begin at row 1.
    EXPECT_EQ(whole.data->m_nCurrentPage, 1);
    CGenTePage* page = whole.data->GetPage(0);
    ASSERT_EQ(page->m_nRows, c.rows + 2);
    const int top = 1 + (c.rows - 6) / 2;
    const int left = (80 - 30) / 2;
    CLineInfo* topLine = page->GetCurrentLineInfo(top);
    EXPECT_EQ(topLine->GetChar(left), 0x250C) << PageRow(page, top);
    EXPECT_EQ(topLine->GetChar(left + 29), 0x2510);
    EXPECT_EQ(page->GetCurrentLineInfo(top + 5)->GetChar(left), 0x2514);
    EXPECT_EQ(page->GetCurrentLineInfo(top + 5)->GetChar(left + 29), 0x2518);
    EXPECT_EQ(page->GetCurrentLineInfo(top + 2)->GetChar(left), 0x2502);
    EXPECT_NE(PageRow(page, top).find("Status"), std::string::npos) << PageRow(page, top);
    EXPECT_NE(PageRow(page, top + 1).find("Hello from dialog"), std::string::npos);
    EXPECT_NE(PageRow(page, top + 2).find("second line"), std::string::npos);
    EXPECT_NE(page->GetCurrentLineInfo(top + 1)->GetAttr(left + 1) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(PageRow(page, top - 1), "");
    EXPECT_EQ(PageRow(page, 1), "");
    // Nothing the program wrote went to the printer or left the screen blanked.
    EXPECT_EQ(whole.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);

    // The same in any block size; the status line is left out, its clock and cursor position are drawn
    // at the end of every block.
    auto screen = [](CGenTePage* p) {
        qrt::test::PageSnapshot s = qrt::test::Snapshot(p);
        s.chars.erase(s.chars.begin());
        s.attrs.erase(s.attrs.begin());
        s.fore.erase(s.fore.begin());
        s.back.erase(s.back.begin());
        return s;
    };
    for (std::size_t block : {1u, 7u, 64u, 4096u}) {
        qrt::test::Wyse60Terminal t;
        t.FeedInBlocks(recorded, block);
        const qrt::test::PageSnapshot a = screen(t.data->GetPage(0));
        const qrt::test::PageSnapshot b = screen(page);
        EXPECT_EQ(a.chars, b.chars) << "blocks of " << block;
        EXPECT_EQ(a.attrs, b.attrs) << "blocks of " << block;
        EXPECT_TRUE(a == b) << "blocks of " << block;
    }
}

// A host's ZMODEM receiver (rz, run by accident or with nothing to receive) sends headers that begin
// with ZDLE, a CAN byte, and ends with a cancel string of CANs. Were a CAN to start pass-through
// printing from the start, everything after it, the shell's output included, would go to the printer
// and the screen would stay as it was: CAN starts printing only once the host enables it (ESC ~ !).
TEST(HostProgramsOnWyse60, AZmodemReceiverLeavesTheScreenShowingOutput) {
    if (!OnPath("rz"))
        GTEST_SKIP() << "rz is not installed (scripts/setup installs lrzsz)";
    std::string recorded;
    FILE* host = popen("rz </dev/null 2>/dev/null; echo after rz", "r");
    ASSERT_NE(host, nullptr);
    for (int c; (c = std::fgetc(host)) != EOF;)
        recorded += static_cast<char>(c);
    pclose(host);
    ASSERT_NE(recorded.find("**\x18"
                            "B01"),
              std::string::npos)
        << "rz sent no ZMODEM header";
    qrt::test::Wyse60Terminal t;
    t.Feed(recorded);
    EXPECT_NE(t.Screen().find("after rz"), std::string::npos) << t.Screen();
    EXPECT_EQ(t.data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
    qrt::test::Wyse60Terminal printing;
    printing.Feed("\x1b~!" + recorded);
    EXPECT_EQ(printing.Screen().find("after rz"), std::string::npos) << "the output went to the printer";
}

// tput labels a function key as terminfo describes it; the shell's output after it is on the screen.
TEST(HostProgramsOnWyse60, FunctionKeyLabelFollowedByOutput) {
    if (!OnPath("script") || !OnPath("timeout") || !OnPath("tput") || !HasTerminfo("wy60"))
        GTEST_SKIP() << "script, tput or the wy60 terminfo entry is missing (scripts/setup installs them)";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "labels";
    fs::create_directories(folder);
    const std::string recorded = Record("wy60", 24, "tput pln 1 Help; echo after label", folder);
    ASSERT_NE(recorded.find("\x1bz0Help\r"), std::string::npos) << recorded;
    for (std::size_t block : {recorded.size(), std::size_t{1}}) {
        qrt::test::Wyse60Terminal t;
        t.FeedInBlocks(recorded, block);
        EXPECT_NE(t.Screen().find("after label"), std::string::npos) << "blocks of " << block << "\n"
                                                                     << t.Screen();
        EXPECT_EQ(t.Row(25).substr(0, 4), "Help") << "blocks of " << block;
    }
}

// The developer tool binds the emulation by the registered terminal type, as the terminal program does.
TEST(ScreenDumpOnWyse60, BindsTerminalTypeWy60) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "screendump";
    fs::create_directories(folder);
    std::ofstream(folder / "stream", std::ios::binary) << "\x1b=%*Hello\x1bG4there\x1bG0";
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtscreendump";
    const std::string line = "'" + tool.string() + "' --type wy60 --attrs '" + (folder / "stream").string() +
                             "' > '" + (folder / "out").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    std::ifstream in(folder / "out", std::ios::binary);
    std::vector<std::string> rows;
    for (std::string row; std::getline(in, row);)
        rows.push_back(row);
    ASSERT_GE(rows.size(), 54u);
    EXPECT_EQ(rows[0].substr(7, 3), "FDX") << "the status line";
    EXPECT_EQ(rows[6], "          Hellothere");
    EXPECT_EQ(rows[27 + 6], std::string(15, '.') + "RRRRR");
    EXPECT_EQ(rows.back(), "cursor: 6,20");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursesOnWyse60,
                         ::testing::Values(Case{"wy60", 24, ""}, Case{"wy60-43", 43, "tput reset; "}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.rows == 24 ? "wy60" : "wy60_43");
                         });

} // namespace
