// Views: painting through OnDraw, document updates, scrolling and views made from dialog templates.
#include "platform/ui/CView.h"

#include <algorithm>

#include "platform/Module.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   void* context) {
    return CreateEx(0, className ? className : "AfxFrameOrView", windowName, style | WS_CHILD, rect, parent,
                    id, context);
}

int CView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The frame passes the document the view shows.
    if (auto* context = static_cast<CCreateContext*>(cs->lpCreateParams); context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy() {
    // Views are made by their frame from a run-time class and go with their window.
    delete this;
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnDraw(CDC*) {}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate();
}

void CView::OnActivateView(BOOL activate, CView* activated, CView*) {
    if (activate && activated == this)
        if (CFrameWnd* frame = GetParentFrame(); frame && ::GetActiveWindow() == frame->m_hWnd)
            SetFocus();
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

DWORD CView::OnDragEnter(COleDataObject*, DWORD, POINT) {
    return 0;
}

DWORD CView::OnDragOver(COleDataObject*, DWORD, POINT) {
    return 0;
}

void CView::OnDragLeave() {}

BOOL CView::OnDrop(COleDataObject*, DWORD, POINT) {
    return FALSE;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra) {
    if (CWnd::OnCmdMsg(id, code, extra))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra);
}

// ---------------------------------------------------------------- CScrollView

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;

void CScrollView::SetScrollSizes(int, SIZE total, SIZE page, SIZE line) {
    m_totalSize = total;
    m_pageSize = page;
    m_lineSize = line;
    UpdateBars();
}

POINT CScrollView::GetScrollPosition() const {
    return POINT{::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT)};
}

void CScrollView::ScrollToPosition(POINT position) {
    ::SetScrollPos(m_hWnd, SB_HORZ, position.x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, position.y, TRUE);
    Invalidate();
}

void CScrollView::UpdateBars() {
    if (!m_hWnd)
        return;
    // A bar is needed where the drawing is larger than the client without bars; a bar shown takes room
    // from the other direction, which may then need its own. Judged on the client as it is, two bars
    // would keep each other shown after the window grew to fit the drawing.
    SIZE bare{}, bars{};
    qrt::ui::ScrollBarRoom(m_hWnd, bare, bars);
    bool horizontal = m_totalSize.cx > bare.cx;
    bool vertical = m_totalSize.cy > bare.cy;
    vertical = vertical || (horizontal && m_totalSize.cy > bare.cy - bars.cy);
    horizontal = horizontal || (vertical && m_totalSize.cx > bare.cx - bars.cx);
    int sizes[2] = {m_totalSize.cx, m_totalSize.cy};
    int pages[2] = {static_cast<int>(bare.cx - (vertical ? bars.cx : 0)),
                    static_cast<int>(bare.cy - (horizontal ? bars.cy : 0))};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = std::max(sizes[bar] - 1, 0);
        info.nPage = static_cast<UINT>(std::max(pages[bar], 0));
        if (sizes[bar] > 0)
            ::ShowScrollBar(m_hWnd, bar, TRUE);
        ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
    }
}

void CScrollView::ScrollBy(int bar, UINT code, UINT position) {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(m_hWnd, bar, &info))
        return;
    RECT client;
    GetClientRect(&client);
    int page = bar == SB_HORZ ? (m_pageSize.cx ? m_pageSize.cx : client.right / 10 * 9)
                              : (m_pageSize.cy ? m_pageSize.cy : client.bottom / 10 * 9);
    int line = bar == SB_HORZ ? (m_lineSize.cx ? m_lineSize.cx : std::max<int>(page / 10, 1))
                              : (m_lineSize.cy ? m_lineSize.cy : std::max<int>(page / 10, 1));
    int target = info.nPos;
    switch (code) {
    case SB_LINEUP:
        target -= line;
        break;
    case SB_LINEDOWN:
        target += line;
        break;
    case SB_PAGEUP:
        target -= page;
        break;
    case SB_PAGEDOWN:
        target += page;
        break;
    case SB_TOP:
        target = info.nMin;
        break;
    case SB_BOTTOM:
        target = info.nMax;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        target = static_cast<int>(position);
        break;
    default:
        return;
    }
    ::SetScrollPos(m_hWnd, bar, target, TRUE);
    Invalidate();
}

void CScrollView::OnHScroll(UINT code, UINT position, CScrollBar*) {
    ScrollBy(SB_HORZ, code, position);
}

void CScrollView::OnVScroll(UINT code, UINT position, CScrollBar*) {
    ScrollBy(SB_VERT, code, position);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_totalSize.cx || m_totalSize.cy)
        UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    if (dc) {
        POINT position = GetScrollPosition();
        dc->SetViewportOrg(-position.x, -position.y);
    }
    CView::OnPrepareDC(dc, info);
}

// ---------------------------------------------------------------- CFormView

CFormView::CFormView(UINT templateId)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId) {}

CFormView::CFormView(LPCSTR templateName) : m_lpszTemplateName(templateName) {
    if (templateName && IS_INTRESOURCE(templateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
}

BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context) {
    const DialogTemplate* form = FindDialogTemplate(nullptr, m_lpszTemplateName);
    if (!form || !parent) {
        SetLastError(1814);
        return FALSE;
    }
    // The view is the template's dialog, a child of the frame; the document comes with WM_CREATE.
    HWND h = CreateTemplateWindow(this, *form, (style | WS_CHILD) & ~WS_VISIBLE, parent->m_hWnd,
                                  static_cast<int>(id));
    if (!h)
        return FALSE;
    if (auto* created = static_cast<CCreateContext*>(context); created && created->m_pCurrentDoc)
        created->m_pCurrentDoc->AddView(this);
    QWidget* widget = GetWidget();
    SIZE size{widget->width(), widget->height()};
    MoveWindow(rect.left, rect.top, std::max<LONG>(rect.right - rect.left, size.cx),
               std::max<LONG>(rect.bottom - rect.top, size.cy));
    m_totalSize = size;
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

void CFormView::OnInitialUpdate() {
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

void CFormView::OnDraw(CDC*) {}
