// Real curses programs drawn on the console emulations: dialog runs with TERM=scoansi, at386 and tvi955
// under script(1), which records everything it writes to its terminal; the recording is fed to the
// emulator in blocks of several sizes and the screen must show the box, the title and the text the
// program drew, in the program's colours where the terminal has colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptRecording.h"
#include "emulations/sco/tests/ScoTestSupport.h"

#include "emulations/at386/CAt386Te.h"
#include "emulations/sco/CScoTE.h"
#include "emulations/tvi955/CTVI955TE.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::HasTerminfo;
using qrt::test::OnPath;

// Runs the command line on a 24x80 pseudo-terminal of the given type under script(1) and returns what
// it wrote there, without script's own first and last lines. The run is bounded by a time limit.
std::string Record(const std::string& term, const std::string& command) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / ("curses-" + term);
    fs::create_directories(folder);
    return qrt::test::RecordUnderScript(term, 24, command, folder / "typescript");
}

const char* const kDialog = "dialog --title Status --infobox \"Hello from dialog\\nsecond line\" 6 30";

bool CanRecord(const std::string& term) {
    return OnPath("dialog") && OnPath("script") && OnPath("timeout") && OnPath("infocmp") &&
           HasTerminfo(term);
}

// The infobox: 6 rows by 30 columns framed with box-drawing characters, where the program placed it
// (curses centres it on the screen it believes the terminal has). Returns the top left corner.
template <typename Terminal> std::pair<int, int> ExpectInfoBox(const Terminal& t) {
    const std::string screen = t.Screen();
    int top = -1;
    int left = -1;
    for (int row = 0; row < 24 && top < 0; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (t.Char(row, column) == 0x250C) {
                top = row;
                left = column;
                break;
            }
        }
    }
    EXPECT_GE(top, 7) << screen;
    EXPECT_LE(top, 10) << screen;
    EXPECT_GE(left, 23) << screen;
    EXPECT_LE(left, 26) << screen;
    if (top < 0 || top + 5 >= 24 || left + 29 >= 80)
        return {0, 0};
    EXPECT_EQ(t.Char(top, left + 29), 0x2510) << screen;
    EXPECT_EQ(t.Char(top + 5, left), 0x2514) << screen;
    EXPECT_EQ(t.Char(top + 5, left + 29), 0x2518) << screen;
    EXPECT_EQ(t.Char(top + 2, left), 0x2502) << screen;
    EXPECT_EQ(t.Char(top + 2, left + 29), 0x2502) << screen;
    EXPECT_EQ(t.Char(top, left + 1), 0x2500) << screen;
    EXPECT_EQ(t.Char(top + 5, left + 1), 0x2500) << screen;
    EXPECT_NE(t.Row(top).find("Status"), std::string::npos) << screen;
    EXPECT_NE(t.Row(top + 1).find("│ Hello from dialog"), std::string::npos) << screen;
    EXPECT_NE(t.Row(top + 2).find("│ second line"), std::string::npos) << screen;
    EXPECT_EQ(t.Row(top - 1).find_first_not_of(' '), std::string::npos) << screen;
    return {top, left};
}

template <typename Terminal> void ExpectSameInBlocks(const std::string& recorded, const Terminal& whole) {
    for (std::size_t block : {1u, 7u, 64u, 4096u}) {
        Terminal t;
        t.FeedInBlocks(recorded, block);
        EXPECT_EQ(qrt::test::Snapshot(t.Page()), qrt::test::Snapshot(whole.Page())) << "blocks of " << block;
    }
}

TEST(CursesOnScoConsole, DialogInfoBoxInColoursWithTheHighBitFont) {
    if (!CanRecord("scoansi"))
        GTEST_SKIP()
            << "dialog, script or the scoansi terminfo entry is missing (scripts/setup installs them)";
    const std::string recorded = Record("scoansi", kDialog);
    ASSERT_FALSE(recorded.empty());
    qrt::test::ConsoleTerminal<CScoTE> whole;
    whole.Feed(recorded);
    const auto [top, left] = ExpectInfoBox(whole);
    // dialog's screen is blue, its box black on light grey (console colours 1, and 0 on 7), its title
    // blue.
    using qrt::test::PaletteColour;
    EXPECT_EQ(whole.Back(0, 0), PaletteColour(16)) << whole.Screen();
    EXPECT_EQ(whole.Back(22, 79), PaletteColour(16));
    EXPECT_EQ(whole.Back(top + 1, left + 5), PaletteColour(22));
    EXPECT_EQ(whole.Fore(top + 1, left + 5), PaletteColour(1));
    EXPECT_EQ(whole.Fore(top, left + 11), PaletteColour(16)); // the "S" of the title
    ExpectSameInBlocks(recorded, whole);
}

