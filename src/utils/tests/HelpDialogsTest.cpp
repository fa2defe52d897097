// The help-enabled bases and the login prompt, run headless through the automation hook.
#include <cstring>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "utils/CHelpDialog.h"
#include "utils/CLoginDlg.h"
#include "utils/RegistryHelpers.h"
#include "utils/tests/UiPartsResources.h"

namespace {

using qrt::ui::ModalWindow;

const char* const kDefaultCommon = ".Default\\Software\\Corvane\\Quorbis 2007\\Common";

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Help Test") { SetHelpFilePath("/opt/quorbis/bin/qrtterm.hlp"); }
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        qrt::ui::ClearHelpRequests();
        DeleteRegValue(HKEY_CURRENT_USER, "Common", "Help Logging", 1);
        DeleteRegValue(HKEY_USERS, kDefaultCommon, "Help Logging", 0);
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
        AfxOleSetUserCtrl(TRUE);
    }
    static void SetLogging(HKEY root, const char* key, int prefix) {
        DWORD on = 1;
        ASSERT_TRUE(SetRegValue(root, key, "Help Logging", REG_DWORD, &on, sizeof on, prefix));
    }
    // Right-clicks the middle of a control.
    static void RightClick(ModalWindow& w, int id) {
        RECT rect;
        ::GetClientRect(w.Item(id), &rect);
        w.Click(id, POINT{rect.right / 2, rect.bottom / 2}, true);
    }
    TestApp app;
};

TEST_F(HelpTest, RightClickAsksForTheControlsTopicAndLogsWhenSwitchedOn) {
    struct Case {
        const char* what;
        HKEY logRoot; // NULL: logging off
        const char* logKey;
        int prefix;
    };
    const Case cases[] = {
        {"off", nullptr, nullptr, 0},
        {"on for the user", HKEY_CURRENT_USER, "Common", 1},
        {"on for the default user only", HKEY_USERS, kDefaultCommon, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.logRoot)
            SetLogging(c.logRoot, c.logKey, c.prefix);
        CString logged;
        HWND button = nullptr;
        CHelpDialog dialog(IDD_HELP_TEST, nullptr);
        qrt::ui::ExpectDialog(IDD_HELP_TEST, [&](ModalWindow& w) {
            button = w.Item(IDC_HELP_BUTTON);
            if (c.logRoot)
                qrt::ui::ExpectMessageBox(IDOK, &logged);
            RightClick(w, IDC_HELP_BUTTON);
            w.Press(IDCANCEL);
        });
        dialog.DoModal();
        ASSERT_EQ(qrt::ui::HelpRequests().size(), 1u);
        const qrt::ui::HelpRequest& request = qrt::ui::HelpRequests().front();
        EXPECT_EQ(request.command, HELP_CONTEXTMENU);
        EXPECT_EQ(request.helpFile, "/opt/quorbis/bin/qrtterm.hlp");
        EXPECT_EQ(request.table, (std::vector<DWORD>{IDC_HELP_BUTTON, IDC_HELP_BUTTON + 0x20000, 0, 0}));
        EXPECT_EQ(request.owner, button) << "the clicked window owns the help";
        if (c.logRoot) {
            EXPECT_EQ(logged, "/opt/quorbis/bin/qrtterm.hlp\nHELP_CONTEXTMENU\n\n131974 = 0x20386");
        }
        TearDown();
    }
}

