#include "platform/DesktopEntry.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProcessLaunch.h"
#include "support/TestSupport.h"

TEST(DesktopEntry, ExecArgumentsAreQuotedThenEscapedForTheStringValue) {
    struct Case {
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        {"/opt/quorbis/bin/qrtterm", R"("/opt/quorbis/bin/qrtterm")"},
        {"/home/a b/qrtterm", R"("/home/a b/qrtterm")"},
        {R"(/odd\dir/qrtterm)", R"("/odd\\\\dir/qrtterm")"},
        {"/cost$HOME/`x`/\"q\"", R"("/cost\\$HOME/\\`x\\`/\\"q\\"")"},
        {"/100%/qrtterm", R"("/100%%/qrtterm")"},
        {"/line\nbreak\ttab", R"("/line\nbreak\ttab")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrt::DesktopExecArgument(c.argument), c.written) << c.argument;
}

// Only the tools that are installed run, each on the folder whose files changed.
TEST(DesktopEntry, CachesAreRefreshedByTheInstalledToolsForWhatChanged) {
    namespace fs = std::filesystem;
    const fs::path tools = fs::path(qrt::test::TestHome()) / "desktop-tools";
    fs::create_directories(tools);
    qrt::test::WriteFile((tools / "update-desktop-database").string(), "#!/bin/sh\n");
    fs::permissions(tools / "update-desktop-database", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", tools.c_str(), 1);
    std::vector<CStringArray> started;
    ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        started.push_back(request.argv);
        return kLaunchStarted;
    });

    qrt::RefreshDesktopCaches("/data", true, true); // no MIME tool here
    qrt::test::WriteFile((tools / "update-mime-database").string(), "#!/bin/sh\n");
    fs::permissions(tools / "update-mime-database", fs::perms::owner_all);
    qrt::RefreshDesktopCaches("/data", true, false);
    qrt::RefreshDesktopCaches("/data", false, false);

    SetProcessLauncher(previous);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(started, (std::vector<CStringArray>{{"update-desktop-database", "/data/applications"},
                                                  {"update-mime-database", "/data/mime"}}));
}
