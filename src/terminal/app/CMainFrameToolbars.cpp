// The main frame's configurable toolbar, character properties bar and rules editor bar. The session
// keeps the configurable toolbar's entries, its switch and its placement; the frame makes the bar
// anew for every session and puts it where the session says.
#include <string>

#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/appearance/CAppearanceOptionsSheet.h"
#include "terminal/appearance/CContextConfigurePage.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/PersonalFolder.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "terminal/toolbars/CConfigurableToolbarPage.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/toolbars/CToolbarRulesEditor.h"
#include "utils/CMenuCustomData.h"

namespace {

// Prefix of the stored bar layout's profile sections: "ToolBar-Summary" holds the count, and
// "ToolBar-Bar0", "ToolBar-Bar1" and so on hold the bars.
constexpr const char* kBarSection = "ToolBar";

// Any side that is not bottom, left or right maps to the top dock bar, so a place of unknown side
// is stored as docked at the top.
UINT DockBarOfSide(DWORD side) {
    switch (side) {
    case CBRS_ALIGN_BOTTOM:
        return AFX_IDW_DOCKBAR_BOTTOM;
    case CBRS_ALIGN_LEFT:
        return AFX_IDW_DOCKBAR_LEFT;
    case CBRS_ALIGN_RIGHT:
        return AFX_IDW_DOCKBAR_RIGHT;
    default:
        return AFX_IDW_DOCKBAR_TOP;
    }
}

// Uses the toolbar's own name when it is non-empty; with no toolbar or an empty name, the
// configurable toolbar's string resource.
CString ToolbarTitle(const CMenuCustomData* toolbar) {
    if (toolbar && *toolbar->GetName())
        return toolbar->GetName();
    return LoadResourceString(nullptr, IDS_CONFIGURABLE_TOOLBAR);
}

} // namespace

void CMainFrame::InstallAppearanceHooks() {
    // The popup menu page asks the toolbar's entry-kind question; the face-lifting wizard relays out
    // the bar after changing its entries. Both reach whichever frame is the program's main window.
    static const bool installed = [] {
        qrt::term::appearance::SetPopupEntryTypeChooser([](CWnd* owner) -> CString {
            CPopupMenuType dialog(owner, 0);
            // Cancel, or any other result, gives an empty string.
            return dialog.DoModal() == IDOK ? dialog.m_strChosen : CString();
        });
        qrt::term::appearance::SetFaceLiftingToolbarHooks({[](CZnltermDoc* document, BOOL show) {
            // The document's host: the frame, or what shows the bar while the session is embedded.
            IConfigToolbarHost* host =
                document ? document->GetConfigToolbarHost() : dynamic_cast<CMainFrame*>(AfxGetMainWnd());
            // With neither host, nothing happens. The buttons are reloaded and the layout
            // recalculated, without recreating the bar, before the bar is shown or hidden.
            if (host) {
                host->UpdateConfigToolBar(TRUE, FALSE);
                host->ShowConfigToolBar(show);
            }
        }});
        qrt::term::options::SetPersonalFolderSteps(
            {[] {
                 if (auto* app = dynamic_cast<CZnltermApp*>(AfxGetApp()))
                     app->EnterPersonalFolder();
             },
             [] {
                 if (auto* app = dynamic_cast<CZnltermApp*>(AfxGetApp()))
                     app->LeavePersonalFolder();
             }});
        qrt::term::appearance::SetAppearanceHooks(
            {[](double brightness, double contrast, BOOL restricted) {
                 if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
                     frame->GetBrightnessBar().SetBrightness(brightness);
                     frame->GetBrightnessBar().SetContrast(contrast);
                     frame->SetColourIntensity(brightness, contrast, &restricted);
                 }
             },
             [] {
                 auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
                 if (!frame)
                     return;
                 if (auto* button =
                         static_cast<CButton*>(frame->GetBrightnessBar().GetDlgItem(IDC_BAR_APPEARANCE)))
                     button->SetButtonStyle(BS_PUSHBUTTON);
                 frame->SetFocus();
             },
             [] {
                 // Counts as embedded when started embedded, or when given an embedding channel.
                 auto* app = dynamic_cast<CZnltermApp*>(AfxGetApp());
                 return app && (app->m_bEmbedded || !app->m_strEmbeddingChannel.empty()) ? TRUE : FALSE;
             }});
        return true;
    }();
    (void)installed;
}

