// The Configure SSH dialog that ConfigureProtocol shows with a parent window: the TCP port, the login
// method (password or RSA private key) and the identity file.
#pragma once

#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/SshResources.h"
#include "utils/CHelpDialog.h"

class CSSHConfigDialog : public CHelpDialog {
public:
    static constexpr int IDD = IDD_SSH_CONFIG;

    CSSHConfigDialog(CWnd* parent, const SshSettings& settings);
    SshSettings Result() const;

    int m_port;
    int m_method; // 0 password, 1 RSA key: the radio buttons' group
    CString m_keyFile;
    BYTE m_reserved;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDefault();
    void OnPassword();
    void OnRsa();
    void OnBrowse();
    void EnableKeyFile(bool on);

    DECLARE_MESSAGE_MAP()
};

// Runs the dialog modally over the parent; TRUE with the new settings on OK.
BOOL RunSshConfigDialog(HWND parent, SshSettings& settings);
