// The main frame's bars: a configurable toolbar configured in a session is found as configured after
// the program starts again on the stored session; a rule page that becomes active switches the popup
// menu and the toolbar; rule mark-up shows its bars, the rules editor the rules bar alone; the character
// properties bar follows the pointer.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/WindowApi.h"
#include "rules/CActiveRulePage.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/toolbars/CToolbarRulesEditor.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"

namespace {

std::unique_ptr<CceBase> Entry(CceBase* entry, const char* title, UINT picture) {
    entry->SetTitle(title);
    entry->SetResourceID(picture);
    return std::unique_ptr<CceBase>(entry);
}

void FillToolbar(CMenuCustomData& toolbar) {
    auto* send = new CceSendSequence;
    send->SetSequence("ls -l\\r");
    auto* web = new CceActionAs;
    web->SetURL("https://example.org/?q=<P1>");
    send->SetMessageLineText("Lists the current folder");
    toolbar.GetUserEntries().push_back(Entry(send, "List", 202));
    toolbar.GetUserEntries().push_back(std::make_unique<CceMenuSeparator>());
    toolbar.GetUserEntries().push_back(Entry(web, "Look up", 201));
    toolbar.SetName("Session Tools");
}

class ConfigurableToolbarFrameTest : public ::testing::Test {
protected:
    void Start(const CString& commandLine) {
        qrt::ui::ResetAutomation();
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = commandLine;
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
        ASSERT_NE(m_frame, nullptr);
        m_document = m_app->GetActiveSessionDocument();
        ASSERT_NE(m_document, nullptr);
    }
    // Closes the window as the user does, which keeps the bars' layout for the next start.
    void Stop() {
        if (!m_app)
            return;
        if (m_document)
            m_document->SetModifiedFlag(FALSE);
        // Closing destroys the frame object with its window.
        const HWND frame = m_frame ? m_frame->GetSafeHwnd() : nullptr;
        if (frame)
            ::SendMessage(frame, WM_CLOSE, 0, 0);
        if (frame && ::IsWindow(frame))
            m_frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        m_app->ExitInstance();
        m_app.reset();
        m_frame = nullptr;
        m_document = nullptr;
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }
    void TearDown() override { Stop(); }

    CConfigToolBar* Bar() const { return m_frame->GetConfigToolBar(); }
    // The command ids of the bar's buttons.
    std::vector<int> ButtonIds() const {
        std::vector<int> ids;
        for (int i = 0; i < Bar()->GetButtonCount(); ++i)
            ids.push_back(Bar()->GetButton(i)->GetDlgCtrlID());
        return ids;
    }
    BOOL CommandEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_frame, TRUE);
        return ui.m_bEnabled;
    }

    std::unique_ptr<CZnltermApp> m_app;
    CMainFrame* m_frame = nullptr;
    CZnltermDoc* m_document = nullptr;
};

