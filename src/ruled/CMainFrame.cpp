// The rules editor's main window.
#include "ruled/CMainFrame.h"

#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TerminationRequest.h"
#include "ruled/CPaneSwitcher.h"
#include "ruled/CRuleCategoryView.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/RulesEditorResources.h"
#include "utils/Policy.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
constexpr char kSettings[] = "Settings";
constexpr char kToolbars[] = "Toolbars";

// The question of a terminal waiting at its stop whether the editor still handles its events.
UINT g_stopPingMessage = 0;

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
ON_WM_ENDSESSION()
ON_COMMAND(ID_VIEW_RULE_TOOLBAR, OnRuleToolbar)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_UPDATE_COMMAND_UI(ID_VIEW_RULE_TOOLBAR, OnUpdateRuleToolbar)
ON_COMMAND(ID_NEXT_PANE, OnNextPane)
ON_COMMAND(ID_PREV_PANE, OnNextPane)
ON_MESSAGE(WM_SESSION_ENDED, OnSessionEnded)
ON_REGISTERED_MESSAGE(g_stopPingMessage, OnStopPing)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.cx = 1000;
    cs.cy = 520;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    g_stopPingMessage = qrt::ui::StopPingMessage();
    if (!m_wndToolBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_wndRuleBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, RECT{},
                               IDW_RULE_TOOLBAR) ||
        !m_wndRuleBar.LoadToolBar(IDR_RULETOOLBAR))
        return -1;
    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    for (CToolBar* bar : {&m_wndToolBar, &m_wndRuleBar}) {
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    EnableDocking(CBRS_ALIGN_ANY);
    m_wndToolBar.SetWindowText(RulesEditorString(IDS_BAR_MAIN));
    DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
    RecalcLayout();
    RECT rect;
    m_wndToolBar.GetWindowRect(&rect);
    rect.left += 1;
    rect.right += 1;
    m_wndRuleBar.SetWindowText(RulesEditorString(IDS_BAR_RULES));
    DockControlBar(&m_wndRuleBar, AFX_IDW_DOCKBAR_TOP, &rect);
    RecalcLayout();
    LoadBarState(kToolbars);
    return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (!m_wndSplitter.CreateStatic(this, 1, 2))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CRuleCategoryView), SIZE{200, 0}, context) ||
        !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CPaneSwitcher), SIZE{200, 0}, context))
        return FALSE;
    SetActiveView(dynamic_cast<CView*>(m_wndSplitter.GetPane(0, 1)));
    return TRUE;
}

