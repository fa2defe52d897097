// The main frame and the application object: the first window's place, the answers to the registered
// messages, closing rules, and the message boxes that automation answers without showing them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "connections/settings/CConnectInfo.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/app/tests/RunningAppTest.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/RegistryHelpers.h"

namespace {

TEST(MainFrame, FirstWindowLeavesAMarginThatGrowsWithTheScreen) {
    struct Case {
        int screenWidth, screenHeight, left, top, width, height;
    };
    // The margins left over roughly match on opposite sides and grow with the screen: at 1024x768
    // the right margin is 1024-97-830 = 97 and the bottom 768-72-623 = 73; at 800x600 they are 52
    // and 39; at 640x480 only 26 and 19.
    const Case cases[] = {
        {1024, 768, 97, 72, 830, 623},
        {800, 600, 52, 39, 696, 522},
        {640, 480, 25, 19, 589, 442},
    };
    for (const Case& c : cases) {
        // The expected width and height are checked as right minus left and bottom minus top, so a
        // rectangle that moved without resizing still fails.
        const RECT r = CMainFrame::InitialRect(c.screenWidth, c.screenHeight);
        EXPECT_EQ(r.left, c.left) << c.screenWidth;
        EXPECT_EQ(r.top, c.top) << c.screenWidth;
        EXPECT_EQ(r.right - r.left, c.width) << c.screenWidth;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.screenWidth;
    }
}

// The fixture supplies m_app and m_frame, a running application and its main frame, as every
// TEST_F below uses them.
class TerminalAppTest : public qrt::term::testing::RunningAppTest {};

TEST_F(TerminalAppTest, RegisteredMessagesAreAnsweredAsTheirSendersExpect) {
    // ParseDetails must answer 1 while IconStatus and RulesAgentParent answer 0; the senders go by
    // these values.
    EXPECT_EQ(m_frame->SendMessage(TerminalMessages::ParseDetails, 0, 0), 1);
    EXPECT_EQ(m_frame->SendMessage(TerminalMessages::IconStatus, 0, 0), 0);
    EXPECT_EQ(m_frame->SendMessage(TerminalMessages::RulesAgentParent, 0, 0), 0);
    ASSERT_TRUE(m_frame->AcceptsDroppedFiles());
    // A drag code other than kDragEntered or kDragLeft, here 103, leaves dropped files accepted.
    EXPECT_EQ(m_frame->SendMessage(TerminalMessages::IconDragDrop, 103, 0), 0);
    EXPECT_TRUE(m_frame->AcceptsDroppedFiles());
    // While a drag has entered, the frame stops accepting dropped files; kDragLeft below turns
    // acceptance back on, and only its effect is checked, not its return value.
    EXPECT_EQ(m_frame->SendMessage(TerminalMessages::IconDragDrop, TerminalMessages::kDragEntered, 0), 0);
    EXPECT_FALSE(m_frame->AcceptsDroppedFiles());
    m_frame->SendMessage(TerminalMessages::IconDragDrop, TerminalMessages::kDragLeft, 0);
    EXPECT_TRUE(m_frame->AcceptsDroppedFiles());
}

TEST_F(TerminalAppTest, HostFromTheCommandLineIsTheNewSessionsHost) {
    CZnltermDoc* document = m_app.GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "host.example");
    EXPECT_FALSE(document->IsConnected());
    // The title is searched for the text rather than compared whole, so the parts of the caption
    // that change from session to session do not matter.
    EXPECT_NE(m_frame->GetWindowTextString().find("Terminal Emulator"), CString::npos);
}

TEST_F(TerminalAppTest, FullScreenTakesTheBarsAwayAndGivesThemBack) {
    CControlBar* toolbar = m_frame->GetBar(ID_BAR_MAIN);
    CControlBar* status = m_frame->GetBar(ID_BAR_STATUS);
    ASSERT_TRUE(toolbar && status);
    ASSERT_TRUE(toolbar->IsVisible() && status->IsVisible());
    // The same command toggles full screen; the second send must bring back both bars and the
    // menu, which full screen took away.
    m_frame->SendMessage(WM_COMMAND, ID_FULL_SCREEN, 0);
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_FALSE(toolbar->IsVisible());
    EXPECT_FALSE(status->IsVisible());
    EXPECT_EQ(m_frame->GetMenu(), nullptr);
    m_frame->SendMessage(WM_COMMAND, ID_FULL_SCREEN, 0);
    EXPECT_FALSE(m_frame->IsFullScreen());
    EXPECT_TRUE(toolbar->IsVisible());
    EXPECT_TRUE(status->IsVisible());
    EXPECT_NE(m_frame->GetMenu(), nullptr);
}

