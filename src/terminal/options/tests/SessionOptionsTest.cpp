// The Session Properties sheet with its Startup, General and Capture pages and the connection pages:
// values reach the document at OK, the host-request settings reach the terminal data and the session
// file, and the capture file checks touch no existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "OptionsTestSupport.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CTEPrinter.h"
#include "engine/CTeData.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"
#include "terminal/options/CLoggingSettings.h"
#include "terminal/options/CSessionOptionsSheet.h"
#include "terminal/options/CaptureDialogs.h"
#include "terminal/options/OptionsCommands.h"
#include "terminal/options/OptionsResources.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options::testing {
namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

// Connection pages start at index 3. The PageCount check below confirms that at least one is
// present.
enum { kStartup = 0, kGeneral = 1, kCapture = 2, kConnection = 3 };

// One pass sets values on the Startup and General pages. The test then checks the document, saves
// it to a file and reopens it, then opens a copy cut short to the older layout.
TEST_F(OptionsTest, SessionValuesAndHostRequestsReachTheDocumentAndTheFile) {
    qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(kStartup), "Startup");
        EXPECT_EQ(w.PageCaption(kGeneral), "General");
        EXPECT_EQ(w.PageCaption(kCapture), "Capture");
        EXPECT_GT(w.PageCount(), kConnection);
        // Each Alt key of a page reaches one control.
        for (int page : {kStartup, kGeneral, kCapture, kConnection}) {
            ASSERT_TRUE(w.SelectPage(page));
            // CheckWindowAltKeys returns a list of problems, so an empty list means every mnemonic
            // on the page is clean.
            EXPECT_EQ(qrt::ui::CheckWindowAltKeys(w.Handle()), CStringArray{}) << page;
        }
        ASSERT_TRUE(w.SelectPage(kStartup));
        KeepPicture(w, "session-startup");
        w.SetCheck(IDC_STARTUP_NONE, 0);
        w.SetCheck(IDC_STARTUP_CONNECT, 1);
        w.SetCheck(IDC_WINDOW_MAXIMIZED, 1);
        ASSERT_TRUE(w.SelectPage(kGeneral));
        KeepPicture(w, "session-general");
        // A new document's read buffer starts at 2000.
        EXPECT_EQ(w.GetText(IDC_READ_BUFFER), "2000");
        w.SetText(IDC_READ_BUFFER, "4000");
        w.SetText(IDC_HOST_URL_SCHEMES, "https;mailto");
        w.SetCheck(IDC_HOST_ADDRESS, 1);
        ASSERT_TRUE(w.SelectPage(kCapture));
        KeepPicture(w, "session-capture");
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_CONFIGURE_SESSION));
    const CZnltermDoc::SessionValues& v = m_document.m_Session;
    EXPECT_EQ(v.startupOption, CZnltermDoc::kStartupAutoConnect);
    EXPECT_EQ(v.initialWindow, CZnltermDoc::kWindowMaximized);
    EXPECT_EQ(v.readBufferSize, 4000u);
    EXPECT_EQ(m_document.GetTeData()->m_strHostURLSchemes, "https;mailto");
    EXPECT_EQ(m_document.GetTeData()->m_bHostMayAskAddress, 1);
    EXPECT_TRUE(m_document.IsModified());

    // A separate document is reopened from the saved file, proving that the values travel through
    // the file and not just through memory.
    const CString path = CString(qrt::test::TestHome()) + "/hosts.zzt";
    ASSERT_TRUE(m_document.OnSaveDocument(path.c_str()));
    {
        CZnltermDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
        EXPECT_EQ(reopened.m_Session.hostUrlSchemes, "https;mailto");
        EXPECT_EQ(reopened.GetTeData()->m_strHostURLSchemes, "https;mailto");
        EXPECT_EQ(reopened.GetTeData()->m_bHostMayAskAddress, 1);
    }
    // A file written before these settings existed ends after the item count: nothing is allowed.
    const auto size = std::filesystem::file_size(path);
    // Cutting the last 4 + 4 + 1 + 12 + 4 = 25 bytes leaves the older layout. The loader must take
    // the missing tail as its defaults.
    std::filesystem::resize_file(path, size - (4 + 4 + 1 + 12 + 4));
    CZnltermDoc older;
    ASSERT_TRUE(older.OnOpenDocument(path.c_str()));
    EXPECT_EQ(older.m_Session.hostUrlSchemes, "");
    EXPECT_EQ(older.GetTeData()->m_bHostMayAskAddress, 0);
    // The read buffer, stored before the cut-off tail, still loads as 4000.
    EXPECT_EQ(older.m_Session.readBufferSize, 4000u);
}

