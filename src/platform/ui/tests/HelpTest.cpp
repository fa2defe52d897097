// Help requests over a long session: only the latest are kept.
#include <gtest/gtest.h>

#include "platform/ui/Help.h"

TEST(Help, OnlyTheLatestRequestsAreKept) {
    qrt::ui::ClearHelpRequests();
    const DWORD table[] = {1001, 0x20000 + 1001, 0, 0};
    for (DWORD i = 0; i < 10 * qrt::ui::kKeptHelpRequests; ++i) {
        ::WinHelp(nullptr, "nowhere.hlp", HELP_CONTEXT, i);
        ::WinHelp(nullptr, "nowhere.hlp", HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(table));
    }
    const auto& kept = qrt::ui::HelpRequests();
    ASSERT_EQ(kept.size(), qrt::ui::kKeptHelpRequests);
    EXPECT_EQ(kept.back().command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(kept.back().table, std::vector<DWORD>(std::begin(table), std::end(table)));
    EXPECT_EQ(kept[kept.size() - 2].data, 10 * qrt::ui::kKeptHelpRequests - 1);
    qrt::ui::ClearHelpRequests();
}