TEST_F(TerminalAppTest, RemoteApplicationHelpIsOfferedOnlyWithAHelpSequence) {
    // Submenu 6 is the one that holds the help items; the same index goes as the lParam of
    // WM_INITMENUPOPUP, as a menu's position would.
    CMenu* help = m_frame->GetMenu()->GetSubMenu(6);
    ASSERT_NE(help, nullptr);
    const int items = help->GetMenuItemCount();
    const auto open = [&] {
        m_frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help->GetSafeHmenu()), 6);
    };
    open();
    EXPECT_EQ(help->GetMenuItemCount(), items);
    m_app.GetActiveSessionDocument()->SetHelpSequence("\\EOP");
    // The menu is opened twice with a help sequence set, so the count of exactly two more items
    // also proves that a second opening adds nothing again.
    open();
    open();
    EXPECT_EQ(help->GetMenuItemCount(), items + 2);
    // The remote help item sits at position 3 of the help menu.
    EXPECT_EQ(help->GetMenuItemID(3), ID_REMOTE_APPLICATION_HELP);
    // Clearing the sequence with an empty string must take both added items away at the next
    // opening.
    m_app.GetActiveSessionDocument()->SetHelpSequence("");
    open();
    EXPECT_EQ(help->GetMenuItemCount(), items);
}

TEST_F(TerminalAppTest, SettingsSessionOpensTheSessionSheetOnItsFirstPage) {
    CMenu* settings = m_frame->GetMenu()->GetSubMenu(4);
    ASSERT_NE(settings, nullptr);
    // The literal command ID is checked against the menu so the command sent below is the one the
    // Session item sends.
    ASSERT_EQ(settings->GetMenuItemID(0), 34013u);
    CString text;
    settings->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&Session...");
    bool shown = false;
    // The script is registered before the command that opens the sheet; it runs when the sheet
    // appears and presses Cancel, so the SendMessage below returns.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Session Properties"), [&](qrt::ui::ModalWindow& w) {
        shown = true;
        EXPECT_EQ(w.ActivePage(), 0);
        w.Press(IDCANCEL);
    });
    m_frame->SendMessage(WM_COMMAND, 34013, 0);
    EXPECT_TRUE(shown);
}

// The plain first window, without the installed session wizard's offer: 0, or the child's exit code for
// what failed.
int StartPlainWindow(CZnltermApp& app, CMainFrame*& frame, CZnltermView*& view) {
    // Setting this value to 1 for the current user is what keeps InitInstance from offering the
    // session wizard.
    const DWORD off = 1;
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "Wizard Question Off", REG_DWORD, &off, sizeof off,
                1);
    // The return codes 10 and 11 differ so the parent process can tell whether InitInstance failed
    // or no view was found.
    if (!app.InitInstance())
        return 10;
    frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    view = frame ? dynamic_cast<CZnltermView*>(frame->GetActiveView()) : nullptr;
    return view ? 0 : 11;
}

