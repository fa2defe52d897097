// The ping program's main dialog: the remote system (typed or picked from the recent remote systems) and
// the service (ICMP echo or a TCP service from the services list), and the button that starts a run.
#pragma once

#include "ping/PingResources.h"
#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CZNpingDlg : public CHelpDialog {
public:
    static constexpr int IDD = IDD_ZNPING_DIALOG;

    // The host and port texts come from the command line (either may be empty).
    CZNpingDlg(const CString& hostText, const CString& portText, CWnd* parent = nullptr);
    ~CZNpingDlg() override;

    CComboBox m_serviceList;
    CButton m_pingButton;
    CComboBox m_remoteSystemList;
    CString m_hostText;
    CString m_portText;
    HICON m_hIcon = nullptr;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void FillServiceList();
    void FillRemoteSystemList();
    // The port of the service text (-1 for ICMP); 0 when none can be found.
    int PortOfService(const CString& service) const;

    afx_msg void OnPing();
    afx_msg void OnRemoteSystemEdited();
    afx_msg void OnRemoteSystemChosen();
    afx_msg void OnHelpButton();
    // The system menu's about item shows the suite's About box; other system commands go their way.
    afx_msg LRESULT OnSysCommand(WPARAM command, LPARAM);

    DECLARE_MESSAGE_MAP()
};

// The port the services list or the system's services database gives a service name (any protocol);
// 0 when neither knows it. The list is HKEY_LOCAL_MACHINE product root "Ping\Services", one subkey per
// name with an optional "PortNumber".
int LookUpServicePort(const CString& name);
