// The main window follows the session it shows, however the session came in: a session file opened by an
// automation client sets the bars, the title bar and the colour intensity as one opened from the File menu
// does, and a session driven by a client gets the restricted menus; File > New brings the user's global
// colours back.
#include <gtest/gtest.h>

#include <filesystem>

#include "TerminalTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/WindowApi.h"
#include "rules/CMessageBoxAction.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

namespace {

// A member called by name, as a client calls it.
CComVariant CallByName(IDispatch* object, const char* name, std::vector<CComVariant> args = {}) {
    std::u16string member = Utf8ToUtf16(name);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    CComVariant result;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
        return result;
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    return result;
}

int SliderPosition(CMainFrame* frame, int id) {
    auto* slider = static_cast<CSliderCtrl*>(frame->GetBrightnessBar().GetDlgItem(id));
    return slider ? slider->GetPos() : -1;
}

TEST(SessionFrame, ASessionOpenedByAnAutomationClientSetsUpTheWindowAndItsMenus) {
    qrt::ui::ResetAutomation();
    const std::string path = qrt::test::TestHome() + "/automation-opened.zzt";
    WriteLoopbackSession(path, 1, [](CZnltermDoc& document) {
        document.m_Session.startupOption = CZnltermDoc::kStartupNone;
        document.m_Session.statusBarShown = 0;
        document.m_Session.showWindowTitle = 0;
        document.m_Session.brightness = 0.3;
        document.m_Session.contrast = 0.6;
    });
    RunningTerminal terminal("-name=host.example");
    ASSERT_TRUE(terminal.Started());
    auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
    CZnltermDoc* document = terminal.Document();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(document, nullptr);
    auto* automation = qrt::term::CSessionAutomation::Find(*document);
    ASSERT_NE(automation, nullptr);
    CComPtr<IDispatch> client = automation->GetDispatch();
    const int fullMenu = GetMenuItemCount(GetMenu(frame->GetSafeHwnd()));
    ASSERT_TRUE(frame->GetBar(AFX_IDW_STATUS_BAR)->IsVisible());
    ASSERT_NE(frame->GetStyle() & WS_CAPTION, 0u);

    // A client of the window the user sees drives nothing out of the user's hands; once nobody is at the
    // program (as one started for automation), the session is driven from elsewhere.
    CComVariant session = CallByName(client, "GrabATLObject");
    ASSERT_EQ(session.vt, VT_DISPATCH);
    EXPECT_TRUE(AfxOleGetUserCtrl());
    EXPECT_FALSE(document->IsRemoteControlled());
    AfxOleSetUserCtrl(FALSE);
    EXPECT_TRUE(document->IsRemoteControlled());
    // Nobody may be watching this screen: a rule's message box is not shown here.
    CMessageBoxAction box;
    box.SetTitle("Rule");
    box.SetMessage("Found it");
    document->ShowRuleMessageBox(box);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << "a box was shown";

    const CComVariant opened = CallByName(client, "OpenFile", {CComVariant(path.c_str())});
    ASSERT_EQ(opened.vt, VT_BOOL);
    ASSERT_NE(opened.boolVal, VARIANT_FALSE);
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(frame->GetBar(AFX_IDW_STATUS_BAR)->IsVisible()) << "the session hides the status bar";
    EXPECT_EQ(frame->GetStyle() & WS_CAPTION, 0u) << "the session hides the title bar";
    EXPECT_EQ(SliderPosition(frame, IDC_BAR_BRIGHTNESS), 30);
    EXPECT_EQ(SliderPosition(frame, IDC_BAR_CONTRAST), 60);
    EXPECT_DOUBLE_EQ(terminal.View()->GetHelperPalette().m_dBrightness, 0.3);
    EXPECT_NE(GetMenuItemCount(GetMenu(frame->GetSafeHwnd())), fullMenu) << "the restricted menu";
    AfxOleSetUserCtrl(TRUE);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

// File > New gives the screen the colours the user saved as global, on the bar as on the screen.
TEST(SessionFrame, FileNewShowsTheUsersGlobalColours) {
    qrt::ui::ResetAutomation();
    constexpr const char* kKey = "Common\\Emulators";
    const DWORD brightness = 40, contrast = 70;
    SetRegValue(HKEY_CURRENT_USER, kKey, "Global Color Brightness", REG_DWORD, &brightness, sizeof brightness,
                1);
    SetRegValue(HKEY_CURRENT_USER, kKey, "Global Color Contrast", REG_DWORD, &contrast, sizeof contrast, 1);
    {
        RunningTerminal terminal("-name=host.example");
        ASSERT_TRUE(terminal.Started());
        auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZnltermDoc* document = terminal.Document();
        document->m_Session.brightness = 0.7;
        terminal.App().ApplySessionColourIntensity();
        ASSERT_EQ(SliderPosition(frame, IDC_BAR_BRIGHTNESS), 70);
        document->SetModifiedFlag(FALSE);
        frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
        qrt::ui::ProcessPendingEvents();
        EXPECT_DOUBLE_EQ(terminal.Document()->m_Session.brightness, 0.4);
        EXPECT_EQ(SliderPosition(frame, IDC_BAR_BRIGHTNESS), 40);
        EXPECT_EQ(SliderPosition(frame, IDC_BAR_CONTRAST), 70);
        EXPECT_DOUBLE_EQ(terminal.View()->GetHelperPalette().m_dBrightness, 0.4);
    }
    DeleteRegValue(HKEY_CURRENT_USER, kKey, "Global Color Brightness", 1);
    DeleteRegValue(HKEY_CURRENT_USER, kKey, "Global Color Contrast", 1);
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

// The View menu's Character Properties Bar says on the status bar what it does.
TEST(SessionFrame, TheCharacterPropertiesBarCommandHasItsPrompt) {
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("-name=host.example");
    ASSERT_TRUE(terminal.Started());
    auto* frame = dynamic_cast<CMainFrame*>(terminal.App().m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    frame->SendMessage(WM_SETMESSAGESTRING, ID_VIEW_CHARACTER_PROPERTIES_BAR, 0);
    auto* status = dynamic_cast<CStatusBar*>(frame->GetBar(AFX_IDW_STATUS_BAR));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetPaneText(0), "Shows or hides the character cell properties toolbar");
    EXPECT_EQ(LoadResourceString(nullptr, ID_VIEW_CHARACTER_PROPERTIES_BAR),
              "Shows or hides the character cell properties toolbar\nToggle Character Properties Bar");
}

// A container or an automation client owns the size of the window: the page's fit leaves it alone.
TEST(SessionFrame, TheWindowFitsThePageOnlyWhenTheProgramOwnsIt) {
    qrt::ui::ResetAutomation();
    RunningTerminal terminal("-name=host.example");
    ASSERT_TRUE(terminal.Started());
    CWnd* frame = terminal.App().m_pMainWnd;
    ASSERT_NE(frame, nullptr);
    const auto size = [&] {
        RECT r{};
        frame->GetWindowRect(&r);
        return std::make_pair(r.right - r.left, r.bottom - r.top);
    };
    for (const BOOL embedded : {TRUE, FALSE}) {
        SCOPED_TRACE(embedded ? "embedded or automated" : "on its own");
        frame->MoveWindow(10, 10, 333, 222, TRUE);
        qrt::ui::ProcessPendingEvents();
        const auto before = size();
        CZnltermDoc::SetProgramEmbedded(embedded);
        terminal.View()->FitFrameToPage();
        qrt::ui::ProcessPendingEvents();
        CZnltermDoc::SetProgramEmbedded(FALSE);
        EXPECT_EQ(size() == before, embedded != FALSE);
    }
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

} // namespace
