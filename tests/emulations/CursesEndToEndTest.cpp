// A real curses program drawn on the VT100 emulation: dialog runs with TERM=vt100 under script(1),
// which records everything it writes to its terminal; the recording is fed to the emulator in blocks
// of several sizes and the screen must show what the program drew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptRecording.h"
#include "emulations/vt100/tests/VT100TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::OnPath;

// Runs the command line on a 24x80 pseudo-terminal under script(1) and returns what it wrote there,
// without script's own first and last lines. The run is bounded by a time limit.
std::string Record(const std::string& command, const fs::path& folder) {
    return qrt::test::RecordUnderScript("vt100", 24, command, folder / "typescript");
}

TEST(CursesOnVT100, DialogInfoBoxIsDrawnWithLineGraphicsInReverse) {
    if (!OnPath("dialog") || !OnPath("script") || !OnPath("timeout"))
        GTEST_SKIP() << "dialog or script is not installed (scripts/setup installs them)";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "curses";
    fs::create_directories(folder);
    const std::string recorded =
        Record("dialog --title Status --infobox \"Hello from dialog\\nsecond line\" 6 30", folder);
    ASSERT_FALSE(recorded.empty());

    qrt::test::VT100Terminal whole;
    whole.Feed(recorded);
    // The box: 6 rows by 30 columns, centred; dialog draws it with the special-graphics set.
    const int top = (24 - 6) / 2;
    const int left = (80 - 30) / 2;
    const std::string topRow = whole.Row(top);
    ASSERT_GE(topRow.size(), static_cast<std::size_t>(left + 30)) << whole.Screen();
    EXPECT_EQ(whole.Char(top, left), 0x250C) << whole.Screen();
    EXPECT_EQ(whole.Char(top, left + 29), 0x2510);
    EXPECT_EQ(whole.Char(top + 5, left), 0x2514);
    EXPECT_EQ(whole.Char(top + 5, left + 29), 0x2518);
    EXPECT_EQ(whole.Char(top + 2, left), 0x2502);
    EXPECT_NE(topRow.find("Status"), std::string::npos) << topRow;
    EXPECT_NE(whole.Row(top + 1).find("Hello from dialog"), std::string::npos) << whole.Screen();
    EXPECT_NE(whole.Row(top + 2).find("second line"), std::string::npos) << whole.Screen();
    EXPECT_NE(whole.Attr(top + 1, left + 1) & TE_ATTR_REVERSED, 0u);
    // Outside the box the screen is blank.
    EXPECT_EQ(whole.Row(0), "");
    EXPECT_EQ(whole.Row(top - 1), "");

    for (std::size_t block : {1u, 7u, 64u, 4096u}) {
        qrt::test::VT100Terminal t;
        t.FeedInBlocks(recorded, block);
        EXPECT_EQ(qrt::test::Snapshot(t.Page()), qrt::test::Snapshot(whole.Page())) << "blocks of " << block;
    }
}

// The VT100 carries out the editing functions with a count (CSI 1 L); a host that describes the
// terminal as the VT102 (its editing functions) sends the bare forms that terminfo gives, which must do
// the same, as ECMA-48's default count of 1 says.
TEST(HostProgramsOnVT100, BareEditingSequencesActAsWithACountOfOne) {
    if (!OnPath("tput") || !qrt::test::HasTerminfo("vt102"))
        GTEST_SKIP() << "tput or the vt102 terminfo entry is missing (scripts/setup installs them)";
    struct Case {
        const char* capability;
        const char* counted;
        const char* row0;
        const char* row1;
    } cases[] = {
        {"il1", "\033[1L", "", "abc"},
        {"dl1", "\033[1M", "def", ""},
        {"dch1", "\033[1P", "bc", "def"},
    };
    for (const Case& c : cases) {
        std::string bare;
        FILE* tput = popen(("tput -T vt102 " + std::string(c.capability)).c_str(), "r");
        ASSERT_NE(tput, nullptr);
        for (int ch; (ch = std::fgetc(tput)) != EOF;)
            bare += static_cast<char>(ch);
        ASSERT_EQ(pclose(tput), 0) << c.capability;
        ASSERT_EQ(bare.substr(0, 2), "\033[") << c.capability;
        qrt::test::VT100Terminal withBare;
        qrt::test::VT100Terminal withCount;
        withBare.Feed("abc\r\ndef\033[H" + bare);
        withCount.Feed("abc\r\ndef\033[H" + std::string(c.counted));
        EXPECT_EQ(withBare.Row(0), c.row0) << c.capability;
        EXPECT_EQ(withBare.Row(1), c.row1) << c.capability;
        EXPECT_EQ(withBare.Screen(), withCount.Screen()) << c.capability;
    }
}

} // namespace
