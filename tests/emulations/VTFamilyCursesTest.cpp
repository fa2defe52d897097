// Real curses programs drawn on the VT220 family: dialog runs with TERM=vt220, vt320, vt420 and ti928
// under script(1), which records what it writes for that terminal type; the recording is fed to the
// matching emulator in blocks of several sizes and the screen must show what the program drew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "emulations/ti928/CTI928TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt420/CVT420TE.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && fs::exists(fs::path(folder) / program))
            return true;
    }
    return false;
}

// Runs the command on a 24x80 pseudo-terminal of the type under script(1), bounded in time, and
// returns what it wrote there without script's own first and last lines.
std::string Record(const std::string& term, const std::string& command, const fs::path& folder) {
    const fs::path log = folder / ("typescript-" + term);
    const std::string line = "env TERM=" + term +
                             " LANG=C LC_ALL=C timeout 30 script -q -e -c 'stty rows 24 cols 80; " + command +
                             "' --log-out '" + log.string() + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = text.find('\n');
    const std::size_t end = text.rfind("\nScript done");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return std::string();
    return text.substr(begin + 1, end - begin - 1);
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
