// Sending: pieces that end at a carriage return and hold at most 40 bytes, 50 ms apart (on a simulated
// clock), would-block writes tried again, NUL bytes kept; keystrokes through the key map.
#include <gtest/gtest.h>

#include "engine/CTeData.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/KeyCodes.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

using namespace qrt::term::testing;

namespace {

constexpr UINT kKeyDown = 0x100;
constexpr UINT kChar = 0x102;

class SendTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_previousClock = qrt::SetClock(&m_clock);
        m_document.SetComms(&m_comms);
        ASSERT_TRUE(m_document.OnNewDocument());
        GiveConnection(m_document);
        ASSERT_EQ(m_document.OpenConnection(), 1);
    }
    void TearDown() override {
        m_document.CloseConnection(TRUE);
        qrt::SetClock(m_previousClock);
    }
    // The pieces written and the clock's time before each.
    std::vector<std::string> Send(const std::string& text, BOOL bulk) {
        m_comms.Writes();
        EXPECT_EQ(m_document.SendToHost(text.data(), static_cast<UINT>(text.size()), 0, FALSE, bulk), 1);
        return m_comms.Writes();
    }
    TestKeyMap& KeyMap() { return *static_cast<TestKeyMap*>(m_document.GetKeyMap()); }

    TestKeyMapFactory m_keyMaps;
    qrt::ManualClock m_clock;
    qrt::Clock* m_previousClock = nullptr;
    MemoryComms m_comms;
    CZnltermDoc m_document;
};

