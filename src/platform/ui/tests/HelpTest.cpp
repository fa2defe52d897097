// Help requests over a long session: only the latest are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "platform/ui/Help.h"
#include "support/TestSupport.h"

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

// A help page opens at the request's topic, whether the help file is named with its folder or, as a
// program names another's ("QRTTERM.HLP"), without one and in other letter case: then it is the one
// beside the program.
TEST(Help, AnInstalledPageOpensAtTheTopic) {
    const std::string stem = "qrt-help-test-" + std::to_string(::getpid());
    const std::string page = qrt::test::BinaryDir() + "/" + stem + ".html";
    qrt::test::WriteFile(page, "<html></html>");
    std::vector<CString> opened;
    qrt::ui::SetHelpPageOpener([&](const CString& url) { opened.push_back(url); });
    const std::string upper = [&] {
        std::string name = stem + ".HLP";
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        return name;
    }();
    ::WinHelp(nullptr, (qrt::test::BinaryDir() + "/" + stem + ".hlp").c_str(), HELP_CONTEXT, 0x20851);
    ::WinHelp(nullptr, upper.c_str(), HELP_FINDER, 0);
    ::WinHelp(nullptr, "no-such-program.hlp", HELP_CONTEXT, 1);
    qrt::ui::SetHelpPageOpener({});
    std::filesystem::remove(page);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "file://" + page + "#" + std::to_string(0x20851));
    EXPECT_EQ(std::filesystem::path(opened[1].substr(7)).filename(), stem + ".html");
}
