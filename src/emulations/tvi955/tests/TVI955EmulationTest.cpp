// The TVI955 emulation fed through the engine's output entry: its escape table, cursor addressing, the
// clears, visual attributes that occupy a cell, boxes, the graphics set, protected cells, the screen
// colour exchange, parameter bytes that are skipped, the control-sequence parser, control characters,
// key programming and the plug-in's exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "emulations/sco/tests/ScoTestSupport.h"
#include "emulations/tvi955/CTVI955TE.h"
#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "platform/Module.h"
#include "platform/Resources.h"

namespace {

using qrt::test::Snapshot;
using TVI = qrt::test::ConsoleTerminal<CTVI955TE>;

const std::string ESC = "\033";
const std::string CSI = "\033[";

// ESC = with the row and column bytes of a cell.
std::string At(int row, int column) {
    return ESC + "=" + static_cast<char>(0x20 + row) + static_cast<char>(0x20 + column);
}

// A long control sequence arriving a byte per read is read once, when its final byte comes; the controls
// among its parameters act then, once.
TEST(TVI955Output, ALongControlSequenceCutIntoBytesIsReadOnce) {
    qrt::test::ConsoleTerminal<qrt::test::KeptSequenceProbe<CTVI955TE>> t;
    const std::string sequence = CSI + std::string(12, '0') + "10;\r0020";
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        t.Feed(sequence.substr(i, 1));
        if (i >= 9) {
            EXPECT_TRUE(t.emulator.AddsBytesUnread()) << i;
        }
    }
    t.Feed("H");
    EXPECT_EQ(t.Cursor(), std::make_pair(9, 19));
}

TEST(TVI955EscapeTable, IsSortedUniqueAndEveryRowMatches) {
    ASSERT_EQ(CTVI955TE::kEscapeTableRows, 102);
    std::set<std::string> seen;
    CTVI955TE emulator;
    for (int i = 0; i < CTVI955TE::kEscapeTableRows; ++i) {
        const _IOSEQUEUNCE& row = CTVI955TE::kEscapeTable[i];
        std::string data = row.sequence;
        ASSERT_GE(data.size(), 1u);
        EXPECT_LE(data.size(), static_cast<std::size_t>(CTVI955TE::kMaxMatch)) << data;
        EXPECT_TRUE(seen.insert(data).second) << "repeated " << data;
        if (i > 0) {
            EXPECT_LT(std::strcmp(CTVI955TE::kEscapeTable[i - 1].sequence, row.sequence), 0) << data;
        }
        int length = static_cast<int>(data.size());
        EXPECT_EQ(emulator.ParseOutputTable(reinterpret_cast<BYTE*>(data.data()), &length), row.action)
            << data;
        EXPECT_EQ(length, static_cast<int>(data.size())) << data;
    }
}

TEST(TVI955Cursor, Addressing) {
    struct Case {
        std::string bytes;
        int row;
        int column;
        bool wide = false;
    } cases[] = {
        {ESC + "=%(", 5, 8},
        {ESC + "-1%(", 5, 8},
        {ESC + "= ~ ", 0, 80, true},
        {ESC + "= ~ ", 0, 79},
        {ESC + "-2 ~!", 0, 81, true},
        {CSI + "3;4H", 2, 3}, // numbered from 1, as hosts address it
        {CSI + "H", 0, 0},
        {CSI + "10;10H" + CSI + "5A", 8, 9}, // the count is not used
        {CSI + "10;10H" + CSI + "B" + CSI + "9C" + CSI + "D", 10, 9},
        {CSI + "10;10H\x0b\x0c", 8, 10}, // VT up, FF right
        {CSI + "10;10H\x1e", 0, 0},      // RS home
        {CSI + "10;10H\x16\x16", 11, 9}, // SYN down, the Down key's code
    };
    for (const Case& c : cases) {
        TVI t;
        if (c.wide)
            t.Feed(CSI + "=3h");
        t.Feed(c.bytes);
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes.substr(1);
    }
    // On the last line SYN moves nothing and scrolls nothing.
    TVI t;
    t.Feed("top" + CSI + "24;1H" + "x\x16y");
    EXPECT_EQ(t.Row(0), "top");
    EXPECT_EQ(t.Row(23), "xy");
}

