// The pane switcher.
#include "ruled/CPaneSwitcher.h"

#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/CformPageDetails.h"

IMPLEMENT_DYNCREATE(CPaneSwitcher, CView)

namespace {
// WM_SIZE's kind for a minimised window.
constexpr UINT kSizeMinimized = 1;
} // namespace

BEGIN_MESSAGE_MAP(CPaneSwitcher, CView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPaneSwitcher::CPaneSwitcher() = default;
CPaneSwitcher::~CPaneSwitcher() = default;

// Creates both children over the whole client area, as child ids 0 and 1 with the same creation
// context. A child whose Create fails is deleted and its pointer stays null. The switcher reports
// success only when both exist, and m_bPanesCreated is what later methods check before touching
// either child.
BOOL CPaneSwitcher::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                           UINT id, void* context) {
    if (!CView::Create(className, windowName, style, rect, parent, id, context))
        return FALSE;
    RECT client{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    auto* list = new CRulesEditorView;
    if (list->Create(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, client, this, 0,
                     context))
        m_pRulesList = list;
    else
        delete list;
    auto* details = new CformPageDetails;
    if (details->Create(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, client, this, 1,
                        context))
        m_pPageDetails = details;
    else
        delete details;
    m_bPanesCreated = m_pRulesList && m_pPageDetails;
    return m_bPanesCreated;
}

// Both children are resized, the hidden one as well, so a switch shows a pane that is already laid
// out. A minimised size is skipped, as is any size before both panes exist.
void CPaneSwitcher::OnSize(UINT type, int cx, int cy) {
    if (type == kSizeMinimized || !m_bPanesCreated)
        return;
    m_pRulesList->MoveWindow(0, 0, cx, cy);
    m_pPageDetails->MoveWindow(0, 0, cx, cy);
}

// Reports the background as erased without painting, since the children always cover the whole
// area.
BOOL CPaneSwitcher::OnEraseBkgnd() {
    return TRUE;
}

// Each switch hides one child before showing the other. Any other hint leaves whichever child is
// shown as it is.
void CPaneSwitcher::OnUpdate(CView*, LPARAM hint, CObject*) {
    if (!m_bPanesCreated)
        return;
    if (hint == HINT_SHOW_RULES) {
        m_pPageDetails->ShowWindow(SW_HIDE);
        m_pRulesList->ShowWindow(SW_SHOW);
    } else if (hint == HINT_SHOW_PAGE_DETAILS) {
        m_pRulesList->ShowWindow(SW_HIDE);
        m_pPageDetails->ShowWindow(SW_SHOW);
    }
}

void CPaneSwitcher::OnDraw(CDC*) {}

// Only the rules list is asked, and only while it is visible; with the page details shown,
// commands go straight to the view's own routing.
BOOL CPaneSwitcher::OnCmdMsg(UINT id, int code, void* extra) {
    if (m_pRulesList && m_pRulesList->IsWindowVisible() && m_pRulesList->OnCmdMsg(id, code, extra))
        return TRUE;
    return CView::OnCmdMsg(id, code, extra);
}

void CPaneSwitcher::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    CView::OnActivateView(activate, activated, deactivated);
    if (activate && activated == this)
        FocusShownPane();
}

void CPaneSwitcher::OnSetFocus(CWnd*) {
    FocusShownPane();
}

// Whichever child is not the visible rules list gets the focus, so the page details take it
// whenever the list is hidden.
void CPaneSwitcher::FocusShownPane() {
    if (!m_bPanesCreated)
        return;
    CView* shown = m_pRulesList->IsWindowVisible() ? static_cast<CView*>(m_pRulesList)
                                                   : static_cast<CView*>(m_pPageDetails);
    shown->SetFocus();
}
