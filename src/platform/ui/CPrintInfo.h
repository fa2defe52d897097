// What a view's print run knows while it prints: the print dialog that chose the printer, the pages to
// print, the page being printed and the part of it that may be drawn on. A view prints through
// CView::OnFilePrint: OnPreparePrinting (which asks the user through DoPreparePrinting), OnBeginPrinting,
// then for every page OnPrepareDC and OnPrint (which draws with OnDraw), and OnEndPrinting.
#pragma once

#include <memory>

#include "platform/ui/CommonDialogs.h"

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
    UINT m_nCurPage = 1;
    RECT m_rectDraw{};

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 1;
};