TEST(TVI955Output, ClearsEditingAndSkippedParameters) {
    struct Case {
        std::string bytes;
        std::string row0;
        std::string row1;
    } cases[] = {
        {"abcdef\r\nxyz" + ESC + "*", "", ""},
        {"abcdef\r\nxyz" + ESC + "+", "", ""},
        {"abcdef\r\nxyz\x1a", "", ""},
        {"abcdef\r\nxyz" + At(0, 3) + ESC + "y", "abc", ""},
        {"abcdef\r\nxyz" + At(0, 3) + ESC + "t", "abc", "xyz"},
        {"abcdef\r\nxyz" + At(0, 1) + ESC + "W", "acdef", "xyz"},
        {"abcdef\r\nxyz" + At(0, 0) + ESC + "E", "", "abcdef"},
        {"abcdef\r\nxyz" + At(0, 0) + ESC + "R", "xyz", ""},
        {"abcdef" + At(0, 0) + ESC + "q" + "XY" + ESC + "r" + "Z", "XYZbcdef", ""},
        // Parameter bytes that the terminal consumes without showing them.
        {"a" + ESC + "0wxyzb" + ESC + "x123c" + ESC + "{1234d" + ESC + "Zqe", "abcde", ""},
        {"a" + ESC + "^hidden\x19" + "b" + ESC + "_12more\x19" + "c" + ESC + "fline\rd", "abcd", ""},
        {"a" + ESC + "| b" + ESC + "|12x\x19" + "c", "a bc", ""},
        // CAN and SUB cancel a skipped string; the output after them shows.
        {"a" + ESC + "^hid\x18" + "b" + ESC + "_1\x1a" + "c" + ESC + "fline\x18" + "d", "abcd", ""},
        // Ignored sequences leave no trace.
        {"a" + ESC + "!1" + ESC + "DH" + ESC + "~2" + ESC + "[0;1}" + ESC + "S" + "b", "ab", ""},
    };
    for (const Case& c : cases) {
        TVI t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Row(0), c.row0) << c.bytes;
        EXPECT_EQ(t.Row(1), c.row1) << c.bytes;
    }
}

TEST(TVI955VisualAttributes, OccupyACellOrMarkIt) {
    TVI t;
    t.Feed("abcdef" + At(0, 2) + ESC + "G4" + "XY");
    // The attribute cell is blank and protected; the cells after it show reverse; the cursor moved on.
    EXPECT_EQ(t.Row(0), "ab XYf");
    EXPECT_EQ(t.Attr(0, 2) & TE_ATTR_REVERSED, 0u);
    EXPECT_EQ(t.Attr(0, 2) & TE_ATTR_ERASABLE, 0u);
    EXPECT_NE(t.Attr(0, 3) & TE_ATTR_REVERSED, 0u);
    EXPECT_NE(t.Attr(0, 5) & TE_ATTR_REVERSED, 0u);
    EXPECT_NE(t.Attr(5, 0) & TE_ATTR_REVERSED, 0u); // to the end of the page
    // Text written into the field shows the field's appearance.
    EXPECT_EQ(t.Page()->GetCurrentLineInfo(0)->GetMapping(3)->Reverse, 1);
    // An attribute 0 further on ends it.
    t.Feed(At(0, 8) + ESC + "G0");
    EXPECT_EQ(t.Attr(0, 9) & TE_ATTR_REVERSED, 0u);
    EXPECT_NE(t.Attr(0, 7) & TE_ATTR_REVERSED, 0u);
}

