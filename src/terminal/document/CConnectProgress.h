// The connect-progress dialog ("Connection in progress"): shown while a connection is being made, but
// only once the attempt has lasted half a second; its Cancel tells the waiting protocol plug-in to give
// up (WM_APP+100 on the user-interface thread's queue).
#pragma once

#include "platform/ui/CDialog.h"

class CZnltermDoc;

class CConnectProgress : public CDialog {
public:
    enum { IDD = 244 };
    static constexpr int IDC_STATUS = 2423;
    static constexpr UINT_PTR kShowTimer = 108;
    static constexpr UINT kShowDelayMs = 500;
    static constexpr UINT kCancelMessage = WM_APP + 100;

    CConnectProgress(CZnltermDoc* document, CWnd* parent);
    // Creates the dialog modeless (hidden until the show timer fires).
    BOOL Create();
    static const DialogTemplate& Template();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();

    CZnltermDoc* m_pDocument;
    CWnd* m_pParent;
    UINT_PTR m_nTimer = 0;

    DECLARE_MESSAGE_MAP()
};
