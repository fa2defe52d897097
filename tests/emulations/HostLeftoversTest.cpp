// What a host leaves unfinished must not hide what comes after it, in every emulation: CAN and SUB end a
// host's request, packet or string (the emulation's own ones too); the user's Reset Terminal, and a new
// connection, end the request and any printing the host left on. The plug-ins are bound by name and fed
// through the output entry, as the terminal program feeds them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulations/common/tests/EmulationPluginTest.h"
#include "engine/CGenTePage.h"
#include "engine/CReplyRecorder.h"
#include "engine/CTeData.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/IThinClientFake.h"

namespace {

struct LeftoverEmulation {
    const char* library;
    const char* printRequest; // printing in place of the screen
    const char* ownStarts[4]; // the emulation's own strings that a host may leave unended
};

void PrintTo(const LeftoverEmulation& emulation, std::ostream* out) {
    *out << emulation.library;
}

const LeftoverEmulation kLeftoverEmulations[] = {
    {"qrtvt100.dll", "\033[5i", {}},
    {"qrtvt220.dll", "\033[5i", {"\033P1;1|30/41xyz", "\033]0;xyz"}},
    {"qrtvt320.dll", "\033[5i", {"\033P1;1|30/41xyz", "\033]0;xyz"}},
    {"qrtvt420.dll", "\033[5i", {"\033P1;1|30/41xyz", "\033]0;xyz"}},
    {"qrtti928.dll", "\033[5i", {}},
    // Function keys programmed (ESC Z, ESC z), labels and the host message.
    {"qrtwy60.dll", "\033d#", {"\033Z0@x\r\nyz", "\033zAxyz", "\033z(xyz", "\033Fxyz"}},
    {"qrtsco.dll", "\033[5i", {}},
    {"qrtat386.dll", "\033[5i", {}},
    {"qrttvi95.dll", "\033`", {"\033^xyz", "\033_12xyz", "\033fxyz"}},
};

// A session bound to the plug-in's emulator, connected, printing to a thin client so that no printer is
// opened.
struct Session {
    explicit Session(const char* library) {
        EXPECT_EQ(data.OnNewTerminal(library), 1);
        data.SetComms(&comms);
        data.m_Printer.SetVendrelPrinting(&printer);
        data.m_dwConnection = 1;
    }
    ~Session() {
        data.m_dwConnection = 0;
        data.SetComms(nullptr);
        data.m_Printer.SetVendrelPrinting(nullptr);
    }
    // In blocks of the given size; 0: whole.
    void Feed(const std::string& bytes, std::size_t block = 0) {
        const std::size_t size = block == 0 ? bytes.size() : block;
        for (std::size_t at = 0; at < bytes.size(); at += size) {
            std::string piece = bytes.substr(at, size);
            data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(piece.data()),
                                            static_cast<int>(piece.size()));
        }
    }
    std::string Screen() { return qrt::test::ScreenText(data.GetCurrentPage()); }

    qrt::test::RecordingViews views;
    qrt::test::FakeThinClient printer;
    CReplyRecorder comms;
    CTeData data{&views, nullptr, 61000, 1};
};

class HostLeftovers : public ::testing::WithParamInterface<LeftoverEmulation>,
                      public qrt::test::EmulationPluginTest {
protected:
    HostLeftovers() : EmulationPluginTest(GetParam().library) {}
};

TEST_P(HostLeftovers, CanAndSubEndTheHostsRequestPacketOrString) {
    std::vector<const char*> starts = {"\033[0~pxyz", "\033[0~Zaxyz", "\033[0~ZmLZxyz"};
    for (const char* own : GetParam().ownStarts)
        if (own != nullptr)
            starts.push_back(own);
    for (const char* start : starts) {
        for (const char end : {'\x18', '\x1a'}) {
            for (const std::size_t block : {std::size_t{0}, std::size_t{1}}) {
                Session s(GetParam().library);
                s.Feed(std::string("A") + start + end + "END\r\nMORE", block);
                const std::string screen = s.Screen();
                EXPECT_NE(screen.find("AEND\n"), std::string::npos)
                    << start + 1 << " ended by " << int(end) << ", blocks of " << block << ":\n"
                    << screen;
                EXPECT_NE(screen.find("\nMORE"), std::string::npos) << start + 1 << ":\n" << screen;
                EXPECT_EQ(screen.find("xyz"), std::string::npos) << start + 1 << ":\n" << screen;
                EXPECT_EQ(s.data.m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF);
            }
        }
    }
}

// What the last host left, and what ends it: the user's Reset Terminal, or the next connection (which
// keeps the screen as it was).
TEST_P(HostLeftovers, ResetAndANewConnectionEndWhatTheHostLeft) {
    const std::string leftovers[] = {"\033[0~pY", GetParam().printRequest};
    for (const std::string& leftover : leftovers) {
        for (const bool reset : {true, false}) {
            Session s(GetParam().library);
            s.Feed("OLD\r\n" + leftover + "hidden\r\n");
            ASSERT_EQ(s.Screen().find("VISIBLE"), std::string::npos);
            if (reset)
                s.data.GetEmulator()->ResetTerminal(&s.data, 1);
            else
                s.data.GetEmulator()->ForgetUnfinishedOutput(&s.data);
            s.Feed("VISIBLE");
            const std::string screen = s.Screen();
            const char* what = reset ? "reset" : "new connection";
            EXPECT_NE(screen.find("VISIBLE"), std::string::npos)
                << what << " after " << leftover.substr(1) << ":\n"
                << screen;
            EXPECT_EQ(s.data.m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF) << what;
            if (!reset) {
                EXPECT_NE(screen.find("OLD"), std::string::npos) << screen;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEmulation, HostLeftovers, ::testing::ValuesIn(kLeftoverEmulations),
                         [](const ::testing::TestParamInfo<LeftoverEmulation>& info) {
                             std::string name = info.param.library;
                             return name.substr(3, name.find('.') - 3);
                         });

} // namespace
