// The reader thread against an in-memory host: blocks reach the page one at a time, and closing the
// session never waits on a reader that is stalled, flooded, paused by a transfer or stuck in a read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/Synchronization.h"
#include "platform/ui/Automation.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "support/TestSupport.h"

using namespace qrt::term;
using namespace qrt::term::testing;
using State = ReaderShared::State;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    // The session's time is simulated: nothing of the reader's hand-off may depend on time passing.
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_previousClock = qrt::SetClock(&m_clock);
        m_document.SetComms(&m_comms);
        ASSERT_TRUE(m_document.OnNewDocument());
        GiveConnection(m_document);
    }
    void Connect(bool withReader = true) {
        ASSERT_EQ(m_document.OpenConnection(), 1);
        if (withReader) {
            ASSERT_NE(m_document.GetReadThread(), nullptr);
        }
    }
    // Closing must come back well before the reader's own bounded wait would matter.
    std::chrono::milliseconds TimeClose() {
        const auto start = std::chrono::steady_clock::now();
        m_document.CloseConnection(TRUE);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }

    void TearDown() override {
        m_document.CloseConnection(TRUE);
        qrt::SetClock(m_previousClock);
    }

    TestKeyMapFactory m_keyMaps;
    qrt::ManualClock m_clock;
    qrt::Clock* m_previousClock = nullptr;
    MemoryComms m_comms;
    CZnltermDoc m_document;
};

TEST_F(ReaderTest, HostOutputReachesThePageBlockByBlock) {
    Connect();
    m_comms.HostSends("hello\r\nworld");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("hello\nworld", 0) == 0; }));
    // A second burst after the first was handed on.
    m_comms.HostSends("\r\nagain");
    ASSERT_TRUE(
        PumpUntil([&] { return ScreenText(m_document.GetTeData()).find("again") != std::string::npos; }));
    EXPECT_LT(TimeClose().count(), 1000);
    EXPECT_FALSE(m_document.IsConnected());
}

TEST_F(ReaderTest, OnlyOneBlockIsInFlight) {
    m_comms.SetMode(MemoryComms::Mode::Flood);
    Connect();
    CReadThread* reader = m_document.GetReadThread();
    // Without the user-interface thread handing blocks on, the reader posts one and then waits.
    const auto deadline = qrt::test::Deadline(10000);
    while (!(reader->BlocksPosted() == 1 && reader->State() == State::WaitingRestart) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(reader->BlocksPosted(), 1u);
    EXPECT_EQ(reader->State(), State::WaitingRestart);
    EXPECT_LT(TimeClose().count(), 1000);
}

TEST_F(ReaderTest, CloseDuringAStalledHostReturnsAtOnce) {
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    EXPECT_LT(TimeClose().count(), 1000);
    EXPECT_FALSE(m_comms.IsOpen());
}

TEST_F(ReaderTest, CloseDuringAFloodReturnsAtOnce) {
    m_comms.SetMode(MemoryComms::Mode::Flood);
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return m_document.GetReadThread()->BlocksPosted() > 20; }));
    EXPECT_LT(TimeClose().count(), 1000);
    EXPECT_FALSE(m_document.IsConnected());
}

TEST_F(ReaderTest, CloseWhileATransferHoldsTheReader) {
    Connect();
    CReadThread* reader = m_document.GetReadThread();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    // A transfer finds the hold event by its name (the stem and the receiving window's handle); the first
    // pass consumed the initial hold and resume, so a new hold pauses at the next pass.
    HANDLE hold = OpenEvent(EVENT_ALL_ACCESS, FALSE,
                            ReaderEventName(kXferHoldEvent, m_document.GetReaderWindow()).c_str());
    ASSERT_NE(hold, nullptr);
    SetEvent(hold);
    CloseHandle(hold);
    m_comms.HostSends("x");
    ASSERT_TRUE(PumpUntil([&] { return reader->State() == State::Paused; }));
    EXPECT_LT(TimeClose().count(), 1000);
}

TEST_F(ReaderTest, HoldAndResumeLetReadingGoOn) {
    Connect();
    CReadThread* reader = m_document.GetReadThread();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    reader->Hold();
    m_comms.HostSends("a");
    // The block read before the pause still arrives; the pause comes at the top of the next pass.
    ASSERT_TRUE(PumpUntil([&] {
        return reader->State() == State::Paused && ScreenText(m_document.GetTeData()).rfind("a", 0) == 0;
    }));
    m_comms.HostSends("b");
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ScreenText(m_document.GetTeData()).substr(0, 2), "a\n");
    reader->Resume();
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("ab", 0) == 0; }));
}

