// A view's print run: the user chooses the printer, and every page is drawn on it with the view's own
// drawing, as the screen shows it.
#include "platform/ui/CDC.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CView.h"

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(FALSE)) {}
CPrintInfo::~CPrintInfo() = default;

BOOL CView::OnPreparePrinting(CPrintInfo*) {
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* dc, CPrintInfo*) {
    OnDraw(dc);
}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
    return info->m_pPD->DoModal() == IDOK && !info->m_pPD->GetDeviceName().empty();
}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info))
        return;
    CDC dc;
    if (!dc.CreateDC(nullptr, info.m_pPD->GetDeviceName().c_str(), nullptr, info.m_pPD->GetDevMode()))
        return;
    OnBeginPrinting(&dc, &info);
    CString title;
    if (m_pDocument)
        title = m_pDocument->GetTitle();
    // A job that fails part way is abandoned whole: the printer gets nothing rather than a torn document.
    bool printed = dc.StartDoc(title.c_str()) > 0;
    for (UINT page = info.GetMinPage(); printed && page <= info.GetMaxPage() && info.m_bContinuePrinting;
         ++page) {
        info.m_nCurPage = page;
        info.m_rectDraw = RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
        printed = dc.StartPage() > 0;
        if (!printed)
            break;
        OnPrepareDC(&dc, &info);
        OnPrint(&dc, &info);
        printed = dc.EndPage() > 0;
    }
    OnEndPrinting(&dc, &info);
    if (printed)
        dc.EndDoc();
    else
        dc.AbortDoc();
}