// In a process of its own: the first frame of a process is the one that the window system lays out
// as a person's would be.
QRT_TEST_CHILD(FontSteps) {
    (void)args;
    // The child builds its own application object instead of the fixture's, so this frame is the
    // first of its process.
    CZnltermApp app;
    CMainFrame* frame = nullptr;
    CZnltermView* view = nullptr;
    if (const int problem = StartPlainWindow(app, frame, view))
        return problem;
    // Pending events are processed before each measurement so the window's size reflects the last
    // command.
    qrt::ui::ProcessPendingEvents();
    RECT before;
    frame->GetWindowRect(&before);
    const int cellHeight = view->GetCellHeight();
    frame->SendMessage(WM_COMMAND, ID_INCREASE_FONT, 0);
    qrt::ui::ProcessPendingEvents();
    RECT after;
    frame->GetWindowRect(&after);
    // Codes 12, 13 and 14 name the check that failed: the window did not grow, the cells did not
    // grow, or Decrease Font did not bring back the starting cell height.
    if (after.bottom - after.top <= before.bottom - before.top)
        return 12;
    if (view->GetCellHeight() <= cellHeight)
        return 13;
    frame->SendMessage(WM_COMMAND, ID_DECREASE_FONT, 0);
    qrt::ui::ProcessPendingEvents();
    // Only the cell height must return exactly; the window's size after Decrease Font is not
    // checked.
    if (view->GetCellHeight() != cellHeight)
        return 14;
    // The modified flag is cleared before the frame is destroyed, leaving the document with no
    // unsaved changes.
    if (CZnltermDoc* document = app.GetActiveSessionDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    return 0;
}

TEST(MainFrame, IncreaseFontGrowsTheWindowAroundTheLargerCellsAndDecreaseTakesItBack) {
    // RunChild runs the named child in a separate process and returns its exit code; 0 means every
    // step passed.
    EXPECT_EQ(qrt::test::RunChild("FontSteps"), 0);
}

// A window the user made larger than the text: Increase Font grows the font into it and never shrinks
// the window.
QRT_TEST_CHILD(FontStepInAnEnlargedWindow) {
    (void)args;
    CZnltermApp app;
    CMainFrame* frame = nullptr;
    CZnltermView* view = nullptr;
    if (const int problem = StartPlainWindow(app, frame, view))
        return problem;
    qrt::ui::ProcessPendingEvents();
    RECT fitted;
    frame->GetWindowRect(&fitted);
    // Larger by a few cells, still well inside the screen.
    frame->MoveWindow(0, 0, fitted.right - fitted.left + 2 * view->GetCellWidth(),
                      fitted.bottom - fitted.top + 2 * view->GetCellHeight(), TRUE);
    // The enlarged size is read back after the events settle, and that measurement, not the fitted
    // one, is what the window must not shrink below.
    qrt::ui::ProcessPendingEvents();
    RECT before;
    frame->GetWindowRect(&before);
    const int cellHeight = view->GetCellHeight();
    frame->SendMessage(WM_COMMAND, ID_INCREASE_FONT, 0);
    qrt::ui::ProcessPendingEvents();
    RECT after;
    frame->GetWindowRect(&after);
    // A loss in either width or height fails, while staying the same size is allowed.
    if (after.right - after.left < before.right - before.left ||
        after.bottom - after.top < before.bottom - before.top)
        return 12;
    if (view->GetCellHeight() <= cellHeight)
        return 13;
    if (CZnltermDoc* document = app.GetActiveSessionDocument())
        document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    return 0;
}

TEST(MainFrame, IncreaseFontInAnEnlargedWindowGrowsTheFontWithoutShrinkingTheWindow) {
    EXPECT_EQ(qrt::test::RunChild("FontStepInAnEnlargedWindow"), 0);
}

TEST_F(TerminalAppTest, AutomationAnswersPlainBoxesWithoutShowingThem) {
    // Taking user control away puts the application in the automation state in which plain boxes
    // are answered without being shown.
    AfxOleSetUserCtrl(FALSE);
    struct Case {
        UINT type;
        int answer;
    };
    // Each answer is the most cautious one the box offers: Cancel where there is one, Ignore for
    // abort/retry/ignore, No for yes/no, and OK when it is the only button.
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL, IDCANCEL},
                          {MB_ABORTRETRYIGNORE, IDIGNORE},
                          {MB_YESNOCANCEL, IDCANCEL},
                          {MB_YESNO, IDNO},
                          {MB_RETRYCANCEL, IDCANCEL}};
    for (const Case& c : cases)
        EXPECT_EQ(m_app.DoMessageBox("question", c.type, 0), c.answer) << c.type;
    // A box with an icon is shown all the same.
    qrt::ui::ExpectMessageBox(IDYES);
    // ExpectMessageBox scripts the answer for the box that is actually shown because it carries an
    // icon.
    EXPECT_EQ(m_app.DoMessageBox("question", MB_YESNO | MB_ICONQUESTION, 0), IDYES);
    // User control is given back so later tests see the normal state.
    AfxOleSetUserCtrl(TRUE);
}

