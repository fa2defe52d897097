// The in-place frame of an embedded terminal session (CInPlaceFrame.h).
#include "terminal/automation/CInPlaceFrame.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "terminal/document/CZnltermDoc.h"

namespace {
// These help command IDs are routed in the message map below, where the index command shares the
// finder's handler.
constexpr UINT kHelpIndex = 0xE142;
constexpr UINT kHelpFinder = 0xE143;
constexpr UINT kHelpUsing = 0xE144;
constexpr UINT kContextHelp = 0xE145;
constexpr UINT kHelp = 0xE146;
} // namespace

// Thirteen entries, separators included; the count must match the 13 passed to SetButtons and the
// header's array size, and the bitmap holds one picture per non-separator entry in this order.
const UINT CInPlaceFrame::kToolBarButtons[13] = {57634, 57637,        ID_SEPARATOR, 32778,        32780,
                                                 32779, 32812,        32813,        ID_SEPARATOR, 32775,
                                                 32776, ID_SEPARATOR, 32794};

// This lets the framework create the frame from its class at run time, as the OLE server does when
// it activates an item in place.
IMPLEMENT_DYNCREATE(CInPlaceFrame, COleDocIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleDocIPFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_ACTIVATE, OnActivateFrame)
ON_WM_SETFOCUS()
ON_COMMAND(kHelpFinder, OnHelpFinder)
ON_COMMAND(kHelpIndex, OnHelpFinder)
ON_COMMAND(kHelpUsing, OnHelpUsing)
ON_COMMAND(kHelp, OnHelp)
ON_COMMAND(kContextHelp, OnContextHelp)
ON_COMMAND(kCommandConfigurableBar, OnConfigurableBar)
ON_UPDATE_COMMAND_UI(kCommandConfigurableBar, OnUpdateConfigurableBar)
END_MESSAGE_MAP()

int CInPlaceFrame::OnCreate(LPCREATESTRUCT cs) {
    // The base frame is created first; returning -1 stops the creation of the window.
    if (COleDocIPFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The resize bar gives the user handles to resize the item inside the container, and a failure
    // stops creation.
    if (!m_wndResizeBar.Create(this, WS_CHILD | WS_VISIBLE, kResizeBarId))
        return -1;
    // Registering the frame as a drop target lets drag-and-drop reach the frame while it is active
    // in place.
    if (!m_dropTarget.Register(this))
        return -1;
    return 0;
}

// The bars go into the container's frame `frame`, and the document window argument is not used.
// Storing `frame` here is what lets the configurable-toolbar methods work later, since each of
// them returns early while m_pContainerFrame is null.
BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd* frame, CFrameWnd*) {
    m_pContainerFrame = frame;
    if (!m_wndToolBar.Create(
            frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY,
            kToolBarId) ||
        !m_wndToolBar.LoadBitmap(kToolBarBitmap) || !m_wndToolBar.SetButtons(kToolBarButtons, 13))
        return FALSE;
    // With this frame as owner, the toolbar's commands come here rather than to the container's
    // frame.
    m_wndToolBar.SetOwner(this);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&m_wndToolBar);
    // GetSessionDocument falls back to the pane's view, because the view is not yet the active one
    // at this point.
    CZnltermDoc* document = GetSessionDocument();
    if (!document)
        return TRUE;
    // The session's bar, at its stored place and layout.
    document->SetConfigToolbarHost(this);
    // Passing fromFile TRUE applies the width and row count stored with the toolbar.
    RecreateConfigToolBar(document, TRUE);
    return TRUE;
}

void CInPlaceFrame::HideToolBars() {
    // The last argument FALSE hides the bar at once rather than after a delay.
    if (m_pContainerFrame && m_wndToolBar.GetSafeHwnd())
        m_pContainerFrame->ShowControlBar(&m_wndToolBar, FALSE, FALSE);
    // Clearing the flag leaves the menu item unchecked and makes later recreations start hidden.
    if (auto* document = dynamic_cast<CZnltermDoc*>(GetActiveDocument()))
        document->m_Session.configToolbarShown = 0;
    ShowConfigToolBar(FALSE);
}

void CInPlaceFrame::FocusFirstChild() {
    // The focus goes to the active view, or to the first child window when no view is active yet.
    if (CView* view = GetActiveView())
        view->SetFocus();
    else if (CWnd* child = GetWindow(GW_CHILD))
        child->SetFocus();
}

LRESULT CInPlaceFrame::OnActivateFrame(WPARAM wParam, LPARAM) {
    const WORD state = LOWORD(wParam);
    // WA_INACTIVE is ignored, so only activation moves the focus.
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE)
        FocusFirstChild();
    return 0;
}

void CInPlaceFrame::OnSetFocus(CWnd*) {
    FocusFirstChild();
}

void CInPlaceFrame::OnHelpFinder() {
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0, HELP_FINDER);
}

void CInPlaceFrame::OnHelpUsing() {
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0, HELP_HELPONHELP);
}

void CInPlaceFrame::OnHelp() {
    CWinApp* app = AfxGetApp();
    // The contents open only while the application is in help mode or this frame is disabled;
    // otherwise the command does nothing.
    if (app && (app->m_bHelpMode || !IsWindowEnabled()))
        app->WinHelp(0, HELP_CONTENTS);
}

void CInPlaceFrame::OnContextHelp() {
    // This only sets the application's help mode; the next OnHelp then opens the contents.
    if (CWinApp* app = AfxGetApp())
        app->m_bHelpMode = TRUE;
}

void CInPlaceFrame::OnConfigurableBar() {
    // The flag toggles between 0 and 1, whatever non-zero value it held before.
    if (auto* document = dynamic_cast<CZnltermDoc*>(GetActiveDocument()))
        document->m_Session.configToolbarShown = document->m_Session.configToolbarShown ? 0 : 1;
    if (CZnltermDoc* document = GetSessionDocument())
        ShowConfigToolBar(document->m_Session.configToolbarShown != 0);
}

void CInPlaceFrame::OnUpdateConfigurableBar(CCmdUI* ui) {
    auto* document = dynamic_cast<CZnltermDoc*>(GetActiveDocument());
    // The check mark follows the session's flag, and it stays unchecked when no session document
    // is active.
    ui->SetCheck(document && document->m_Session.configToolbarShown);
}
