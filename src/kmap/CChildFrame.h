// A key map's window inside the keyboard mapping program's main frame: the PC keyboard picture above
// the terminal keyboard picture, each half of the window.
#pragma once

#include "platform/ui/CMDIFrameWnd.h"

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame();
    ~CChildFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    void RecalcLayout(BOOL notify = TRUE) override;

    CSplitterWnd m_wndSplitter;
    BOOL m_bSplitterCreated = FALSE;

protected:
    afx_msg void OnUpdateLockIndicator(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()
};
