// A key map's window (CChildFrame.h).
#include "kmap/CChildFrame.h"

#include <algorithm>

#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapView.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateLockIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateLockIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateLockIndicator)
END_MESSAGE_MAP()

CChildFrame::CChildFrame() = default;
CChildFrame::~CChildFrame() = default;

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIChildWnd::PreCreateWindow(cs))
        return FALSE;
    // The terminal's key map has the window to itself; a key map of the user's is one of several.
    cs.style = CKeyMapApp::FromTerminal()
                   ? WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_THICKFRAME
                   : WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    return TRUE;
}

BOOL CChildFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (!m_wndSplitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    CRuntimeClass* pcView = context && context->m_pNewViewClass ? context->m_pNewViewClass
                                                                : RUNTIME_CLASS(CPCKeyboardView);
    if (!m_wndSplitter.CreateView(0, 0, pcView, SIZE{130, 50}, context) ||
        !m_wndSplitter.CreateView(1, 0, RUNTIME_CLASS(CTermKeyboardView), SIZE{130, 50}, context))
        return FALSE;
    m_bSplitterCreated = TRUE;
    if (auto* view = dynamic_cast<CView*>(m_wndSplitter.GetPane(0, 0)))
        SetActiveView(view, FALSE);
    return TRUE;
}

void CChildFrame::OnUpdateLockIndicator(CCmdUI* ui) {
    // The main window's status bar shows the lock states the program keeps (CMainFrame).
    ui->ContinueRouting();
}

void CChildFrame::RecalcLayout(BOOL notify) {
    CMDIChildWnd::RecalcLayout(notify);
    if (!m_bSplitterCreated || !m_wndSplitter.m_hWnd)
        return;
    // Each picture gets half of the window, 50 pixels at least.
    RECT client;
    GetClientRect(&client);
    const int half = std::max(50, static_cast<int>((client.bottom - client.top) / 2));
    m_wndSplitter.SetRowInfo(0, half, 50);
    m_wndSplitter.SetRowInfo(1, half, 50);
    m_wndSplitter.RecalcLayout();
}
