// The VT220 emulation through the engine's output entry: the character sets G0-G3 with their shifts,
// national and multinational modes, selective erase, the reports in 7- and 8-bit form, user-defined keys
// and soft fonts, and strings split across reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "emulations/vt220/CVT220TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"

namespace {

using Terminal = qrt::test::VTTerminal<CVT220TE>;

const std::string ESC = "\033";
const std::string CSI = "\033[";
const std::string ST = "\033\\";

TEST(VT220Reports, AnswerByteExactIn8BitUntilTheHostAsksFor7Bit) {
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {CSI + "c", "\x9b?62;1;2;6;7;9c"},
        {CSI + ">c", "\x9b>1;23;0c"},
        {CSI + "?15n", "\x9b?10n"},
        {CSI + "?25n", "\x9b?20n"},
        {CSI + "?26n", "\x9b?27;1n"},
        {CSI + "6n", CSI + "1;1R"}, // the VT100's report, always 7-bit
        {ESC + " F" + CSI + "c", CSI + "?62;1;2;6;7;9c"},
        {ESC + " F" + CSI + ">c", CSI + ">1;23;0c"},
        {ESC + " F" + ESC + " G" + CSI + "c", "\x9b?62;1;2;6;7;9c"},
        {CSI + "62;1\"p" + CSI + "c", CSI + "?62;1;2;6;7;9c"},
        {CSI + "62;1\"p" + CSI + "62;2\"p" + CSI + "c", "\x9b?62;1;2;6;7;9c"},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.keys.programmed.clear();
        t.Feed(c.request);
        EXPECT_EQ(t.Replies(), c.reply) << testing::PrintToString(c.request);
    }
}

