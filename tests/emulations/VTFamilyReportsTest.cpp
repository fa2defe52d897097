// Reports every member of the VT family answers alike, whatever it adds to the VT100: the request for
// terminal parameters in its bare form, and the cursor position report under origin mode, both of which
// vttest and host programs rely on.
#include <gtest/gtest.h>

#include <string>

#include "emulations/ti928/CTI928TE.h"
#include "emulations/vt220/tests/VT220TestSupport.h"
#include "emulations/vt420/CVT420TE.h"

namespace {

using qrt::test::CSI;

template <class Emulator> class VTFamilyReports : public ::testing::Test {};
using Emulators = ::testing::Types<CVT100TE, CVT220TE, CVT320TE, CVT420TE, CTI928TE>;
TYPED_TEST_SUITE(VTFamilyReports, Emulators);

TYPED_TEST(VTFamilyReports, BareParameterRequestIsAnsweredAndTheTextAfterItShown) {
    const std::string parameters = CSI + "2;1;1;120;120;1;0x";
    struct Case {
        std::string bytes;
        std::string reply;
        std::string row0;
        std::string row1;
    } cases[] = {
        {"a" + CSI + "x hello\r\nworld", parameters, "a hello", "world"},
        {"a\x9bx hello\r\nworld", parameters, "a hello", "world"},
        {CSI + "0x" + CSI + "1x" + "b", parameters + CSI + "3;1;1;120;120;1;0x", "b", ""},
        // The host's own packets are still read after the table.
        {CSI + "0~Z=Sprefix" + "\033\\" + "c", "", "c", ""},
    };
    for (const Case& c : cases) {
        qrt::test::VTTerminal<TypeParam> t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Replies(), c.reply) << testing::PrintToString(c.bytes);
        EXPECT_EQ(t.Row(0), c.row0) << testing::PrintToString(c.bytes);
        EXPECT_EQ(t.Row(1), c.row1) << testing::PrintToString(c.bytes);
    }
}

TYPED_TEST(VTFamilyReports, CursorPositionReportCountsFromTheTopMarginInOriginMode) {
    struct Case {
        std::string bytes;
        std::string reply;
    } cases[] = {
        {CSI + "5;10r" + CSI + "?6h" + CSI + "2;3H" + CSI + "6n", CSI + "2;3R"},
        {CSI + "5;10r" + CSI + "?6h" + CSI + "6n", CSI + "1;1R"},
        {CSI + "5;10r" + CSI + "?6h" + CSI + "?6l" + CSI + "7;2H" + CSI + "6n", CSI + "7;2R"},
    };
    for (const Case& c : cases) {
        qrt::test::VTTerminal<TypeParam> t;
        t.Feed(c.bytes);
        EXPECT_EQ(t.Replies(), c.reply) << testing::PrintToString(c.bytes);
    }
}

} // namespace
