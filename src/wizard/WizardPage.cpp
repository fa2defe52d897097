// What every wizard page shares: its picture and heading, drawn by the page, the wizard buttons, and
// the way back.
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardPages.h"

#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "utils/ResourceBitmaps.h"

// Only owner-draw messages are handled here; the page draws its picture and its title itself.
BEGIN_MESSAGE_MAP(CWizardPage, CPropertyPage)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CWizardPage::CWizardPage(UINT templateId, int pictureControl, UINT bitmap, int titleControl)
    : CPropertyPage(templateId), m_nPictureControl(pictureControl), m_nBitmap(bitmap),
      m_nTitleControl(titleControl) {}

// Records this page's template id in the app's history of shown pages, which BackTo reads when a
// target page is hidden.
BOOL CWizardPage::OnSetActive() {
    if (CQrtWizTEApp* app = GetWizardApp())
        app->NotePageShown(static_cast<int>(m_nIDHelp));
    return CPropertyPage::OnSetActive();
}

// A nonzero target that is in the sheet wins; otherwise the result is the page shown before this
// one. Zero, when there is none, lets the sheet take its usual previous page.
LRESULT CWizardPage::BackTo(int target) const {
    CQrtWizTEApp* app = GetWizardApp();
    if (target != 0 && app->IsPageInSheet(target))
        return target;
    const int before = app->PageShownBefore(static_cast<int>(m_nIDHelp));
    return before != 0 ? before : 0;
}

// Does nothing while the page has no sheet.
void CWizardPage::SetButtons(DWORD flags) {
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetWizardButtons(flags);
}

// The title is drawn only for a page that has one, since a title control of zero means none. The
// picture's bitmap is loaded from the resources on each draw, copied at its own size from the
// item's top-left corner, and freed.
void CWizardPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id == m_nTitleControl && m_nTitleControl != 0) {
        DrawPageTitle(item, GetDlgItem(id));
    } else if (id == m_nPictureControl) {
        CQrtWizTEApp* app = GetWizardApp();
        HPALETTE palette = nullptr;
        HBITMAP bitmap =
            LoadResourceBitmap(app ? app->m_hResources : nullptr, MAKEINTRESOURCE(m_nBitmap), &palette);
        if (bitmap) {
            BITMAP size;
            GetObject(bitmap, sizeof size, &size);
            HDC memory = CreateCompatibleDC(item->hDC);
            // The item's context is the control's: it gets its own palette back, or the page's palette
            // would stay selected there and could never be deleted.
            HPALETTE oldPalette = nullptr;
            if (palette) {
                oldPalette = SelectPalette(item->hDC, palette, FALSE);
                RealizePalette(item->hDC);
            }
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, size.bmWidth, size.bmHeight, memory, 0, 0,
                   SRCCOPY);
            // Deselected first, since a bitmap still selected into a context cannot be deleted.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(bitmap);
            if (palette) {
                SelectPalette(item->hDC, oldPalette, FALSE);
                DeleteObject(palette);
            }
        }
    }
    // Passed on after drawing, for every owner-drawn control, including ones this page does not
    // draw.
    Default();
}

void DrawPageTitle(LPDRAWITEMSTRUCT item, CWnd* title) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT& r = item->rcItem;
    dc->SetBkMode(TRANSPARENT);
    CPen pen(PS_SOLID, 1, RGB(172, 172, 172));
    HGDIOBJ oldPen = dc->SelectObject(pen.GetSafeHandle());
    HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(BLACK_BRUSH));
    // Twice as tall as the control, so only the upper half with its rounded corners shows.
    dc->RoundRect(r.left, r.top, r.right, r.bottom * 2, r.bottom * 2, r.bottom * 2);
    // A white rule along the bottom edge, below the rounded black band.
    dc->SelectObject(GetStockObject(WHITE_PEN));
    dc->MoveTo(r.left, r.bottom - 1);
    dc->LineTo(r.right, r.bottom - 1);
    CString text;
    if (title)
        title->GetWindowText(text);
    dc->SetTextColor(RGB(255, 255, 255));
    RECT box = r;
    // Centred on one line; DT_NOCLIP lets long text run past the control's edges.
    dc->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    // The pen is selected out before its destructor runs at the end of the function, so it is not
    // deleted while still in the context.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}