// After ESC F1, which hosts' descriptions of the terminal send to set it up, an attribute takes no cell and
// goes with the characters written after it, as full-screen programs draw: a run highlighted by its two
// ends, written plainly again later, shows as written. ESC F0 gives the cells back to the attributes.
TEST(TVI955VisualAttributes, AfterF1TheyAreTheCharacters) {
    TVI t;
    t.Feed("abcdef" + ESC + "F1" + At(0, 2) + ESC + "G8");
    EXPECT_EQ(t.Row(0), "abcdef"); // the cell keeps its character
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 2));
    EXPECT_EQ(t.Attr(0, 3) & TE_ATTR_UNDERLINED, 0u); // nothing already there changes
    t.Feed("Z" + ESC + "G0" + "Y");
    EXPECT_EQ(t.Row(0), "abZYef");
    EXPECT_NE(t.Attr(0, 2) & TE_ATTR_UNDERLINED, 0u);
    EXPECT_EQ(t.Attr(0, 3) & TE_ATTR_UNDERLINED, 0u);

    // nano's key help; a menu whose highlight moves from its first item to its second.
    t.Feed(At(23, 0) + ESC + "G4^G" + ESC + "G0 Help" + At(1, 4) + ESC + "G4Apple" + ESC + "G0" + At(2, 4) +
           "Banana" + At(1, 4) + "Apple" + At(2, 4) + ESC + "G4Banana" + ESC + "G0");
    const auto reversed = [&](int row) {
        std::string shown;
        for (int c = 0; c < 12; ++c)
            shown += t.Page()->GetCurrentLineInfo(row)->GetMapping(c)->Reverse ? 'R' : '.';
        return shown;
    };
    EXPECT_EQ(reversed(23), "RR..........");
    EXPECT_EQ(reversed(1), "............");
    EXPECT_EQ(reversed(2), "....RRRRRR..");

    t.Feed(ESC + "F0" + At(5, 0) + ESC + "G4X");
    EXPECT_EQ(t.Row(5), " X");
    EXPECT_NE(t.Attr(5, 1) & TE_ATTR_REVERSED, 0u);
}

TEST(TVI955Boxes, DrawnFromTheCursor) {
    TVI t;
    t.Feed(ESC + "=\"\"" + ESC + "H%#");
    EXPECT_EQ(t.Row(2), "  ┌────┐");
    EXPECT_EQ(t.Row(3), "  │    │");
    EXPECT_EQ(t.Row(4), "  │    │");
    EXPECT_EQ(t.Row(5), "  └────┘");
    EXPECT_EQ(t.Row(6), "");
    EXPECT_EQ(t.Cursor(), std::make_pair(2, 2));
    EXPECT_NE(t.Attr(2, 2) & TE_ATTR_GRAPHICS, 0u);
    EXPECT_EQ(t.Page()->m_dwInUseAttr & TE_ATTR_GRAPHICS, 0u);

    TVI line;
    line.Feed(At(0, 0) + ESC + "H#!");
    EXPECT_EQ(line.Row(0), "────");
    TVI edge; // columns past the screen are not written
    edge.Feed(At(0, 76) + ESC + "H%\"");
    EXPECT_EQ(edge.Char(0, 76), 0x250C);
    EXPECT_EQ(edge.Char(0, 79), 0x2500);
    EXPECT_EQ(edge.Char(1, 76), 0x2502);
    EXPECT_EQ(edge.Char(2, 79), 0x2500);
}

TEST(TVI955Graphics, ActiveSetAndAttribute) {
    TVI t;
    t.Feed(ESC + "$" + "FKG" + ESC + "%" + "FKG");
    EXPECT_EQ(t.Row(0), "┌─┐FKG");
    EXPECT_EQ(t.emulator.IsGraphicsActive(), 0);
    t.Feed(ESC + "$");
    EXPECT_NE(t.Page()->m_dwInUseAttr & TE_ATTR_GRAPHICS, 0u);
}

TEST(TVI955Protect, CursorMovesOffProtectedCells) {
    TVI t;
    // Attribute cells are protected: in protect mode the cursor does not stay on one.
    t.Feed(At(0, 5) + ESC + "G4" + ESC + "&" + At(0, 5));
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 6));
    t.Feed(ESC + "'" + At(0, 5));
    EXPECT_EQ(t.Cursor(), std::make_pair(0, 5));
    // A clear takes protection away with the cells and ends protect mode.
    t.Feed(ESC + "&" + ESC + "+");
    EXPECT_EQ(t.Page()->m_bProtectMode, 0);
    EXPECT_NE(t.Attr(0, 5) & TE_ATTR_ERASABLE, 0u);
}

