// A view's print run: the user chooses the printer, and every page is drawn on it with the view's own
// drawing, as the screen shows it. Print preview draws the same pages for the default printer (else the
// one the Print dialog offers first) into pictures and shows them in a window of the layer, from which
// the user may go on to print.
#include <algorithm>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CView.h"
#include "platform/ui/Printing.h"

namespace {

constexpr const char* kNoPrinterText =
    "No printer is installed, so the pages cannot be laid out.\n\nInstall a printer and try again.";
constexpr const char* kNoPrinterToPrintText =
    "No printer is installed, so the pages cannot be printed.\n\nInstall a printer and try again.";

// One page as the printer would print it: its picture of the printable area, and where that area lies
// on the sheet (device pixels).
struct PreviewPage {
    QImage printable;
    SIZE sheet{};
    POINT offset{};
};

class CPreviewDialog : public CDialog {
public:
    CPreviewDialog(std::vector<PreviewPage> pages, CWnd* parent)
        : CDialog(AFX_IDD_PREVIEW, parent), m_pages(std::move(pages)) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ShowPage(0);
        return TRUE;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        switch (LOWORD(wParam)) {
        case AFX_ID_PREVIEW_PRINT:
            EndDialog(AFX_ID_PREVIEW_PRINT);
            return TRUE;
        case AFX_ID_PREVIEW_NEXT:
            ShowPage(m_current + 1);
            return TRUE;
        case AFX_ID_PREVIEW_PREV:
            ShowPage(m_current - 1);
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
        }
    }

    // The sheet in grey surroundings, as large as the picture allows with its proportions kept.
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
        if (id != AFX_ID_PREVIEW_PAGE || m_pages.empty()) {
            CDialog::OnDrawItem(id, item);
            return;
        }
        CDC* dc = CDC::FromHandle(item->hDC);
        const RECT& area = item->rcItem;
        dc->FillSolidRect(&area, RGB(128, 128, 128));
        const PreviewPage& page = m_pages[static_cast<std::size_t>(m_current)];
        const int areaWidth = area.right - area.left - 2 * kGap;
        const int areaHeight = area.bottom - area.top - 2 * kGap;
        if (page.sheet.cx <= 0 || page.sheet.cy <= 0 || areaWidth <= 0 || areaHeight <= 0)
            return;
        const double scale = std::min(static_cast<double>(areaWidth) / page.sheet.cx,
                                      static_cast<double>(areaHeight) / page.sheet.cy);
        const int width = static_cast<int>(page.sheet.cx * scale);
        const int height = static_cast<int>(page.sheet.cy * scale);
        const int left = area.left + (area.right - area.left - width) / 2;
        const int top = area.top + (area.bottom - area.top - height) / 2;
        const RECT shadow{left + 3, top + 3, left + width + 3, top + height + 3};
        dc->FillSolidRect(&shadow, RGB(64, 64, 64));
        const RECT sheet{left, top, left + width, top + height};
        dc->FillSolidRect(&sheet, RGB(255, 255, 255));
        const RECT printable{left + static_cast<int>(page.offset.x * scale),
                             top + static_cast<int>(page.offset.y * scale),
                             left + static_cast<int>((page.offset.x + page.printable.width()) * scale),
                             top + static_cast<int>((page.offset.y + page.printable.height()) * scale)};
        dc->DrawTransparentImage(&printable, page.printable);
    }

    DECLARE_MESSAGE_MAP()

private:
    static constexpr int kGap = 8;

    void ShowPage(int index) {
        if (m_pages.empty())
            return;
        m_current = std::clamp(index, 0, static_cast<int>(m_pages.size()) - 1);
        GetDlgItem(AFX_ID_PREVIEW_NEXT)->EnableWindow(m_current + 1 < static_cast<int>(m_pages.size()));
        GetDlgItem(AFX_ID_PREVIEW_PREV)->EnableWindow(m_current > 0);
        SetDlgItemText(
            AFX_ID_PREVIEW_NUMPAGE,
            ("Page " + std::to_string(m_current + 1) + " of " + std::to_string(m_pages.size())).c_str());
        if (CWnd* picture = GetDlgItem(AFX_ID_PREVIEW_PAGE))
            picture->Invalidate(FALSE);
    }

    std::vector<PreviewPage> m_pages;
    int m_current = 0;
};

BEGIN_MESSAGE_MAP(CPreviewDialog, CDialog)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

} // namespace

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
    if (info->m_bPreview || info->m_bDirect) {
        if (info->m_pPD->GetDefaults())
            return TRUE;
        // Without a default printer the preview lays the pages out for the printer that Print offers.
        if (info->m_bPreview && info->m_pPD->GetOfferedPrinter())
            return TRUE;
        AfxMessageBox(kNoPrinterText, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A Print dialog with no printer to choose would offer an empty list whose OK does nothing.
    if (qrt::printing::ListPrinters().empty()) {
        AfxMessageBox(kNoPrinterToPrintText, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return info->m_pPD->DoModal() == IDOK && !info->m_pPD->GetDeviceName().empty();
}

void CView::OnFilePrint() {
    CPrintInfo info;
    PrintPages(info);
}

void CView::OnFilePrintDirect() {
    CPrintInfo info;
    info.m_bDirect = TRUE;
    PrintPages(info);
}

void CView::PrintPages(CPrintInfo& info) {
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
    if (!printed) {
        // Nothing is printed then: the person learns why (a file printer's file refused, say).
        const CString reason = qrt::printing::LastPrinterErrorText();
        AfxMessageBox(
            ("The document could not be printed" + (reason.empty() ? CString(".") : ": " + reason + "."))
                .c_str(),
            MB_OK | MB_ICONEXCLAMATION);
    }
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

void CView::OnFilePrintPreview() {
    std::vector<PreviewPage> pages;
    {
        CPrintInfo info;
        info.m_bPreview = TRUE;
        if (!OnPreparePrinting(&info))
            return;
        CDC dc;
        if (!dc.CreateDC(nullptr, info.m_pPD->GetDeviceName().c_str(), nullptr, info.m_pPD->GetDevMode()))
            return;
        OnBeginPrinting(&dc, &info);
        const SIZE sheet{dc.GetDeviceCaps(PHYSICALWIDTH), dc.GetDeviceCaps(PHYSICALHEIGHT)};
        const POINT offset{dc.GetDeviceCaps(PHYSICALOFFSETX), dc.GetDeviceCaps(PHYSICALOFFSETY)};
        for (UINT page = info.GetMinPage(); page <= info.GetMaxPage() && info.m_bContinuePrinting; ++page) {
            info.m_nCurPage = page;
            info.m_rectDraw = RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
            PreviewPage shown{QImage(), sheet, offset};
            if (dc.StartPreviewPage(&shown.printable) <= 0)
                break;
            OnPrepareDC(&dc, &info);
            OnPrint(&dc, &info);
            dc.EndPreviewPage();
            pages.push_back(std::move(shown));
        }
        OnEndPrinting(&dc, &info);
    }
    if (pages.empty())
        return;
    CPreviewDialog preview(std::move(pages), this);
    if (preview.DoModal() == AFX_ID_PREVIEW_PRINT)
        OnFilePrint();
}