TEST_F(HelpTest, UnnamedControlsAskForNothingF1AndHelpModeForTheDialogsTopic) {
    SetLogging(HKEY_CURRENT_USER, "Common", 1);
    CHelpDialog dialog(IDD_HELP_TEST, nullptr);
    CString logged;
    qrt::ui::ExpectDialog(IDD_HELP_TEST, [&](ModalWindow& w) {
        // A static with no identifier (-1) ends the request silently: no box, no help.
        HWND label = ::GetWindow(w.Item(IDC_HELP_EDIT), GW_HWNDPREV);
        ASSERT_EQ(::GetDlgCtrlID(label), -1);
        EXPECT_EQ(::SendMessage(w.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(label), 0), 0);
        EXPECT_TRUE(qrt::ui::HelpRequests().empty());
        // F1 on any control asks for the dialog's topic, as a Help button would, and answers 0.
        HELPINFO info;
        info.iCtrlId = IDC_HELP_EDIT;
        qrt::ui::ExpectMessageBox(IDOK, &logged);
        EXPECT_EQ(::SendMessage(w.Handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 0);
        // Help mode: 1 over a control (asking as F1 does), 0 elsewhere.
        RECT rect;
        ::GetWindowRect(w.Item(IDC_HELP_CHECK), &rect);
        ::SetCursorPos(rect.left + 2, rect.top + 2);
        qrt::ui::ExpectMessageBox(IDOK);
        EXPECT_EQ(::SendMessage(w.Handle(), WM_COMMANDHELP, 0, 0), 1);
        ::SetCursorPos(-500, -500);
        EXPECT_EQ(::SendMessage(w.Handle(), WM_COMMANDHELP, 0, 0), 0);
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(logged, "/opt/quorbis/bin/qrtterm.hlp\nHELP_WM_HELP\n\n131972 = 0x20384");
    ASSERT_EQ(qrt::ui::HelpRequests().size(), 2u);
    for (const qrt::ui::HelpRequest& request : qrt::ui::HelpRequests()) {
        EXPECT_EQ(request.command, HELP_CONTEXT);
        EXPECT_EQ(request.data, DWORD_PTR{IDD_HELP_TEST + 0x20000});
    }
}

TEST_F(HelpTest, PagesAndSheetsOnTheBases) {
    CHelpPropertyPage byNumber(IDD_HELP_PAGE, 0);
    CHelpPropertyPage byName(MAKEINTRESOURCE(IDD_HELP_PAGE), 0);
    EXPECT_FALSE(byNumber.m_psp.dwFlags & PSP_HASHELP);
    EXPECT_TRUE(byName.m_psp.dwFlags & PSP_HASHELP);

    CHelpPropertySheet sheet("Help Sheet");
    EXPECT_EQ(sheet.m_psh.dwFlags & (PSH_HASHELP | PSH_NOAPPLYNOW | PSH_USECALLBACK),
              PSH_NOAPPLYNOW | PSH_USECALLBACK);
    sheet.AddPage(&byNumber);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Help Sheet"), [&](ModalWindow& w) {
        EXPECT_EQ(w.Item(ID_APPLY_NOW), nullptr);
        EXPECT_EQ(w.Item(IDHELP), nullptr);
        EXPECT_TRUE(::GetWindowLongPtr(w.Handle(), GWL_STYLE) & DS_CONTEXTHELP)
            << "the caption's help button stays";
        // A right click on the sheet's own button goes to the active page with that button's number.
        RightClick(w, IDOK);
        RightClick(w, IDC_PAGE_BUTTON);
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
    ASSERT_EQ(qrt::ui::HelpRequests().size(), 2u);
    EXPECT_EQ(qrt::ui::HelpRequests()[0].table[1], static_cast<DWORD>(IDOK) + 0x20000);
    EXPECT_EQ(qrt::ui::HelpRequests()[1].table[1], static_cast<DWORD>(IDC_PAGE_BUTTON) + 0x20000);
}

TEST_F(HelpTest, PageOnItsOwnNeedsAPersonInControl) {
    CHelpPropertyPage page(IDD_HELP_PAGE, 0);
    AfxOleSetUserCtrl(FALSE);
    EXPECT_EQ(page.DoModal(), IDCANCEL) << "shown nothing, so no script was needed";
    AfxOleSetUserCtrl(TRUE);
    qrt::ui::ExpectDialog(IDD_HELP_PAGE, [](ModalWindow& w) { w.End(IDOK); });
    EXPECT_EQ(page.DoModal(), IDOK);
}

TEST_F(HelpTest, FormViewAsksForItsControlsTopics) {
    class CTestForm : public CHelpFormView {
    public:
        CTestForm() : CHelpFormView(IDD_HELP_FORM) {}
    };
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Form Frame"));
    auto* form = new CTestForm;
    ASSERT_TRUE(form->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, frame,
                             AFX_IDW_PANE_FIRST));
    frame->ShowWindow(SW_SHOW);
    ModalWindow w(qrt::ui::ModalKind::Dialog, frame->m_hWnd);
    RightClick(w, IDC_FORM_BUTTON);
    frame->DestroyWindow();
    ASSERT_EQ(qrt::ui::HelpRequests().size(), 1u);
    EXPECT_EQ(qrt::ui::HelpRequests().front().table[0], static_cast<DWORD>(IDC_FORM_BUTTON));
}

// ---------------------------------------------------------------- login prompt

struct LoginBuffers {
    char user[31] = {};
    char password[31] = {};
};

TEST_F(HelpTest, LoginStartsInTheFirstEmptyFieldAndOkFillsTheBuffers) {
    for (bool known : {false, true}) {
        SCOPED_TRACE(known ? "user known" : "no user");
        LoginBuffers buffers;
        if (known)
            std::strcpy(buffers.user, "alice");
        qrt::ui::ExpectDialog(CLoginDlg::IDD, [&](ModalWindow& w) {
            EXPECT_EQ(w.Caption(), "Connect to host1");
            EXPECT_EQ(w.GetText(20108), known ? "alice" : "");
            EXPECT_TRUE(w.HasFocus(known ? 20109 : 20108));
            w.SetText(20108, "bob");
            w.SetText(20109, "s3cret");
            w.Press(IDOK);
        });
        EXPECT_EQ(LoginDialogWnd("Connect to host1", buffers.user, buffers.password, nullptr), 1);
        EXPECT_STREQ(buffers.user, "bob");
        EXPECT_STREQ(buffers.password, "s3cret");
    }
}

TEST_F(HelpTest, LoginCancelKeepsTheBuffers) {
    LoginBuffers buffers;
    std::strcpy(buffers.user, "alice");
    std::strcpy(buffers.password, "old");
    qrt::ui::ExpectDialog(CLoginDlg::IDD, [](ModalWindow& w) {
        w.SetText(20109, "new");
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(LoginDialogWnd("Login", buffers.user, buffers.password, nullptr), 0);
    EXPECT_STREQ(buffers.user, "alice");
    EXPECT_STREQ(buffers.password, "old");
}

TEST_F(HelpTest, LoginTakesThirtyCharactersAndRefusesMore) {
    const CString thirty(30, 'p');
    LoginBuffers buffers;
    CString message;
    qrt::ui::ExpectDialog(CLoginDlg::IDD, [&](ModalWindow& w) {
        // Typing stops at 30 characters.
        w.SetText(20109, thirty + "xyz");
        EXPECT_EQ(w.GetText(20109), thirty);
        // Text the program puts there is not limited; the check on OK refuses it.
        ::SetWindowText(w.Item(20109), (thirty + "x").c_str());
        qrt::ui::ExpectMessageBox(IDOK, &message);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        // Fewer than 30 characters that take more than 30 bytes do not fit the caller's buffer.
        ::SetWindowText(
            w.Item(20109),
            CString(11, 'a')
                .append("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
                .c_str());
        qrt::ui::ExpectMessageBox(IDOK);
        w.Press(IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(20109, thirty);
        w.Press(IDOK);
    });
    EXPECT_EQ(LoginDialogWnd("Login", buffers.user, buffers.password, nullptr), 1);
    EXPECT_EQ(message, "Please enter no more than 30 characters.");
    EXPECT_EQ(CString(buffers.password), thirty);
    EXPECT_EQ(buffers.password[30], '\0');
}

TEST_F(HelpTest, LoginTakesTheActivationBackWithinItsTimer) {
    qrt::ManualClock clock(1000);
    qrt::Clock* previous = qrt::SetClock(&clock);
    LoginBuffers buffers;
    qrt::ui::ExpectDialog(CLoginDlg::IDD, [&](ModalWindow& w) {
        CWnd other;
        ASSERT_TRUE(
            other.CreateEx(0, nullptr, "Other", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
        other.SetActiveWindow();
        EXPECT_EQ(::GetActiveWindow(), other.m_hWnd);
        clock.Advance(199);
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(::GetActiveWindow(), other.m_hWnd) << "not before the timer";
        clock.Advance(1);
        qrt::ui::ProcessPendingEvents();
        EXPECT_EQ(::GetActiveWindow(), w.Handle());
        // The prompt's own field having the focus is no reason to move.
        ::SetFocus(w.Item(20109));
        clock.Advance(200);
        qrt::ui::ProcessPendingEvents();
        EXPECT_TRUE(w.HasFocus(20109));
        other.DestroyWindow();
        w.Press(IDCANCEL);
    });
    LoginDialogWnd("Login", buffers.user, buffers.password, nullptr);
    qrt::SetClock(previous);
}

} // namespace