TEST(VT220CharacterSets, ShiftsInvokeG0ToG3) {
    struct Case {
        std::string bytes;
        std::string row;
    } cases[] = {
        // G2 holds the supplemental set; SS2 takes one character from it.
        {ESC + "NAA", "\u00c1A"},
        {"\x8e"
         "AA",
         "\u00c1A"},
        {ESC + "+0" + ESC + "Oqq", "\u2500q"}, // SS3 from G3 = line graphics
        {ESC + "*0" + ESC + "nqq" +
             "\x0f"
             "q",
         "\u2500\u2500q"}, // LS2 stays until another shift
        {ESC + "*0" + ESC + "nq" +
             "\x0f"
             "q",
         "\u2500q"},
        {ESC + ")0\x0eq\x0fq", "\u2500q"}, // SO/SI with G1
        {"\xe9", "\u00e9"},                // GR = G2, supplemental
        {ESC + "+0" + ESC +
             "|"
             "\xf1",
         "\u2500"}, // LS3R: GR = G3
        {ESC + ")0" + ESC +
             "~"
             "\xf1",
         "\u2500"}, // LS1R: GR = G1
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(c.bytes);
        std::string row;
        for (int column = 0; column < 80 && t.Char(0, column) != ' '; ++column) {
            const WORD ch = t.Char(0, column);
            if (ch < 0x80) {
                row += static_cast<char>(ch);
            } else if (ch < 0x800) {
                row += static_cast<char>(0xC0 | (ch >> 6));
                row += static_cast<char>(0x80 | (ch & 0x3F));
            } else {
                row += static_cast<char>(0xE0 | (ch >> 12));
                row += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                row += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        EXPECT_EQ(row, c.row) << testing::PrintToString(c.bytes);
    }
}

TEST(VT220CharacterSets, SingleShiftSplitAcrossReadsAndSavedCursorKeepsGR) {
    Terminal t;
    t.Feed(ESC + "N");
    t.Feed("A");
    EXPECT_EQ(t.Char(0, 0), 0xC1);
    // DECSC keeps GL and GR; DECRC brings them back after other shifts.
    t.Feed(ESC + ")0" + ESC + "~" + ESC + "7" + ESC + "}" + ESC +
           "8"
           "\xf1");
    EXPECT_EQ(t.Char(0, 1), 0x2500);
    EXPECT_EQ(t.emulator.GetGRSet(), 1);
}

TEST(VT220CharacterSets, NationalModeAllowsNationalSetsAndMultinationalRestoresGR) {
    Terminal t;
    t.Feed(ESC + "(K[");
    EXPECT_EQ(t.Char(0, 0), '['); // multinational: national sets refused
    t.Feed(CSI + "?42h" + ESC + "(K[");
    EXPECT_EQ(t.Char(0, 1), 0xC4);
    EXPECT_EQ(t.data->m_nNationalMode, 2);
    t.Feed(CSI + "?42l"
                 "\xe9");
    EXPECT_EQ(t.Char(0, 2), 0xE9);
    EXPECT_EQ(t.emulator.GetGRSet(), 2);
    EXPECT_EQ(t.data->m_nNationalMode, 1);
}

TEST(VT220CharacterSets, NationalModeChosenInSettingsUsesTheChosenSetBothWays) {
    Terminal t;
    t.data->m_nNationalMode = 2;
    t.data->m_strCharacterSetText = "K"; // the German set, as the page chooses it for a German layout
    t.emulator.UpdateCharacterSetInfo(t.data.get());
    t.Feed("[}~");
    EXPECT_EQ(t.Char(0, 0), 0xC4);
    EXPECT_EQ(t.Char(0, 1), 0xFC);
    EXPECT_EQ(t.Char(0, 2), 0xDF);
    BYTE out[8];
    EXPECT_EQ(t.emulator.CheckInput(t.data.get(), "\xfc\xdf", 2, out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "}~");
}

TEST(VT220CharacterSets, PreferredSupplementalSetFollowsTheUsersChoice) {
    Terminal t;
    t.Feed(ESC + ")<" +
           "\x0e"
           "\x24");
    EXPECT_EQ(t.Char(0, 0), 0xF000); // DEC leaves 0x24 empty
    t.data->m_strNationalSet = "ISO Latin-1 Supplemental";
    t.emulator.UpdateCharacterSetInfo(t.data.get());
    t.Feed("\x24");
    EXPECT_EQ(t.Char(0, 1), 0xA4);
}

TEST(VT220Erase, SelectiveEraseKeepsProtectedCellsAndPlainEraseDoesNot) {
    struct Case {
        std::string erase;
        std::string row;
    } cases[] = {
        {CSI + "?2J", "   PP   "},
        {CSI + "?K", "ab PP   "},
        {CSI + "1;4H" + CSI + "?0K", "ab PP"},
        {CSI + "1;7H" + CSI + "?1K", "   PP"},
        {CSI + "2J", ""},
        {CSI + "1;1H" + CSI + "K", ""},
    };
    for (const Case& c : cases) {
        Terminal t;
        // "ab" erasable, "PP" protected (DECSCA 1), "pp" erasable again; SGR 0 leaves protection alone.
        t.Feed("ab " + CSI + "1\"q" + CSI + "0mPP" + CSI + "0\"q" + "pp" + CSI + "1;3H");
        t.Feed(c.erase);
        std::string row = t.Row(0);
        EXPECT_EQ(row, c.row.substr(0, c.row.find_last_not_of(' ') + 1)) << testing::PrintToString(c.erase);
    }
}

TEST(VT220Erase, ARestoredCursorBringsBackOnlyTheProtectionThatWasSaved) {
    // DECSCA 1 saved with the cursor comes back with it; a cursor never saved, or saved before a reset,
    // restores plain erasable characters.
    const std::string savedProtected = CSI + "1\"q" + ESC + "7" + CSI + "0\"q";
    struct Case {
        std::string bytes;
        std::string row;
    } cases[] = {
        {ESC + "8" + "x", ""},
        {savedProtected + ESC + "8" + "x", "x"},
        {savedProtected + ESC + "c" + ESC + "8" + "x", ""},
        {savedProtected + CSI + "!p" + ESC + "8" + "x", ""},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(c.bytes + CSI + "?2J");
        EXPECT_EQ(t.Row(0), c.row) << testing::PrintToString(c.bytes);
    }
}

TEST(VT220Keys, UserDefinedKeysProgramTheSessionsKeysAndLock) {
    Terminal t;
    t.Feed(ESC + "P0;1|17/4142;18/61" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "AB");
    EXPECT_EQ(t.keys.Last("F7"), "a");
    EXPECT_EQ(t.keys.Last("F20"), ""); // cleared first
    EXPECT_EQ(t.emulator.GetUDKLock(), 0);
    // A blank between pairs is allowed; lock 0 locks after the string.
    t.Feed(ESC + "P1;0|19/41 42" + ST);
    EXPECT_EQ(t.keys.Last("F8"), "AB");
    EXPECT_EQ(t.emulator.GetUDKLock(), 1);
    t.ClearReplies();
    t.Feed(CSI + "?25n");
    EXPECT_EQ(t.Replies(), "\x9b?21n");
    // Locked: definitions do not get through, and the text after the string shows.
    const std::size_t before = t.keys.programmed.size();
    t.Feed(ESC + "P1;1|17/43" + ST + "x");
    EXPECT_EQ(t.keys.programmed.size(), before);
    EXPECT_EQ(t.Row(0), "x");
    // A string that clears all keys lifts the lock; its definitions are taken.
    t.Feed(ESC + "P0;1|17/43" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "C");
    EXPECT_EQ(t.keys.Last("F8"), "");
    EXPECT_EQ(t.emulator.GetUDKLock(), 0);
    // Absent parameters neither clear nor lock.
    t.Feed(ESC + "P;|18/44" + ST);
    EXPECT_EQ(t.keys.Last("F6"), "C");
    EXPECT_EQ(t.keys.Last("F7"), "D");
    EXPECT_EQ(t.emulator.GetUDKLock(), 0);
}

TEST(VT220Keys, BadDefinitionsRefuseTheRestOfTheString) {
    struct Case {
        std::string definitions;
        std::string f6;
        std::string f7;
    } cases[] = {
        {"17/41;18/434", "A", "(none)"}, // odd digit count
        {"17/41;18/4 3", "A", "(none)"}, // blank inside a pair
        {"17/41;22/43", "A", "(none)"},  // 22 is no key
        {"17/4G", "(none)", "(none)"},   {"17/c8", "\xc8", "(none)"},
        {"17/C8;18/", "\xc8", ""}, // an empty definition empties the key
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(ESC + "P1;1|" + c.definitions + ST + "z");
        EXPECT_EQ(t.keys.Last("F6"), c.f6) << c.definitions;
        EXPECT_EQ(t.keys.Last("F7"), c.f7) << c.definitions;
        EXPECT_EQ(t.Row(0), "z") << c.definitions;
    }
}

TEST(VT220SoftFont, LoadedCharactersRoundTripAndAreDesignatedByName) {
    Terminal t;
    // Two 5-wide characters at position 1 ("!" and "\""): a full left column and a bar in row 9.
    // Sixels are written with \? so that no "??/" reads as a trigraph.
    t.Feed(ESC + "P1;1;1;2{ @~\?\?\?\?/\?\?\?N\?;\?\?\?\?\?/@@@@@" + ST);
    EXPECT_EQ(t.emulator.GetSoftFontName(), " @");
    const CSoftFontChar* first = t.emulator.GetSoftChar(1);
    ASSERT_TRUE(first->IsLoaded());
    EXPECT_EQ(first->GetWidth(), 5);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(first->GetRows()[static_cast<std::size_t>(r)], 0x8000) << r;
    EXPECT_EQ(first->GetRows()[6], 0x1000);
    EXPECT_EQ(first->GetRows()[7], 0x1000);
    EXPECT_EQ(first->GetRows()[8], 0x1000);
    EXPECT_EQ(first->GetRows()[9], 0x1000);
    EXPECT_EQ(t.emulator.GetSoftChar(2)->GetRows()[6], 0xF800);
    EXPECT_FALSE(t.emulator.GetSoftChar(3)->IsLoaded());
    ASSERT_NE(first->GetBitmap(), nullptr);

    t.Feed(ESC + "( @!\"" + ESC + "(B!");
    EXPECT_EQ(t.Char(0, 0), 0xF102);
    EXPECT_EQ(t.Char(0, 1), 0xF103);
    EXPECT_EQ(t.Char(0, 2), '!');
    EXPECT_NE(t.Attr(0, 0) & TE_ATTR_DOWNLOAD, 0u);
    // Width code 1 is refused; a reset forgets the font.
    t.Feed(ESC + "P1;1;1;1{ A~~" + ST);
    EXPECT_EQ(t.emulator.GetSoftFontName(), " @");
    t.Feed(CSI + "!p");
    EXPECT_EQ(t.emulator.GetSoftFontName(), "");
    EXPECT_FALSE(t.emulator.GetSoftChar(1)->IsLoaded());
}

TEST(VT220SoftFont, ManyCharactersStayWithinTheFont) {
    Terminal t;
    std::string sixels;
    for (int i = 0; i < 200; ++i)
        sixels += "~~~~~~~~~~~~/~~~~~~~~~~~~;";
    t.Feed(ESC + "P1;90;1;0{A" + sixels + ST + "x");
    EXPECT_TRUE(t.emulator.GetSoftChar(99)->IsLoaded());
    EXPECT_EQ(t.emulator.GetSoftChar(99)->GetRows()[0], 0xFE00); // 7 columns at most
    EXPECT_EQ(t.Row(0), "x");
}

// Every split of a stream into two reads gives the same screen, keys and replies.
TEST(VT220Output, StringsSplitAtEveryByteGiveTheSameResult) {
    const std::string stream = "a" + ESC + "P1;1|17/4142" + ST + "b" + ESC + "P1;1;1;2{ @~~~~~/?????" +
                               "\x9c" + ESC + "( @!" + ESC + "(B" + ESC + "NA" + CSI + "c" + ESC +
                               "Pq#0;2;0;0;0" + ST + "c";
    Terminal whole;
    whole.Feed(stream);
    ASSERT_EQ(whole.Row(0), "ab\xef\x84\x82\xc3\x81"
                            "c");
    for (std::size_t split = 1; split < stream.size(); ++split) {
        Terminal t;
        t.Feed(stream.substr(0, split));
        t.Feed(stream.substr(split));
        EXPECT_EQ(t.Row(0), whole.Row(0)) << split;
        EXPECT_EQ(t.Replies(), whole.Replies()) << split;
        EXPECT_EQ(t.keys.Last("F6"), "AB") << split;
    }
    Terminal bytewise;
    bytewise.FeedInBlocks(stream, 1);
    EXPECT_EQ(bytewise.Row(0), whole.Row(0));
}

// Operating-system commands (window titles), privacy messages and application program commands are
// consumed to their terminator, BEL included for the first; nothing of them is drawn, wherever the
// host's writes split them.
TEST(VT220Output, ControlStringsAreConsumedAndNotDrawn) {
    const std::string strings[] = {
        ESC + "]0;user@host:~\x07",
        ESC + "]2;title" + ST,
        "\x9d" + std::string("0;title\x9c"),
        "\x9d" + std::string("0;title\x07"),
        ESC + "^private" + ST,
        ESC + "_command" + ST,
        ESC + "]0;cancelled\x18",
    };
    for (const std::string& string : strings) {
        const std::string stream = "a" + string + "$ ";
        Terminal whole;
        whole.Feed(stream);
        EXPECT_EQ(whole.Row(0), "a$") << testing::PrintToString(string);
        for (std::size_t split = 1; split < stream.size(); ++split) {
            Terminal t;
            t.Feed(stream.substr(0, split));
            t.Feed(stream.substr(split));
            EXPECT_EQ(t.Row(0), "a$") << testing::PrintToString(string) << " split at " << split;
        }
    }
    // A new escape sequence ends an unterminated string and is carried out.
    Terminal t;
    t.Feed("a" + ESC + "]0;title" + CSI + "5Cb");
    EXPECT_EQ(t.Row(0), "a     b");
}

// A character written in the last column leaves the wrap pending; every cursor motion and editing
// function cancels it, so the next character lands in the last column of the line it is on.
TEST(VT220Output, MotionAndEditingCancelAPendingWrap) {
    struct Case {
        const char* name;
        std::string between;
        int row;
        int column;
    } cases[] = {
        {"nothing: the wrap happens", "", 2, 0},
        {"LF", "\n", 2, 79},
        {"VT", "\v", 2, 79},
        {"FF", "\f", 2, 79},
        {"IND", ESC + "D", 2, 79},
        {"RI", ESC + "M", 0, 79},
        {"NEL", ESC + "E", 2, 0},
        {"CR", "\r", 1, 0},
        {"BS", "\b", 1, 78},
        {"CUF", CSI + "C", 1, 79},
        {"ICH", CSI + "@", 1, 79},
        {"DCH", CSI + "P", 1, 79},
        {"ECH", CSI + "X", 1, 79},
        {"EL", CSI + "K", 1, 79},
        {"ED", CSI + "J", 1, 79},
        {"DECSEL", CSI + "?K", 1, 79},
        {"IL", CSI + "L", 1, 79},
        {"DL", CSI + "M", 1, 79},
        {"SGR, no motion: the wrap stays pending", CSI + "m", 2, 0},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(CSI + "2H" + std::string(80, 'a') + c.between + "Z");
        EXPECT_EQ(t.Char(c.row, c.column), 'Z') << c.name << "\n" << t.Screen();
        EXPECT_EQ(t.Cursor(), std::make_pair(c.row, std::min(c.column + 1, 79))) << c.name;
    }
}

TEST(VT220Input, TypedCharactersFollowTheEightBitFlag) {
    Terminal t;
    BYTE out[8];
    t.emulator.CheckInput(t.data.get(), "\xe9", 1, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "\xe9");
    t.Feed(CSI + "?42h");
    t.emulator.CheckInput(t.data.get(), "a\x7f", 2, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "a\x7f");
}

// A typed letter goes as the code of the chosen supplemental set, not as its Latin-1 byte: in DEC's set
// 0xFD is ÿ and 0xF7 is œ, and ý and ÷ have no code at all.
TEST(VT220Input, TypedLettersGoAsTheirCodeInTheSupplementalSet) {
    struct Case {
        const char* set;
        std::string typed;
        std::string sent;
    } cases[] = {
        {"DEC Supplemental Graphics", "\xe9\xfc\xff\xfd\xf7\x85", "\xe9\xfc\xfd\x85"},
        {"ISO Latin-1 Supplemental", "\xe9\xfc\xff\xfd\xf7\x85", "\xe9\xfc\xff\xfd\xf7\x85"},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.data->m_strNationalSet = c.set;
        t.emulator.UpdateCharacterSetInfo(t.data.get());
        BYTE out[16] = {};
        const int sent =
            t.emulator.CheckInput(t.data.get(), c.typed.data(), static_cast<int>(c.typed.size()), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(std::max(sent, 0))),
                  c.sent)
            << c.set;
    }
}

} // namespace