CRuleCategoryView* CMainFrame::GetCategoryView() const {
    return m_wndSplitter.m_hWnd ? dynamic_cast<CRuleCategoryView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CPaneSwitcher* CMainFrame::GetPaneSwitcher() const {
    return m_wndSplitter.m_hWnd ? dynamic_cast<CPaneSwitcher*>(m_wndSplitter.GetPane(0, 1)) : nullptr;
}

CRulesEditorView* CMainFrame::GetRulesView() const {
    CPaneSwitcher* switcher = GetPaneSwitcher();
    return switcher ? switcher->m_pRulesList : nullptr;
}

CRulesEditorDoc* CMainFrame::GetRulesDocument() {
    return dynamic_cast<CRulesEditorDoc*>(GetActiveDocument());
}

BOOL CMainFrame::ShowEmbeddedObjectMenu() {
    if (!m_embeddedMenu.m_hMenu &&
        !m_embeddedMenu.Attach(::LoadMenu(FindResourceModule(MAKEINTRESOURCE(IDR_SRVR_EMBEDDED), RT_MENU),
                                          MAKEINTRESOURCE(IDR_SRVR_EMBEDDED))))
        return FALSE;
    return SetMenu(&m_embeddedMenu);
}

void CMainFrame::ShowOwnMenu() {
    if (m_menu.m_hMenu)
        SetMenu(&m_menu);
}

LRESULT CMainFrame::OnSessionEnded(WPARAM, LPARAM) {
    CRulesEditorApp* app = RulesEditorApp();
    if (app)
        app->RemoveEndedLink();
    if (CRulesEditorDoc* document = GetRulesDocument();
        document &&
        AfxMessageBox(RulesEditorString(IDS_SESSION_ENDED), MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        document->DoSave(nullptr, TRUE);
    // A terminal that was still ending as the link broke has closed its socket by now.
    if (app)
        app->RemoveEndedLink();
    return 0;
}

LRESULT CMainFrame::OnStopPing(WPARAM wParam, LPARAM lParam) {
    // Answered whatever box is up: a terminal that waits for its question's answer goes on waiting.
    qrt::ui::AnswerStopPing(wParam, lParam);
    return 0;
}

void CMainFrame::OnShowWindow(BOOL show, UINT status) {
    if (m_bFirstShow) {
        m_bFirstShow = FALSE;
        CWinApp* app = AfxGetApp();
        const int flags = app ? static_cast<int>(app->GetProfileInt(kSettings, "Window Flags", -1)) : -1;
        if (flags >= 0) {
            auto value = [&](const char* key) {
                return static_cast<int>(app->GetProfileInt(kSettings, key, 0));
            };
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            placement.flags = static_cast<UINT>(flags);
            placement.showCmd = static_cast<UINT>(value("Window Show"));
            placement.ptMinPosition = POINT{value("Window Min X"), value("Window Min Y")};
            placement.ptMaxPosition = POINT{value("Window Max X"), value("Window Max Y")};
            placement.rcNormalPosition = RECT{value("Window Normal Left"), value("Window Normal Top"),
                                              value("Window Normal Right"), value("Window Normal Bottom")};
            SetWindowPlacement(&placement);
        }
    }
    CFrameWnd::OnShowWindow(show, status);
}

void CMainFrame::OnClose() {
    // Its terminal gone with nobody left to ask, a request to end (the terminal's, come while the editor
    // stood still) asks nobody either.
    if (CRulesEditorApp* app = RulesEditorApp(); app && app->EndIfLeftUnasked())
        return;
    // An object active in place saves on its way out first, so that the question to save the rules knows
    // of its change.
    if (CRulesEditorDoc* document = GetRulesDocument())
        if (CRulesEditorCntrItem* item = document->GetActiveItem()) {
            item->DeactivateUI(true);
            document->CheckEmbeddedItems();
        }
    CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current();
    // In place its bars are hidden for the container's sake, not the user's.
    if (inPlace && inPlace->IsInPlace())
        inPlace->ShowOwnBars(true);
    SaveBarState(kToolbars);
    if (inPlace && inPlace->IsInPlace())
        inPlace->ShowOwnBars(false);
    // A frame inside a container's window has no place of its own on the desktop to remember.
    if (CWinApp* app = AfxGetApp(); app && !(inPlace && inPlace->IsInPlace())) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(&placement)) {
            app->WriteProfileInt(kSettings, "Window Flags", static_cast<int>(placement.flags));
            app->WriteProfileInt(kSettings, "Window Show", static_cast<int>(placement.showCmd));
            app->WriteProfileInt(kSettings, "Window Min X", placement.ptMinPosition.x);
            app->WriteProfileInt(kSettings, "Window Min Y", placement.ptMinPosition.y);
            app->WriteProfileInt(kSettings, "Window Max X", placement.ptMaxPosition.x);
            app->WriteProfileInt(kSettings, "Window Max Y", placement.ptMaxPosition.y);
            app->WriteProfileInt(kSettings, "Window Normal Left", placement.rcNormalPosition.left);
            app->WriteProfileInt(kSettings, "Window Normal Top", placement.rcNormalPosition.top);
            app->WriteProfileInt(kSettings, "Window Normal Right", placement.rcNormalPosition.right);
            app->WriteProfileInt(kSettings, "Window Normal Bottom", placement.rcNormalPosition.bottom);
        }
    }
    if (CRulesEditorDoc* document = GetRulesDocument()) {
        // The list's rows are the only copy of the selected category's rules until they are stored.
        document->UpdateAllViews(nullptr, HINT_STORE_RULES);
        if (!document->CanCloseFrame(this))
            return;
        document->SetModifiedFlag(FALSE);
    }
    CFrameWnd::OnClose();
}

void CMainFrame::ActivateFrame(int showCommand) {
    CRulesEditorApp* app = RulesEditorApp();
    CFrameWnd::ActivateFrame(app && app->m_bStartingUp ? SW_HIDE : showCommand);
}

void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* document = GetActiveDocument();
    if (!document) {
        CFrameWnd::OnUpdateFrameTitle(addToTitle);
        return;
    }
    CString product;
    CString name;
    if (GetProductDisplayName(&product) && !product.empty()) {
        name = product;
        if (addToTitle)
            name += " " + RulesEditorString(IDS_RULES_EDITOR);
    } else {
        name = RulesEditorString(IDS_APP_TITLE);
    }
    SetWindowText(document->GetTitle() + " - " + name);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // While a cell is edited its editor gets the editing keys, not the accelerators.
    if (CRulesEditorDoc* document = GetRulesDocument(); document && document->m_bCellEditing) {
        if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR ||
            msg->message == WM_SYSKEYDOWN)
            return FALSE;
    }
    // Escape leaves editing in place: the container takes its own menus back.
    CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current();
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && inPlace && inPlace->IsInPlace()) {
        inPlace->RequestDeactivate();
        return TRUE;
    }
    // An object a container holds is edited with the server's keys: no New or Open there, which would
    // take the object's file away from it. While an object of its own is active the rule keys rest.
    CRulesEditorApp* app = RulesEditorApp();
    CRulesEditorDoc* document = GetRulesDocument();
    const UINT table = inPlace && inPlace->IsInPlace()                                  ? IDR_SRVR_INPLACE
                       : app && !app->m_strEmbedding.empty() && !app->m_bSessionRules ? IDR_SRVR_EMBEDDED
                       : document && document->GetActiveItem()                         ? IDR_CNTR_INPLACE
                                                                                         : IDR_MAINFRAME;
    if (table != m_nAcceleratorTable) {
        m_nAcceleratorTable = table;
        m_hAccelTable = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(table));
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra) {
    if (CRulesEditorDoc* document = GetRulesDocument())
        if (CRulesEditorCntrItem* item = document->GetActiveItem()) {
            if (item->OnCmdMsg(id, code, extra))
                return TRUE;
            // The command ended the object's turn: what its server saved then is the document's before
            // the command runs (File > Save is to find it).
            if (!item->IsUIActive())
                document->CheckEmbeddedItems();
        }
    return CFrameWnd::OnCmdMsg(id, code, extra);
}

void CMainFrame::WinHelp(DWORD_PTR, UINT) {}

void CMainFrame::OnEndSession(BOOL ending) {
    if (ending)
        AfxPostQuitMessage(0);
}

void CMainFrame::OnRuleToolbar() {
    ShowControlBar(&m_wndRuleBar, !m_wndRuleBar.IsVisible(), FALSE);
    RecalcLayout();
}

void CMainFrame::OnUpdateRuleToolbar(CCmdUI* ui) {
    ui->SetCheck(m_wndRuleBar.IsVisible() ? 1 : 0);
}

void CMainFrame::OnFilePrint() {
    if (CRulesEditorView* rules = GetRulesView(); rules && rules->IsWindowVisible())
        rules->OnFilePrint();
}

void CMainFrame::OnNextPane() {
    CView* tree = GetCategoryView();
    CView* rules = GetPaneSwitcher();
    // The pane that has the keys decides (a click in the tree does not make its view the active one).
    CWnd* focus = GetFocus();
    const bool inTree = tree && focus && (focus == tree || tree->IsChild(focus));
    CView* next = inTree ? rules : tree;
    if (next) {
        SetActiveView(next);
        next->SetFocus();
    }
}
