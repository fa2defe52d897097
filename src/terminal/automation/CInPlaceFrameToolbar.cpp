// The in-place frame's configurable toolbar: the main frame's bar, kept in the container's frame.
#include "platform/Resources.h"
#include "platform/ui/CView.h"
#include "terminal/automation/CInPlaceFrame.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "utils/CMenuCustomData.h"

namespace {

constexpr UINT kConfigurableToolbarTitle = 1455; // "Configurable Toolbar"

// A toolbar with a non-empty name is titled by that name, and one with no name, or no toolbar at
// all, by the resource string.
CString ToolbarTitle(const CMenuCustomData* toolbar) {
    if (toolbar && *toolbar->GetName())
        return toolbar->GetName();
    return LoadResourceString(nullptr, kConfigurableToolbarTitle);
}

// This turns the side reported by GetBarPlace into a dock bar ID; any other value, 0 included,
// maps to the top dock bar.
UINT DockBarOfSide(DWORD side) {
    switch (side) {
    case CBRS_ALIGN_BOTTOM:
        return AFX_IDW_DOCKBAR_BOTTOM;
    case CBRS_ALIGN_LEFT:
        return AFX_IDW_DOCKBAR_LEFT;
    case CBRS_ALIGN_RIGHT:
        return AFX_IDW_DOCKBAR_RIGHT;
    default:
        return AFX_IDW_DOCKBAR_TOP;
    }
}

} // namespace

CInPlaceFrame::CInPlaceFrame() = default;

// DestroyConfigToolBar returns at once when the bar is already gone, so calling it again after
// OnDestroy is harmless.
CInPlaceFrame::~CInPlaceFrame() {
    DestroyConfigToolBar();
}

void CInPlaceFrame::OnDestroy() {
    // The view, and with it the document, is still there: the document forgets this frame.
    if (CZnltermDoc* document = GetSessionDocument(); document && document->GetConfigToolbarHost() == this)
        document->SetConfigToolbarHost(nullptr);
    // The bar is destroyed before the base OnDestroy runs, while the container's frame still holds
    // it.
    DestroyConfigToolBar();
    COleDocIPFrameWnd::OnDestroy();
}

CZnltermDoc* CInPlaceFrame::GetSessionDocument() {
    if (auto* document = dynamic_cast<CZnltermDoc*>(GetActiveDocument()))
        return document;
    // While the bars are made the view is not yet the active one.
    auto* view = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST));
    return view ? dynamic_cast<CZnltermDoc*>(view->GetDocument()) : nullptr;
}

// This needs OnCreateControlBars to have stored the container's frame; without it, or without a
// document, no bar is made.
void CInPlaceFrame::CreateConfigToolBar() {
    CFrameWnd* container = m_pContainerFrame;
    CZnltermDoc* document = GetSessionDocument();
    if (!container || !document)
        return;
    m_pConfigToolBar = std::make_unique<CConfigToolBar>();
    CConfigToolBar* bar = m_pConfigToolBar.get();
    if (!bar->Create(container, kConfigToolBarId, &m_wndToolBar,
                     ToolbarTitle(document->GetCurrentToolbar()).c_str())) {
        // A failed Create drops the object, so a null m_pConfigToolBar always means there is no
        // bar.
        m_pConfigToolBar.reset();
        return;
    }
    bar->SetOwner(this);
    bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    const CZnltermDoc::SessionValues& v = document->m_Session;
    const RECT stored = v.configToolbarRect;
    // The bar floats at its stored point when undocked, docks at its stored rectangle when that
    // rectangle is non-empty, and otherwise docks beside the in-place toolbar.
    if (!v.configToolbarDocked) {
        container->FloatControlBar(bar, v.configToolbarFloat);
    } else if (stored.right > stored.left && stored.bottom > stored.top) {
        container->DockControlBar(bar, v.configToolbarDockBar, &stored);
    } else {
        // No place of its own yet: right of the in-place toolbar.
        RECT right{};
        m_wndToolBar.GetWindowRect(&right);
        // This builds a 1-pixel rectangle just past the toolbar's right edge: a toolbar spanning x
        // 100 to 400 gives 400 to 401, which places the bar after it on the top row.
        right.left = right.right;
        right.right = right.left + 1;
        container->DockControlBar(bar, AFX_IDW_DOCKBAR_TOP, &right);
    }
    // The bar is shown only when the session's flag is set and the current toolbar has user
    // entries.
    ShowConfigToolBar(v.configToolbarShown != 0);
}

void CInPlaceFrame::DestroyConfigToolBar() {
    if (!m_pConfigToolBar)
        return;
    if (m_pConfigToolBar->GetSafeHwnd())
        m_pConfigToolBar->DestroyWindow();
    m_pConfigToolBar.reset();
}