TEST(CursesOnAt386Console, DialogInfoBoxInColours) {
    if (!CanRecord("at386"))
        GTEST_SKIP() << "dialog, script or the at386 terminfo entry is missing (scripts/setup installs them)";
    const std::string recorded = Record("at386", kDialog);
    ASSERT_FALSE(recorded.empty());
    qrt::test::ConsoleTerminal<CAt386Te> whole;
    whole.Feed(recorded);
    const auto [top, left] = ExpectInfoBox(whole);
    using qrt::test::PaletteColour;
    EXPECT_EQ(whole.Back(0, 0), PaletteColour(16)) << whole.Screen();
    EXPECT_EQ(whole.Back(top + 1, left + 5), PaletteColour(22));
    EXPECT_EQ(whole.Fore(top + 1, left + 5), PaletteColour(1));
    ExpectSameInBlocks(recorded, whole);
}

// The TVI955 draws with field attributes; a host session starts with the terminal's initialisation
// string (tput is2: attributes that take no cell, normal screen, 80 columns).
TEST(CursesOnTVI955, DialogInfoBoxWithGraphicsSetAndReverseField) {
    if (!CanRecord("tvi955") || !OnPath("tput"))
        GTEST_SKIP()
            << "dialog, script, tput or the tvi955 terminfo entry is missing (scripts/setup installs them)";
    const std::string recorded = Record("tvi955", std::string("tput is2; ") + kDialog);
    ASSERT_FALSE(recorded.empty());
    qrt::test::ConsoleTerminal<CTVI955TE> whole;
    whole.Feed(recorded);
    const auto [top, left] = ExpectInfoBox(whole);
    // dialog asks for the box in reverse: its inside is a reverse field.
    EXPECT_NE(whole.Attr(top + 1, left + 5) & TE_ATTR_REVERSED, 0u) << whole.Screen();
    EXPECT_NE(whole.Attr(top + 4, left + 20) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(whole.Attr(top + 7, left + 5) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(whole.Attr(top - 1, left + 5) & TE_ATTR_REVERSED, 0u);
    ExpectSameInBlocks(recorded, whole);
}

// Hosts address the TVI955's cursor from 1, as its terminal description says: tput's corners land on
// the screen's corners, and nothing lands one row and one column further in.
TEST(HostProgramsOnTVI955, CursorAddressingCountsFromOne) {
    if (!OnPath("script") || !OnPath("timeout") || !OnPath("tput") || !HasTerminfo("tvi955"))
        GTEST_SKIP() << "script, tput or the tvi955 terminfo entry is missing (scripts/setup installs them)";
    const std::string recorded =
        Record("tvi955", "tput clear; tput cup 0 0; printf TL; tput cup 23 70; printf BR; tput cup 5 10");
    ASSERT_NE(recorded.find("\x1b[1;1H"), std::string::npos) << "tput addresses from 1";
    qrt::test::ConsoleTerminal<CTVI955TE> t;
    t.Feed(recorded);
    EXPECT_EQ(t.Row(0), "TL") << t.Screen();
    EXPECT_EQ(t.Row(23), std::string(70, ' ') + "BR") << t.Screen();
    EXPECT_EQ(t.Row(1), "") << t.Screen();
    EXPECT_EQ(t.Cursor(), std::make_pair(5, 10));
}

// tput init, as a host using the TVI955 runs it at login, leaves the screen and the cursor where they were;
// then a highlight is the characters': tput's reverse run shows whole and goes when it is written over
// plainly, as full-screen programs move their highlights.
TEST(HostProgramsOnTVI955, AfterTputInitAHighlightIsItsCharacters) {
    if (!OnPath("script") || !OnPath("timeout") || !OnPath("tput") || !HasTerminfo("tvi955"))
        GTEST_SKIP() << "script, tput or the tvi955 terminfo entry is missing (scripts/setup installs them)";
    const std::string recorded =
        Record("tvi955", "echo motd; tput init; echo after; tput cup 5 4; tput rev; "
                         "printf Apple; tput sgr0; printf \" Banana\"; tput cup 6 4; "
                         "tput rev; printf Cherry; tput sgr0; tput cup 6 4; printf Cherry");
    qrt::test::ConsoleTerminal<CTVI955TE> t;
    t.Feed(recorded);
    EXPECT_EQ(t.Row(0), "motd") << t.Screen();
    EXPECT_EQ(t.Row(1), "after") << t.Screen();
    EXPECT_EQ(t.Row(5), "    Apple Banana") << t.Screen();
    for (int column = 3; column < 16; ++column) {
        const bool apple = column >= 4 && column < 9;
        EXPECT_EQ(t.Page()->GetCurrentLineInfo(5)->GetMapping(column)->Reverse, apple ? 1 : 0) << column;
        EXPECT_EQ(t.Page()->GetCurrentLineInfo(6)->GetMapping(column)->Reverse, 0) << column;
    }
}

} // namespace