// Always returns 0. With a session, the bar floats at the session's stored point or docks on its
// stored dock bar and rectangle, and the session's switch decides visibility. Without a session,
// it is docked hidden at the top.
int CMainFrame::CreateConfigToolBar() {
    CZnltermDoc* document = GetSessionDocument();
    m_pConfigToolBar = std::make_unique<CConfigToolBar>();
    CConfigToolBar* bar = m_pConfigToolBar.get();
    bar->Create(this, ID_BAR_CONFIGURABLE, &m_wndToolBar,
                ToolbarTitle(document ? document->GetCurrentToolbar() : nullptr).c_str());
    bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    if (document) {
        const CZnltermDoc::SessionValues& v = document->m_Session;
        if (!v.configToolbarDocked)
            FloatControlBar(bar, v.configToolbarFloat);
        else
            DockControlBar(bar, v.configToolbarDockBar, &v.configToolbarRect);
        // Even with the switch on, ShowConfigToolBar hides the bar when the current toolbar has no
        // user entries.
        ShowConfigToolBar(v.configToolbarShown != 0);
    } else {
        // Right of the main toolbar: a one-pixel rectangle at its right edge.
        RECT right{};
        // If the main toolbar's window rectangle runs from left 0 to right 300, the new bar is
        // docked at the rectangle 300 to 301. If the main toolbar floats, the rectangle stays
        // zero.
        if (!GetBarPlace(&m_wndToolBar).floating) {
            m_wndToolBar.GetWindowRect(&right);
            right.left = right.right;
            right.right = right.left + 1;
        }
        DockControlBar(bar, AFX_IDW_DOCKBAR_TOP, &right);
        ShowControlBar(bar, FALSE, FALSE);
    }
    return 0;
}

// Does nothing without a bar. The window is destroyed only if it exists. Afterwards
// m_pConfigToolBar is null, which every other member here checks.
void CMainFrame::DestroyConfigToolBar() {
    if (!m_pConfigToolBar)
        return;
    if (m_pConfigToolBar->GetSafeHwnd())
        m_pConfigToolBar->DestroyWindow();
    m_pConfigToolBar.reset();
}

// Returns whether the bar ends up visible. For example, show TRUE with a toolbar that has no user
// entries hides the bar and returns FALSE. The session's switch is not changed.
BOOL CMainFrame::ShowConfigToolBar(BOOL show) {
    if (!m_pConfigToolBar)
        return FALSE;
    CZnltermDoc* document = GetSessionDocument();
    const CMenuCustomData* toolbar = document ? document->GetCurrentToolbar() : nullptr;
    const BOOL visible = show && toolbar && !toolbar->GetUserEntries().empty();
    ShowControlBar(m_pConfigToolBar.get(), visible, FALSE);
    return visible;
}

void CMainFrame::RecalcConfigToolBar() {
    if (m_pConfigToolBar)
        m_pConfigToolBar->SetRecalcLayout();
}

void CMainFrame::SetConfigToolBarLayout(int width, int rows) {
    if (!m_pConfigToolBar)
        return;
    m_pConfigToolBar->SetBarWidth(width);
    m_pConfigToolBar->SetRowCount(rows);
}

