// The terminal session's frame while a container has it active in place: it sits in the container's
// window for the item, puts a reduced toolbar into the container's frame, lets the user resize it and
// passes the focus to the terminal view. Commands from its toolbar come to it and go on to the view and
// the document.
#pragma once

#include <memory>

#include "platform/ui/ControlBars.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/OleServer.h"
#include "terminal/document/IConfigToolbarHost.h"

class CConfigToolBar;

// The session's configurable toolbar goes into the container's frame too, placed as the session says.
class CInPlaceFrame : public COleDocIPFrameWnd, public IConfigToolbarHost {
    DECLARE_DYNCREATE(CInPlaceFrame)

public:
    CInPlaceFrame();
    ~CInPlaceFrame() override;
    enum : UINT {
        kToolBarId = 59392,
        kConfigToolBarId = 59404,
        kResizeBarId = 59395,
        kCommandConfigurableBar = 35051,
        // The toolbar's bitmap resource, one picture per button in button order.
        kToolBarBitmap = 4,
    };
    // Copy, Paste; the connection, terminal, keyboard, attribute-mapping and appearance settings;
    // Connect, Disconnect; Stop Playing Script.
    static const UINT kToolBarButtons[13];

    BOOL OnCreateControlBars(CFrameWnd* frame, CFrameWnd* docWindow) override;
    CToolBar& GetToolBar() { return m_wndToolBar; }
    // The configurable toolbar in the container's frame, or NULL.
    CConfigToolBar* GetConfigToolBar() const { return m_pConfigToolBar.get(); }

    // IConfigToolbarHost, on the bar in the container's frame (CInPlaceFrameToolbar.cpp).
    void UpdateConfigToolBar(BOOL recalculate, BOOL recreate) override;
    BOOL ShowConfigToolBar(BOOL show) override;
    void RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) override;
    void SaveConfigToolBarPlacement() override;
    // The document's command that hides the toolbars while it is embedded.
    void HideToolBars();

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnActivateFrame(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpUsing();
    afx_msg void OnHelp();
    afx_msg void OnContextHelp();
    afx_msg void OnConfigurableBar();
    afx_msg void OnUpdateConfigurableBar(CCmdUI* ui);

private:
    void FocusFirstChild();
    CZnltermDoc* GetSessionDocument();
    void CreateConfigToolBar();
    void DestroyConfigToolBar();

    CToolBar m_wndToolBar;
    COleResizeBar m_wndResizeBar;
    COleDropTarget m_dropTarget;
    std::unique_ptr<CConfigToolBar> m_pConfigToolBar;

    DECLARE_MESSAGE_MAP()
};
