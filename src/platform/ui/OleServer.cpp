// In-place frames and server items (OleServer.h).
#include "platform/ui/OleServer.h"

#include <algorithm>

#include "platform/SystemColors.h"
#include "platform/ui/CDC.h"
#include "platform/ui/WindowDC.h"

#include "platform/CArchive.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CWinApp.h"

IMPLEMENT_DYNAMIC(COleResizeBar, CWnd)
IMPLEMENT_DYNCREATE(COleDocIPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocObjectServerItem, COleServerItem)

BEGIN_MESSAGE_MAP(COleResizeBar, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL COleResizeBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(0, "AfxFrameOrView", "", style | WS_CHILD, RECT{0, 0, kGripSize, kGripSize}, parent, id,
                    nullptr);
}

void COleResizeBar::OnLButtonDown(UINT, POINT point) {
    CWnd* frame = GetParent();
    if (!frame)
        return;
    RECT place{};
    frame->GetClientRect(&place);
    m_bDragging = true;
    ClientToScreen(&point);
    m_ptStart = point;
    // The toolkit keeps sending the moves to the grip while its button is down.
    m_sizeStart = SIZE{place.right - place.left, place.bottom - place.top};
}

void COleResizeBar::OnMouseMove(UINT, POINT point) {
    CWnd* frame = GetParent();
    if (!m_bDragging || !frame)
        return;
    ClientToScreen(&point);
    // Where another program sizes the frame, the grip moves under the pointer when that program answers:
    // a move's position taken against the grip may be from before the last step, the pointer's is not.
    if (POINT now{}; m_request && ::GetCursorPos(&now))
        point = now;
    const int width = std::max<int>(m_sizeStart.cx + point.x - m_ptStart.x, 2 * kGripSize);
    const int height = std::max<int>(m_sizeStart.cy + point.y - m_ptStart.y, 2 * kGripSize);
    if (m_request) {
        m_request(SIZE{width, height});
        return;
    }
    RECT place{};
    frame->GetWindowRect(&place);
    if (CWnd* site = frame->GetParent())
        site->ScreenToClient(&place);
    frame->MoveWindow(place.left, place.top, width, height, TRUE);
}

void COleResizeBar::OnLButtonUp(UINT, POINT) {
    m_bDragging = false;
}

void COleResizeBar::OnPaint() {
    CPaintDC dc(this);
    RECT area{};
    GetClientRect(&area);
    dc.FillSolidRect(&area, GetSysColor(COLOR_BTNFACE));
    // Three diagonal strokes, as a size grip shows them.
    for (int i = 3; i < kGripSize; i += 3) {
        dc.MoveTo(kGripSize - 1, i);
        dc.LineTo(i, kGripSize - 1);
    }
}

BOOL COleDocIPFrameWnd::ActivateInPlace(CDocument* document, CRuntimeClass* viewClass, CWnd* site,
                                        CFrameWnd* containerFrame) {
    if (!document || !viewClass || !site || !containerFrame)
        return FALSE;
    m_pContainerFrame = containerFrame;
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    context.m_pCurrentDoc = document;
    context.m_pCurrentFrame = this;
    RECT area{};
    site->GetClientRect(&area);
    // A frame is a child here: it lives inside the container's window for the item.
    if (!CreateEx(0, "AfxFrameOrView", "", WS_CHILD | WS_VISIBLE, area, site, 0, &context))
        return FALSE;
    if (!OnCreateControlBars(containerFrame, nullptr)) {
        DestroyWindow();
        return FALSE;
    }
    containerFrame->RecalcLayout();
    // The site's size once the container's bars took their place.
    site->GetClientRect(&area);
    MoveWindow(&area, TRUE);
    if (auto* view = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) {
        SetActiveView(view, FALSE);
        view->OnInitialUpdate();
        view->SetFocus();
    }
    RecalcLayout();
    return TRUE;
}

BOOL COleDocIPFrameWnd::OnCreateControlBars(CFrameWnd*, CFrameWnd*) {
    return TRUE;
}

void COleDocIPFrameWnd::RecalcLayout(BOOL) {
    RECT area{};
    GetClientRect(&area);
    if (CWnd* view = GetDlgItem(AFX_IDW_PANE_FIRST))
        view->MoveWindow(&area, TRUE);
    if (CWnd* grip = GetDlgItem(AFX_IDW_RESIZE_BAR)) {
        const int size = COleResizeBar::kGripSize;
        grip->MoveWindow(area.right - size, area.bottom - size, size, size, TRUE);
        grip->BringWindowToTop();
    }
}

COleServerItem::COleServerItem(CDocument* document, BOOL autoDelete)
    : m_pDocument(document), m_bAutoDelete(autoDelete) {}

COleServerItem::~COleServerItem() = default;

void COleServerItem::Serialize(CArchive&) {}

BOOL COleServerItem::OnGetExtent(DWORD, SIZE&) {
    return FALSE;
}

void COleServerItem::OnDoVerb(LONG verb) {
    if (verb == OLEIVERB_OPEN)
        OnOpen();
    else if (verb == OLEIVERB_PRIMARY || verb == OLEIVERB_SHOW)
        OnShow();
}

void COleServerItem::OnOpen() {
    if (CWnd* main = AfxGetMainWnd()) {
        main->ShowWindow(SW_SHOW);
        main->SetForegroundWindow();
    }
}

void COleServerItem::OnShow() {
    if (m_activateInPlace)
        m_activateInPlace();
    else
        OnOpen();
}
