// The Application Properties sheet: the remote command and help sequence, the closure options and the
// mouse mappings reach the document and its terminal data at OK.
#include <gtest/gtest.h>

#include "OptionsTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/options/CApplicationOptionsSheet.h"
#include "terminal/options/OptionsCommands.h"
#include "terminal/options/OptionsResources.h"
#include "utils/CdlgKeySequence.h"

namespace qrt::term::options::testing {
namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

// These are the page indexes that SelectPage takes within the Application Properties sheet.
enum { kApplication = 0, kClosure = 1, kMouse = 2 };
// The "Define Sequence" dialog's edit and its Escape button.
constexpr int kSequenceEdit = 22118;
constexpr int kEscapeButton = 22117;

// The modal script is registered before the command that shows the sheet runs, because the sheet
// blocks until the script presses OK. One pass sets values on all three pages, then the document
// and terminal data are checked.
TEST_F(OptionsTest, ApplicationValuesClosureAndMouseMappingsReachTheSession) {
    CTeData* data = m_document.GetTeData();
    // Index 6 is the row the test later reaches as rightSingle on a three-button pointer. A
    // host-programmed mapping is listed but cannot be configured.
    data->m_MouseMappings[6].m_bHostProgrammed = 1; // right single click, programmed by the host
    data->m_MouseMappings[6].m_strHost[0] = "\\E[R";
    qrt::ui::ExpectModal(ModalMatch::Sheet("Application Properties"), [&](ModalWindow& w) {
        KeepPicture(w, "application-application");
        EXPECT_FALSE(w.IsVisible(IDC_RUN_AS_XCLIENT)); // no X server here
        w.SetText(IDC_REMOTE_COMMAND, "top");
        w.SetText(IDC_HELP_SEQUENCE, "help");
        // The Return button appends the readable "\r" to the help text, which is why the document
        // holds "help\\r".
        w.Press(IDC_HELP_RETURN);
        ASSERT_TRUE(w.SelectPage(kClosure));
        EXPECT_FALSE(w.IsEnabled(IDC_CLOSURE_SEQUENCE));
        w.SetCheck(IDC_CLOSURE_DISCONNECT, 0);
        w.SetCheck(IDC_CLOSURE_SEND, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_CLOSURE_SEQUENCE));
        w.SetText(IDC_CLOSURE_SEQUENCE, "exit");
        // The closure sequence gets the same readable "\r". GetRealSequence later yields it
        // parsed, with a real carriage return.
        w.Press(IDC_CLOSURE_RETURN);
        KeepPicture(w, "application-closure");
        ASSERT_TRUE(w.SelectPage(kMouse));
        KeepPicture(w, "application-mouse");
        const int buttons = GetSystemMetrics(43);
        EXPECT_EQ(buttons, 3) << "the pointer of the tests' screen has three buttons";
        // There are three rows per button: nine with a middle button, six without. The right
        // single click therefore sits at row 6 or row 3.
        ASSERT_EQ(w.ItemCount(IDC_MOUSE_LIST), buttons >= 3 ? 9 : 6);
        if (buttons >= 3) {
            EXPECT_EQ(w.ItemText(IDC_MOUSE_LIST, 3).substr(0, 20), "Middle Single Click:");
        }
        EXPECT_NE(::SendMessage(w.Item(IDC_MOUSE_ICON), STM_GETICON, 0, 0), 0); // the mouse's picture
        const int rightSingle = buttons >= 3 ? 6 : 3;
        EXPECT_EQ(w.ItemText(IDC_MOUSE_LIST, rightSingle),
                  "Right Single Click: \tProgrammed Sequence \"\\E[R\"");
        w.Select(IDC_MOUSE_LIST, rightSingle);
        // Configure is greyed on a host-programmed row and comes back on an ordinary one.
        EXPECT_FALSE(w.IsEnabled(IDC_MOUSE_CONFIGURE));
        w.Select(IDC_MOUSE_LIST, 0);
        EXPECT_TRUE(w.IsEnabled(IDC_MOUSE_CONFIGURE));
        // Each nested script is registered before the press that opens its dialog. The press
        // blocks until the script closes that dialog.
        qrt::ui::ExpectDialog(IDD_MOUSE_CONFIGURE, [&](ModalWindow& d) {
            EXPECT_EQ(d.Caption(), "Left Single Click");
            KeepPicture(d, "application-mouse-configure");
            EXPECT_FALSE(d.IsEnabled(IDC_MOUSE_DEFINE));
            d.SetCheck(IDC_MOUSE_DEFAULT, 0);
            d.SetCheck(IDC_MOUSE_DISABLED, 0);
            d.SetCheck(IDC_MOUSE_SEND, 1);
            EXPECT_TRUE(d.IsEnabled(IDC_MOUSE_DEFINE));
            // "Define Sequence", whose buttons put in control characters and terminal keys.
            qrt::ui::ExpectDialog(CdlgKeySequence::IDD, [&](ModalWindow& e) {
                EXPECT_TRUE(e.IsEnabled(kEscapeButton));
                e.SetText(kSequenceEdit, "\\E[M");
                e.Press(IDOK);
            });
            d.Press(IDC_MOUSE_DEFINE);
            EXPECT_EQ(d.ItemText(IDC_MOUSE_SEQUENCES, 0), "Click:\t\"\\E[M\"");
            d.Press(IDOK);
        });
        w.Press(IDC_MOUSE_CONFIGURE);
        EXPECT_EQ(w.ItemText(IDC_MOUSE_LIST, 0), "Left Single Click: \tSequence \"\\E[M\"");
        w.Press(IDOK);
    });
    // RunOptionsCommand reports true because the sheet ended with OK.
    EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_APPLICATION_PROPERTIES));
    EXPECT_EQ(m_document.m_Session.remoteCommand, "top");
    EXPECT_EQ(m_document.GetHelpSequence(), "help\\r");
    ASSERT_NE(m_document.GetClosureInfo(), nullptr);
    EXPECT_TRUE(m_document.GetClosureInfo()->GetSendSequence());
    EXPECT_EQ(m_document.GetClosureInfo()->GetRealSequence(), "exit\r");
    EXPECT_EQ(data->m_MouseMappings[0].m_nMappingKind, 2);
    EXPECT_EQ(data->m_MouseMappings[0].m_strUser[0], "\\E[M");
    EXPECT_TRUE(m_document.IsModified());
}

