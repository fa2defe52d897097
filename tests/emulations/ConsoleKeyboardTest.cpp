// The console plug-ins as keyboards: the default key map each carries, read by the key-map library as
// a session reads it, sends what the terminal's terminfo entry says its keys send, and the host's key
// programming reaches the PC key of the key it names.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "keymap/CKeyMapInfo.h"
#include "keymap/tests/KeyMapTestSupport.h"

namespace {

using qrt::test::Sends;

// A terminfo entry's string capabilities as bytes (\E, ^X, \r and plain characters).
std::map<std::string, std::string> Terminfo(const std::string& type) {
    // Runs infocmp -1 so each capability sits on its own line as name=value, then turns the value
    // into raw bytes; the map is empty when infocmp cannot run or prints nothing, which the caller
    // takes as a missing entry.
    std::map<std::string, std::string> capabilities;
    FILE* pipe = popen(("infocmp -1 " + type + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return capabilities;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        const std::size_t start = text.find_first_not_of(" \t");
        const std::size_t equals = text.find('=');
        const std::size_t end = text.rfind(',');
        // Lines with no '=' or no ',' after it are skipped.
        if (start == std::string::npos || equals == std::string::npos || end == std::string::npos ||
            end < equals)
            continue;
        std::string bytes;
        // Decodes the value up to its final comma: \E gives ESC, \r a carriage return, a backslash
        // before any other character keeps that character, and ^X keeps the low five bits of X, so
        // ^H (0x48) gives 0x08 and ^? gives DEL.
        for (std::size_t i = equals + 1; i < end; ++i) {
            if (text[i] == '\\' && text[i + 1] == 'E') {
                bytes += '\x1b';
                ++i;
            } else if (text[i] == '\\' && text[i + 1] == 'r') {
                bytes += '\r';
                ++i;
            } else if (text[i] == '\\' && i + 1 < end) {
                bytes += text[++i];
            } else if (text[i] == '^') {
                ++i;
                bytes += text[i] == '?' ? '\x7f' : static_cast<char>(text[i] & 0x1F);
            } else {
                bytes += text[i];
            }
        }
        // The key is the name between the line's leading whitespace and the '='; a name seen twice
        // keeps its last value.
        capabilities[text.substr(start, equals - start)] = bytes;
    }
    pclose(pipe);
    return capabilities;
}

// One key to press: the scan code and shift and ctrl flags handed to Sends, and the terminfo
// capability whose bytes it must produce.
struct KeyCase {
    UINT scanCode;
    int shift;
    int ctrl;
    const char* capability;
};

void ExpectKeysAsTerminfo(const char* library, const char* keyboard, const char* term,
                          std::initializer_list<KeyCase> keys) {
    SCOPED_TRACE(term);
    const auto terminfo = Terminfo(term);
    // An empty map means infocmp or the entry is missing, so the test skips instead of failing.
    if (terminfo.empty())
        GTEST_SKIP() << "infocmp or the " << term << " entry is missing (scripts/setup installs them)";
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults(library, keyboard));
    EXPECT_EQ(map.GetTermKeyboardTypeName(), keyboard);
    // terminfo.at throws when the entry lacks the named capability, which fails the test rather
    // than comparing with an empty string.
    for (const KeyCase& key : keys)
        EXPECT_EQ(Sends(map, key.scanCode, key.shift, key.ctrl), terminfo.at(key.capability))
            << "scan code " << key.scanCode << " as " << key.capability;
}

TEST(ConsoleKeyboards, ScoConsoleKeysAndFunctionKeyDefinitions) {
    // Function keys come in layers of twelve: scan 59 plain is kf1, shifted kf13, with ctrl kf25,
    // so scan 88 shifted is kf24.
    ExpectKeysAsTerminfo("qrtsco.dll", "SCO ANSI", "scoansi",
                         {{59, 0, 0, "kf1"},
                          {88, 0, 0, "kf12"},
                          {59, 1, 0, "kf13"},
                          {88, 1, 0, "kf24"},
                          {59, 0, 1, "kf25"},
                          {0x148, 0, 0, "kcuu1"},
                          {0x150, 0, 0, "kcud1"},
                          {0x14B, 0, 0, "kcub1"},
                          {0x14D, 0, 0, "kcuf1"},
                          {0x147, 0, 0, "khome"},
                          {0x14F, 0, 0, "kend"},
                          {0x149, 0, 0, "kpp"},
                          {0x151, 0, 0, "knp"},
                          {0x152, 0, 0, "kich1"},
                          {0x153, 0, 0, "kdch1"},
                          {14, 0, 0, "kbs"}});
    // A fresh map from the same defaults, so the key programming below starts from the library's
    // default layout.
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtsco.dll", "SCO ANSI"));
    // The test expects "Q0" to reach scan 59 with ^m sent as a carriage return, and the
    // "|"-delimited string to set shifted scan 60 to ESC [ Z.
    map.ProgramKey("\033Q0'ls^m'", 1);
    map.ProgramKey("\033Q=|^[[Z|", 1);
    EXPECT_EQ(Sends(map, 59), "ls\r");
    EXPECT_EQ(Sends(map, 60, 1), "\033[Z");
}

TEST(ConsoleKeyboards, At386ConsoleKeys) {
    ExpectKeysAsTerminfo("qrtat386.dll", "AT386", "at386",
                         {{59, 0, 0, "kf1"},
                          {68, 0, 0, "kf10"},
                          {88, 0, 0, "kf12"},
                          {0x148, 0, 0, "kcuu1"},
                          {0x14B, 0, 0, "kcub1"},
                          {0x147, 0, 0, "khome"},
                          {0x14F, 0, 0, "kend"},
                          {0x149, 0, 0, "kpp"},
                          {0x151, 0, 0, "knp"},
                          {0x152, 0, 0, "kich1"},
                          {0x153, 0, 0, "kdch1"},
                          {14, 0, 0, "kbs"},
                          {15, 1, 0, "kcbt"}});
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtat386.dll", "AT386"));
    // Programming "Q11" must reach scan 88, the key the first list checks as kf12.
    map.ProgramKey("\033Q11'x'", 1);
    EXPECT_EQ(Sends(map, 88), "x");
}

TEST(ConsoleKeyboards, TVI955KeysAndProgrammingByName) {
    ExpectKeysAsTerminfo("qrttvi95.dll", "TVI955", "tvi955",
                         {{59, 0, 0, "kf1"},
                          {87, 0, 0, "kf11"},
                          {0x148, 0, 0, "kcuu1"},
                          {0x150, 0, 0, "kcud1"},
                          {0x14B, 0, 0, "kcub1"},
                          {0x14D, 0, 0, "kcuf1"},
                          {0x147, 0, 0, "khome"},
                          {0x153, 0, 0, "kdch1"},
                          {0x152, 0, 0, "kich1"},
                          {0x149, 0, 0, "kpp"},
                          {0x151, 0, 0, "knp"},
                          {14, 0, 0, "kbs"},
                          {15, 1, 0, "kcbt"}});
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrttvi95.dll", "TVI955"));
    // This terminal names the key in its programming string; KP5 must reach scan 76 and UP scan
    // 0x148, the code checked above as kcuu1.
    map.ProgramKey("KP5'five'", 1);
    map.ProgramKey("UP'\033A'", 1);
    EXPECT_EQ(Sends(map, 76), "five");
    EXPECT_EQ(Sends(map, 0x148), "\033A");
}

} // namespace
