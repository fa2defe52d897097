// However the host's output is cut into reads, every emulation draws the same screen: each stream is fed
// whole, a byte at a time and in a few other patterns of block sizes, and the pages (characters,
// attributes, colours, line sizes, cursor), the page shown and the replies must be those of the whole
// stream. The streams are the emulation's recorded seeds of the output fuzz target (dialog and a series of
// terminfo capabilities, recorded for its terminal type) and a table made to hold what is easiest to get
// wrong when cut: insert mode at the line end, wrapping, attributes and scrolling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulations/common/tests/EmulationPluginTest.h"
#include "engine/CGenTePage.h"
#include "engine/CReplyRecorder.h"
#include "engine/CTeData.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/IThinClientFake.h"

namespace {

namespace fs = std::filesystem;

const std::string ESC = "\033";
const std::string CSI = "\033[";

// The VT family's own sequences.
const std::vector<std::string> kVTStreams = {
    // Insert mode at the line end: each character opens its cell, the ones that wrap on the next line.
    CSI + "2J" + CSI + "3;1H" + "next line" + CSI + "2;75H" + "abcdef" + CSI + "2;72H" + CSI + "4h" +
        "0123456789XYZ" + CSI + "4l" + "!",
    // Attributes and colours across a wrap, then erased in them.
    CSI + "5;76H" + CSI + "1;4;7;31;44m" + "attributes wrap" + CSI + "0m" + "plain" + CSI + "7;10H" + CSI +
        "5m" + CSI + "K" + CSI + "m",
    // A scrolling region: line feeds at its foot, index, reverse index at its head, lines and characters
    // inserted and deleted, then the whole page scrolled from its last line.
    CSI + "10;14r" + CSI + "14;1H" + "s1\ns2\ns3\n" + ESC + "M" + ESC + "D" + CSI + "10;1H" + ESC + "M" +
        "top" + CSI + "2L" + CSI + "M" + CSI + "3@" + CSI + "2P" + CSI + "r" + CSI + "24;1H" +
        "\n\n\nbottom" + CSI + "?7l" + CSI + "20;75H" + "no wrapping" + CSI + "?7h",
};

// The SCO and AT386 consoles: no insert mode, but inserted characters, colours and scrolling.
const std::vector<std::string> kConsoleStreams = {
    CSI + "2J" + CSI + "2;78H" + "wrapping text" + CSI + "4;1H" + "abcdef" + CSI + "4;2H" + CSI + "3@" + CSI +
        "2P" + CSI + "X",
    CSI + "6;70H" + CSI + "1;4;5;7m" + CSI + "33;44m" + "colours across the end" + CSI + "0m" + "plain" +
        CSI + "8;1H" + CSI + "7m" + CSI + "K" + CSI + "m",
    CSI + "24;1H" + "a\nb\nc\n" + CSI + "2S" + CSI + "T" + CSI + "12;1H" + CSI + "2L" + CSI + "M" + "\n\n" +
        ESC + "7" + CSI + "1;1H" + "x" + ESC + "8" + "y",
};

// Wyse 60: rows and columns addressed from 0x20 (the first screen row is the page's row 1).
std::string WyseAt(int row, int column) {
    return ESC + "=" + static_cast<char>(0x1F + row) + static_cast<char>(0x20 + column);
}
const std::vector<std::string> kWyseStreams = {
    // Insert mode at the line end: "c" wraps and opens its cell at the start of the next line.
    ESC + "+" + WyseAt(3, 0) + "XYZ" + WyseAt(2, 78) + ESC + "q" + "abc" + ESC + "r" + WyseAt(5, 70) + ESC +
        "q" + "0123456789ABCDEF" + ESC + "r",
    // Embedded attributes, write-protected text, characters and lines inserted and deleted.
    WyseAt(8, 75) + ESC + "G4" + "reverse wraps" + ESC + "G8" + "under" + ESC + "G0" + WyseAt(10, 0) + ESC +
        ")" + "guarded" + ESC + "(" + "open" + WyseAt(10, 2) + ESC + "Q" + ESC + "W" + ESC + "E" + ESC + "R" +
        ESC + "T",
    // Scrolling from the last screen row, a reverse line feed at the top, cursor moves by control.
    WyseAt(24, 0) + "one\r\ntwo\r\nthree\r\n" + WyseAt(1, 5) + ESC + "j" + "top" + "\x0b\x0c\x16\x1f" + "x" +
        "\x08\x08" + "y" + ESC + "i" + "tab",
    // Labels and the host's message, taken up to their CR, and the other page.
    ESC + "f" + "labels by f" + "\r" + "after f" + ESC + "z(" + "unshifted labels\r" + ESC + "F" +
        "message\r" + "after F" + ESC + "J" + "on the other page" + ESC + "K" + "back",
};

// TVI955: rows and columns addressed from 0x20 (the first row is 0).
std::string TviAt(int row, int column) {
    return ESC + "=" + static_cast<char>(0x20 + row) + static_cast<char>(0x20 + column);
}
const std::vector<std::string> kTviStreams = {
    // Insert mode at the line end.
    ESC + "*" + TviAt(3, 0) + "XYZ" + TviAt(2, 78) + ESC + "q" + "abc" + ESC + "r" + TviAt(5, 70) + ESC +
        "q" + "0123456789ABCDEF" + ESC + "r",
    // Field attributes across a wrap, editing, the graphics set.
    TviAt(8, 75) + ESC + "G4" + "reverse wraps" + ESC + "G8" + "under" + ESC + "G0" + TviAt(10, 0) +
        "abcdef" + TviAt(10, 2) + ESC + "W" + ESC + "E" + ESC + "R" + ESC + "t" + ESC + "$" + "lqk" + ESC +
        "%",
    // Scrolling from the last row, the table's "j", cursor moves by control and by control sequence.
    TviAt(23, 0) + "one\r\ntwo\r\nthree\r\n" + TviAt(0, 5) + ESC + "j" + "top" + "\x0b\x0c\x16" + "x" +
        "\x08\x08" + "y" + CSI + "12;30H" + "csi" + CSI + "B" + CSI + "D" + "z",
};

struct CutEmulation {
    const char* library;
    const char* seeds;                       // the seeds' name in the fuzz corpus
    const std::vector<std::string>* streams; // made for it
    bool statusAndLabelLines; // row 0 shows the time of day, the last row the function-key labels
};

void PrintTo(const CutEmulation& emulation, std::ostream* out) {
    *out << emulation.library;
}

const CutEmulation kCutEmulations[] = {
    {"qrtvt100.dll", "vt100", &kVTStreams, false},      {"qrtvt220.dll", "vt220", &kVTStreams, false},
    {"qrtvt320.dll", "vt320", &kVTStreams, false},      {"qrtvt420.dll", "vt420", &kVTStreams, false},
    {"qrtti928.dll", "ti928", &kVTStreams, false},      {"qrtwy60.dll", "wy60", &kWyseStreams, true},
    {"qrtsco.dll", "scoansi", &kConsoleStreams, false}, {"qrtat386.dll", "at386", &kConsoleStreams, false},
    {"qrttvi95.dll", "tvi955", &kTviStreams, false},
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a stream left: every page, the one shown, the replies and the printer's mode.
struct Result {
    std::vector<qrt::test::PageSnapshot> pages;
    int currentPage = 0;
    std::string replies;
    TEPrintingMode printing = TE_PRINTING_OFF;
    bool operator==(const Result&) const = default;
};

// Feeds the stream in blocks whose sizes go round the pattern (empty: whole).
Result Feed(const CutEmulation& emulation, const std::string& bytes,
            const std::vector<std::size_t>& pattern) {
    std::ostringstream replies;
    CReplyRecorder comms(&replies);
    qrt::test::FakeThinClient printer; // what the stream prints goes here, not to a printer
    qrt::test::RecordingViews views;
    CTeData data(&views, nullptr, 61000, 1);
    EXPECT_EQ(data.OnNewTerminal(emulation.library), 1);
    data.SetComms(&comms);
    data.m_Printer.SetVendrelPrinting(&printer);
    data.m_dwConnection = 1;
    std::size_t next = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = pattern.empty() ? bytes.size() : pattern[next++ % pattern.size()];
        std::string block = bytes.substr(at, size);
        data.GetEmulator()->CheckOutput(&data, reinterpret_cast<BYTE*>(block.data()),
                                        static_cast<int>(block.size()));
        at += block.size();
    }
    Result result;
    for (int i = 0; i < data.NumberOfPages(); ++i) {
        qrt::test::PageSnapshot page = qrt::test::Snapshot(data.GetPage(i));
        if (emulation.statusAndLabelLines && page.chars.size() > 2) {
            // The status line's clock is drawn at the end of every block, at whatever minute that is; the
            // label line is drawn on the page shown, and on another page once it is shown.
            const bool shown = i == data.m_nCurrentPage;
            auto keepScreenRows = [shown](auto& rows) {
                if (!shown)
                    rows.pop_back();
                rows.erase(rows.begin());
            };
            keepScreenRows(page.chars);
            keepScreenRows(page.attrs);
            keepScreenRows(page.fore);
            keepScreenRows(page.back);
        }
        result.pages.push_back(page);
    }
    result.currentPage = data.m_nCurrentPage;
    result.printing = data.m_Printer.GetTEPrintingMode();
    data.m_dwConnection = 0;
    data.SetComms(nullptr);
    data.m_Printer.SetVendrelPrinting(nullptr);
    result.replies = replies.str();
    return result;
}

// The first row that differs, for the message.
std::string FirstDifference(const Result& cut, const Result& whole) {
    for (std::size_t p = 0; p < std::min(cut.pages.size(), whole.pages.size()); ++p) {
        const auto& a = cut.pages[p];
        const auto& b = whole.pages[p];
        for (std::size_t r = 0; r < std::min(a.chars.size(), b.chars.size()); ++r) {
            if (a.chars[r] != b.chars[r] || a.attrs[r] != b.attrs[r] || a.fore[r] != b.fore[r] ||
                a.back[r] != b.back[r]) {
                auto text = [](const std::u16string& row) {
                    std::string shown;
                    for (char16_t c : row)
                        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : c == 0 ? ' ' : '?';
                    return shown;
                };
                return "page " + std::to_string(p) + " row " + std::to_string(r) +
                       ":\n cut:   " + text(a.chars[r]) + "\n whole: " + text(b.chars[r]);
            }
        }
        if (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn)
            return "page " + std::to_string(p) + " cursor";
    }
    return "pages, page shown, replies or printing";
}

class ReadCuts : public ::testing::WithParamInterface<CutEmulation>, public qrt::test::EmulationPluginTest {
protected:
    ReadCuts() : EmulationPluginTest(GetParam().library) {}
};

TEST_P(ReadCuts, EveryCutOfTheStreamsDrawsTheScreenOfTheWholeStream) {
    const CutEmulation& emulation = GetParam();
    struct Stream {
        std::string name;
        std::string bytes;
    };
    std::vector<Stream> streams;
    const fs::path corpus(QRT_EMULATION_SEEDS);
    for (const char* kind : {"-dialog", "-capabilities"}) {
        const std::string seed = ReadBytes(corpus / (std::string(emulation.seeds) + kind));
        ASSERT_GT(seed.size(), 2u) << emulation.seeds << kind;
        streams.push_back({std::string(emulation.seeds) + kind, seed.substr(2)}); // after the target's bytes
    }
    std::string made;
    for (std::size_t i = 0; i < emulation.streams->size(); ++i) {
        made += (*emulation.streams)[i];
        streams.push_back({"made " + std::to_string(i + 1), made});
    }
    const std::vector<std::vector<std::size_t>> patterns = {{1}, {2}, {3}, {7}, {64}, {1, 4, 2, 9, 3, 17, 5}};
    for (const Stream& stream : streams) {
        const Result whole = Feed(emulation, stream.bytes, {});
        for (const auto& pattern : patterns) {
            const Result cut = Feed(emulation, stream.bytes, pattern);
            EXPECT_TRUE(cut == whole)
                << stream.name << ", blocks of " << pattern[0] << (pattern.size() > 1 ? " and more" : "")
                << ": " << FirstDifference(cut, whole);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEmulation, ReadCuts, ::testing::ValuesIn(kCutEmulations),
                         [](const ::testing::TestParamInfo<CutEmulation>& info) {
                             std::string name = info.param.library;
                             return name.substr(3, name.find('.') - 3);
                         });

} // namespace