TEST(TVI955Screen, ReverseScreenExchangesOnce) {
    TVI t;
    const DWORD fore = t.Page()->m_dwDefaultFore;
    const DWORD back = t.Page()->m_dwDefaultBack;
    t.Feed("x" + ESC + "b" + ESC + "b");
    EXPECT_EQ(t.Fore(0, 0), back);
    EXPECT_EQ(t.Back(0, 0), fore);
    EXPECT_EQ(t.emulator.IsNormalScreen(), 0);
    t.Feed(ESC + "d");
    EXPECT_EQ(t.Fore(0, 0), fore);
    EXPECT_EQ(t.emulator.IsNormalScreen(), 1);
}

TEST(TVI955ControlSequences, ParserEdges) {
    struct Case {
        std::string bytes;
        std::string row0;
        int row;
        int column;
    } cases[] = {
        {"a" + CSI + "2\x18" + "5Hb", "a5Hb", 0, 4},         // CAN cancels
        {"ab" + CSI + "9;9" + ESC + "1;2H", "ab", 0, 1},     // ESC restarts the parameters
        {"abc" + CSI + "1\b;2Hx", "axc", 0, 2},              // a control inside acts once
        {"a" + CSI + std::string("2\b\0;3H", 6), "a", 1, 2}, // NUL after a control does not stall
        {"a" + CSI + "=7l" + CSI + "1;79Hxyz", "a", 0, 79},  // auto-wrap off
    };
    for (const Case& c : cases) {
        TVI t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Row(0).substr(0, c.row0.size()), c.row0) << c.bytes;
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes;
    }
    TVI t;
    t.Feed(CSI + "=2l");
    EXPECT_EQ(t.data->m_bVisualAttributeToEnd, 0);
    t.Feed(CSI + "=3h");
    EXPECT_EQ(t.Page()->m_nColumns, 132);

    // tput init's set-up asks for the 80 columns the screen has: the output after it goes on in place.
    TVI u;
    u.Feed("motd\r\n$ tput init\r\n" + CSI + "=3l" + ESC + "F1" + ESC + "d" + ESC + "G0" + CSI + "=5l" + ESC +
           "%" + ESC + "l" + "$ ");
    EXPECT_EQ(u.Screen(), "motd\n$ tput init\n$");
    EXPECT_EQ(u.Cursor(), std::make_pair(2, 2));
}

// ESC j is the reverse line feed hosts' descriptions of the terminal give (less scrolls back with it):
// the cursor goes up a row, and on the top line the screen moves down under it.
TEST(TVI955Output, ReverseLineFeed) {
    struct Case {
        std::string bytes;
        std::string screen;
        int row;
        int column;
    } cases[] = {
        {"one\r\ntwo\r\nthree" + At(2, 1) + ESC + "jX", "one\ntXo\nthree", 1, 2},
        {"one\r\ntwo" + At(0, 2) + ESC + "jX", "  X\none\ntwo", 0, 3},
        // less going back a line: home, reverse line feed, the line before.
        {"line 2\r\nline 3" + ESC + "=  " + ESC + "jline 1", "line 1\nline 2\nline 3", 0, 6},
    };
    for (const Case& c : cases) {
        TVI t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Screen(), c.screen) << c.bytes;
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, c.column)) << c.bytes;
    }
    // The last line goes off the foot of the screen.
    TVI t;
    t.Feed("top" + CSI + "24;1Hfoot" + ESC + "=  " + ESC + "j");
    EXPECT_EQ(t.Row(1), "top");
    EXPECT_EQ(t.Row(23), "");
}

// Another terminal's private modes ("?", as nano and mc send for bracketed paste) are read whole and
// change nothing, however the read is cut.
TEST(TVI955ControlSequences, OtherTerminalsPrivateModesAreConsumed) {
    const std::string stream =
        "a" + CSI + "?2004h" + "b" + CSI + "?2004l" + "c" + CSI + "?7l" + CSI + "?3h" + CSI + "1;80Hxy";
    for (std::size_t size : {stream.size(), std::size_t{1}, std::size_t{3}}) {
        TVI t;
        t.FeedInBlocks(stream, size);
        EXPECT_EQ(t.Row(0), "abc" + std::string(76, ' ') + "x") << size;
        EXPECT_EQ(t.Row(1), "y") << size;
        EXPECT_EQ(t.Page()->m_nColumns, 80) << size;
    }
}

