// The TI928 emulation's differences from the VT320: renditions taken one parameter at a time with the
// Invisible changes last, the CSI 15 ; n x status-line switch and the terminal type.
#include <gtest/gtest.h>

#include <string>

#include "emulations/ti928/CTI928TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"

namespace {

using Terminal = qrt::test::VTTerminal<CTI928TE>;

const std::string CSI = "\033[";

TEST(TI928Attributes, InvisibleActsAfterTheOtherParameters) {
    struct Case {
        std::string sgr;
        bool invisible;
        bool bold;
    } cases[] = {
        {"8", true, false},  {"8;28", false, false}, {"8;0", true, false},
        {"1;8", true, true}, {"8;0;1", true, true},  {"28", false, false},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(CSI + c.sgr + "mx");
        EXPECT_EQ((t.Attr(0, 0) & TE_ATTR_INVISIBLE) != 0, c.invisible) << c.sgr;
        EXPECT_EQ((t.Attr(0, 0) & TE_ATTR_BOLD) != 0, c.bold) << c.sgr;
    }
    Terminal t;
    t.Feed(CSI + "8ma" + CSI + "0mb");
    EXPECT_EQ(t.Attr(0, 1) & TE_ATTR_INVISIBLE, 0u);
}

TEST(TI928StatusLine, SecondSwitchMakesTheLineHostWritable) {
    Terminal t;
    EXPECT_EQ(t.data->GetTerminalType(), "ti928");
    t.Feed(CSI + "15;2x" + CSI + "1$}" + "status" + CSI + "0$}" + "main");
    EXPECT_EQ(t.Row(24), "status");
    EXPECT_EQ(t.Row(0), "main");
    t.Feed(CSI + "15;1x");
    EXPECT_EQ(t.Row(24), "");
    EXPECT_EQ(t.emulator.GetStatusMode(), 0);
}

} // namespace