// Each refusal shows a message box and keeps the sheet open. Only the values on the final,
// accepted OK reach the document.
TEST_F(OptionsTest, RefusedSessionValuesKeepTheSheetOpen) {
    CString scriptMessage;
    qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
        w.SetCheck(IDC_STARTUP_NONE, 0);
        w.SetCheck(IDC_STARTUP_REPLAY, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_STARTUP_SCRIPT));
        // Replay at startup with no script name is refused with the message captured here.
        qrt::ui::ExpectMessageBox(IDOK, &scriptMessage);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(IDC_STARTUP_SCRIPT, "/tmp/start.zzs");
        ASSERT_TRUE(w.SelectPage(kGeneral));
        // 3 is refused while 100000 is accepted below, so the accepted range excludes 3 and
        // includes 100000.
        w.SetText(IDC_READ_BUFFER, "3");
        qrt::ui::ExpectMessageBox(IDOK);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(IDC_READ_BUFFER, "100000");
        w.Press(IDOK);
    });
    // OnConfigureSession reports true for the final OK.
    EXPECT_TRUE(OnConfigureSession(&m_document, nullptr, 0));
    EXPECT_EQ(scriptMessage, "Please enter the name of a script file");
    EXPECT_EQ(m_document.m_Session.startupScript, "/tmp/start.zzs");
    EXPECT_EQ(m_document.m_Session.readBufferSize, 100000u);
}

TEST_F(OptionsTest, ConnectionCommandOpensTheFirstConnectionPage) {
    qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
        // The connection command opens the sheet straight on the first connection page.
        EXPECT_EQ(w.ActivePage(), kConnection);
        KeepPicture(w, "session-connection");
        w.Press(IDCANCEL);
    });
    // Cancel makes the command report false and leaves the document unmodified.
    EXPECT_FALSE(RunOptionsCommand(&m_document, nullptr, ID_CONNECTION_PROPERTIES));
    EXPECT_FALSE(m_document.IsModified());
}

// Three names are refused or accepted in turn: a missing folder, an unwritable one and a fresh
// name, then a FIFO. The test then checks that the fresh file was never created and the existing
// one was never removed.
TEST_F(OptionsTest, CaptureFileChecksNeverRemoveAnExistingFile) {
    const CString folder = qrt::test::TestHome();
    const CString existing = folder + "/existing.log";
    // The existing file is left empty, so a check that removed empty files would be caught.
    std::ofstream(existing).close(); // empty, as a capture file often is
    const CString fresh = folder + "/fresh.log";
    const CString pipe = folder + "/capture.pipe";
    // The FIFO from an earlier run is removed first, because mkfifo fails when the path already
    // exists.
    std::filesystem::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CString message;
    CString closed;
    qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
        // The capture command opens the sheet on the Capture page.
        EXPECT_EQ(w.ActivePage(), kCapture);
        w.SetCheck(IDC_CAPTURE_PROMPT, 0);
        w.SetCheck(IDC_CAPTURE_FILE, 1);
        w.SetCheck(IDC_CAPTURE_ASK_FILE, 0);
        w.SetCheck(IDC_CAPTURE_USE_FILE, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_CAPTURE_FILE_NAME));
        EXPECT_FALSE(w.IsEnabled(IDC_CAPTURE_USE_PRINTER));
        // A name in a folder that does not exist gets the "Invalid file name" message.
        w.SetText(IDC_CAPTURE_FILE_NAME, folder + "/no/such/folder.log");
        qrt::ui::ExpectMessageBox(IDOK, &message);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        // A valid name in a folder nobody may write to (the kernel's, root included) is refused for what
        // it is, with the system's reason.
        w.SetText(IDC_CAPTURE_FILE_NAME, "/sys/capture.log");
        qrt::ui::ExpectMessageBox(IDOK, &closed);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(IDC_CAPTURE_FILE_NAME, fresh);
        // Leaving the page validates the fresh name. The test later checks that validating did not
        // create the file.
        ASSERT_TRUE(w.SelectPage(kStartup)); // leaving the page checks the name
        ASSERT_TRUE(w.SelectPage(kCapture));
        // A pipe nobody reads is looked at, never opened: the check does not wait for its other end.
        w.SetText(IDC_CAPTURE_FILE_NAME, pipe);
        ASSERT_TRUE(w.SelectPage(kStartup));
        ASSERT_TRUE(w.SelectPage(kCapture));
        w.SetText(IDC_CAPTURE_FILE_NAME, existing);
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_CAPTURE_PROPERTIES));
    EXPECT_EQ(message, "Invalid file name");
    // The reason comes from the system and differs depending on whether /sys denies permission or
    // is mounted read-only, so both texts are accepted.
    EXPECT_TRUE(closed == "The folder\n/sys\ncannot be written: Permission denied." ||
                closed == "The folder\n/sys\ncannot be written: Read-only file system.")
        << closed;
    // The trial check left no file behind, and the empty existing file is still there.
    EXPECT_FALSE(std::filesystem::exists(fresh.c_str()));
    EXPECT_TRUE(std::filesystem::exists(existing.c_str()));
    EXPECT_EQ(m_document.m_Session.captureOutput, CZnltermDoc::kCaptureToFile);
    EXPECT_EQ(m_document.m_Session.captureToNamedFile, 1u);
    EXPECT_EQ(m_document.m_Session.captureFileName, existing);
}

