// The Wyse 60 escape table is one sorted table: the matcher's binary search relies on the order, and the
// output loop keeps no more than the longest row while it waits for the rest of a sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "emulations/wyse60/CWyse60TE.h"

namespace {

std::string Bytes(const char* s) {
    return std::string(s, std::strlen(s));
}

TEST(Wyse60EscapeTable, IsSortedUniqueAndWithinTheMaximumLength) {
    std::set<std::string> seen;
    for (int i = 0; i < CWyse60TE::kEscapeTableRows; ++i) {
        const std::string row = Bytes(CWyse60TE::kEscapeTable[i].sequence);
        EXPECT_FALSE(row.empty()) << i;
        EXPECT_LE(static_cast<int>(row.size()), CWyse60TE::kMaxMatch) << row;
        EXPECT_TRUE(seen.insert(row).second) << "twice: " << row;
        if (i > 0) {
            const std::string before = Bytes(CWyse60TE::kEscapeTable[i - 1].sequence);
            // std::string compares chars as unsigned bytes through char_traits::compare (memcmp).
            EXPECT_LT(before, row) << "out of order at row " << i;
        }
    }
    int longest = 0;
    for (const std::string& row : seen)
        longest = std::max(longest, static_cast<int>(row.size()));
    EXPECT_EQ(longest, CWyse60TE::kMaxMatch);
}

TEST(Wyse60EscapeTable, MatchesRowsWithTheirParameterBytesLeftOver) {
    CWyse60TE emulator;
    struct Case {
        std::string bytes;
        int result; // -999 unknown, 999 incomplete, 9999 ignored, else an action (> 0)
        int length;
    };
    const Case cases[] = {
        {"=!!", 1, 1}, // row and column bytes are the action's
        {"G4x", 1, 2},
        {"e", 999, 0},
        {"eZ", -999, 0},
        {"cF\\?\\?\\?", 9999, 8},
        {"cF?", -999, 0},
        {"w", 999, 0},
        {"w5", 1, 1},
        {"wB", 1, 2},
        {"C\x1b", 999, 0},
        {"C\x1b"
         "DF",
         1, 4},
        {"\x7f", 9999, 1},
    };
    for (const Case& c : cases) {
        std::string buffer = c.bytes;
        int count = static_cast<int>(buffer.size());
        const int result = emulator.ParseOutputTable(reinterpret_cast<BYTE*>(buffer.data()), &count);
        if (c.result == 1) {
            EXPECT_TRUE(result > 0 && result != 999 && result != 9999) << c.bytes << " gave " << result;
        } else {
            EXPECT_EQ(result, c.result) << c.bytes;
        }
        if (c.result != 999 && c.result != -999) {
            EXPECT_EQ(count, c.length) << c.bytes;
        }
    }
}

} // namespace
