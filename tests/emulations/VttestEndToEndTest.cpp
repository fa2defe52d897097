// vttest's menus of cursor movements, screen features (scrolling regions with origin mode, 80 and 132
// columns), double-sized characters and VT102 editing (insert and delete of characters and lines, the
// accordion tests) run on a pseudo-terminal against the VT100 emulation. At each of vttest's prompts the
// emulator's screen must be the one a VT102 shows; the screens of a run are compared with golden dumps in
// data/vttest.
//
// QRT_VTTEST_RECORD=<folder> writes the screens and the byte stream of each run there instead of
// comparing, for making the golden dumps (each one checked by eye against what vttest asks to see).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptRecording.h"
#include "VttestSession.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::OnPath;
using qrt::test::ScreenDump;
using qrt::test::VttestSession;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kMenuPrompt = "Enter choice number";
const char* const kReturnPrompt = "Push <RETURN>";

// Runs one menu of vttest to its end; the screens at its prompts, in order, and the stream.
struct MenuRun {
    std::vector<std::string> screens;
    std::string recording;
    bool finished = false;
};

MenuRun RunMenu(int menu, int columns) {
    MenuRun run;
    VttestSession session(24, columns);
    if (session.WaitFor({kMenuPrompt}) != 0)
        return run;
    session.Type(std::to_string(menu) + "\r");
    for (int prompt = 0; prompt < 60; ++prompt) {
        const int seen = session.WaitFor({kReturnPrompt, kMenuPrompt});
        if (seen != 0) {
            run.finished = seen == 1; // back at the main menu: the menu is done
            break;
        }
        run.screens.push_back(ScreenDump(session.Terminal()));
        session.Type("\r");
    }
    run.recording = session.Recording();
    return run;
}

void CheckMenu(int menu, int columns) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    const MenuRun run = RunMenu(menu, columns);
    ASSERT_FALSE(run.screens.empty()) << "vttest showed no prompt";
    EXPECT_TRUE(run.finished) << "vttest did not come back to its menu";
    const std::string name = "menu" + std::to_string(menu) + "-" + std::to_string(columns);
    if (const char* record = std::getenv("QRT_VTTEST_RECORD")) {
        const fs::path folder = fs::path(record) / name;
        fs::create_directories(folder);
        for (std::size_t i = 0; i < run.screens.size(); ++i)
            std::ofstream(folder / (std::to_string(i + 1) + ".screen")) << run.screens[i];
        std::ofstream(folder / "stream.bin", std::ios::binary) << run.recording;
        return;
    }
    const fs::path golden = fs::path(QRT_VTTEST_DATA) / name;
    ASSERT_TRUE(fs::exists(golden)) << golden;
    for (const auto& entry : fs::directory_iterator(golden)) {
        if (entry.path().extension() != ".screen")
            continue;
        const std::size_t index = std::stoul(entry.path().stem().string());
        ASSERT_LE(index, run.screens.size()) << entry.path();
        EXPECT_EQ(run.screens[index - 1], ReadText(entry.path())) << entry.path();
    }
}

TEST(VttestOnVT100, CursorMovements) {
    CheckMenu(1, 80);
}

TEST(VttestOnVT100, ScreenFeaturesWithScrollingRegionsAndOriginMode) {
    CheckMenu(2, 80);
}

TEST(VttestOnVT100, DoubleSizedCharacters) {
    CheckMenu(4, 80);
}

TEST(VttestOnVT100, VT102InsertAndDeleteAt80And132Columns) {
    CheckMenu(8, 80);
}

// Two of the VT100's known bugs that a good terminal does not have: a cursor move from a double-width
// line to a single-width one (bug E, in 132 columns) and wrapping with cursor addressing.
TEST(VttestOnVT100, KnownBugsOfLineSizeAndWrapAreAbsent) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    VttestSession session(24, 80);
    ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0);
    session.Type("9\r");
    ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0);
    for (const char* item : {"5", "7"}) {
        session.Type(std::string(item) + "\r");
        ASSERT_EQ(session.WaitFor({kReturnPrompt}), 0) << item;
        const fs::path golden = fs::path(QRT_VTTEST_DATA) / "menu9-80" / (std::string(item) + ".screen");
        const std::string screen = ScreenDump(session.Terminal());
        if (const char* record = std::getenv("QRT_VTTEST_RECORD")) {
            fs::create_directories(fs::path(record) / "menu9-80");
            std::ofstream(fs::path(record) / "menu9-80" / (std::string(item) + ".screen")) << screen;
        } else {
            EXPECT_EQ(screen, ReadText(golden)) << golden;
        }
        session.Type("\r");
        ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0) << item;
    }
}

// The reports vttest asks for and judges itself: status, cursor position, device attributes and the
// terminal parameters (DECREQTPARM, with both arguments).
TEST(VttestOnVT100, TerminalReportsAreJudgedOK) {
    if (!OnPath("vttest"))
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    VttestSession session(24, 80);
    ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0);
    session.Type("6\r");
    ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0);
    struct Item {
        const char* choice;
        std::vector<std::string> lines;
    } items[] = {
        {"3\r",
         {"Report is: <27> [ 0 n  -- means \"TERMINAL OK\"",
          "Report is: <27> [ 5 ; 1 R  -- OK\n\n\nReport is: <27> [ 5 ; 1 R  -- OK"}},
        {"4\r", {"Report is: <27> [ ? 1 ; 0 c  -- means No options (vanilla VT100)"}},
        {"7\r",
         {"Report is: <27> [ 2 ; 1 ; 1 ; 1 2 0 ; 1 2 0 ; 1 ; 0 x  -- OK",
          "Report is: <27> [ 3 ; 1 ; 1 ; 1 2 0 ; 1 2 0 ; 1 ; 0 x  -- OK"}},
    };
    for (const Item& item : items) {
        session.Type(item.choice);
        ASSERT_EQ(session.WaitFor({kReturnPrompt}), 0) << item.choice;
        const std::string screen = ScreenDump(session.Terminal());
        for (const std::string& line : item.lines)
            EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
        session.Type("\r");
        ASSERT_EQ(session.WaitFor({kMenuPrompt}), 0) << item.choice;
    }
}

} // namespace