// The check of a capture file's name makes its trial file as the capture would: never through another
// user's link in /tmp standing for a folder, which is refused with the reason.
TEST_F(OptionsTest, TheCaptureFileCheckFollowsNoOtherUsersLinkInTmp) {
    // Giving a link to another user with lchown needs root, so without it the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's link";
    const qrt::test::SharedFolders folders;
    const std::string link = folders["tmp"] + "/logs";
    std::filesystem::create_symlink(folders["private"], link);
    ASSERT_EQ(lchown(link.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    // CaptureFileFault returns the refusal text that the sheet would show for this name.
    const CString fault = CLoggingSettings::CaptureFileFault((link + "/capture.log").c_str());
    EXPECT_EQ(fault, "The folder\n" + link +
                         "\ncannot be written: a link that another user made in a shared folder.");
}

// The cases run in order on the same file. Cancel leaves "earlier " and starts no capture, No
// appends "data", and Yes replaces the contents with "data".
TEST_F(OptionsTest, StartingCaptureAsksBeforeReplacingAnExistingFile) {
    const CString path = CString(qrt::test::TestHome()) + "/kept.log";
    std::ofstream(path) << "earlier ";
    m_document.m_Session.captureOutput = CZnltermDoc::kCaptureToFile;
    m_document.m_Session.captureToNamedFile = 1;
    m_document.m_Session.captureFileName = path;
    const struct {
        int answer;
        bool capturing;
        const char* after;
    } cases[] = {
        {IDCANCEL, false, "earlier "},
        {IDNO, true, "earlier data"},
        {IDYES, true, "data"},
    };
    for (const auto& c : cases) {
        CString question;
        qrt::ui::ExpectMessageBox(c.answer, &question);
        // The question must name the file being replaced.
        m_document.StartCapture();
        EXPECT_NE(question.find(path), CString::npos);
        EXPECT_EQ(m_document.IsCapturing(), c.capturing);
        m_document.ProcessReceivedData("data", 4);
        // Capture is stopped before the file is read, so each case starts with no capture running.
        m_document.StopCaptureIfActive();
        EXPECT_EQ(qrt::test::ReadFile(path), c.after) << c.answer;
    }
}

// In prompt mode the data waits until Stop. Stop first asks where the data goes, then asks for the
// file.
TEST_F(OptionsTest, StoppingCaptureAsksWhereTheDataGoes) {
    const CString saved = CString(qrt::test::TestHome()) + "/asked.log";
    m_document.m_Session.captureOutput = CZnltermDoc::kCapturePrompt;
    m_document.StartCapture();
    m_document.ProcessReceivedData("kept", 4);
    qrt::ui::ExpectDialog(IDD_CAPTURE_OUTPUT, [&](ModalWindow& w) {
        KeepPicture(w, "capture-output");
        EXPECT_EQ(w.GetCheck(IDC_OUTPUT_FILE), 1);
        w.Press(IDOK);
    });
    // Both scripts are registered before StopCapture, in the order its dialogs appear.
    qrt::ui::ExpectModal(ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](ModalWindow& w) { w.ChooseFiles({saved}); });
    m_document.StopCapture();
    EXPECT_EQ(qrt::test::ReadFile(saved), "kept");
}

// Sending the captured data unformatted sets the printer's own font aside for the time being: the
// capture font the user chose, and the choice of it, are kept.
TEST_F(OptionsTest, CaptureUnformattedKeepsTheChosenFont) {
    // A file-backed printer stands in for a device. It is removed at the end of the test.
    qrt::printing::AddFilePrinter("Capture Printer", (qrt::test::TestHome() + "/capture.prn").c_str());
    CZnltermDoc::SessionValues& v = m_document.m_Session;
    v.captureOutput = CZnltermDoc::kCaptureToPrinter;
    v.capturePrinterNoDialog = 1;
    v.capturePrinterOptions[0] = 0; // the chosen font
    v.capturePrinterOptions[1] = 0; // not the default printer
    CTEPrinter::FontBlock font{};
    font[0] = 42;
    CTEPrinter& printer = m_document.GetCapturePrinter();
    printer.m_strPrinterName = "Capture Printer";
    printer.SetFontBlock(font.data());
    qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
        // The sheet opens on the stored font choice, matching the 0 set in
        // capturePrinterOptions[0].
        EXPECT_EQ(w.GetCheck(IDC_PRINT_SELECT_FONT), 1);
        // Unformatted output forces the default font and greys the font button.
        w.SetCheck(IDC_PRINT_UNFORMATTED, 1);
        EXPECT_EQ(w.GetCheck(IDC_PRINT_DEFAULT_FONT), 1);
        EXPECT_FALSE(w.IsEnabled(IDC_PRINT_CHANGE_FONT));
        w.SetCheck(IDC_PRINT_UNFORMATTED, 0); // back: the chosen font is chosen again
        EXPECT_EQ(w.GetCheck(IDC_PRINT_SELECT_FONT), 1);
        EXPECT_TRUE(w.IsEnabled(IDC_PRINT_CHANGE_FONT));
        w.SetCheck(IDC_PRINT_UNFORMATTED, 1);
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_CAPTURE_PROPERTIES));
    // After OK the printer is in raw mode, while the stored option and the font block (first byte
    // 42) are unchanged.
    EXPECT_EQ(printer.m_bRawMode, 1);
    EXPECT_EQ(v.capturePrinterOptions[0], 0u);
    ASSERT_NE(printer.GetFontBlock(), nullptr);
    EXPECT_EQ((*printer.GetFontBlock())[0], 42);
    qrt::printing::RemoveFilePrinter("Capture Printer");
}