// A window a client hid still offers each received file its save dialog; the question about the files
// after the first is the person's too, not answered by dropping them.
TEST_F(TerminalAppTest, ReceivedFilesOfAHiddenWindowAreNotDroppedUnasked) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(qrt::test::TestHome()) / "received-hidden";
    // The folder is removed and made anew, so files left by an earlier run cannot make the
    // existence checks pass.
    fs::remove_all(root);
    fs::create_directories(root / "kept");
    CStringArray names;
    // The names array holds pairs: each file's name followed by the path of its temporary file.
    for (const char* name : {"a", "b", "c"}) {
        std::ofstream(root / (std::string(name) + ".tmp")) << name;
        names.push_back(name);
        names.push_back((root / (std::string(name) + ".tmp")).string());
    }
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The save dialog is answered for the first file only, choosing the kept folder; the other
    // files depend on the question that follows.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({(root / "kept" / "a").string()}); });
    CString asked;
    qrt::ui::ExpectMessageBox(IDYES, &asked); // the others into the same folder
    AfxOleSetUserCtrl(FALSE);
    // User control is off only around the placement, standing for a window a client hid.
    view->PlaceReceivedFiles(names);
    AfxOleSetUserCtrl(TRUE);
    // The question's text is captured so the test proves the person was asked about the further
    // files.
    EXPECT_NE(asked.find("More than one file"), CString::npos) << asked;
    // All three files, b and c included, must reach the kept folder chosen for the first.
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(fs::exists(root / "kept" / name)) << name;
}

} // namespace

TEST_F(TerminalAppTest, HelpWaitsWhileTheWizardsFurtherOptionsAreOpen) {
    using qrt::ui::ModalWindow;
    namespace appearance = qrt::term::appearance;
    const auto helpAsked = [&] {
        qrt::ui::ClearHelpRequests();
        m_frame->SendMessage(WM_COMMAND, ID_HELP, 0);
        return !qrt::ui::HelpRequests().empty();
    };
    qrt::ui::ClearHelpRequests();
    m_frame->SendMessage(WM_COMMAND, ID_HELP_FINDER, 0);
    // Help Topics must issue exactly one help request, with the HELP_FINDER command.
    ASSERT_EQ(qrt::ui::HelpRequests().size(), 1u);
    EXPECT_EQ(qrt::ui::HelpRequests().back().command, static_cast<UINT>(HELP_FINDER)) << "Help Topics";
    // With help mode off, ID_HELP must produce no request; the context help command turns help
    // mode on and from then on ID_HELP is answered.
    m_app.m_bHelpMode = FALSE;
    EXPECT_FALSE(helpAsked()) << "F1 belongs to the terminal's keys";
    m_frame->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
    EXPECT_TRUE(m_app.m_bHelpMode);
    EXPECT_TRUE(helpAsked());

    // Three Next presses reach step 3; while its further options are open, help requests are held
    // back, and once Next closes them help is answered again.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PropertySheet), [&](ModalWindow& w) {
        for (int step = 0; step < 3; ++step)
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(w.Caption(), "Face-Lifting Wizard - Step 3 - Rules Agent");
        ASSERT_TRUE(w.Press(appearance::IDC_FLWIZ_FURTHER));
        ASSERT_TRUE(appearance::IsFurtherOptionsOpen());
        EXPECT_FALSE(helpAsked());
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_FALSE(appearance::IsFurtherOptionsOpen());
        EXPECT_TRUE(helpAsked());
        w.Press(IDCANCEL);
    });
    // The script above runs inside this command, which opens the wizard and returns after the
    // script presses Cancel.
    m_frame->SendMessage(WM_COMMAND, appearance::ID_FACE_LIFTING_WIZARD, 0);
    // Help mode is turned off again so later tests start with F1 going to the terminal.
    m_app.m_bHelpMode = FALSE;
}

namespace {

// The key that asks for direct printing has the screen printed on the default printer, without the print
// dialog.
TEST_F(TerminalAppTest, TheDirectPrintingKeyPrintsTheScreenWithoutAsking) {
    const std::string output = qrt::test::TestHome() + "/direct.pdf";
    // A file printer made the default receives the output, so the printed screen can be read back
    // from the test's home.
    qrt::printing::AddFilePrinter("Direct Printer", output.c_str());
    qrt::printing::SetDefaultPrinterName("Direct Printer");
    CZnltermDoc* document = m_app.GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    document->ProcessKey(0, 0x1F4, WM_KEYDOWN);
    // Printing is finished through pending events, so they are processed before the file is read.
    qrt::ui::ProcessPendingEvents();
    // rfind with position 0 tests that the file begins with the PDF header; a missing or empty
    // file yields npos and fails.
    EXPECT_EQ(qrt::test::ReadFile(output).rfind("%PDF", 0), 0u);
    // The default printer is cleared and the file printer removed so later tests print as before.
    qrt::printing::SetDefaultPrinterName("");
    qrt::printing::RemoveFilePrinter("Direct Printer");
}

} // namespace
