// The terminal session's server item (CZnltermSrvrItem.h).
#include "terminal/automation/CZnltermSrvrItem.h"

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWinApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

IMPLEMENT_DYNAMIC(CZnltermSrvrItem, CDocObjectServerItem)

CZnltermSrvrItem::CZnltermSrvrItem(CZnltermDoc* document) : CDocObjectServerItem(document, TRUE) {}

CZnltermDoc* CZnltermSrvrItem::GetSessionDocument() const {
    return static_cast<CZnltermDoc*>(GetDocument());
}

void CZnltermSrvrItem::Serialize(CArchive& ar) {
    if (IsEmbeddedItem() && GetSessionDocument())
        GetSessionDocument()->Serialize(ar);
}

BOOL CZnltermSrvrItem::OnDraw(CDC* dc, SIZE&) {
    CZnltermDoc* document = GetSessionDocument();
    POSITION position = document ? document->GetFirstViewPosition() : nullptr;
    auto* view = position ? dynamic_cast<CZnltermView*>(document->GetNextView(position)) : nullptr;
    if (!view || !dc)
        return FALSE;
    RECT client{};
    view->GetClientRect(&client);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(client.right - client.left, client.bottom - client.top);
    view->OnPrepareDC(dc);
    // The whole page, not what a paint of the window would ask for.
    if (CTeData* data = document->GetTeData())
        if (CGenTePage* page = data->GetCurrentPage())
            data->m_rectPaint = RECT{0, 0, page->m_nColumns, page->m_nRows};
    CPalette* old = dc->SelectPalette(view->GetTerminalPalette(), FALSE);
    dc->RealizePalette();
    // What the window's erase draws: the border colour or picture around the cells.
    view->PaintBorder(dc);
    view->OnDraw(dc);
    dc->SelectPalette(old, FALSE);
    return TRUE;
}

BOOL CZnltermSrvrItem::OnGetExtent(DWORD aspect, SIZE& size) {
    if (aspect != DVASPECT_CONTENT)
        return CDocObjectServerItem::OnGetExtent(aspect, size);
    size = SIZE{kExtent, kExtent};
    return TRUE;
}

void CZnltermSrvrItem::OnDoVerb(LONG verb) {
    if (IsDocObject() && verb == OLEIVERB_PRIMARY) {
        OnOpen();
        // The program's window takes the user's input again after the container let it go.
        if (CWnd* main = AfxGetMainWnd()) {
            main->EnableWindow(FALSE);
            main->EnableWindow(TRUE);
        }
        return;
    }
    CDocObjectServerItem::OnDoVerb(verb);
}