TEST_F(ConfigurableToolbarFrameTest, AConfiguredToolbarIsFoundAsConfiguredAfterARestart) {
    const CString path = qrt::test::TestHome() + "/toolbar.zzt";
    Start("-name=host.example");
    ASSERT_NE(Bar(), nullptr);
    EXPECT_FALSE(Bar()->IsVisible()); // a new session has no entries
    FillToolbar(m_document->GetConfigToolbar());
    m_document->m_Session.configToolbarShown = 1;
    m_frame->UpdateConfigToolBar(TRUE, FALSE);
    EXPECT_TRUE(m_frame->ShowConfigToolBar(TRUE));
    EXPECT_EQ(ButtonIds(), (std::vector<int>{34050, 34052}));
    EXPECT_EQ(Bar()->GetWindowTextString(), "Session Tools");
    EXPECT_EQ(Bar()->GetToolTip().GetToolText(Bar()->GetButton(1), 34052), "Look up");
    // A reload replaces the buttons' tips; none of the old ones stays behind.
    m_frame->UpdateConfigToolBar(TRUE, FALSE);
    m_frame->UpdateConfigToolBar(TRUE, FALSE);
    EXPECT_EQ(Bar()->GetToolTip().GetToolCount(), 2);
    qrt::ui::SaveWindowImage(m_frame->GetSafeHwnd(),
                             CString(QRT_TEST_ARTEFACTS) + "/configurable-toolbar.png");
    ASSERT_TRUE(m_document->OnSaveDocument(path.c_str()));
    Stop();

    Start("\"" + path + "\"");
    ASSERT_NE(Bar(), nullptr);
    // The stored bar layout leaves the bar's visibility to the session.
    const int bars = static_cast<int>(m_app->GetProfileInt("ToolBar-Summary", "Bars", 0));
    int found = 0;
    for (int i = 0; i < bars; ++i) {
        const CString name = "ToolBar-Bar" + std::to_string(i);
        if (m_app->GetProfileInt(name.c_str(), "BarID", 0) == ID_BAR_CONFIGURABLE) {
            ++found;
            EXPECT_EQ(m_app->GetProfileInt(name.c_str(), "Visible", 1), 0u);
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(Bar()->IsVisible());
    EXPECT_EQ(ButtonIds(), (std::vector<int>{34050, 34052}));
    EXPECT_EQ(Bar()->GetWindowTextString(), "Session Tools");
    EXPECT_EQ(m_frame->GetToolbarMessageString(34050), "Lists the current folder");
    EXPECT_EQ(m_frame->GetToolbarMessageString(34051), ""); // the separator
    // An entry without "<P1>" runs at once; one that takes the marked text waits for a selection.
    EXPECT_TRUE(CommandEnabled(34050));
    EXPECT_FALSE(CommandEnabled(34052));

    // Floating, it keeps its place for the next start.
    m_frame->FloatControlBar(Bar(), POINT{40, 60});
    m_frame->UpdateConfigToolBar(TRUE, FALSE);
    EXPECT_TRUE(Bar()->IsFloating());
    EXPECT_EQ(m_document->m_Session.configToolbarDocked, 0u);
    // Its window made one button narrower: the last entry moves to a second row.
    RECT floating;
    Bar()->GetClientRect(&floating);
    Bar()->SendMessage(WM_SIZE, 0, MAKELPARAM(Bar()->GetBarWidth() - 23, floating.bottom));
    EXPECT_EQ(Bar()->GetRowCount(), 1);
    qrt::ui::SaveWindowImage(Bar()->GetSafeHwnd(),
                             CString(QRT_TEST_ARTEFACTS) + "/configurable-toolbar-floating.png");
    ASSERT_TRUE(m_document->OnSaveDocument(path.c_str()));
    Stop();
    Start("\"" + path + "\"");
    EXPECT_TRUE(Bar()->IsFloating());
    EXPECT_EQ(ButtonIds(), (std::vector<int>{34050, 34052}));
    EXPECT_EQ(Bar()->GetRowCount(), 1); // the rows the user made

    // Switched off through the View menu, it stays off after the next start.
    m_frame->SendMessage(WM_COMMAND, ID_VIEW_CONFIGURABLE_BAR, 0);
    EXPECT_FALSE(Bar()->IsVisible());
    ASSERT_TRUE(m_document->OnSaveDocument(path.c_str()));
    Stop();
    Start("\"" + path + "\"");
    EXPECT_FALSE(Bar()->IsVisible());
    EXPECT_EQ(Bar()->GetButtonCount(), 2);
}

TEST_F(ConfigurableToolbarFrameTest, ARulePageSwitchesThePopupMenuAndTheToolbar) {
    Start("-name=host.example");
    FillToolbar(m_document->GetConfigToolbar());
    m_document->m_Session.configToolbarShown = 1;
    m_frame->UpdateConfigToolBar(TRUE, FALSE);
    m_frame->ShowConfigToolBar(TRUE);
    ASSERT_EQ(Bar()->GetButtonCount(), 2);

    // The page's toolbar comes from a toolbar file of one entry.
    CMenuCustomData file;
    file.SetKind(CMenuCustomData::kindToolbar);
    auto* logon = new CcePlayScript;
    logon->SetScriptName((qrt::test::TestHome() + "/missing-logon.zzs").c_str());
    file.GetUserEntries().push_back(Entry(logon, "Logon", 203));
    file.SetName("Logon Tools");
    const CString toolbarFile = qrt::test::TestHome() + "/page.zzb";
    file.SetFileName(toolbarFile.c_str());
    ASSERT_TRUE(file.WriteToFile());

    CActiveRulePage page;
    page.SetPageTitle("Logon");
    page.SetStylePopup(PAGED_SWAP_NONE);
    page.SetStyleToolbar(PAGED_SWAP_OPEN);
    page.SetFilenameToolbar(toolbarFile);
    EXPECT_TRUE(m_document->ApplyRulePageMenus(page));
    EXPECT_EQ(m_document->GetCurrentPopupMenu(), nullptr);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{34050}));
    EXPECT_EQ(Bar()->GetWindowTextString(), "Logon Tools");
    EXPECT_TRUE(Bar()->IsVisible());
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ShowContextMenu(10, 10, FALSE), 0); // no popup menu on this page

    // A click on the page's button plays its script, here one that is missing; the keyboard stays with
    // the terminal.
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    qrt::ui::ModalWindow bar(qrt::ui::ModalKind::Dialog, Bar()->GetSafeHwnd());
    EXPECT_TRUE(bar.Click(34050, POINT{4, 4}));
    qrt::ui::ProcessPendingEvents();
    EXPECT_NE(told.find("missing-logon.zzs"), CString::npos) << told;
    EXPECT_FALSE(bar.HasFocus(34050));

    // A page that leaves the toolbar off hides the bar; the built-in popup menu has no custom entries.
    page.SetStylePopup(PAGED_SWAP_BASIC);
    page.SetStyleToolbar(PAGED_SWAP_NONE);
    EXPECT_TRUE(m_document->ApplyRulePageMenus(page));
    EXPECT_FALSE(Bar()->IsVisible());
    ASSERT_NE(m_document->GetCurrentPopupMenu(), nullptr);
    EXPECT_TRUE(m_document->GetCurrentPopupMenu()->GetUserEntries().empty());

    // Back to the session's own.
    page.SetStylePopup(PAGED_SWAP_DEFAULT);
    page.SetStyleToolbar(PAGED_SWAP_DEFAULT);
    EXPECT_TRUE(m_document->ApplyRulePageMenus(page));
    EXPECT_EQ(m_document->GetCurrentPopupMenu(), &m_document->GetPopupMenu());
    EXPECT_EQ(ButtonIds(), (std::vector<int>{34050, 34052}));
    EXPECT_TRUE(Bar()->IsVisible());
    EXPECT_FALSE(m_document->ApplyRulePageMenus(page)); // nothing changed
}