// Stop Capture's printer question opens on the font choice the settings hold, not on whether a font is
// kept.
TEST_F(OptionsTest, CapturePrinterQuestionOpensOnTheStoredFontChoice) {
    qrt::printing::AddFilePrinter("Capture Printer", (qrt::test::TestHome() + "/capture.prn").c_str());
    CTEPrinter::FontBlock font{};
    font[0] = 42;
    // A font block is set in both passes. Only useDefault differs, so the checked box can follow
    // nothing but the stored choice.
    for (const BOOL useDefault : {TRUE, FALSE}) {
        CTEPrinter asked;
        asked.m_strPrinterName = "Capture Printer";
        asked.SetFontBlock(font.data());
        int defaultChecked = -1;
        qrt::ui::ExpectDialog(IDD_CAPTURE_PRINTER, [&](ModalWindow& w) {
            defaultChecked = w.GetCheck(IDC_PRINT_DEFAULT_FONT);
            w.Press(IDCANCEL);
        });
        // AskCapturePrinter returns the dialog's result, here the scripted Cancel.
        EXPECT_EQ(AskCapturePrinter(asked, useDefault), IDCANCEL);
        EXPECT_EQ(defaultChecked, useDefault ? 1 : 0);
    }
    qrt::printing::RemoveFilePrinter("Capture Printer");
}

