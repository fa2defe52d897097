// The terminal view's side of a remote thin client: the requests the thin-client session object sends
// to the view's window (popup menu, typed text, disconnect, mouse events), the URLs and menus that go
// to the client instead of this machine, and the region of changed cells that the view hands to the
// page painter for the client after each change.
//
// The client's keys arrive as ordinary key messages and take the view's key handling; its commands
// arrive as WM_COMMAND.
#include <algorithm>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/ui/WindowTypes.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/URLLaunch.h"

namespace {

// Flags of "QRT_VENDREL_MOUSE_MESSAGE" besides the Shift and Control key states.
enum : WPARAM {
    kClientLeftButton = 0x1,
    kClientSingleClick = 0x20,
    kClientDoubleClick = 0x40,
    kClientPress = 0x100,
    kClientRelease = 0x200,
};

// The dispatcher's left-button event codes the client's mouse events become.
enum : int { kLeftSingleClick = 0, kLeftDoubleClick = 1 };

} // namespace

// ---------------------------------------------------------------- requests of the session object

LRESULT CZnltermView::OnVendrelPopupRequest(WPARAM, LPARAM) {
    ShowContextMenu(0, 0, FALSE);
    return 0;
}

LRESULT CZnltermView::OnVendrelSendText(WPARAM, LPARAM) {
    CZnltermDoc* document = GetDocument();
    CTeData* data = GetTeData();
    if (!document || !data || !data->m_pThinClient)
        return 0;
    CComVariant text;
    data->m_pThinClient->GetSendText(&text);
    if (text.vt != VT_BSTR || !text.bstrVal)
        return 0;
    // The client's text goes as the same text typed here would.
    document->TypeText(BstrToUtf16(text.bstrVal), TRUE);
    return 0;
}

LRESULT CZnltermView::OnVendrelRemoteDisconnect(WPARAM, LPARAM) {
    if (CZnltermDoc* document = GetDocument())
        document->OnRemoteDisconnect();
    return 0;
}

LRESULT CZnltermView::OnVendrelMouseMessage(WPARAM flags, LPARAM position) {
    const int column = static_cast<int>(position & 0xFFFF);
    const int row = static_cast<int>((position >> 16) & 0xFFFF);
    int code = kLeftSingleClick;
    if (flags & kClientLeftButton) {
        if (flags & kClientSingleClick)
            code = kLeftSingleClick;
        else if (flags & kClientDoubleClick)
            code = kLeftDoubleClick;
        else if (flags & kClientPress)
            code = kMouseLeftDown;
        else if (flags & kClientRelease)
            code = kMouseLeftUp;
    }
    ReportMouseEvent(code, column, row, static_cast<UINT>(flags & (MK_SHIFT | MK_CONTROL)));
    return 0;
}

// ---------------------------------------------------------------- what goes to the client instead

BOOL CZnltermView::OpenURL(LPCSTR url, HWND window, DWORD flags) {
    CTeData* data = GetTeData();
    if (data && data->m_pThinClient) {
        data->m_pThinClient->SendExecuteURL(url ? url : "");
        return TRUE;
    }
    return ExecuteURL(url, window, flags);
}

void CZnltermView::SendPopupToThinClient(IMenuCustomDataSource* menu, BOOL own) {
    CTeData* data = GetTeData();
    if (data && data->m_pThinClient && menu)
        data->m_pThinClient->SendPopup(menu, own);
}

CString CZnltermView::GetThinClientText(const CString& marked) const {
    CTeData* data = GetTeData();
    if (!data || !data->m_pThinClient)
        return marked;
    CComVariant text;
    data->m_pThinClient->GetSendText(&text);
    return text.vt == VT_BSTR && text.bstrVal ? BstrToText(text.bstrVal) : CString();
}

void CZnltermView::OnThinClientCreated() {
    CTeData* data = GetTeData();
    CZnltermDoc* document = GetDocument();
    if (!data || !data->m_pThinClient || !document)
        return;
    data->m_pThinClient->SetServerWindow(static_cast<LONG>(reinterpret_cast<intptr_t>(GetSafeHwnd())));
    SendToolbarToThinClient();
    // The client starts from what the screen shows now, not only from what changes next.
    if (CGenTePage* page = GetCurrentPage(data)) {
        AddThinClientRect(0, 0, page->m_nColumns, page->m_nRows);
        FlushThinClient();
    }
}

