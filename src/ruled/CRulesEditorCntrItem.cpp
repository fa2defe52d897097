// The rules file's embedded objects (CRulesEditorCntrItem.h).
#include "ruled/CRulesEditorCntrItem.h"

#include "platform/CArchive.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CView.h"
#include "platform/ui/WindowDC.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/RulesEditorResources.h"

namespace {

// The object's picture over the rules list.
class CItemPictureWnd : public CWnd {
public:
    // Holds the item without owning it; the item owns this window through its picture pointer and
    // destroys it in its own destructor.
    explicit CItemPictureWnd(CRulesEditorCntrItem* item) : m_pItem(item) {}

protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        // The item draws at its place in the view; this window stands there.
        const RECT place = m_pItem->OnGetItemPosition();
        // Shifting the origin by the place lets Draw use view coordinates unchanged: for a place
        // at (40, 10) the origin becomes (-40, -10), so the item's corner lands at the window's
        // (0, 0).
        dc.SetViewportOrg(-place.left, -place.top);
        m_pItem->Draw(&dc);
    }
    afx_msg void OnLButtonDown(UINT, POINT) {
        // As a click on the view: the object active in place ends its turn.
        if (CRulesEditorDoc* document = m_pItem->GetDocument())
            if (CRulesEditorCntrItem* active = document->GetActiveItem())
                active->DeactivateUI();
    }
    afx_msg void OnLButtonDblClk(UINT, POINT) {
        CRulesEditorDoc* document = m_pItem->GetDocument();
        // ActivateItem fails on a null item or a failed Run; the user is then told the object
        // could not be created.
        if (document && !document->ActivateItem(m_pItem))
            AfxMessageBox(RulesEditorString(IDS_FAILED_TO_CREATE).c_str(), MB_OK);
    }

private:
    CRulesEditorCntrItem* m_pItem;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CItemPictureWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

} // namespace

IMPLEMENT_SERIAL(CRulesEditorCntrItem, COleClientItem, 1)

CRulesEditorCntrItem::CRulesEditorCntrItem() = default;

CRulesEditorCntrItem::CRulesEditorCntrItem(CRulesEditorDoc* document) : m_pDocument(document) {}

CRulesEditorCntrItem::~CRulesEditorCntrItem() {
    // The window is destroyed only while its handle still exists; a window already gone with its
    // parent view is left alone.
    if (View() && m_pPicture && m_pPicture->GetSafeHwnd())
        m_pPicture->DestroyWindow();
}

BOOL CRulesEditorCntrItem::CanActivate() const {
    // While the rules document is itself active in place in a container, no embedded object may
    // activate.
    if (CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current(); inPlace && inPlace->IsInPlace())
        return FALSE;
    return COleClientItem::CanActivate();
}

RECT CRulesEditorCntrItem::SitePlace(const RECT&) const {
    return OnGetItemPosition();
}

void CRulesEditorCntrItem::OnActivate() {
    if (!m_pDocument)
        return;
    // Only items sharing this item's view are deactivated, so each view keeps at most one
    // UI-active object.
    for (const auto& other : m_pDocument->GetItems())
        if (other.get() != this && other->IsUIActive() && other->GetView() == GetView())
            other->DeactivateUI();
}

void CRulesEditorCntrItem::OnChange() {
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0);
}

void CRulesEditorCntrItem::InvalidateItem() {
    CView* view = View();
    if (!view)
        return;
    if (!m_pPicture || !m_pPicture->GetSafeHwnd()) {
        m_pPicture = std::make_unique<CItemPictureWnd>(this);
        const RECT place = OnGetItemPosition();
        // If creation fails, the picture is dropped and the item shows nothing; the next call
        // tries to create it again.
        if (!m_pPicture->CreateEx(0, "AfxWnd", "", WS_CHILD, place, view, 0, nullptr)) {
            m_pPicture.reset();
            return;
        }
    }
    const RECT place = OnGetItemPosition();
    m_pPicture->MoveWindow(&place, FALSE);
    // The picture hides while the object is UI-active or its site is shown, so it never covers the
    // live object.
    const bool shown = !IsUIActive() && !IsSiteShown();
    if (shown) {
        // Over the list, which was made before it.
        m_pPicture->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        m_pPicture->ShowWindow(SW_SHOW);
        // FALSE skips erasing the background, because OnPaint redraws the whole place.
        m_pPicture->Invalidate(FALSE);
    } else {
        m_pPicture->ShowWindow(SW_HIDE);
    }
}
