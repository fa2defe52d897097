// Real full-screen programs drawn on the VT220 family: dialog and vim run with TERM=vt220, vt320, vt420
// and ti928 under script(1), which records what they write for that terminal type; the recording is fed
// to the matching emulator in blocks of several sizes and the screen must show what the program drew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptRecording.h"
#include "emulations/ti928/CTI928TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt420/CVT420TE.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::OnPath;

// Runs the command on a 24x80 pseudo-terminal of the type under script(1), bounded in time, and
// returns what it wrote there without script's own first and last lines.
std::string Record(const std::string& term, const std::string& command, const fs::path& folder) {
    return qrt::test::RecordUnderScript(term, 24, command, folder / ("typescript-" + term));
}

// Without line graphics in its terminal description (ti928) dialog draws the box with ASCII.
template <class Emulator> void CheckDialog(const std::string& term, bool lineGraphics = true) {
    if (!OnPath("dialog") || !OnPath("script") || !OnPath("timeout"))
        GTEST_SKIP() << "dialog or script is not installed (scripts/setup installs them)";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "curses";
    fs::create_directories(folder);
    const std::string recorded =
        Record(term, "dialog --title Status --infobox \"Hello from dialog\\nsecond line\" 6 30", folder);
    ASSERT_FALSE(recorded.empty());

    qrt::test::VTTerminal<Emulator> whole;
    whole.Feed(recorded);
    // The box is 6 rows by 30 columns, centred on the screen dialog reckons with (the ti928 entry names
    // 25 lines, the others 24): its top row carries the title.
    int top = 0;
    while (top < 20 && whole.Row(top).find("Status") == std::string::npos)
        ++top;
    const int left = static_cast<int>(whole.Row(top).find_first_not_of(' '));
    EXPECT_NEAR(left, (80 - 30) / 2, 1);
    const std::string screen = qrt::test::ScreenText(whole.Page());
    const WORD corner = '+';
    EXPECT_EQ(whole.Char(top, left), lineGraphics ? 0x250C : corner) << screen;
    EXPECT_EQ(whole.Char(top, left + 29), lineGraphics ? 0x2510 : corner) << screen;
    EXPECT_EQ(whole.Char(top + 5, left), lineGraphics ? 0x2514 : corner) << screen;
    EXPECT_EQ(whole.Char(top + 5, left + 29), lineGraphics ? 0x2518 : corner) << screen;
    EXPECT_EQ(whole.Char(top + 2, left), lineGraphics ? 0x2502 : WORD('|')) << screen;
    EXPECT_NE(whole.Row(top).find("Status"), std::string::npos) << screen;
    EXPECT_NE(whole.Row(top + 1).find("Hello from dialog"), std::string::npos) << screen;
    EXPECT_NE(whole.Row(top + 2).find("second line"), std::string::npos) << screen;
    EXPECT_EQ(whole.Row(0), "") << screen;
    EXPECT_EQ(whole.Row(top - 1), "") << screen;
    EXPECT_EQ(whole.Row(whole.Page()->m_nRows - 1), "") << screen; // nothing reaches a status line

    for (std::size_t block : {1u, 7u, 64u, 4096u}) {
        qrt::test::VTTerminal<Emulator> t;
        t.FeedInBlocks(recorded, block);
        EXPECT_EQ(qrt::test::Snapshot(t.Page()), qrt::test::Snapshot(whole.Page()))
            << term << " blocks of " << block;
    }
}

// vim edits a 40-line file far enough down to scroll: every text row must show the file's lines in order,
// the deleted line gone and the inserted one in its place.
template <class Emulator> void CheckVim(const std::string& term) {
    if (!OnPath("vim") || !OnPath("script") || !OnPath("timeout"))
        GTEST_SKIP() << "vim or script is not installed";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / ("vim-" + term);
    fs::create_directories(folder);
    {
        std::ofstream file(folder / "file.txt");
        for (int i = 1; i <= 40; ++i)
            file << "line " << i << " of the file\n";
    }
    const std::string recorded =
        Record(term,
               "cd \"" + folder.string() +
                   "\"; vim -u NONE -N -i NONE -n -c \"normal 35G\" -c \"normal dd\" -c \"normal OINSERTED\" "
                   "-c redraw -c \"sleep 200m\" -c \"qa!\" file.txt",
               folder);
    ASSERT_FALSE(recorded.empty());
    qrt::test::VTTerminal<Emulator> whole;
    whole.Feed(recorded);
    const std::string screen = qrt::test::ScreenText(whole.Page());
    int previous = 0;
    int inserted = -1;
    for (int row = 0; row < 23; ++row) {
        const std::string text = whole.Row(row);
        if (text == "INSERTED") {
            inserted = row;
            continue;
        }
        int number = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "line %d of the file", &number), 1) << row << "\n" << screen;
        if (previous != 0) {
            EXPECT_EQ(number, previous == 34 ? 36 : previous + 1) << row << "\n" << screen;
        }
        previous = number;
    }
    EXPECT_GE(inserted, 0) << screen;
    if (whole.Page()->m_nRows > 24) {
        EXPECT_EQ(whole.Row(24), "") << screen; // the status line stays clear
    }
    for (std::size_t block : {1u, 13u, 4096u}) {
        qrt::test::VTTerminal<Emulator> t;
        t.FeedInBlocks(recorded, block);
        EXPECT_EQ(qrt::test::Snapshot(t.Page()), qrt::test::Snapshot(whole.Page()))
            << term << " blocks of " << block;
    }
}

TEST(CursesOnVTFamily, VimOnVT220) {
    CheckVim<CVT220TE>("vt220");
}

TEST(CursesOnVTFamily, VimOnVT420) {
    CheckVim<CVT420TE>("vt420");
}

TEST(CursesOnVTFamily, VimOnTI928) {
    CheckVim<CTI928TE>("ti928");
}

TEST(CursesOnVTFamily, DialogOnVT220) {
    CheckDialog<CVT220TE>("vt220");
}

TEST(CursesOnVTFamily, DialogOnVT320) {
    CheckDialog<CVT320TE>("vt320");
}

TEST(CursesOnVTFamily, DialogOnVT420) {
    CheckDialog<CVT420TE>("vt420");
}

TEST(CursesOnVTFamily, DialogOnTI928) {
    CheckDialog<CTI928TE>("ti928", false);
}

} // namespace
