// The VT family's escape table: its order and row lengths (binary search and the match limit depend on
// them), and how the engine's matcher reads it at the end of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "emulations/vt100/CVT100TE.h"

namespace {

int Compare(const char* a, const char* b) {
    return std::strcmp(a, b); // strcmp compares as unsigned char
}

TEST(VT100EscapeTable, IsSortedUniqueAndWithinTheMatchLimit) {
    ASSERT_EQ(CVT100TE::kEscapeTableRows, 323);
    std::set<std::string> seen;
    for (int i = 0; i < CVT100TE::kEscapeTableRows; ++i) {
        const _IOSEQUEUNCE& row = CVT100TE::kEscapeTable[i];
        const std::size_t length = std::strlen(row.sequence);
        EXPECT_GE(length, 1u) << i;
        EXPECT_LE(length, static_cast<std::size_t>(CVT100TE::kMaxMatch)) << row.sequence;
        EXPECT_TRUE(seen.insert(row.sequence).second) << "repeated " << row.sequence;
        if (i > 0) {
            EXPECT_LT(Compare(CVT100TE::kEscapeTable[i - 1].sequence, row.sequence), 0)
                << CVT100TE::kEscapeTable[i - 1].sequence << " before " << row.sequence;
        }
        EXPECT_TRUE((row.action >= 1 && row.action <= 171) || row.action == 9999) << row.sequence;
    }
}

TEST(VT100EscapeTable, MatchesRowsAndWaitsForRowsTheDataMayStillComplete) {
    CVT100TE emulator;
    struct Case {
        std::string data;
        int result;
        int length;
    } cases[] = {
        {"[2J", 4, 3},       {"[?25h", 78, 5}, {"(K", 24, 2},  {"P0!u%5\033\\", 9999, 8},
        {"[1", 999, 0},                                        // "[1$p", "[1m" ... begin with it
        {"[?2", 999, 0},                                       // "[?25h"
        {"[5;10H", -999, 0}, {"#9", -999, 0},  {"[mX", 16, 2}, // the longest complete row wins; the rest is
                                                               // output
    };
    for (const Case& c : cases) {
        std::string bytes = c.data;
        int length = static_cast<int>(bytes.size());
        EXPECT_EQ(emulator.ParseOutputTable(reinterpret_cast<BYTE*>(bytes.data()), &length), c.result)
            << c.data;
        EXPECT_EQ(length, c.length) << c.data;
    }
}

// The emulator starts its search in a block of the table or answers early for numbered sequences; it must
// answer as the matcher does over the whole table, for every length the data is cut off at.
TEST(VT100EscapeTable, ShortcutsAnswerAsTheMatcherOverTheWholeTable) {
    CVT100TE emulator;
    const std::string beginnings[] = {"",    "[",    "[0",    "[1", "[12", "[13",    "[132",    "[6",
                                      "[62", "[62;", "[62;1", "[?", "[?2", "[12;34", "[0000000"};
    const std::string tails[] = {"", "$p", "\"p", "H", "m"};
    for (const std::string& beginning : beginnings) {
        for (int next = 0; next < 256; ++next) {
            for (const std::string& tail : tails) {
                const std::string data = beginning + static_cast<char>(next) + tail;
                for (std::size_t available = 1; available <= data.size(); ++available) {
                    std::string ours = data;
                    std::string theirs = data;
                    int ourLength = static_cast<int>(available);
                    int theirLength = static_cast<int>(available);
                    const int expected =
                        emulator.MatchSequence(reinterpret_cast<BYTE*>(theirs.data()), CVT100TE::kEscapeTable,
                                               CVT100TE::kEscapeTableRows, CVT100TE::kMaxMatch, &theirLength);
                    EXPECT_EQ(emulator.ParseOutputTable(reinterpret_cast<BYTE*>(ours.data()), &ourLength),
                              expected)
                        << testing::PrintToString(data.substr(0, available));
                    EXPECT_EQ(ourLength, theirLength) << testing::PrintToString(data.substr(0, available));
                }
            }
        }
    }
}

} // namespace
