// The draggable header and its drop target (see CDragHeader.h).
#include "utils/CDragHeader.h"

#include "platform/MessageTargets.h"
#include "platform/ui/WindowDC.h"

// ---------------------------------------------------------------- drop target

CHeaderDropTarget::CHeaderDropTarget(CDragHeader* header) : m_pHeader(header) {
    Register(header);
}

DROPEFFECT CHeaderDropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) {
    return window == m_pHeader ? m_pHeader->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CHeaderDropTarget::OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) {
    return window == m_pHeader ? m_pHeader->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void CHeaderDropTarget::OnDragLeave(CWnd* window) {
    if (window == m_pHeader)
        m_pHeader->OnDragLeave();
}

BOOL CHeaderDropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point) {
    return window == m_pHeader ? m_pHeader->OnDrop(data, effect, point) : FALSE;
}

// ---------------------------------------------------------------- header

IMPLEMENT_DYNAMIC(CDragHeader, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CDragHeader, CHeaderCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CDragHeader::CDragHeader() = default;

CDragHeader::~CDragHeader() = default;

void CDragHeader::EnableDragDrop(BOOL on, CWnd* window, UINT message) {
    if (!on) {
        m_pDropTarget.reset();
        return;
    }
    if (!m_pDropTarget)
        m_pDropTarget = std::make_unique<CHeaderDropTarget>(this);
    m_hNotifyWindow = window ? window->GetSafeHwnd() : nullptr;
    m_nNotifyMessage = message;
}

int CDragHeader::HitTest(POINT point, UINT* flags) const {
    HDHITTESTINFO info;
    info.pt = point;
    const int item = CHeaderCtrl::HitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

BOOL CDragHeader::GetItemRect(int item, RECT* rect) const {
    return CHeaderCtrl::GetItemRect(item, rect);
}

void CDragHeader::HiliteDropItem(int item, BOOL, BOOL force) {
    RECT rect;
    if (item < 0 || (item == m_nDragItem && !force) || !GetItemRect(item, &rect))
        return;
    // Inverting twice restores the item, so on and off are the same operation.
    CClientDC dc(this);
    dc.InvertRect(&rect);
}

BOOL CDragHeader::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

void CDragHeader::OnLButtonDown(UINT flags, POINT point) {
    m_nDragItem = m_nDropItem = -1;
    UINT hit = 0;
    const int item = m_pDropTarget && (flags & MK_CONTROL) ? HitTest(point, &hit) : -1;
    if (item < 0 || !(hit & HHT_ONHEADER)) {
        CHeaderCtrl::OnLButtonDown(flags, point);
        return;
    }
    m_nDragItem = item;
    HiliteDropItem(m_nDragItem, TRUE, TRUE);
    m_bDragging = TRUE;
    m_lastEffect = DROPEFFECT_NONE;
    COleDataSource source;
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_MOVE);
    m_bDragging = FALSE;
    HiliteDropItem(m_nDragItem, FALSE, TRUE);
    if (effect != DROPEFFECT_NONE && m_nDropItem >= 0 && m_nDropItem != m_nDragItem &&
        ::IsWindow(m_hNotifyWindow))
        ::SendMessage(m_hNotifyWindow, m_nNotifyMessage, static_cast<WPARAM>(m_nDragItem),
                      static_cast<LPARAM>(m_nDropItem));
    m_nDragItem = m_nDropItem = -1;
}

DROPEFFECT CDragHeader::TrackDrop(POINT point) {
    UINT hit = 0;
    int item = HitTest(point, &hit);
    if (!(hit & (HHT_ONHEADER | HHT_ONDIVIDER)))
        item = -1;
    if (item != m_nDropItem) {
        HiliteDropItem(m_nDropItem, FALSE, FALSE);
        m_nDropItem = item;
        HiliteDropItem(m_nDropItem, TRUE, FALSE);
    }
    m_lastEffect = item >= 0 ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    return m_lastEffect;
}

DROPEFFECT CDragHeader::OnDragEnter(COleDataObject*, DWORD, POINT point) {
    return TrackDrop(point);
}

DROPEFFECT CDragHeader::OnDragOver(COleDataObject*, DWORD, POINT point) {
    // Only a drag that this header started may move its columns.
    return m_bDragging ? TrackDrop(point) : DROPEFFECT_NONE;
}

void CDragHeader::OnDragLeave() {
    HiliteDropItem(m_nDropItem, FALSE, FALSE);
    m_nDropItem = -1;
    m_lastEffect = DROPEFFECT_NONE;
}

BOOL CDragHeader::OnDrop(COleDataObject*, DROPEFFECT, POINT point) {
    // The drop lands where the last move said (a drop without moves: where it falls).
    if (m_lastEffect == DROPEFFECT_NONE && m_nDropItem < 0)
        TrackDrop(point);
    const BOOL accepted = m_bDragging && m_lastEffect != DROPEFFECT_NONE;
    if (accepted)
        HiliteDropItem(m_nDropItem, FALSE, FALSE);
    return accepted;
}
