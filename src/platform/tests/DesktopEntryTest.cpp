#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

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
