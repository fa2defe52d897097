// The connect and file-transfer progress dialogs, driven as a person would see them and rendered.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CConnectProgress.h"
#include "terminal/document/CFileProgress.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "transfer/CTEFileTransfer.h"

using namespace qrt::term::testing;

namespace {

// Screenshots go to QRT_SCREENSHOT_DIR when it is set (to look at them), else into the test's home.
std::string ScreenshotPath(const char* name) {
    // An empty QRT_SCREENSHOT_DIR counts as unset, so the screenshot then goes into the test's
    // home folder.
    const char* folder = getenv("QRT_SCREENSHOT_DIR");
    return std::string(folder && *folder ? folder : qrt::test::TestHome().c_str()) + "/" + name;
}

// A transfer that reports what a real one would, posted from the dialog's own thread.
class ScriptedTransfer final : public CTEFileTransfer {
public:
    // Both directions share Start, so the dialog sees the same file name, status and percentage
    // whether it was opened for sending or receiving.
    int SendFiles() override { return Start(); }
    int RecvFiles() override { return Start(); }
    void SetProgressDialog(CWnd* progress) override { m_dialog = progress; }
    // Each call is counted, so the test can check that one press of Cancel reaches the transfer
    // exactly once.
    void CancelTransfer() override {
        ++cancels;
        // WM_XFER_NO_CANCEL goes first and the abort follows it. The text is a string literal, so
        // its pointer is still valid when the dialog handles the message later.
        PostMessage(m_dialog->m_hWnd, WM_XFER_NO_CANCEL, 0, 0);
        PostMessage(m_dialog->m_hWnd, WM_XFER_ABORT, 0, reinterpret_cast<LPARAM>("Transfer cancelled."));
    }
    int Configure() override { return 1; }
    int cancels = 0;

private:
    // Posts three messages and returns 1 at once. The dialog applies them from its own message
    // loop, in the order they were posted.
    int Start() {
        PostMessage(m_dialog->m_hWnd, WM_XFER_FILENAME, 0,
                    reinterpret_cast<LPARAM>("/home/user/projects/quorbis/build/output/report.txt"));
        PostMessage(m_dialog->m_hWnd, WM_XFER_STATUS, 0, reinterpret_cast<LPARAM>("Receiving data"));
        PostMessage(m_dialog->m_hWnd, WM_XFER_PERCENT, 42, 0);
        return 1;
    }
    // Stays null until SetProgressDialog is called. Start and CancelTransfer use it without a
    // check, so the test sets it before DoModal runs.
    CWnd* m_dialog = nullptr;
};

TEST(ProgressDialogTest, FileProgressShowsWhatTheTransferPostsAndCancelWaitsForIt) {
    qrt::ui::ResetAutomation();
    ScriptedTransfer transfer;
    CFileProgress dialog(TRUE, &transfer);
    transfer.SetProgressDialog(&dialog);
    CString abortText;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::Dialog), [&](qrt::ui::ModalWindow& w) {
        // The percentage is posted last, so once it shows "42%" the file name and status messages
        // have already been handled.
        PumpUntil([&] { return w.GetText(CFileProgress::IDC_PERCENT) == "42%"; });
        EXPECT_EQ(w.Caption(), "Receiving File(s)");
        EXPECT_EQ(w.GetText(CFileProgress::IDC_STATUS), "Receiving data");
        EXPECT_NE(w.GetText(CFileProgress::IDC_FILE_NAME).find("report.txt"), CString::npos);
        EXPECT_TRUE(w.SaveImage(ScreenshotPath("file-progress.png").c_str()));
        w.Press(IDCANCEL);
        // Cancel asks the transfer; the dialog stays until the transfer ends it.
        EXPECT_TRUE(w.IsOpen());
        PumpUntil([&] { return !w.IsOpen(); });
    });
    // Registered before DoModal, so the box the abort raises is answered with OK and its text is
    // captured into abortText.
    qrt::ui::ExpectMessageBox(IDOK, &abortText);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Each automation failure is reported on its own line, which makes an unmet expectation
    // visible rather than only counted.
    for (const auto& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    EXPECT_EQ(transfer.cancels, 1);
    EXPECT_EQ(abortText, "Transfer cancelled.");
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

TEST(ProgressDialogTest, CompactPathDropsWholeFoldersAfterTheFirst) {
    const auto measure = [](const CString& text) { return static_cast<int>(text.size()); };
    // With length as the width, the 15-character input exceeds 14. Dropping "aaaa" gives
    // "C:\...\b\f.txt", which is exactly 14.
    EXPECT_EQ(CFileProgress::CompactPath("C:\\aaaa\\b\\f.txt", 14, measure), "C:\\...\\b\\f.txt");
    EXPECT_EQ(CFileProgress::CompactPath("C:\\a\\b\\f.txt", 100, measure), "C:\\a\\b\\f.txt");
    // A path with no folder to drop comes back unchanged, even when it is wider than allowed.
    EXPECT_EQ(CFileProgress::CompactPath("D:\\x.txt", 3, measure), "D:\\x.txt");
    // The input is 16 characters against a limit of 12. "/.../p/q/file" would still be 13, so
    // another folder goes, leaving "/.../q/file" at 11.
    EXPECT_EQ(CFileProgress::CompactPath("/home/u/p/q/file", 12, measure), "/.../q/file");
    // A 300-character name with no separators has nothing to drop, yet the result is held to at
    // most 251 characters.
    EXPECT_LE(CFileProgress::CompactPath(CString(300, 'n'), 10, measure).size(), 251u);
}

TEST(ProgressDialogTest, ConnectProgressAppearsOnlyAfterHalfASecondAndCancelsOnce) {
    qrt::ui::ResetAutomation();
    TestKeyMapFactory keyMaps;
    qrt::ManualClock clock(1000);
    qrt::Clock* previous = qrt::SetClock(&clock);
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        GiveConnection(document, "orion.example");
        CConnectProgress progress(&document, nullptr);
        ASSERT_TRUE(progress.Create());
        qrt::ui::ModalWindow window(qrt::ui::ModalKind::Dialog, progress.m_hWnd, CConnectProgress::IDD);
        EXPECT_EQ(window.GetText(CConnectProgress::IDC_STATUS), "Connecting to orion.example");
        EXPECT_EQ(window.Caption(), "Connection in progress");
        // Pumps messages briefly while simulated time stands still, so the window must remain
        // hidden.
        PumpUntil([] { return false; }, 20);
        EXPECT_FALSE(progress.IsWindowVisible());
        // Moving the clock forward by 500 reaches the half-second delay, and the window should
        // then appear on the next pump.
        clock.Advance(500);
        EXPECT_TRUE(PumpUntil([&] { return progress.IsWindowVisible() != FALSE; }));
        EXPECT_TRUE(window.SaveImage(ScreenshotPath("connect-progress.png").c_str()));
        EXPECT_TRUE(window.Press(IDCANCEL));
        EXPECT_FALSE(window.IsEnabled(IDCANCEL));
        MSG msg;
        // Exactly one kCancelMessage is waiting; removing it here keeps it from reaching any other
        // handler.
        EXPECT_TRUE(PeekMessage(&msg, nullptr, CConnectProgress::kCancelMessage,
                                CConnectProgress::kCancelMessage, PM_REMOVE));
        EXPECT_FALSE(window.Press(IDCANCEL));
        // The window is destroyed before the document it was given goes out of scope.
        progress.DestroyWindow();
    }
    qrt::SetClock(previous);
}

} // namespace