TEST_F(ConfigurableToolbarFrameTest, MarkupModeShowsItsBarsAndTheCellBarFollowsThePointer) {
    Start("-name=host.example");
    CControlBar* markup = m_frame->GetBar(ID_BAR_RULES_MARKUP);
    CToolbarRulesEditor* rules = m_frame->GetRulesEditorBar();
    ASSERT_TRUE(markup && rules);
    EXPECT_FALSE(markup->IsVisible());
    EXPECT_FALSE(rules->IsVisible());
    // The rules editor linked to the session brings the rules bar alone: the mark-up buttons would all
    // be shut while the editor holds the rules.
    m_document->ShowRulesBar(TRUE);
    EXPECT_TRUE(rules->IsVisible());
    EXPECT_FALSE(markup->IsVisible());
    m_document->ShowRulesBar(FALSE);
    EXPECT_FALSE(rules->IsVisible());

    m_frame->SendMessage(WM_COMMAND, CZnltermDoc::kCommandRuleMarkup, 0);
    EXPECT_TRUE(markup->IsVisible());
    EXPECT_TRUE(rules->IsVisible());
    CString page = "x";
    rules->GetSelectedRule(page);
    EXPECT_EQ(page, ""); // "(None)": a rule made now goes into the global rules

    CToolbarCellProperties* cell = m_frame->GetCellPropertiesBar();
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->IsVisible());
    m_frame->SendMessage(WM_COMMAND, ID_VIEW_CHARACTER_PROPERTIES_BAR, 0);
    EXPECT_TRUE(cell->IsVisible());
    auto* view = dynamic_cast<CZnltermView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The middle of the cell in column 3 of line 2.
    const POINT corner = view->CellToPoint(2, 1);
    const POINT next = view->CellToPoint(3, 2);
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM((corner.x + next.x) / 2, (corner.y + next.y) / 2));
    EXPECT_EQ(cell->GetLastColumn(), 2);
    EXPECT_EQ(cell->GetLastRow(), 1);
    EXPECT_EQ(cell->GetDlgItemTextString(qrt::term::toolbars::IDC_CELL_COLUMN), "3");
    EXPECT_EQ(cell->GetDlgItemTextString(qrt::term::toolbars::IDC_CELL_LINE), "2");
    qrt::ui::SaveWindowImage(m_frame->GetSafeHwnd(), CString(QRT_TEST_ARTEFACTS) + "/markup-bars.png");

    m_frame->SendMessage(WM_COMMAND, CZnltermDoc::kCommandRuleMarkup, 0);
    EXPECT_FALSE(markup->IsVisible());
    EXPECT_FALSE(rules->IsVisible());
}

