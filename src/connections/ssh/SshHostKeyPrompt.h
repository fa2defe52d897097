// The plug-in's answer to whether a host's key is trusted: the known-hosts file, the unknown-host
// dialog (dlgKnownHosts) for a key the file does not hold, and a warning for a key that differs from the
// one stored for the host, which is refused outright and never offered for storing.
#pragma once

#include "connections/ssh/Ssh1Session.h"
#include "connections/ssh/SshKnownHosts.h"
#include "connections/ssh/SshResources.h"
#include "utils/CHelpDialog.h"

class dlgKnownHosts : public CHelpDialog {
public:
    static constexpr int IDD = IDD_SSH_KNOWN_HOSTS;
    explicit dlgKnownHosts(CWnd* parent);

    int m_add = 0; // the check box: store the host's key

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

class CSshHostKeyPrompt final : public ISshHostKeyCheck {
public:
    CSshHostKeyPrompt(HWND owner, CSshKnownHosts knownHosts);
    bool TrustHostKey(const std::string& host, const CSshRsaKey& hostKey) override;

private:
    HWND m_owner;
    CSshKnownHosts m_knownHosts;
};

// The warning shown for a changed host key.
CString SshHostKeyChangedText(const std::string& host, const std::string& path, int line);
