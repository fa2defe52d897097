// vttest's VT220 and VT420 menus run live on a pseudo-terminal against the VT220 and VT420 emulations:
// the screen-display tests (erase character, protected areas with selective erase), the status reports
// and the rectangular-area operations. At each of vttest's prompts the screen must show what vttest
// asks to see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptRecording.h"
#include "VttestSession.h"
#include "emulations/vt220/CVT220TE.h"
#include "emulations/vt420/CVT420TE.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::OnPath;
using qrt::test::ScreenDump;
using qrt::test::VttestSession;

const char* const kMenuPrompt = "Enter choice number";
const char* const kReturnPrompt = "Push <RETURN>";

// Walks vttest's menus to a VT220 test and collects the screens at its prompts until vttest is back at
// a menu.
template <class Emulator = CVT220TE>
std::vector<std::string> RunVT220Test(const std::vector<std::string>& menus) {
    std::vector<std::string> screens;
    VttestSession session(24, 80);
    Emulator emulator;
    qrt::test::VT100Terminal& terminal = session.Terminal();
    terminal.data->m_pEmulator = &emulator;
    emulator.InitialiseTerminal(terminal.data.get());
    for (const std::string& menu : menus) {
        if (session.WaitFor({kMenuPrompt}) != 0)
            return screens;
        session.Type(menu + "\r");
    }
    for (int prompt = 0; prompt < 30; ++prompt) {
        const int seen = session.WaitFor({kReturnPrompt, kMenuPrompt});
        if (seen != 0)
            break;
        screens.push_back(ScreenDump(terminal));
        session.Type("\r");
    }
    if (std::getenv("QRT_VTTEST_SHOW") != nullptr) {
        for (const std::string& screen : screens)
            std::printf("----\n%s", screen.c_str());
    }
    return screens;
}

bool Contains(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(VttestOnVT220, EraseCharacter) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    const std::vector<std::string> screens = RunVT220Test({"11", "1", "2", "3"});
    ASSERT_EQ(screens.size(), 1u);
    // E's with a one-cell gap erased before each diagonal pair of *'s.
    std::istringstream rows(screens[0]);
    std::string row;
    for (int r = 0; r < 19 && std::getline(rows, row); ++r)
        EXPECT_EQ(row, std::string(static_cast<std::size_t>(76 - r), 'E') + " **") << r << "\n" << screens[0];
}

TEST(VttestOnVT220, ProtectedAreasWithSelectiveErase) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    const std::vector<std::string> screens = RunVT220Test({"11", "1", "2", "4"});
    ASSERT_EQ(screens.size(), 3u); // selective erase, then ED/EL and ECH/ICH/DCH around the box
    for (const std::string& screen : screens) {
        std::istringstream rows(screen);
        std::string row;
        for (int r = 0; r < 20 && std::getline(rows, row); ++r) {
            const bool box = r >= 4 && r <= 16;
            EXPECT_EQ(row, box ? std::string(20, ' ') + std::string(41, '*') : std::string()) << r << "\n"
                                                                                              << screen;
        }
    }
}

TEST(VttestOnVT220, ReportingFunctions) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    // The VT220 answers with 8-bit controls, which vttest shows as <155>; the status report is the
    // VT100's, always 7-bit. vttest judges the UDK report only in the DEC form with "?": the plain
    // ESC [ 2 0 n it calls failed.
    const std::string expected[] = {"<155> ? 2 7 ; 1 n  North American/ASCII",
                                    "<27> [ 0 n  Terminal is in good operating",
                                    "<155> ? 1 0 n  Printer ready", "<155> ? 2 0 n  UDKs unlocked"};
    for (const char* status : {"1", "2", "3", "4"}) {
        const std::vector<std::string> screens = RunVT220Test({"11", "1", "1", "1", status});
        ASSERT_EQ(screens.size(), 1u) << status;
        EXPECT_TRUE(Contains(screens[0], expected[status[0] - '1'])) << screens[0];
    }
}

// vttest's VT100 cursor position reports, the second taken in origin mode inside a scrolling region.
TEST(VttestOnVT220, CursorPositionReportsWithAndWithoutOriginMode) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    const std::vector<std::string> screens = RunVT220Test({"6", "3"});
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(
        Contains(screens[0], "Report is: <27> [ 5 ; 1 R  -- OK\n\n\nReport is: <27> [ 5 ; 1 R  -- OK"))
        << screens[0];
}