TEST_F(ConfigurableToolbarFrameTest, AnEmbeddedSessionsToolbarTravelsToTheContainersFrame) {
    Start("-name=host.example");
    qrt::ui::InPlaceToolBar bar;
    EXPECT_FALSE(ConfigToolBarForContainer(m_document, bar)); // no entries: no bar
    FillToolbar(m_document->GetConfigToolbar());
    m_document->m_Session.configToolbarShown = 1;
    ASSERT_TRUE(ConfigToolBarForContainer(m_document, bar));
    EXPECT_EQ(bar.barId, 59404u);
    EXPECT_EQ(bar.title, "Session Tools");
    EXPECT_TRUE(bar.shown);
    ASSERT_EQ(bar.buttons.size(), 3u);
    EXPECT_EQ(bar.buttons[0].command, 34050u);
    EXPECT_EQ(bar.buttons[0].prompt, "Lists the current folder\nList");
    EXPECT_EQ(bar.buttons[1].command, 0u);
    EXPECT_EQ(bar.buttons[2].command, 34052u);

    // The container builds it from the message with the entries' pictures and titles.
    qrt::IpcFields message{qrt::ui::inplace::kToolbar};
    qrt::ui::AppendToolBar(bar, message);
    qrt::ui::InPlaceToolBar received;
    ASSERT_TRUE(qrt::ui::ToolBarFromFields(
        message, 1, [](UINT id) { return id; }, received));
    CToolBar built;
    ASSERT_TRUE(built.Create(m_frame, WS_CHILD | CBRS_TOP | CBRS_TOOLTIPS, 0xE8F5));
    ASSERT_TRUE(qrt::ui::LoadInPlaceToolBar(built, received));
    const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(built);
    ASSERT_EQ(look.size(), 2u);
    EXPECT_TRUE(look[0].picture && look[1].picture);
    EXPECT_EQ(look[0].toolTip, "List");
    EXPECT_EQ(look[1].toolTip, "Look up");
    built.DestroyWindow();
}

} // namespace
