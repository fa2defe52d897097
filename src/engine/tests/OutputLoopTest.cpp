// The output loop: runs, escape sequences split across blocks, 8-bit introducers, control characters and
// the bound on a sequence that never completes; and the matching rule of escape tables.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTestSupport.h"

using qrt::test::PageSnapshot;
using qrt::test::RowText;
using qrt::test::ScreenText;
using qrt::test::Snapshot;
using qrt::test::Terminal;

namespace {

// A stream that uses every kind of input the loop handles.
const std::string kStream = std::string("Hello\x1b[3;5HX\x1b[1;31mred\x1b[0m\r\n") +
                            "\x1b"
                            "7ab\x1b"
                            "8c" +
                            "\x9b"
                            "10;1HY\x1bY\x25\x30Z" +
                            "\x1bPq#0;1\x1b\\tail" +
                            "\x1b"
                            "w@\x1b"
                            "wZ" +
                            "\t|\x7f\x7f!" + "after\r\nline\x1b[2;3H\x1b[1K";

PageSnapshot FeedInPieces(const std::string& stream, const std::vector<std::size_t>& cuts) {
    Terminal t;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        t.Feed(stream.substr(from, cut - from));
        from = cut;
    }
    t.Feed(stream.substr(from));
    return Snapshot(t.Page());
}

} // namespace

TEST(OutputLoop, SequencesSplitAtEveryBytePositionActAsIfWhole) {
    const PageSnapshot whole = FeedInPieces(kStream, {});
    for (std::size_t cut = 1; cut < kStream.size(); ++cut)
        ASSERT_EQ(FeedInPieces(kStream, {cut}), whole) << "cut at " << cut;
    // Byte by byte, every sequence arrives in pieces.
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < kStream.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(FeedInPieces(kStream, everyByte), whole);
}

TEST(OutputLoop, WritesRunsAndCarriesOutSequences) {
    Terminal t;
    t.Feed("Hello\x1b[3;5HX\x1b[1;31mR\x1b[0m");
    CGenTePage* page = t.Page();
    EXPECT_EQ(RowText(page, 0).substr(0, 5), "Hello");
    EXPECT_EQ(RowText(page, 2).substr(4, 2), "XR");
    EXPECT_EQ(page->Get_Attribute(2, 5), TE_ATTR_ERASABLE | TE_ATTR_BOLD);
    EXPECT_EQ(page->Get_FColor(2, 5), TE_COLOUR_PALETTE | 1);
    EXPECT_EQ(page->GetCurrentLineInfo(2)->GetByte(5), 'R');
    EXPECT_EQ(page->m_nCursorCol, 6);
    // The caret is hidden while the block is handled and placed after it.
    EXPECT_EQ(t.views.hints.front().hint, TE_HINT_HIDE_CARET);
    EXPECT_EQ(t.views.Count(TE_HINT_PLACE_CARET), 1);
}

TEST(OutputLoop, KeepsAnIncompleteSequenceForTheNextBlock) {
    Terminal t;
    t.Feed("ab\x1b[12");
    EXPECT_EQ(t.emulator.GetSavedLength(), 4);
    EXPECT_EQ(std::memcmp(t.emulator.GetSavedBytes(), "\x1b[12", 4), 0);
    t.Feed(";5Hz");
    EXPECT_EQ(t.emulator.GetSavedLength(), 0);
    EXPECT_EQ(RowText(t.Page(), 11)[4], 'z');
}

TEST(OutputLoop, EightBitIntroducersActAsTheirSevenBitForms) {
    Terminal t;
    std::string block = "\x9b"
                        "2;2Hq\x9b";
    std::vector<BYTE> bytes(block.begin(), block.end());
    t.emulator.CheckOutput(t.data.get(), bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(RowText(t.Page(), 1)[1], 'q');
    // The handled introducer was rewritten in the caller's block; the kept one is saved as received.
    EXPECT_EQ(bytes[0], '[');
    ASSERT_EQ(t.emulator.GetSavedLength(), 1);
    EXPECT_EQ(t.emulator.GetSavedBytes()[0], 0x9B);
    EXPECT_EQ(bytes.back(), 0x9B);
    t.Feed("5;5Hw");
    EXPECT_EQ(RowText(t.Page(), 4)[4], 'w');
}

TEST(OutputLoop, UnknownSequencesLoseOnlyTheirIntroducer) {
    Terminal t;
    t.Feed("\x1b!abc\x9b"
           "9z");
    // ESC ! is not a sequence: "!abc" shows.
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 4), "!abc");
    Terminal u;
    u.Feed("x\x1b\x01y");
    EXPECT_EQ(RowText(u.Page(), 0).substr(0, 2), "xy");
}

