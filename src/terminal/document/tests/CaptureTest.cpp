// Capture: received bytes land in the capture file; stopping keeps, copies or discards them; a copy that
// fails keeps the data and says where.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/CTEPrinter.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

using namespace qrt::term::testing;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(m_document.OnNewDocument());
    }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    TestKeyMapFactory m_keyMaps;
    CZnltermDoc m_document;
};

TEST_F(CaptureTest, NamedFileIsWrittenStraightAndKept) {
    const std::string named = qrt::test::TestHome() + "/named.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    m_document.StartCapture(); // the first file stays open
    ASSERT_TRUE(m_document.IsCapturing());
    m_document.ProcessReceivedData("abc", 3);
    m_document.ProcessReceivedData("\0def", 4);
    m_document.StopCapture();
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_EQ(qrt::test::ReadFile(named), std::string("abc\0def", 7));
}

TEST_F(CaptureTest, DefaultNamedFileLivesInTheUsersDataFolder) {
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.StartCapture();
    const CString file = m_document.GetCaptureBufferFile();
    m_document.StopCapture();
    EXPECT_EQ(file.rfind(qrt::test::TestHome(), 0), 0u) << file;
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(CaptureTest, PromptSavesToTheChosenFileOrDiscardsOnCancel) {
    // A printer is there, so stopping asks where the data goes.
    qrt::printing::AddFilePrinter("Prompt Test", (qrt::test::TestHome() + "/prompt.prn").c_str());
    m_document.GetCapturePrinter().m_strPrinterName = "Prompt Test";
    const std::string chosen = qrt::test::TestHome() + "/chosen.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("kept", 4);
    qrt::ui::ExpectMessageBox(IDNO);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(chosen), "kept");
    EXPECT_FALSE(std::filesystem::exists(buffer));

    m_document.StartCapture();
    const CString second = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("lost", 4);
    qrt::ui::ExpectMessageBox(IDCANCEL);
    m_document.StopCapture();
    EXPECT_FALSE(std::filesystem::exists(second));
    qrt::printing::RemoveFilePrinter("Prompt Test");
}

// Prompt, answered with a file, while the named file is chosen: the data go to that file, unasked.
TEST_F(CaptureTest, PromptAnsweredWithAFileUsesTheSelectedFile) {
    qrt::printing::AddFilePrinter("Prompt Named", (qrt::test::TestHome() + "/prompt-named.prn").c_str());
    m_document.GetCapturePrinter().m_strPrinterName = "Prompt Named";
    const std::string named = qrt::test::TestHome() + "/selected.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    EXPECT_NE(buffer, named); // it goes there only once the user has said where
    m_document.ProcessReceivedData("selected", 8);
    qrt::ui::ExpectMessageBox(IDNO); // not printed: a file
    m_document.StopCapture();
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(qrt::test::ReadFile(named), "selected");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    qrt::printing::RemoveFilePrinter("Prompt Named");
}

TEST_F(CaptureTest, FailedCopyKeepsTheDataAndSaysSo) {
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile; // no named file: asks for one
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("precious", 8);
    const std::string unwritable = qrt::test::TestHome() + "/no-such-folder/out.log";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({unwritable}); });
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document.StopCapture();
    EXPECT_NE(shown.find(buffer), CString::npos) << shown;
    EXPECT_EQ(qrt::test::ReadFile(buffer), "precious");
}

// A selected capture file whose folder cannot be written (a file stands where the folder should, which
// stops root as well) starts the capture in a temporary file and says so; at the stop the data is copied
// to the selected file when it can be written by then, else kept where the user is told.
TEST_F(CaptureTest, ASelectedFileThatCannotBeWrittenSaysWhyAndKeepsTheData) {
    const std::string blocked = qrt::test::TestHome() + "/capture-folder";
    const std::string named = blocked + "/selected.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    for (const bool writableByStop : {false, true}) {
        SCOPED_TRACE(writableByStop ? "writable by the stop" : "still not writable at the stop");
        std::filesystem::remove_all(blocked);
        qrt::test::WriteFile(blocked, "a file, not a folder");
        CString started;
        qrt::ui::ExpectMessageBox(IDOK, &started);
        m_document.StartCapture();
        ASSERT_TRUE(m_document.IsCapturing()) << started;
        const CString buffer = m_document.GetCaptureBufferFile();
        EXPECT_NE(buffer, named);
        EXPECT_NE(started.find(named + "\ncannot be written"), CString::npos) << started;
        EXPECT_NE(started.find(buffer), CString::npos) << started;
        m_document.ProcessReceivedData("precious", 8);
        if (writableByStop) {
            std::filesystem::remove(blocked);
            std::filesystem::create_directory(blocked);
        }
        CString stopped;
        if (!writableByStop)
            qrt::ui::ExpectMessageBox(IDOK, &stopped);
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        if (writableByStop) {
            EXPECT_EQ(qrt::test::ReadFile(named), "precious");
            EXPECT_FALSE(std::filesystem::exists(buffer));
        } else {
            EXPECT_NE(stopped.find(buffer), CString::npos) << stopped;
            EXPECT_EQ(qrt::test::ReadFile(buffer), "precious");
            std::filesystem::remove(buffer);
        }
    }
}

