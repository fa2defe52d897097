// The script texts' table is sorted, so every look-up finds its text.
#include <gtest/gtest.h>

#include "terminal/scripts/ScriptStrings.h"

TEST(ScriptStrings, TableIsSortedAndComplete) {
    std::size_t count = 0;
    const qrt::term::ScriptString* strings = qrt::term::ScriptStrings(&count);
    for (std::size_t i = 1; i < count; ++i)
        EXPECT_LT(strings[i - 1].id, strings[i].id);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(qrt::term::ScriptMessage(strings[i].id), strings[i].text);
    EXPECT_EQ(qrt::term::ScriptMessage(1), "");
}