TEST_F(SendTest, PiecesEndAtCarriageReturnsAndHoldAtMostFortyBytes) {
    struct Case {
        const char* name;
        std::string text;
        BOOL bulk;
        std::vector<std::string> pieces;
    } cases[] = {
        {"normal", "abc\r\ndef", FALSE, {"abc\r\n", "def"}},
        {"bulk drops the line feed", "abc\r\ndef", TRUE, {"abc\r", "def"}},
        {"long line",
         std::string(100, 'x'),
         FALSE,
         {std::string(40, 'x'), std::string(40, 'x'), std::string(20, 'x')}},
        {"NUL is data", std::string("a\0b\r", 4), FALSE, {std::string("a\0b\r", 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryComms comms;
        m_document.CloseConnection(TRUE);
        m_document.SetComms(&comms);
        ASSERT_EQ(m_document.OpenConnection(), 1);
        const ULONGLONG start = m_clock.Now();
        ASSERT_EQ(m_document.SendToHost(c.text.data(), static_cast<UINT>(c.text.size()), 0, FALSE, c.bulk),
                  1);
        EXPECT_EQ(comms.Writes(), c.pieces);
        EXPECT_EQ(m_clock.Now() - start, 50u * (c.pieces.size() - 1));
        m_document.CloseConnection(TRUE);
        m_document.SetComms(&m_comms);
        ASSERT_EQ(m_document.OpenConnection(), 1);
    }
}

TEST_F(SendTest, WouldBlockIsTriedAgainAndShortWritesContinue) {
    m_comms.RefuseWrites(3);
    m_comms.LimitWrite(7);
    const std::string text = "0123456789abcdefghij";
    ASSERT_EQ(m_document.SendToHost(text.data(), static_cast<UINT>(text.size()), 0, FALSE, FALSE), 1);
    EXPECT_EQ(m_comms.Written(), text);
}

TEST_F(SendTest, AKeyboardTheHostLockedTypesNothingUntilDisconnect) {
    m_document.ProcessReceivedData("\x1b[2h", 4); // keyboard action mode: locked
    EXPECT_FALSE(m_document.ProcessKey('x', 0x2D, kChar));
    EXPECT_EQ(m_comms.Written(), "");
    m_document.CloseConnection(TRUE);
    EXPECT_EQ(m_document.GetTeData()->m_nEmulatorFlag, 0);
}

TEST_F(SendTest, NothingIsSentWithoutAConnection) {
    m_document.CloseConnection(TRUE);
    EXPECT_EQ(m_document.SendToHost("x", 1, 0, FALSE, FALSE), 0);
    EXPECT_EQ(m_comms.Written(), "");
}

TEST_F(SendTest, LocalModeShowsTheBytesInsteadOfSendingThem) {
    m_document.GetTeData()->SetCommunicationMode(1);
    ASSERT_EQ(m_document.SendToHost("local", 5, 0, FALSE, FALSE), 1);
    EXPECT_EQ(m_comms.Written(), "");
    EXPECT_EQ(ScreenText(m_document.GetTeData()).substr(0, 5), "local");
}

TEST_F(SendTest, UnmappedCharactersAreSentOnceAndMappedKeysAtTheirKeyDown) {
    // Unmapped: the key-down sends nothing, the character itself once.
    EXPECT_FALSE(m_document.ProcessKey('A', 0x1E, kKeyDown));
    EXPECT_FALSE(m_document.ProcessKey('a', 0x1E, kChar));
    EXPECT_EQ(m_comms.Written(), "a");

    // F1 (scan code 0x3B) mapped to a sequence: sent at the key-down, the character after it sends nothing.
    auto item = std::make_shared<CMapItem>("F1", CMapItem::typeSequence, "\\EOP", CMapItem::directionHost);
    KeyMap().Map(0x3B, 0, 0, 0, {item});
    EXPECT_TRUE(m_document.ProcessKey(VK_F1, 0x3B, kKeyDown));
    EXPECT_FALSE(m_document.ProcessKey(0, 0x3B, kChar));
    EXPECT_EQ(m_comms.Written(), "a\x1bOP");

    // A key with a long first sequence sends only that one.
    auto longItem = std::make_shared<CMapItem>("F2", CMapItem::typeSequence, std::string(41, 'L').c_str(),
                                               CMapItem::directionHost);
    auto second = std::make_shared<CMapItem>("F2", CMapItem::typeSequence, "2", CMapItem::directionHost);
    KeyMap().Map(0x3C, 0, 0, 0, {longItem, second});
    EXPECT_TRUE(m_document.ProcessKey(VK_F1 + 1, 0x3C, kKeyDown));
    EXPECT_EQ(m_comms.Written(), "a\x1bOP" + std::string(41, 'L'));

    // Direction "terminal": shown as if the host had sent it.
    auto local =
        std::make_shared<CMapItem>("F3", CMapItem::typeSequence, "shown", CMapItem::directionTerminal);
    KeyMap().Map(0x3D, 0, 0, 0, {local});
    EXPECT_TRUE(m_document.ProcessKey(VK_F1 + 2, 0x3D, kKeyDown));
    EXPECT_EQ(ScreenText(m_document.GetTeData()).substr(0, 5), "shown");
}

// Text from elsewhere goes as typed: here a VT100 sends ASCII and control characters as they are, and
// leaves out each other character with one beep, one beyond 16 bits (two UTF-16 units) included.
TEST_F(SendTest, TextFromElsewhereGoesAsTypedWithABeepForEachCharacterLeftOut) {
    static int rung = 0;
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    rung = 0;
    EXPECT_EQ(m_document.TypeText(u"a\U0001F600\u00FC\u20AC\r\tb", FALSE), 1);
    SetDesktopBell(nullptr);
    EXPECT_EQ(m_comms.Written(), "a\r\tb");
    EXPECT_EQ(rung, 3);
}

} // namespace

namespace {

TEST(KeyMapSendTest, CursorKeyGoesThroughTheSessionsKeyMap) {
    qrt::ui::ResetAutomation();
    MemoryComms comms;
    CZnltermDoc document;
    document.SetComms(&comms);
    ASSERT_TRUE(document.OnNewDocument());
    GiveConnection(document);
    ASSERT_EQ(document.OpenConnection(), 1);
    ASSERT_NE(document.GetKeyMapInfo(), nullptr);
    // Up (extended scan code 0x48) is mapped by the VT100 keyboard's defaults to the cursor key's
    // sequence, sent at its key-down; an unmapped Return sends its character.
    EXPECT_TRUE(document.ProcessKey(VK_UP, 0x148, kKeyDown));
    const std::string up = comms.Written();
    EXPECT_EQ(up.substr(0, 1), "\x1b");
    EXPECT_GE(up.size(), 3u);
    EXPECT_FALSE(document.ProcessKey(VK_RETURN, 0x1C, kKeyDown));
    EXPECT_FALSE(document.ProcessKey('\r', 0x1C, kChar));
    EXPECT_EQ(comms.Written(), up + "\r");
    document.CloseConnection(TRUE);
}

} // namespace