// The capture page changed while capture is on: the stop goes by where the capture went. The named file
// it went into stays (no question, nothing removed); a temporary file is delivered and removed.
TEST_F(CaptureTest, SettingsChangedDuringACaptureNeitherRemoveTheNamedFileNorStrandTheData) {
    const std::string named = qrt::test::TestHome() + "/changed-during.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    for (const bool namedFirst : {true, false}) {
        SCOPED_TRACE(namedFirst ? "from the named file" : "to the named file");
        std::filesystem::remove(named);
        m_document.m_Session.captureToNamedFile = namedFirst ? 1 : 0;
        m_document.m_Session.captureFileName = named;
        m_document.StartCapture();
        const CString buffer = m_document.GetCaptureBufferFile();
        m_document.ProcessReceivedData("during", 6);
        m_document.m_Session.captureToNamedFile = namedFirst ? 0 : 1;
        m_document.StopCapture();
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_EQ(qrt::test::ReadFile(named), "during");
        EXPECT_EQ(std::filesystem::exists(buffer), namedFirst);
    }
}

// Without a temporary folder (a file stands where it would be made) a capture that needs one does not
// start, and says why.
TEST_F(CaptureTest, ACaptureWithoutATemporaryFileSaysWhyItDidNotStart) {
    const std::string blocked = qrt::test::TestHome() + "/no-temp-here";
    qrt::test::WriteFile(blocked, "a file, not a folder");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string temp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("XDG_RUNTIME_DIR", blocked.c_str(), 1);
    setenv("TMPDIR", blocked.c_str(), 1);
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    m_document.StartCapture();
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (temp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", temp.c_str(), 1);
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_NE(shown.find("Capture has not started"), CString::npos) << shown;
}

} // namespace

namespace {

TEST_F(CaptureTest, PrintingWithoutDialogSendsTheCaptureToTheCapturePrinter) {
    const std::string printed = qrt::test::TestHome() + "/capture-printer.prn";
    qrt::printing::AddFilePrinter("Capture Test", printed.c_str());
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToPrinter;
    m_document.m_Session.capturePrinterNoDialog = 1;
    m_document.GetCapturePrinter().m_strPrinterName = "Capture Test";
    m_document.GetCapturePrinter().m_bRawMode = 1;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("to paper\r\n", 10);
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(printed), "to paper\r\n");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    qrt::printing::RemoveFilePrinter("Capture Test");
}

} // namespace

// A capture outlives a dropped connection: what the next connection receives joins the same file, and a
// new session delivers the capture instead of leaving its file behind.
TEST_F(CaptureTest, CaptureGoesOnAfterReconnectingAndEndsWithTheSession) {
    MemoryComms comms;
    m_document.SetComms(&comms);
    GiveConnection(m_document);
    const std::string named = qrt::test::TestHome() + "/reconnect.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = named;
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.StartCapture();
    m_document.ProcessReceivedData("first ", 6);
    m_document.CloseConnection(FALSE);
    EXPECT_TRUE(m_document.IsCapturing());
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.ProcessReceivedData("second", 6);
    m_document.CloseConnection(FALSE);
    EXPECT_EQ(qrt::test::ReadFile(named), "first second");

    // A temporary capture file is delivered (here: to the chosen file) when New replaces the session.
    m_document.StopCapture();
    m_document.m_Session.captureToNamedFile = 0;
    m_document.StartCapture();
    const CString buffer = m_document.GetCaptureBufferFile();
    m_document.ProcessReceivedData("last", 4);
    const std::string chosen = qrt::test::TestHome() + "/delivered.log";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({chosen}); });
    ASSERT_TRUE(m_document.OnNewDocument());
    EXPECT_FALSE(m_document.IsCapturing());
    EXPECT_EQ(qrt::test::ReadFile(chosen), "last");
    EXPECT_FALSE(std::filesystem::exists(buffer));
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}