// Does nothing without both a bar and a session. The placement is saved before any recreation,
// because CreateConfigToolBar places the new bar from those saved session values. Only a floating
// bar is recreated.
void CMainFrame::UpdateConfigToolBar(BOOL recalculate, BOOL recreate) {
    CZnltermDoc* document = GetSessionDocument();
    if (!m_pConfigToolBar || !document)
        return;
    m_pConfigToolBar->LoadButtons(document);
    CMenuCustomData* toolbar = document->GetCurrentToolbar();
    m_pConfigToolBar->SetWindowText(ToolbarTitle(toolbar).c_str());
    SaveConfigToolBarPlacement();
    if (recreate && m_pConfigToolBar->IsFloating()) {
        DestroyConfigToolBar();
        CreateConfigToolBar();
        RecalcConfigToolBar();
        // Width and row count come from display settings 0 and 1, which SaveConfigToolBarPlacement
        // writes.
        if (toolbar)
            SetConfigToolBarLayout(toolbar->GetDisplaySetting(0), toolbar->GetDisplaySetting(1));
        // The new bar is created without buttons, so they are loaded again.
        m_pConfigToolBar->LoadButtons(document);
    }
    if (recalculate) {
        RecalcConfigToolBar();
        RecalcLayout();
        if (m_pConfigToolBar->IsFloating()) {
            // The frame lays out docked bars only: a floating bar takes its new layout here.
            m_pConfigToolBar->CalcDynamicLayout(-1, LM_MRUWIDTH);
            FloatControlBar(m_pConfigToolBar.get(), document->m_Session.configToolbarFloat);
        }
    }
    // A thin client shows the session's toolbar as well.
    document->UpdateAllViews(nullptr, CZnltermDoc::kHintToolbarSwitched, nullptr);
}

// The bar is rebuilt for any non-null document while the frame has a window. Layout, buttons and
// visibility follow only when that document is the frame's session. With fromFile, the width and
// rows come from the toolbar's stored display settings.
void CMainFrame::RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) {
    if (!m_hWnd || !document)
        return;
    DestroyConfigToolBar();
    CreateConfigToolBar();
    if (!m_pConfigToolBar || GetSessionDocument() != document)
        return;
    if (fromFile) {
        RecalcConfigToolBar();
        if (const CMenuCustomData* toolbar = document->GetCurrentToolbar())
            SetConfigToolBarLayout(toolbar->GetDisplaySetting(0), toolbar->GetDisplaySetting(1));
    }
    UpdateConfigToolBar(TRUE, FALSE);
    // By this point UpdateConfigToolBar has saved the new bar's placement; the session's switch
    // then decides visibility.
    ShowConfigToolBar(document->m_Session.configToolbarShown != 0);
}

// Does nothing without a bar window and a session. If the float point has a negative coordinate,
// for example (-5, 120), the stored docked flag and point stay as they were. A docked bar stores
// its dock bar and its window rectangle in screen coordinates.
void CMainFrame::SaveConfigToolBarPlacement() {
    CZnltermDoc* document = GetSessionDocument();
    if (!m_pConfigToolBar || !document || !m_pConfigToolBar->GetSafeHwnd())
        return;
    CZnltermDoc::SessionValues& v = document->m_Session;
    const BarPlace place = GetBarPlace(m_pConfigToolBar.get());
    if (place.floating) {
        if (place.floatPoint.x >= 0 && place.floatPoint.y >= 0) {
            v.configToolbarDocked = 0;
            v.configToolbarFloat = place.floatPoint;
        }
    } else {
        v.configToolbarDockBar = DockBarOfSide(place.side);
        v.configToolbarDocked = 1;
        m_pConfigToolBar->GetWindowRect(&v.configToolbarRect);
    }
    // The layout belongs to the session's own toolbar, not to one a rule page brought.
    if (document->GetCurrentToolbar() == &document->GetConfigToolbar()) {
        document->GetConfigToolbar().SetDisplaySetting(0, m_pConfigToolBar->GetBarWidth());
        document->GetConfigToolbar().SetDisplaySetting(1, m_pConfigToolBar->GetRowCount());
    }
}

// With Bars=3, the sections ToolBar-Bar0, ToolBar-Bar1 and ToolBar-Bar2 are read, and Visible=0 is
// written in each whose BarID is the configurable bar's. With no application object or no count,
// nothing is written.
void CMainFrame::HideConfigToolBarInStoredLayout() const {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const CString base = kBarSection;
    const int count = static_cast<int>(app->GetProfileInt((base + "-Summary").c_str(), "Bars", 0));
    for (int i = 0; i < count; ++i) {
        const CString name = base + "-Bar" + std::to_string(i);
        if (app->GetProfileInt(name.c_str(), "BarID", 0) == ID_BAR_CONFIGURABLE)
            app->WriteProfileInt(name.c_str(), "Visible", 0);
    }
}