// Both passes run on the same frame. The second, non-empty sequence proves that the greying of
// Close from the first pass is undone.
TEST_F(OptionsTest, AnEmptyClosureSequenceGreysClose) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "session", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
    // The sheet's effect on the system menu is checked on the application's main window, so the
    // frame is made that window.
    m_app.m_pMainWnd = frame;
    for (const char* sequence : {"", "exit"}) {
        qrt::ui::ExpectModal(ModalMatch::Sheet("Application Properties"), [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(kClosure));
            w.SetCheck(IDC_CLOSURE_SEND, 1);
            w.SetText(IDC_CLOSURE_SEQUENCE, sequence);
            w.Press(IDOK);
        });
        EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_APPLICATION_PROPERTIES));
        const UINT state = frame->GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND);
        // Close must be grey exactly when the sequence is empty.
        EXPECT_EQ((state & MF_GRAYED) != 0, *sequence == '\0') << '"' << sequence << '"';
    }
    // The main-window pointer is cleared before the frame is destroyed, so the application holds
    // no pointer to a dead window.
    m_app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

TEST_F(OptionsTest, CancelledApplicationSheetChangesNothing) {
    qrt::ui::ExpectModal(ModalMatch::Sheet("Application Properties"), [&](ModalWindow& w) {
        w.SetText(IDC_REMOTE_COMMAND, "top");
        w.Press(IDCANCEL);
    });
    // Cancel makes the command report false; the typed remote command is dropped and the document
    // stays unmodified.
    EXPECT_FALSE(OnConfigureApplication(&m_document, nullptr, 0));
    EXPECT_EQ(m_document.m_Session.remoteCommand, "");
    EXPECT_FALSE(m_document.IsModified());
}

} // namespace
} // namespace qrt::term::options::testing
