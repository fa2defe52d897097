// A plug-in's one emulator object is bound again to every new terminal while the plug-in stays loaded
// (a second session of the same emulation, the fuzz target): whatever the last host left in it, a
// sequence cut off halfway or a designated character set, must not reach the new terminal.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "emulations/common/tests/EmulationPluginTest.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

struct Leftover {
    const char* library;
    const char* junk; // what the old session's host sent last
};

void PrintTo(const Leftover& leftover, std::ostream* out) {
    *out << leftover.library;
}

// Line graphics in G0 (or the emulation's own graphics mode), then an escape sequence cut off after its
// first byte: a clean terminal shows "qok" where a dirty one draws a line or eats the "q".
const Leftover kLeftovers[] = {
    {"qrtvt100.dll", "\033(0\033["}, {"qrtvt220.dll", "\033(0\033["}, {"qrtvt320.dll", "\033(0\033["},
    {"qrtvt420.dll", "\033(0\033["}, {"qrtti928.dll", "\033(0\033["}, {"qrtwy60.dll", "\033H\002\033"},
    {"qrtsco.dll", "\033["},         {"qrtat386.dll", "\033["},       {"qrttvi95.dll", "\033"},
};

class FreshEmulator : public ::testing::WithParamInterface<Leftover>, public qrt::test::EmulationPluginTest {
protected:
    FreshEmulator() : EmulationPluginTest(GetParam().library) {}

    static void Feed(CTeData& data, std::string bytes) {
        data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    }
};

TEST_P(FreshEmulator, NewTerminalStartsOutsideTheLastHostsSequence) {
    qrt::test::RecordingViews views;
    {
        CTeData old(&views, nullptr, 61000, 1);
        ASSERT_EQ(old.OnNewTerminal(GetParam().library), 1);
        Feed(old, GetParam().junk);
    }
    CTeData fresh(&views, nullptr, 61000, 1);
    ASSERT_EQ(fresh.OnNewTerminal(GetParam().library), 1);
    const CGenTePage* page = fresh.GetCurrentPage();
    const int row = page->m_nCursorRow;
    const auto column = static_cast<std::size_t>(page->m_nCursorCol);
    Feed(fresh, "qok");
    const std::string text = qrt::test::RowText(fresh.GetCurrentPage(), row);
    EXPECT_EQ(text.substr(column, 3), "qok") << text;
}

INSTANTIATE_TEST_SUITE_P(EveryEmulation, FreshEmulator, ::testing::ValuesIn(kLeftovers),
                         [](const ::testing::TestParamInfo<Leftover>& info) {
                             std::string name = info.param.library;
                             return name.substr(3, name.find('.') - 3);
                         });

} // namespace
