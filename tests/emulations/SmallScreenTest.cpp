// Every emulation at the smallest sizes a session can be given (a line or two, a column or two, a page no
// taller than the emulation's status and label lines): whatever the host sends, the engine neither loops
// nor aborts, and the page keeps a line the host can write and scroll. The streams are what is easiest to
// get wrong there (scrolling, lines inserted and deleted, the Wyse 60's walks to an unprotected field, the
// VT420's copy from a page of another size) and the recorded seeds of the output fuzz target. Each
// emulation runs in a child of its own, so that a stream that never ends fails the test in bounded time.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "emulations/common/tests/EmulationPluginTest.h"
#include "engine/CGenTePage.h"
#include "engine/CReplyRecorder.h"
#include "engine/CTeData.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/IThinClientFake.h"
#include "support/TestSupport.h"

// Its own namespace: the folder's tests are compiled as one unit.
namespace small_screens {
namespace {

namespace fs = std::filesystem;

const char* const kLibraries[] = {"qrtvt100.dll", "qrtvt220.dll", "qrtvt320.dll",
                                  "qrtvt420.dll", "qrtti928.dll", "qrtwy60.dll",
                                  "qrtsco.dll",   "qrtat386.dll", "qrttvi95.dll"};

struct Size {
    int columns;
    int lines;
};
const Size kSizes[] = {{80, 1}, {80, 2}, {80, 3}, {1, 1}, {2, 2}, {132, 2}};

const std::string ESC = "\033";
const std::string CSI = "\033[";

const std::vector<std::string> kStreams = {
    // Scrolling, from the whole page and from a region, and lines inserted and deleted.
    CSI + "S",
    CSI + "3S",
    CSI + "T",
    "a\nb\nc\n",
    ESC + "D" + ESC + "M" + ESC + "E",
    CSI + "L" + CSI + "2M",
    CSI + "2;1r" + CSI + "S" + CSI + "r",
    CSI + "99;99H" + "text at the end of the page" + CSI + "S",
    // The VT420's next page, then a copy from the first, and the other pages moved between.
    CSI + "U" + CSI + "$v",
    CSI + "U" + CSI + "1;1;99;999;1;1;1;2$v" + CSI + "2 P" + CSI + "V",
    CSI + "U" + CSI + "1;1;99;999;1$z" + CSI + "3;1;99;99;1;1$r",
    // The VT family's status line written by the host, and the page made wide.
    CSI + "2$~" + CSI + "1$}" + "status" + CSI + "0$}",
    CSI + "?3h" + "wide" + CSI + "?3l",
    // Wyse 60: the next and previous unprotected field from an unprotected and a protected page, line
    // feeds, lines inserted and deleted, a reverse line feed, the function-key labels.
    ESC + "&\t",
    ESC + "&" + ESC + "I",
    ESC + ")xy" + ESC + "(" + ESC + "&\t" + ESC + "I",
    "\n\n\n",
    ESC + "E" + ESC + "R" + ESC + "j",
    ESC + "z0label\r",
    ESC + "F" + "message\r",
};

struct Session {
    Session(const char* library, Size size, bool scrollback) {
        if (data.OnNewTerminal(library) != 1)
            return;
        data.SetComms(&comms);
        data.m_Printer.SetVendrelPrinting(&printer);
        data.m_dwConnection = 1;
        data.SetDimensions(size.columns, size.lines);
        if (scrollback)
            data.SetScrollbackSize(50);
    }
    ~Session() {
        data.m_dwConnection = 0;
        data.SetComms(nullptr);
        data.m_Printer.SetVendrelPrinting(nullptr);
    }
    void Feed(const std::string& bytes) {
        std::string copy = bytes;
        data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(copy.data()),
                                        static_cast<int>(copy.size()));
    }
    // What is wrong with the page, or empty.
    std::string Fault() {
        const CGenTePage* page = data.GetCurrentPage();
        const int reserved = page->m_nReservedTop + page->m_nReservedBottom;
        if (page->m_nRows < reserved + 1)
            return std::to_string(page->m_nRows) + " rows for " + std::to_string(reserved) + " reserved";
        if (page->m_nTopMargin < 0 || page->m_nTopMargin > page->m_nBottomMargin ||
            page->m_nBottomMargin >= page->m_nRows)
            return "margins " + std::to_string(page->m_nTopMargin) + " to " +
                   std::to_string(page->m_nBottomMargin) + " of " + std::to_string(page->m_nRows) + " rows";
        if (page->m_nCursorRow < 0 || page->m_nCursorRow >= page->m_nRows || page->m_nCursorCol < 0 ||
            page->m_nCursorCol > page->m_nColumns)
            return "the cursor at " + std::to_string(page->m_nCursorRow) + "," +
                   std::to_string(page->m_nCursorCol);
        qrt::test::ScreenText(data.GetCurrentPage()); // reads every row
        return std::string();
    }

    qrt::test::RecordingViews views;
    qrt::test::FakeThinClient printer;
    CReplyRecorder comms;
    CTeData data{&views, nullptr, 61000, 1};
};

std::string Printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes.substr(0, 40))
        out += c == 0x1B  ? std::string("ESC ")
               : c < 0x20 ? "^" + std::string(1, static_cast<char>(c + 0x40))
                          : std::string(1, static_cast<char>(c));
    return out;
}

QRT_TEST_CHILD(SmallScreens) {
    const char* library = args.at(0).c_str();
    std::vector<std::string> streams = kStreams;
    for (const auto& seed : fs::directory_iterator(QRT_EMULATION_SEEDS))
        streams.push_back(qrt::test::ReadFile(seed.path().string()).substr(2)); // after the target's bytes
    int faults = 0;
    for (const Size size : kSizes) {
        for (const bool scrollback : {false, true}) {
            for (const std::string& stream : streams) {
                const std::string what = std::string(library) + " at " + std::to_string(size.columns) + "x" +
                                         std::to_string(size.lines) +
                                         (scrollback ? " with scroll-back" : "") + ", " + Printable(stream);
                qrt::test::Step(what);
                std::string fault;
                try {
                    Session session(library, size, scrollback);
                    if (session.data.GetEmulator() == nullptr)
                        return 2;
                    session.Feed(stream);
                    fault = session.Fault();
                } catch (const std::exception& e) {
                    fault = std::string("an exception: ") + e.what();
                }
                if (!fault.empty() && ++faults <= 10)
                    std::fprintf(stderr, "%s: %s\n", what.c_str(), fault.c_str());
            }
        }
    }
    if (faults > 10)
        std::fprintf(stderr, "%s: %d faults in all\n", library, faults);
    return faults == 0 ? 0 : 1;
}

class SmallScreens : public ::testing::WithParamInterface<const char*>,
                     public qrt::test::EmulationPluginTest {
protected:
    SmallScreens() : EmulationPluginTest(GetParam()) {}
};

TEST_P(SmallScreens, NoStreamLoopsOrAbortsAndThePageKeepsALineToWriteOn) {
    EXPECT_EQ(qrt::test::RunChild("SmallScreens", {GetParam()}, 60000), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryEmulation, SmallScreens, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace small_screens