BOOL CInPlaceFrame::ShowConfigToolBar(BOOL show) {
    CZnltermDoc* document = GetSessionDocument();
    if (!m_pConfigToolBar || !m_pContainerFrame || !document)
        return FALSE;
    const CMenuCustomData* toolbar = document->GetCurrentToolbar();
    // A toolbar with no user entries stays hidden even when `show` is TRUE, and the return value
    // tells the caller what was actually done.
    const BOOL visible = show && toolbar && !toolbar->GetUserEntries().empty();
    m_pContainerFrame->ShowControlBar(m_pConfigToolBar.get(), visible, FALSE);
    return visible;
}

void CInPlaceFrame::UpdateConfigToolBar(BOOL recalculate, BOOL recreate) {
    CZnltermDoc* document = GetSessionDocument();
    if (!m_pConfigToolBar || !document)
        return;
    CMenuCustomData* toolbar = document->GetCurrentToolbar();
    // The placement is saved first, so a recreated bar comes back where the user left it.
    SaveConfigToolBarPlacement();
    // Only a floating bar is rebuilt; a docked bar keeps its window and just reloads its buttons.
    if (recreate && m_pConfigToolBar->IsFloating()) {
        DestroyConfigToolBar();
        CreateConfigToolBar();
        if (!m_pConfigToolBar)
            return;
        m_pConfigToolBar->SetRecalcLayout();
        if (toolbar) {
            // Display setting 0 holds the bar width and setting 1 the row count, the same pair
            // that SaveConfigToolBarPlacement writes back.
            m_pConfigToolBar->SetBarWidth(toolbar->GetDisplaySetting(0));
            m_pConfigToolBar->SetRowCount(toolbar->GetDisplaySetting(1));
        }
    }
    m_pConfigToolBar->LoadButtons(document);
    m_pConfigToolBar->SetWindowText(ToolbarTitle(toolbar).c_str());
    if (recalculate) {
        m_pConfigToolBar->SetRecalcLayout();
        m_pContainerFrame->RecalcLayout();
        if (m_pConfigToolBar->IsFloating()) {
            // The length -1 with LM_MRUWIDTH sizes the bar to its most recently used width, and
            // FloatControlBar then puts it back at the stored point.
            m_pConfigToolBar->CalcDynamicLayout(-1, LM_MRUWIDTH);
            m_pContainerFrame->FloatControlBar(m_pConfigToolBar.get(),
                                               document->m_Session.configToolbarFloat);
        }
    }
}

void CInPlaceFrame::RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) {
    // Calls made before this window exists, or for a document other than this frame's, are
    // ignored.
    if (!m_hWnd || !document || GetSessionDocument() != document)
        return;
    DestroyConfigToolBar();
    CreateConfigToolBar();
    if (!m_pConfigToolBar)
        return;
    if (fromFile) {
        m_pConfigToolBar->SetRecalcLayout();
        if (const CMenuCustomData* toolbar = document->GetCurrentToolbar()) {
            m_pConfigToolBar->SetBarWidth(toolbar->GetDisplaySetting(0));
            m_pConfigToolBar->SetRowCount(toolbar->GetDisplaySetting(1));
        }
    }
    // `recreate` is FALSE because the bar was just made; this loads the buttons and title and lays
    // out the frame.
    UpdateConfigToolBar(TRUE, FALSE);
    ShowConfigToolBar(document->m_Session.configToolbarShown != 0);
}

void CInPlaceFrame::SaveConfigToolBarPlacement() {
    CZnltermDoc* document = GetSessionDocument();
    if (!m_pConfigToolBar || !document || !m_pContainerFrame || !m_pConfigToolBar->GetSafeHwnd())
        return;
    CZnltermDoc::SessionValues& v = document->m_Session;
    const CFrameWnd::BarPlace place = m_pContainerFrame->GetBarPlace(m_pConfigToolBar.get());
    // A floating place is saved only when both coordinates are non-negative; otherwise the
    // previous placement stays.
    if (place.floating) {
        if (place.floatPoint.x >= 0 && place.floatPoint.y >= 0) {
            v.configToolbarDocked = 0;
            v.configToolbarFloat = place.floatPoint;
        }
    } else {
        v.configToolbarDockBar = DockBarOfSide(place.side);
        v.configToolbarDocked = 1;
        // GetWindowRect gives screen coordinates, and CreateConfigToolBar later passes this
        // rectangle to DockControlBar.
        m_pConfigToolBar->GetWindowRect(&v.configToolbarRect);
    }
    // The width and rows are written back only when the current toolbar is the document's own
    // configurable toolbar.
    if (document->GetCurrentToolbar() == &document->GetConfigToolbar()) {
        document->GetConfigToolbar().SetDisplaySetting(0, m_pConfigToolBar->GetBarWidth());
        document->GetConfigToolbar().SetDisplaySetting(1, m_pConfigToolBar->GetRowCount());
    }
}