// The transfer commands may resume a reader nobody holds, or hold one twice: neither signal may outlive
// its use, or the next pause would be passed through or the next resume be followed by a pause.
TEST_F(ReaderTest, AStrayResumeOrASecondHoldIsNotKept) {
    Connect();
    CReadThread* reader = m_document.GetReadThread();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    reader->Resume();
    reader->Hold();
    m_comms.HostSends("a");
    ASSERT_TRUE(PumpUntil([&] {
        return reader->State() == State::Paused && ScreenText(m_document.GetTeData()).rfind("a", 0) == 0;
    }));
    m_comms.HostSends("b");
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ScreenText(m_document.GetTeData()).substr(0, 2), "a\n");
    reader->Hold();
    reader->Resume();
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("ab", 0) == 0; }));
    m_comms.HostSends("c");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("abc", 0) == 0; }));
}

// A transfer started at once after connecting holds a reader that may not have made its first pass yet,
// whose hold and resume events still hold their initial signals: the hold must not be lost to them.
TEST_F(ReaderTest, AHoldRightAfterConnectingPausesTheReader) {
    Connect();
    CReadThread* reader = m_document.GetReadThread();
    reader->Hold();
    m_comms.HostSends("x");
    ASSERT_TRUE(PumpUntil([&] {
        return reader->State() == State::Paused && ScreenText(m_document.GetTeData()).rfind("x", 0) == 0;
    }));
    reader->Resume();
    m_comms.HostSends("y");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("xy", 0) == 0; }));
}

TEST_F(ReaderTest, StreamModePausesTheReaderAndEndingItStartsOne) {
    m_document.SetStreamMode();
    Connect(false);
    EXPECT_EQ(m_document.GetReadThread(), nullptr); // no reader while automation reads
    m_document.ResetStreamMode();
    ASSERT_NE(m_document.GetReadThread(), nullptr);
    m_comms.HostSends("s");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("s", 0) == 0; }));
    m_document.SetStreamMode();
    m_comms.HostSends("t");
    ASSERT_TRUE(PumpUntil([&] { return m_document.GetReadThread()->State() == State::Paused; }));
    m_document.ResetStreamMode();
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("st", 0) == 0; }));
}

TEST_F(ReaderTest, AReaderStuckInTheLibraryIsLeftBehindSafely) {
    m_comms.SetMode(MemoryComms::Mode::Wedged);
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    // The wait is bounded; the session lets the reader go, keeping nothing it still uses.
    EXPECT_LT(TimeClose().count(), 2000);
    EXPECT_EQ(m_document.GetReadThread(), nullptr);
    m_comms.Release();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 0; }));
}

TEST_F(ReaderTest, HostClosingEndsTheSession) {
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return m_comms.ReadsInProgress() == 1; }));
    m_comms.CloseConnection(0);
    ASSERT_TRUE(PumpUntil([&] { return !m_document.IsConnected(); }));
}

TEST_F(ReaderTest, BufferSizeOfOneOrLessDoesNotStart) {
    m_document.m_Session.readBufferSize = 1;
    ASSERT_EQ(m_document.OpenConnection(), 1);
    CReadThread* reader = m_document.GetReadThread();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->WaitFinished(5000) || reader->State() == State::Ended);
    ASSERT_TRUE(PumpUntil([&] { return reader->State() == State::Ended; }));
    EXPECT_EQ(reader->BlocksPosted(), 0u);
    EXPECT_TRUE(m_document.IsConnected()); // no end notice was posted
}

TEST_F(ReaderTest, AHugeStoredBufferSizeIsBounded) {
    m_document.m_Session.readBufferSize = 0xFFFFFFF0;
    Connect();
    m_comms.HostSends("x");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("x", 0) == 0; }));
    EXPECT_EQ(m_comms.LargestRead(), kMaxReadBufferSize - 1);
    m_document.SetReadBufferSize(0x7FFFFFFF);
    m_comms.HostSends("y");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("xy", 0) == 0; }));
    EXPECT_EQ(m_comms.LargestRead(), kMaxReadBufferSize - 1);
}

TEST_F(ReaderTest, ChangingTheBufferSizeTakesEffectBeforeTheNextRead) {
    m_document.m_Session.readBufferSize = 4;
    Connect();
    m_comms.HostSends("abcdef");
    ASSERT_TRUE(PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("abcdef", 0) == 0; }));
    EXPECT_GE(m_document.GetReadThread()->BlocksPosted(), 2u); // three bytes a read
    m_document.SetReadBufferSize(100);
    const auto before = m_document.GetReadThread()->BlocksPosted();
    m_comms.HostSends("0123456789");
    ASSERT_TRUE(
        PumpUntil([&] { return ScreenText(m_document.GetTeData()).rfind("abcdef0123456789", 0) == 0; }));
    EXPECT_LE(m_document.GetReadThread()->BlocksPosted() - before, 2u);
}

} // namespace
