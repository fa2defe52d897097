// What a view's print run knows while it prints: the print dialog that chose the printer, the pages to
// print, the page being printed and the part of it that may be drawn on. A view prints through
// CView::OnFilePrint: OnPreparePrinting (which asks the user through DoPreparePrinting), OnBeginPrinting,
// then for every page OnPrepareDC and OnPrint (which draws with OnDraw), and OnEndPrinting. Print preview
// (CView::OnFilePrintPreview) runs the same steps on the default printer with m_bPreview set, the pages
// drawn into pictures that a preview window shows, from which the user may go on to print.
#pragma once

#include <memory>

#include "platform/ui/CommonDialogs.h"

// The print preview window, a dialog of the layer: its picture of the page, the page number and its
// buttons (Close is IDCANCEL).
enum : UINT {
    AFX_IDD_PREVIEW = 0xE1A4,
    AFX_ID_PREVIEW_NUMPAGE = 0xE301,
    AFX_ID_PREVIEW_NEXT = 0xE302,
    AFX_ID_PREVIEW_PREV = 0xE303,
    AFX_ID_PREVIEW_PRINT = 0xE304,
    AFX_ID_PREVIEW_PAGE = 0xE307,
};

class CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();

    void SetMinPage(UINT page) { m_nMinPage = page; }
    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }

    std::unique_ptr<CPrintDialog> m_pPD;
    BOOL m_bContinuePrinting = TRUE;
    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE; // printing on the default printer without the print dialog
    UINT m_nCurPage = 1;
    RECT m_rectDraw{};

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 1;
};