// Hosts write a line as wide as the screen followed by CR LF, as the terminal's description allows: the
// next line goes on the next row, with no blank row between. A further character wraps.
TEST(TVI955Output, AFullLineAndItsLineEndTakeOneRow) {
    TVI t;
    t.Feed(std::string(80, 'x') + "\r\nnext" + CSI + "5;1H" + std::string(80, 'y') + "z");
    EXPECT_EQ(t.Row(1), "next");
    EXPECT_EQ(t.Row(5), "z");
}

TEST(TVI955Output, SplitAtEveryBytePositionGivesTheSameScreen) {
    const std::string stream = ESC + "*" + ESC + "=\"#A" + ESC + "G4" + "rev" + ESC + "G0" + CSI + "5;6Hx" +
                               ESC + "$FKG" + ESC + "%" + ESC + "= ~#" + ESC + "H$\"" + ESC + "^skip\x19" +
                               "B" + ESC + "_12\x19" + "C" + ESC + ".2" + ESC + "x123" + "D" + CSI +
                               "1\b;1HE";
    TVI whole;
    whole.Feed(stream);
    const auto expected = Snapshot(whole.Page());
    for (std::size_t split = 1; split < stream.size(); ++split) {
        TVI t;
        t.Feed(stream.substr(0, split));
        t.Feed(stream.substr(split));
        ASSERT_EQ(Snapshot(t.Page()), expected) << "split at " << split;
    }
    EXPECT_EQ(whole.Row(0).substr(0, 1), "E") << whole.Screen();
    EXPECT_EQ(whole.Row(2), "   A rev" + std::string(71, ' ') + "└");
    EXPECT_EQ(whole.Row(4), "     x┌─┐");
}

// Everything a cell shows of its field attributes: the attribute word, the appearance (by the attribute
// that maps to it, the terminals' maps being their own), the last invisible/reverse value and the mark.
std::vector<std::string> FieldCells(CGenTePage* page) {
    std::map<const CAttributeMap*, DWORD> attributeOf;
    for (DWORD attr = TE_ATTR_VISUAL_MASK + 1; attr-- > 0;)
        attributeOf[page->GetAttributeMapping(attr)] = attr;
    std::vector<std::string> rows;
    for (int r = 0; r < page->m_nRows; ++r) {
        const CLineInfo& line = *page->GetCurrentLineInfo(r);
        std::string row;
        std::vector<int> marked;
        for (int c = 0; c < page->m_nColumns; ++c) {
            const CCharInfoEx* info = line.GetCharInfoEx(c);
            const auto mapped = attributeOf.find(line.GetMapping(c));
            row += std::to_string(line.GetAttr(c)) + "/" +
                   (mapped == attributeOf.end() ? std::string("?") : std::to_string(mapped->second)) + "/" +
                   std::to_string(info->GetLastAttrInvisibleReverse()) +
                   (info->IsVisualAttribute() ? "v" + std::to_string(info->GetVisualAttribute()) : "") + " ";
            if (info->IsVisualAttribute())
                marked.push_back(c);
        }
        EXPECT_EQ(line.GetVisualColumns(), marked) << "row " << r;
        rows.push_back(row);
    }
    return rows;
}

