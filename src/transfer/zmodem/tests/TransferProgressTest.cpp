// What the transfer objects post to the progress dialog: the progress line and its percent, how often
// they go out, and texts that stay whole while the dialog catches up.
#include "transfer/TransferProgress.h"
#include "transfer/testing/ProgressRecorder.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrt::transfer {
namespace {

using testing::ProgressRecorder;

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = qrt::SetClock(&clock);
        progress.SetWindow(recorder.Window());
    }
    void TearDown() override { qrt::SetClock(m_previous); }

    qrt::ManualClock clock{1000};
    ProgressRecorder recorder;
    TransferProgress progress;

private:
    qrt::Clock* m_previous = nullptr;
};

TEST_F(Progress, LineAndPercentByTotal) {
    struct Case {
        ULONGLONG done, total;
        const char* line;
        int percent; // -1: no percent message
    };
    const Case cases[] = {
        {5000, 0, "5000 bytes transferred", -1},
        {512, 1024, "512 of 1024 bytes transferred", 50},
        {1024, 1024, "1024 of 1024 bytes transferred", 100},
        {0, 1025, "0 K of 1 K transferred", 0},
        {3 << 20, 4 << 20, "3072 K of 4096 K transferred", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TransferProgress fresh;
        fresh.SetWindow(recorder.Window());
        recorder.messages.clear();
        fresh.Progress(c.done, c.total);
        recorder.Drain();
        ASSERT_FALSE(recorder.messages.empty());
        EXPECT_EQ(recorder.messages[0].message, UINT(WM_XFER_STATUS));
        EXPECT_EQ(recorder.messages[0].text, c.line);
        if (c.percent < 0) {
            EXPECT_EQ(recorder.messages.size(), 1u);
        } else {
            ASSERT_EQ(recorder.messages.size(), 2u);
            EXPECT_EQ(recorder.messages[1].message, UINT(WM_XFER_PERCENT));
            EXPECT_EQ(recorder.messages[1].wParam, WPARAM(c.percent));
        }
    }
}

TEST_F(Progress, LinesGoOutWhenThePercentMovesOrTimePasses) {
    const ULONGLONG total = 100000;
    progress.Progress(0, total);    // a file's first line always goes
    progress.Progress(500, total);  // same percent, no time: held back
    progress.Progress(1000, total); // 1 %
    clock.Advance(TransferProgress::kProgressIntervalMs);
    progress.Progress(1500, total);  // same percent, but time passed
    progress.Progress(total, total); // the end always goes
    progress.Progress(10, 0);        // unknown total: the first line goes
    progress.Progress(20, 0);        // then only with time
    recorder.Drain();
    EXPECT_EQ(recorder.Texts(WM_XFER_STATUS),
              (CStringArray{"0 K of 97 K transferred", "0 K of 97 K transferred", "1 K of 97 K transferred",
                            "97 K of 97 K transferred", "10 bytes transferred"}));
    EXPECT_EQ(recorder.Count(WM_XFER_PERCENT), 4);
}

TEST_F(Progress, TextsStayWholeUntilManyNewerOnesFollowAndLongOnesAreCut) {
    // The dialog handles the messages late: each still reads its own text.
    for (int i = 0; i < int(PostedTexts::kSlots); ++i)
        progress.PostStatus("status " + std::to_string(i));
    recorder.Drain();
    CStringArray texts = recorder.Texts(WM_XFER_STATUS);
    ASSERT_EQ(texts.size(), PostedTexts::kSlots);
    EXPECT_EQ(texts.back(), "status " + std::to_string(PostedTexts::kSlots - 1));
    EXPECT_EQ(texts.front(), "status 0");

    // A name longer than a slot is cut, never in the middle of a character.
    CString name(PostedTexts::kSize - 2, 'a');
    name += "\xC3\xA9\xC3\xA9";
    progress.PostFileName(name);
    recorder.Drain();
    CString shown = recorder.Texts(WM_XFER_FILENAME).back();
    EXPECT_EQ(shown, CString(PostedTexts::kSize - 2, 'a'));

    // Without a window nothing is posted and nothing fails.
    TransferProgress detached;
    EXPECT_FALSE(detached.PostStatus("x"));
    detached.Progress(1, 2);
}

// A worker goes on posting after its dialog has ended and its object is gone (a Kermit server's later
// exchanges, a ZMODEM worker winding down): the transfer posts to the window it was given, by handle,
// and never reads the object again; a window that is gone takes nothing.
TEST_F(Progress, AnEndedWindowTakesNothingAndItsObjectIsNeverRead) {
    TransferProgress transfer;
    auto ended = std::make_unique<ProgressRecorder>();
    transfer.SetWindow(ended->Window());
    // The object comes to stand for another window first (as a dialog run again would).
    ProgressRecorder other;
    const HWND given = ended->Window()->m_hWnd;
    ended->Window()->m_hWnd = other.Window()->m_hWnd;
    EXPECT_TRUE(transfer.PostStatus("to the window given"));
    ended->Window()->m_hWnd = given;
    ended.reset();
    EXPECT_FALSE(transfer.PostStatus("after the end"));
    transfer.Progress(1, 2);
    other.Drain();
    EXPECT_TRUE(other.messages.empty());
}

} // namespace
} // namespace qrt::transfer