// Flips the session's switch even when the bar cannot show because it has no entries.
void CMainFrame::OnToggleConfigToolBar() {
    CZnltermDoc* document = GetSessionDocument();
    if (!document)
        return;
    DWORD& shown = document->m_Session.configToolbarShown;
    shown = !shown;
    // An embedded session's host also shows the copy in its container.
    IConfigToolbarHost* host = document->GetConfigToolbarHost();
    // With no host, or a host that is any CMainFrame, this frame's own bar is shown or hidden.
    if (host && !dynamic_cast<CMainFrame*>(host))
        host->ShowConfigToolBar(shown != 0);
    else
        ShowConfigToolBar(shown != 0);
}

// The check follows the session's switch, not the bar's visibility, so it stays checked for a
// toolbar with no entries.
void CMainFrame::OnUpdateConfigToolBar(CCmdUI* ui) {
    CZnltermDoc* document = GetSessionDocument();
    ui->SetCheck(document && document->m_Session.configToolbarShown != 0);
}

// The entry index is the command ID minus the toolbar's base command ID: base 40000 and ID 40002
// give entry 2. An index out of range, or no toolbar, gives an empty string.
CString CMainFrame::GetToolbarMessageString(UINT id) {
    CZnltermDoc* document = GetSessionDocument();
    const CMenuCustomData* toolbar = document ? document->GetCurrentToolbar() : nullptr;
    if (!toolbar)
        return CString();
    const int index = static_cast<int>(id) - toolbar->GetBaseCommandID();
    const auto& entries = toolbar->GetUserEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return CString();
    return entries[static_cast<std::size_t>(index)]->GetMessageLineText();
}

LRESULT CMainFrame::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    // Only toolbar entry IDs with a zero lParam take the entry's text, and an empty text still
    // replaces the status line. Every other message goes to the framework.
    if (lParam == 0 && wParam >= ID_TOOLBAR_ENTRY_FIRST && wParam <= ID_TOOLBAR_ENTRY_LAST) {
        SetMessageText(GetToolbarMessageString(static_cast<UINT>(wParam)).c_str());
        return 0;
    }
    return CFrameWnd::OnSetMessageString(wParam, lParam);
}

// Before the bar's window exists, the request is dropped.
void CMainFrame::ShowRulesMarkupBar(BOOL show) {
    if (m_wndRulesMarkupBar.GetSafeHwnd())
        ShowControlBar(&m_wndRulesMarkupBar, show, FALSE);
}

// Showing refills the rule list with null titles and no kept selection before the bar appears;
// hiding leaves the list as it is.
void CMainFrame::ShowRulesBar(BOOL show) {
    if (!m_pRulesEditorBar)
        return;
    if (show)
        m_pRulesEditorBar->FillRuleList(nullptr, FALSE);
    ShowControlBar(m_pRulesEditorBar.get(), show, FALSE);
}

void CMainFrame::FillRulesBar(const std::vector<CString>* titles, BOOL keepSelection) {
    if (m_pRulesEditorBar)
        m_pRulesEditorBar->FillRuleList(titles, keepSelection);
}

// Returns FALSE, with title unchanged, unless the rules editor bar exists and is visible.
BOOL CMainFrame::GetRulesBarPage(CString& title) {
    if (!m_pRulesEditorBar || !m_pRulesEditorBar->IsVisible())
        return FALSE;
    m_pRulesEditorBar->GetSelectedRule(title);
    return TRUE;
}

void CMainFrame::SetRulesBarSwitches(BOOL on) {
    if (!m_pRulesEditorBar)
        return;
    // Stores 1 or 0, then UpdateData(FALSE) pushes the member into the bar's controls.
    m_pRulesEditorBar->m_nSwitches = on ? 1 : 0;
    m_pRulesEditorBar->UpdateData(FALSE);
}
