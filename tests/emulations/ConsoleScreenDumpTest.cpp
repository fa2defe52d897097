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
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "console-screendump";
    fs::create_directories(folder);
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtscreendump";
    for (const Case& c : cases) {
        std::ofstream(folder / "in", std::ios::binary) << c.stream;
        const std::string line = "'" + tool.string() + "' --type " + c.type + " '" +
                                 (folder / "in").string() + "' > '" + (folder / "out").string() +
                                 "' 2>/dev/null";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.type;
        std::ifstream in(folder / "out", std::ios::binary);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(out.substr(0, c.screen.size()), c.screen) << c.type;
    }
}

} // namespace