TEST(VttestOnVT420, RectangularAreas) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    // One row of one screen per operation, as vttest describes it under the screen.
    struct Check {
        const char* test;
        std::size_t screen;
        int row;
        std::string text;
    };
    const std::string edge(4, 'E');
    const Check checks[] = {
        {"8", 1, 7, "    *   **********************************************"}, // copied box, overlapping
        {"8", 1, 13, "    *****                                            *"},
        {"8", 3, 7, "    *GHI**********************************************"}, // copied text
        {"9", 0, 4, edge + std::string(71, ' ') + "EEEEE"},                    // erased rectangle
        {"9", 0, 14, std::string(80, 'E')},
        {"10", 0, 4, "    " + std::string(71, '*')},         // filled rectangle
        {"12", 1, 4, edge + std::string(71, ' ') + "EEEEE"}, // border erased selectively
        {"12", 1, 5, edge + " " + std::string(69, '*') + " EEEEE"},
        {"12", 3, 5, edge + "*" + std::string(69, ' ') + "*EEEEE"}, // inside erased
    };
    std::map<std::string, std::vector<std::string>> runs;
    for (const Check& check : checks) {
        if (runs.find(check.test) == runs.end())
            runs[check.test] = RunVT220Test<CVT420TE>({"11", "3", "6", check.test});
        const std::vector<std::string>& screens = runs[check.test];
        ASSERT_GT(screens.size(), check.screen) << check.test;
        std::istringstream rows(screens[check.screen]);
        std::string row;
        for (int r = 0; r <= check.row; ++r)
            std::getline(rows, row);
        EXPECT_EQ(row, check.text) << check.test << " screen " << check.screen << "\n"
                                   << screens[check.screen];
    }
}

TEST(VttestOnVT420, InsertAndDeleteCharactersWithLeftRightMarginMode) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    // ICH pushes each row's letter to the last column, DCH pulls it to the first.
    const std::vector<std::string> screens = RunVT220Test<CVT420TE>({"11", "3", "3", "2", "12"});
    ASSERT_EQ(screens.size(), 2u);
    std::istringstream inserted(screens[0]);
    std::istringstream deleted(screens[1]);
    std::string row;
    for (int r = 0; r < 20; ++r) {
        const char letter = static_cast<char>('a' + r);
        std::getline(inserted, row);
        ASSERT_EQ(row.size(), 80u) << r << "\n" << screens[0];
        EXPECT_EQ(row[79], letter) << r << "\n" << screens[0];
        std::getline(deleted, row);
        EXPECT_EQ(row, std::string(1, letter)) << r << "\n" << screens[1];
    }
}

TEST(VttestOnVT420, VerticalScrollingStaysBetweenTheLeftAndRightMargins) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    // With DECLRMM and both margins set, IND fills the region from the bottom and RI from the top; the
    // dots right of the region, drawn before, must stay on every row.
    const std::vector<std::string> screens = RunVT220Test<CVT420TE>({"11", "3", "3", "2", "3", "4", "10"});
    ASSERT_EQ(screens.size(), 4u);
    const struct {
        std::size_t screen;
        int row;
        std::string left;
    } expected[] = {
        {1, 0, "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
        {3, 11, "0123456789012345678901234567890123456789"},
    };
    for (const auto& e : expected) {
        std::istringstream rows(screens[e.screen]);
        std::string row;
        for (int r = 0; r < 12; ++r) {
            std::getline(rows, row);
            ASSERT_GE(row.size(), 80u) << r << "\n" << screens[e.screen];
            EXPECT_EQ(row.substr(40), std::string(40, '.')) << r << "\n" << screens[e.screen];
            if (r == e.row)
                EXPECT_EQ(row.substr(0, 40), e.left) << screens[e.screen];
            else
                EXPECT_EQ(row.substr(0, 40), std::string(40, ' ')) << r << "\n" << screens[e.screen];
        }
    }
}

TEST(VttestOnVT420, CursorMovesStayWithinTheLeftAndRightMargins) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    // A box of "*" on the screen's border is overwritten through the margins (the left half of the top
    // half): by cursor controls (9), by CR, HT, LF and FF (10). The right side's "r" lands on the right
    // margin, and the dots right of it stay.
    const std::string middle = "l" + std::string(38, ' ') + "r" + std::string(40, '.');
    for (const char* test : {"9", "10"}) {
        const std::vector<std::string> screens =
            RunVT220Test<CVT420TE>({"11", "3", "2", "3", "4", "5", test});
        ASSERT_EQ(screens.size(), 1u) << test;
        std::istringstream rows(screens[0]);
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row, std::string(40, 'u') + std::string(40, '.')) << test << "\n" << screens[0];
        for (int r = 1; r <= 10; ++r) {
            std::getline(rows, row);
            EXPECT_EQ(row, middle) << test << " row " << r << "\n" << screens[0];
        }
        std::getline(rows, row);
        EXPECT_EQ(row, std::string(40, 'd') + std::string(40, '.')) << test << "\n" << screens[0];
    }
}

} // namespace
