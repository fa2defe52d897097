// Trusting host keys.
#include "connections/ssh/SshHostKeyPrompt.h"

#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"

namespace {

// The module that holds this code, found from the address of one of its own functions, so the
// dialog template and strings come from the plug-in's resources and not from the host process's.
HMODULE Self() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&SshHostKeyChangedText));
}

// Loads into a 1024-byte buffer that starts empty, so an id missing from this module gives an
// empty string.
CString SelfString(UINT id) {
    char buffer[1024] = "";
    LoadString(Self(), id, buffer, sizeof buffer);
    return buffer;
}

// Each search resumes just past the inserted text, so text brought in by a replacement is not
// searched again: replacing "%1" by "a%1" in "%1" gives "a%1" once.
void ReplaceAll(CString& text, const CString& from, const CString& to) {
    for (size_t at = text.find(from); at != CString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// The dialog is built from this module's template, and its help topic is the dialog's own id.
dlgKnownHosts::dlgKnownHosts(CWnd* parent) {
    InitModalIndirect(FindDialogTemplate(Self(), MAKEINTRESOURCE(IDD_SSH_KNOWN_HOSTS)), parent);
    m_nIDHelp = IDD;
}

void dlgKnownHosts::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_SSH_ADD_HOST, m_add);
}

// %1 becomes the host, %2 the known-hosts path and %3 the number of the first entry that
// disagrees.
CString SshHostKeyChangedText(const std::string& host, const std::string& path, int line) {
    CString text = SelfString(IDS_SSH_HOST_KEY_CHANGED);
    ReplaceAll(text, "%1", host);
    ReplaceAll(text, "%2", path);
    ReplaceAll(text, "%3", std::to_string(line));
    return text;
}

CSshHostKeyPrompt::CSshHostKeyPrompt(HWND owner, CSshKnownHosts knownHosts)
    : m_owner(owner), m_knownHosts(std::move(knownHosts)) {}

// Known is trusted at once, Changed is refused, and only Unknown reaches the question. A key the
// user confirms is trusted for this connection even when it is not stored, or when storing it
// fails.
bool CSshHostKeyPrompt::TrustHostKey(const std::string& host, const CSshRsaKey& hostKey) {
    int line = 0;
    switch (m_knownHosts.Check(host, hostKey, &line)) {
    case CSshKnownHosts::Verdict::Known:
        return true;
    case CSshKnownHosts::Verdict::Changed:
        // Under automation nobody is there to read the warning; the refusal's code says it.
        if (AfxOleGetUserCtrl())
            MessageBox(m_owner, SshHostKeyChangedText(host, m_knownHosts.Path(), line).c_str(),
                       SelfString(IDS_SSH_HOST_KEY_CHANGED_CAPTION).c_str(), MB_OK | MB_ICONSTOP);
        return false;
    case CSshKnownHosts::Verdict::Unknown:
        break;
    }
    if (!AfxOleGetUserCtrl())
        return false; // nobody to ask: an unconfirmed host is not trusted
    // With no owner window the dialog has no parent.
    dlgKnownHosts dialog(m_owner ? CWnd::FromHandle(m_owner) : nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    if (dialog.m_add)
        m_knownHosts.Add(host, hostKey);
    return true;
}