void CZnltermView::SendToolbarToThinClient() {
    CTeData* data = GetTeData();
    CZnltermDoc* document = GetDocument();
    if (!data || !data->m_pThinClient || !document)
        return;
    if (!m_pToolbarSource)
        m_pToolbarSource = new CMenuCustomDataSource([document] { return document->GetCurrentToolbar(); });
    data->m_pThinClient->SendToolbar(m_pToolbarSource);
}

void CZnltermView::DetachMenuSources() {
    if (m_pPopupSource)
        m_pPopupSource->Detach();
    if (m_pToolbarSource)
        m_pToolbarSource->Detach();
}

// ---------------------------------------------------------------- changed cells

void CZnltermView::AddThinClientRect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    if (!m_ThinClientRegion.GetSafeHandle()) {
        m_ThinClientRegion.CreateRectRgn(left, top, right, bottom);
        return;
    }
    CRgn cells;
    cells.CreateRectRgn(left, top, right, bottom);
    m_ThinClientRegion.CombineRgn(&m_ThinClientRegion, &cells, RGN_OR);
}

BOOL CZnltermView::GetThinClientRegionBox(RECT* box) const {
    RECT found{};
    const BOOL any = m_ThinClientRegion.GetSafeHandle() && m_ThinClientRegion.GetRgnBox(&found) != NULLREGION;
    if (box)
        *box = any ? found : RECT{};
    return any;
}

void CZnltermView::ScrollThinClient(int lines) {
    CTeData* data = GetTeData();
    if (!data || !data->m_pThinClient || lines == 0)
        return;
    m_nThinClientScrollLines += lines;
    // Cells waiting to be sent moved with the screen. Only the region's box is ever sent, so the box
    // moves.
    RECT box;
    if (GetThinClientRegionBox(&box)) {
        m_ThinClientRegion.DeleteObject();
        m_ThinClientRegion.CreateRectRgn(box.left, box.top + lines, box.right, box.bottom + lines);
    }
}

void CZnltermView::FlushThinClient() {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    RECT box;
    if (!data || !data->m_pThinClient || !page || !GetThinClientRegionBox(&box))
        return;
    // The client gets the screen as the rules leave it, and nothing while a navigation hides its steps.
    if (CZnltermDoc* document = GetDocument();
        document && (document->IsDisplayHeldForNavigation() || document->IsRulesSweepPending()))
        return;
    box.top = std::max<LONG>(box.top, 0);
    if (m_nThinClientScrollLines != 0) {
        DWORD foreground = 0;
        DWORD background = 0;
        data->GetCodedColours(0, &foreground, &background);
        data->m_pThinClient->SetDefaultColours(static_cast<LONG>(foreground), static_cast<LONG>(background));
        data->m_pThinClient->ClientScrollLines(page->m_nTopMargin, page->m_nBottomMargin,
                                               -m_nThinClientScrollLines);
        m_nThinClientScrollLines = 0;
    }
    box.bottom = std::min<LONG>(box.bottom, page->m_nRows);
    box.left = std::max<LONG>(box.left, 0);
    box.right = std::min<LONG>(box.right, page->m_nColumns);
    if (box.right > box.left && box.bottom > box.top) {
        const RECT pixels = CellRectToPixels(box.top, box.left, box.right - box.left, box.bottom - box.top);
        const int blinkOff = data->m_nCaretBlinkState[0] == 0 ? 1 : 0;
        page->QuickColourPaint(nullptr, box, POINT{pixels.left, pixels.top},
                               SIZE{m_nCellWidth, m_nCellHeight}, m_rectTextArea,
                               m_nScrollPixelOffset - m_nLinesScrolledBack * m_nCellHeight, blinkOff == 0,
                               m_Palette.GetSafeHandle() ? &m_Palette : nullptr);
    }
    m_ThinClientRegion.DeleteObject();
}