// Turning unformatted on checks the default font and greys the font choice. The font block comes
// back null, whichever way the dialog ended.
TEST_F(OptionsTest, CapturePrinterSettingsDialogReturnsTheChoice) {
    CLoggingAskPrinterSettings dialog;
    dialog.m_bUnformatted = 0;
    dialog.m_pFont = std::make_unique<CTEPrinter::FontBlock>();
    dialog.m_bUseDefaultFont = 0;
    CString message;
    qrt::ui::ExpectDialog(IDD_CAPTURE_PRINTER, [&](ModalWindow& w) {
        KeepPicture(w, "capture-printer");
        EXPECT_TRUE(w.IsEnabled(IDC_PRINT_CHANGE_FONT));
        w.SetCheck(IDC_PRINT_UNFORMATTED, 1);
        EXPECT_EQ(w.GetCheck(IDC_PRINT_DEFAULT_FONT), 1);
        EXPECT_FALSE(w.IsEnabled(IDC_PRINT_SELECT_FONT));
        // With no printer installed, OK is refused with a message and the dialog stays open. The
        // Cancel below then closes it and the result is not IDOK.
        if (w.ItemCount(IDC_PRINTER) == 0)
            qrt::ui::ExpectMessageBox(IDOK, &message); // no printer on this machine: said, and kept open
        w.Press(IDOK);
        if (w.IsOpen())
            w.Press(IDCANCEL);
    });
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(dialog.m_bUnformatted, 1);
    // m_pFont is null afterwards whether the dialog ended with OK or, on a machine with no
    // printers, with Cancel.
    EXPECT_EQ(dialog.m_pFont, nullptr);
    if (result != IDOK) {
        EXPECT_EQ(message, "No Printers are installed.");
    }
}

} // namespace
} // namespace qrt::term::options::testing

namespace qrt::term::options::testing {
namespace {

// A host name as long as a name may be (253 characters) among the recent ones, the session's own one too,
// leaves the sheet as wide as the other names make it, opened on any page: the host box's field scrolls
// through the name and its open list shows it whole.
TEST_F(OptionsTest, ALongestRecentHostDoesNotWidenTheSheet) {
    // Opens the sheet once through each of the two commands, always moving to the connection page.
    // It records the sheet's width each time and requires a clean layout.
    const auto widths = [&] {
        std::vector<LONG> shown;
        for (const UINT command : {ID_CONFIGURE_SESSION, ID_CONNECTION_PROPERTIES}) {
            qrt::ui::ExpectModal(ModalMatch::Sheet("Session Properties"), [&](ModalWindow& w) {
                ASSERT_TRUE(w.SelectPage(kConnection));
                RECT r{};
                ::GetWindowRect(w.Handle(), &r);
                shown.push_back(r.right - r.left);
                EXPECT_EQ(qrt::ui::CheckWindowLayout(w.Handle()), CStringArray{});
                w.Press(IDCANCEL);
            });
            // The result is ignored because every pass ends with Cancel.
            RunOptionsCommand(&m_document, nullptr, command);
        }
        return shown;
    };
    // The recent-hosts list is cleared so that only this test's entries are in it; it is cleared
    // again at the end.
    DeleteRegKey(HKEY_CURRENT_USER, kRemoteSystemMRUKey, 0);
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, "host.example", 20, TRUE);
    const std::vector<LONG> usual = widths();
    // Four labels of 63, 63, 63 and 61 characters joined by three dots make 253 characters.
    const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(61, 'd');
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, longest.c_str(), 20, TRUE);
    // With the long name in the recent list, both widths must match those seen with only a short
    // name.
    EXPECT_EQ(widths(), usual);
    m_document.GetConnectInfo()->SetProtocolName("telnet");
    m_document.GetConnectInfo()->SetHostName(longest.c_str());
    // The widths must also stay the same when the long name is the session's own host.
    EXPECT_EQ(widths(), usual);
    DeleteRegKey(HKEY_CURRENT_USER, kRemoteSystemMRUKey, 0);
}

TEST_F(OptionsTest, ConnectionPropertiesShowOnlyTheConnectionPages) {
    qrt::ui::ExpectModal(ModalMatch::Sheet("Connection Properties"), [&](ModalWindow& w) {
        EXPECT_GE(w.PageCount(), 1);
        EXPECT_NE(w.PageCaption(0), "Startup");
        KeepPicture(w, "connection-properties");
        w.Press(IDOK);
    });
    // EditConnection reports true for OK, and the document counts as modified even though nothing
    // was edited.
    EXPECT_TRUE(EditConnection(&m_document, nullptr, 0));
    EXPECT_TRUE(m_document.IsModified());
}

} // namespace
} // namespace qrt::term::options::testing
