// What the end-to-end emulation tests use to record real programs: whether a program or a terminal
// description is on the machine, and a program's output for a terminal type recorded under script(1).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace qrt::test {

// Whether a program is in one of the folders of PATH.
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program))
            return true;
    }
    return false;
}

inline bool HasTerminfo(const std::string& term) {
    return std::system(("infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the command line on a pseudo-terminal of rows by 80 with the terminal type under script(1),
// bounded by a time limit, and returns what it wrote there without script's own first and last lines;
// script keeps its recording in log.
inline std::string RecordUnderScript(const std::string& term, int rows, const std::string& command,
                                     const std::filesystem::path& log) {
    const std::string line = "env TERM=" + term + " LANG=C LC_ALL=C timeout 30 script -q -e -c 'stty rows " +
                             std::to_string(rows) + " cols 80; " + command + "' --log-out '" + log.string() +
                             "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = text.find('\n');
    const std::size_t end = text.rfind("\nScript done");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return std::string();
    return text.substr(begin + 1, end - begin - 1);
}

} // namespace qrt::test