TEST(OutputLoop, ActionsThatNeedMoreBytesWaitForThem) {
    Terminal t;
    t.Feed("\x1bY\x25");
    EXPECT_EQ(t.emulator.GetSavedLength(), 3);
    t.Feed("\x2AQ");
    EXPECT_EQ(RowText(t.Page(), 5)[10], 'Q');
}

TEST(OutputLoop, ASequenceThatNeverEndsIsDroppedAfterTheLimit) {
    Terminal t;
    t.Feed("\x1bP");
    const std::string filler(4096, 'x');
    int blocks = 0;
    while (t.emulator.GetSavedLength() > 0 && blocks < 40) {
        t.Feed(filler);
        ++blocks;
    }
    // Kept up to the limit, then given up: output goes on and nothing more is kept.
    EXPECT_EQ(blocks, CGenTerminal::kMaxSavedSequence / 4096);
    EXPECT_EQ(t.emulator.GetSavedLength(), 0);
    t.Feed("\x1b[Hok");
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 2), "ok");
}

// Host texts that begin inside one dropped as too long are searched no further back than it was, and
// still find their ends: ST beyond it, their own terminator within it, an ESC at the block's end.
TEST(OutputLoop, TextsBeginningInsideADroppedTextStillFindTheirEnds) {
    const std::string dropped = "\x1b[0~p" + std::string(CGenTerminal::kMaxSavedSequence, 'a');
    struct Case {
        std::string first;
        std::string second;
        std::string prefix;
        std::string mouse;
    } cases[] = {
        {dropped + "\x1b[0~Z=Sone", "\x1b\\", "one", ""},
        {dropped + "\x1b[0~Z=Stwo\x1b", "\\", "two", ""},
        {dropped + "\x1b[0~ZmL|up|" + "\x1b[0~Z=Sthree", "\x9c", "three", "up"},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.Feed(c.first);
        t.Feed(c.second);
        EXPECT_EQ(t.data->m_strReplyPrefix, c.prefix) << c.prefix;
        EXPECT_EQ(t.data->m_MouseMappings[1].m_strHost[0], c.mouse) << c.prefix;
        t.Feed("\x1b\\\x1b[Hok");
        EXPECT_EQ(RowText(t.Page(), 0).substr(0, 2), "ok") << c.prefix;
    }
}

TEST(OutputLoop, DeleteBytesWriteNothing) {
    Terminal t;
    t.Feed("\x1b[4;4H");
    t.views.hints.clear();
    t.Feed("\x7f\x7f\x7f");
    EXPECT_EQ(t.Page()->m_nCursorRow, 3);
    EXPECT_EQ(t.Page()->m_nCursorCol, 3);
    EXPECT_EQ(t.views.Rects().size(), 0u);
}

TEST(OutputLoop, ControlCharacters) {
    struct Case {
        int newLineMode;
        const char* input;
        int row;
        int column;
    } cases[] = {
        {TE_NEWLINE_CR_IS_CRLF, "abc\r", 1, 0},    {TE_NEWLINE_LF_IS_CRLF, "abc\n", 1, 0},
        {TE_NEWLINE_AS_RECEIVED, "abc\r", 0, 0},   {TE_NEWLINE_AS_RECEIVED, "abc\n", 1, 3},
        {TE_NEWLINE_AS_RECEIVED, "abc\b\b", 0, 1}, {TE_NEWLINE_AS_RECEIVED, "\b", 0, 0},
        {TE_NEWLINE_AS_RECEIVED, "ab\t", 0, 8},    {TE_NEWLINE_AS_RECEIVED, "\x1b[1;75H\t", 0, 79},
    };
    for (const Case& c : cases) {
        Terminal t;
        t.data->m_nReceiveNewLineMode = c.newLineMode;
        t.Feed(c.input);
        EXPECT_EQ(t.Page()->m_nCursorRow, c.row) << c.input;
        EXPECT_EQ(t.Page()->m_nCursorCol, c.column) << c.input;
    }
}

