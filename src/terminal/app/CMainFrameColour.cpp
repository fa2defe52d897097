// The main frame: the colour intensity of the screen, from the colour intensity bar, the option sheets
// and the session.
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

// The view takes the focus and its palette changes before the session is touched. The session's
// values are written only when the active document is a terminal session, and every view is then
// repainted.
void CMainFrame::SetColourIntensity(double brightness, double contrast, const BOOL* restricted) {
    auto* view = dynamic_cast<CZnltermView*>(GetActiveView());
    if (view) {
        view->SetFocus();
        view->SetColourIntensity(brightness, contrast, restricted);
    }
    auto* document = dynamic_cast<CZnltermDoc*>(GetActiveDocument());
    if (!document)
        return;
    document->m_Session.brightness = brightness;
    document->m_Session.contrast = contrast;
    // A null pointer leaves the session's stored restriction flag as it is; any non-zero value
    // through it is stored as 1.
    if (restricted)
        document->m_Session.colourRestricted = *restricted ? 1 : 0;
    document->UpdateAllViews(nullptr);
}

// Does nothing before the frame has a window. The bar's sliders are set first, then the values go
// through SetColourIntensity, which writes them back into the same session.
void CMainFrame::ShowSessionColours(CZnltermDoc& document) {
    if (!m_hWnd)
        return;
    const CZnltermDoc::SessionValues& values = document.m_Session;
    const BOOL restricted = values.colourRestricted != 0;
    m_wndBrightnessBar.SetBrightness(values.brightness);
    m_wndBrightnessBar.SetContrast(values.contrast);
    SetColourIntensity(values.brightness, values.contrast, &restricted);
}

void CMainFrame::OnSessionOpened(CZnltermDoc& document) {
    if (!m_hWnd)
        return;
    ShowStandardBars();
    // The flag has to be set before ApplyTitleBarStyle reads it. The user level is refreshed last;
    // when it changes, the toolbar and menu are reloaded.
    SetTitleBarShown(document.m_Session.showWindowTitle != 0);
    ApplyTitleBarStyle();
    if (auto* app = dynamic_cast<CZnltermApp*>(AfxGetApp()))
        app->RefreshUserLevel();
}
