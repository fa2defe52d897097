// qrtscreendump binds the console emulations by the terminal types hosts know them by, as the terminal
// program binds them from the installation's registry.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Module.h"

namespace {

namespace fs = std::filesystem;

std::string Dump(const std::string& options, const std::string& stream) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "console-screendump";
    fs::create_directories(folder);
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtscreendump";
    std::ofstream(folder / "in", std::ios::binary) << stream;
    const std::string line = "'" + tool.string() + "' " + options + " '" + (folder / "in").string() +
                             "' > '" + (folder / "out").string() + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << options;
    std::ifstream in(folder / "out", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first row of the colours the cells are drawn in.
std::string FirstColourRow(const std::string& dump) {
    const std::size_t at = dump.find("colours:\n");
    if (at == std::string::npos)
        return std::string();
    const std::size_t begin = at + 9;
    return dump.substr(begin, dump.find('\n', begin) - begin);
}

TEST(ConsoleScreenDump, TypesBindTheirEmulations) {
    struct Case {
        const char* type;
        std::string stream;
        std::string screen; // the first rows
    } cases[] = {
        {"scoansi", "\033[12mZDD?\033[10m\r\n\033[=2L\033[66g", "┌──┐\nB\n"},
        {"at386", "\033[2;5H\033[2`x\033[0dy", "   y\n  x\n"},
        {"tvi955", "\033=!#A\033$FKG\033%", "\n   A┌─┐\n"},
    };
    for (const Case& c : cases) {
        const std::string out = Dump(std::string("--type ") + c.type, c.stream);
        EXPECT_EQ(out.substr(0, c.screen.size()), c.screen) << c.type;
    }
}

// Reverse shows the colours the text would have exchanged, whatever renditions came before: after the
// AT386's reset of renditions brings back its remembered colours (white on black, palette entries 22
// and 1), reversed text is black on white, not the exchange of colours a rendition chose earlier.
TEST(ConsoleScreenDump, ReverseExchangesTheColoursInForce) {
    struct Case {
        const char* type;
        std::string stream;
        std::string colours; // the cells S, N and R, then the rest of the row
    } cases[] = {
        // Black on green; the reset takes the remembered colours back; R reversed.
        {"at386", "\033[30;42mS\033[0;10mN\033[7mR", "p1/p10 p22/p1 p1/p22 p22/p1*77"},
        // As tmux leaves it and vim's standout follows.
        {"at386", "\033[32m\033[0;10m\033[34;47m\033[0;10mS\033[7mN\033[0;10mR", "p22/p1 p1/p22 p22/p1*78"},
        // The SCO console's reset keeps the colours: reversed text is the exchange of black on green.
        {"scoansi", "\033[30;42mS\033[0;10mN\033[7mR", "p1/p10*2 p10/p1 p22/p1*77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstColourRow(Dump(std::string("--colours --type ") + c.type, c.stream)), c.colours)
            << c.type << " " << c.stream.substr(1);
}

} // namespace