// Random host streams with field attributes, fed a byte at a time to two terminals: one as it runs, one
// whose lines forget after every byte what they were last filled with, so that every field is filled
// cell by cell. Both show the same, cell for cell.
TEST(TVI955VisualAttributes, RandomStreamsShowTheSameWhateverLinesRememberOfTheirFills) {
    // The first 15 come often; the rest (clears, the fields' extent, out of field mode and back, the
    // screen's colours) now and then.
    const std::vector<std::string> controls = {
        "\r",      "\n",        "\b",        "\t",       ESC + "j",  ESC + "t", ESC + "E", ESC + "R",
        ESC + "W", ESC + "q",   ESC + "r",   ESC + "&",  ESC + "'",  ESC + ")", ESC + "(", ESC + "y",
        ESC + "*", CSI + "=2h", CSI + "=2l", ESC + "F1", ESC + "F0", ESC + "b", ESC + "d"};
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
        std::string stream;
        while (stream.size() < 12000) {
            const int kind = pick(20);
            if (kind < 6) {
                stream += At(pick(24), pick(80));
            } else if (kind < 11) {
                stream += ESC + "G" + "0124815<"[pick(8)];
            } else if (kind < 16) {
                for (int n = 1 + pick(12); n > 0; --n)
                    stream += static_cast<char>('a' + pick(26));
            } else if (pick(4) == 0) {
                stream += controls[static_cast<std::size_t>(pick(static_cast<int>(controls.size())))];
            } else {
                stream += controls[static_cast<std::size_t>(pick(15))];
            }
        }
        TVI remembering;
        TVI forgetting;
        for (const char byte : stream) {
            remembering.Feed(std::string(1, byte));
            forgetting.Feed(std::string(1, byte));
            CGenTePage* page = forgetting.Page();
            for (int r = 0; r < page->m_nRows; ++r)
                page->GetCurrentLineInfo(r)->GetArrayPointerAttrs();
        }
        ASSERT_EQ(Snapshot(remembering.Page()), Snapshot(forgetting.Page()));
        ASSERT_EQ(FieldCells(remembering.Page()), FieldCells(forgetting.Page()));
    }
}

TEST(TVI955Keys, ProgrammingByName) {
    struct Case {
        std::string spec;
        int code;
        std::string value;
    } cases[] = {
        {"kp5'x'", 77, "x"},       {"F6'\033[17~'", 2007, "\033[17~"},
        {"F15'a'", 2019, "a"},     {"Up''", 91, ""},
        {"KPENTER'\r'", 95, "\r"}, {"F5'x'", -1, "x"},
        {"F6'x", -1, "F6'x"},      {"F6", -1, "F6"},
    };
    for (const Case& c : cases) {
        CString spec = c.spec;
        EXPECT_EQ(CTVI955TE::ProgramTerminalKeyText(spec), c.code) << c.spec;
        EXPECT_EQ(spec, c.value) << c.spec;
    }
}

TEST(TVI955Plugin, BindsByTerminalTypeWithItsKeyboard) {
    HMODULE module = LoadLibrary("QRTTVI95.DLL");
    ASSERT_NE(module, nullptr);
    auto construct =
        reinterpret_cast<CGenTerminal* (*)(CTeData*)>(GetProcAddress(module, MAKEINTRESOURCE(1)));
    ASSERT_NE(construct, nullptr);
    EXPECT_EQ(
        reinterpret_cast<CGenTerminal* (*)(CTeData*)>(GetProcAddress(module, "ConstructTVI955"))(nullptr),
        construct(nullptr));
    EXPECT_EQ(CTeData::GetDefaultTermType("TVI955"), "tvi955");
    CTeData data;
    ASSERT_EQ(data.OnNewTerminal("QRTTVI95.DLL"), 1);
    EXPECT_EQ(data.GetTerminalType(), "tvi955");
    EXPECT_EQ(data.m_bVisualAttributesInUse, 1);
    EXPECT_EQ(data.GetCurrentPage()->m_nRows, 24);

    auto escapeCode = reinterpret_cast<void (*)(int, bool, bool, bool, CString&)>(
        GetProcAddress(module, "GetTerminalEscapeCode"));
    ASSERT_NE(escapeCode, nullptr);
    CString result;
    escapeCode(2, false, false, false, result);
    EXPECT_EQ(result, "\x01@\r");
    escapeCode(91, false, false, false, result);
    EXPECT_EQ(result, "\x0b");
    escapeCode(102, false, false, false, result);
    EXPECT_EQ(result, "\x0c");
    auto program = reinterpret_cast<int (*)(CString&)>(GetProcAddress(module, "ProgramTerminalKey"));
    CString spec = "kp5'x'";
    EXPECT_EQ(program(spec), 77);
    EXPECT_EQ(LoadResourceString(module, 77), "5\nKeypad 5\n");
    EXPECT_NE(FindResource(module, "IDB_KEYPAD", RT_BITMAP), nullptr);
    EXPECT_NE(FindResource(module, "IDB_KPLEFT", RT_BITMAP), nullptr);
    FreeLibrary(module);
}

} // namespace