TEST(OutputLoop, EnquirySendsTheAnswerback) {
    Terminal t;
    t.Feed("\x05");
    EXPECT_EQ(t.comms.writeCalls, 0);
    t.data->m_strAnswerBack = "hello";
    t.Feed("\x05");
    EXPECT_EQ(t.comms.Sent(), "hello");
}

TEST(OutputLoop, PassThroughPrintingKeepsTheScreen) {
    Terminal t;
    t.Feed("ab");
    t.data->m_Printer.SetTEPrintingMode(TE_PRINTING_PASSTHROUGH);
    t.Feed("cd\r");
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 4), "ab  ");
    EXPECT_EQ(t.Page()->m_nCursorCol, 2);
}

TEST(OutputLoop, InsertModeOpensRoomBeforeWriting) {
    Terminal t;
    t.Feed("world\r");
    t.Page()->m_bInsertMode = 1;
    t.Feed("hello ");
    EXPECT_EQ(RowText(t.Page(), 0).substr(0, 12), "hello world ");
}

// ---- Matching rule ----

namespace {

class Matcher : public CTestEmulator {
public:
    // The data is placed at the end of a guarded buffer, so a read past it is caught.
    int Match(const std::string& data, const std::vector<_IOSEQUEUNCE>& table, int* length, int limit = 8) {
        std::vector<BYTE> buffer(data.size() + 16, 0xEE);
        std::memcpy(buffer.data(), data.data(), data.size());
        int count = static_cast<int>(data.size());
        const int result =
            MatchSequence(buffer.data(), table.data(), static_cast<int>(table.size()), limit, &count);
        *length = count;
        return result;
    }
};

} // namespace

TEST(MatchSequence, LongestCompleteRowWinsAndPrefixesWait) {
    const std::vector<_IOSEQUEUNCE> wyse = {{"w", 1}, {"w@", 2}, {"wB", 3}};
    const std::vector<_IOSEQUEUNCE> wyseMore = {{"A", 7},  {"w", 1},  {"w@", 2},
                                                {"wB", 3}, {"wC", 4}, {"x", 5}};
    const std::vector<_IOSEQUEUNCE> gg = {{"GG", 1}, {"GH", 2}};
    const std::vector<_IOSEQUEUNCE> nul = {{"", 9}, {"A", 1}};
    struct Case {
        const std::vector<_IOSEQUEUNCE>* table;
        std::string data;
        int result;
        int length;
    } cases[] = {
        {&wyse, "w@", 2, 2},
        {&wyse, "wZ", 1, 1},
        {&wyse, "w", 999, 0},
        {&wyse, "wB!", 3, 2},
        {&wyseMore, "wZ", 1, 1},
        {&wyseMore, "wC", 4, 2},
        {&wyseMore, "w", 999, 0},
        {&wyseMore, "y", -999, 0},
        {&wyseMore, "", 999, 0},
        {&gg, "GGH", 1, 2},
        {&gg, "G", 999, 0},
        {&gg, "GX", -999, 0},
        {&nul, std::string(1, '\0'), 9, 1},
        {&nul, "A", 1, 1},
    };
    Matcher matcher;
    for (const Case& c : cases) {
        int length = -1;
        EXPECT_EQ(matcher.Match(c.data, *c.table, &length), c.result) << c.data;
        EXPECT_EQ(length, c.length) << c.data;
    }
    int length = -1;
    EXPECT_EQ(matcher.Match("w", {}, &length), -999);
    // Beyond the emulator's maximum length the data is complete: no waiting.
    EXPECT_EQ(matcher.Match("wB", wyse, &length, 1), 1);
    EXPECT_EQ(length, 1);
}

TEST(MatchSequence, TheTestTableIsSorted) {
    for (int i = 1; i < CTestEmulator::kTableRows; ++i)
        EXPECT_LT(std::strcmp(CTestEmulator::kTable[i - 1].sequence, CTestEmulator::kTable[i].sequence), 0);
}
