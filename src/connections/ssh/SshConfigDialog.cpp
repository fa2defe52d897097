// The Configure SSH dialog.
#include "connections/ssh/SshConfigDialog.h"

#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {

// Typed into the port box by the Default button.
constexpr int kDefaultPort = 22;

// Finds the module holding this code from the address of RunSshConfigDialog, so that the dialog
// template and the strings load from that module rather than from the process's main image.
HMODULE Self() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&RunSshConfigDialog));
}

// The buffer starts empty, so an id that loads nothing gives an empty string; LoadString cuts a
// longer text to 511 characters.
CString SelfString(UINT id) {
    char buffer[512] = "";
    LoadString(Self(), id, buffer, sizeof buffer);
    return buffer;
}

} // namespace

BEGIN_MESSAGE_MAP(CSSHConfigDialog, CHelpDialog)
ON_BN_CLICKED(IDC_SSH_DEFAULT, OnDefault)
ON_BN_CLICKED(IDC_SSH_PASSWORD, OnPassword)
ON_BN_CLICKED(IDC_SSH_RSA, OnRsa)
ON_BN_CLICKED(IDC_SSH_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CSSHConfigDialog::CSSHConfigDialog(CWnd* parent, const SshSettings& settings)
    : m_port(settings.port), m_method(settings.method == 2 ? 1 : 0), m_keyFile(settings.keyFile),
      m_reserved(settings.reserved) {
    // The initializers map a stored method of 2 (the value of ssh1::AUTH_RSA) to radio index 1 and
    // any other value to 0, the password button.
    InitModalIndirect(FindDialogTemplate(Self(), MAKEINTRESOURCE(IDD_SSH_CONFIG)), parent);
    m_nIDHelp = IDD;
}

// The reverse of the constructor's mapping: radio 1 gives 2 and radio 0 gives 3
// (ssh1::AUTH_PASSWORD). The key file is kept only for the RSA method, so a password login stores
// an empty name. The port fits the WORD cast because DoDataExchange only accepts 1 to 65535.
SshSettings CSSHConfigDialog::Result() const {
    SshSettings settings;
    settings.port = static_cast<WORD>(m_port);
    settings.method = m_method == 1 ? 2 : 3;
    settings.reserved = m_reserved;
    if (m_method == 1)
        settings.keyFile = m_keyFile;
    return settings;
}

// The base class loads the controls first; the key file controls then match the starting radio
// button.
BOOL CSSHConfigDialog::OnInitDialog() {
    BOOL result = CHelpDialog::OnInitDialog();
    EnableKeyFile(m_method == 1);
    return result;
}

void CSSHConfigDialog::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_SSH_PORT, m_port);
    // On save an out-of-range port keeps the dialog open, which is what lets Result cast the port
    // to WORD.
    DDV_MinMaxInt(dx, m_port, 1, 65535);
    // The group starts at the password button, so its index is 0 and the RSA button's is 1.
    DDX_Radio(dx, IDC_SSH_PASSWORD, m_method);
    DDX_Text(dx, IDC_SSH_KEY_FILE, m_keyFile);
}

void CSSHConfigDialog::EnableKeyFile(bool on) {
    if (CWnd* edit = GetDlgItem(IDC_SSH_KEY_FILE))
        edit->EnableWindow(on);
    if (CWnd* browse = GetDlgItem(IDC_SSH_BROWSE))
        browse->EnableWindow(on);
}

void CSSHConfigDialog::OnDefault() {
    SetDlgItemInt(IDC_SSH_PORT, kDefaultPort, FALSE);
    GotoDlgCtrl(GetDlgItem(IDOK));
}

void CSSHConfigDialog::OnPassword() {
    EnableKeyFile(false);
}

void CSSHConfigDialog::OnRsa() {
    EnableKeyFile(true);
    GotoDlgCtrl(GetDlgItem(IDC_SSH_KEY_FILE));
}

void CSSHConfigDialog::OnBrowse() {
    CString start;
    GetDlgItemText(IDC_SSH_KEY_FILE, start);
    const CString filter = SelfString(IDS_SSH_KEY_FILTER);
    const CString title = SelfString(IDS_SSH_KEY_TITLE);
    // A starting name the dialog refuses (one no file could have) gives a dialog that starts empty.
    for (const CString& name : {start, CString()}) {
        CFileDialog dialog(TRUE, nullptr, name.c_str(), OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                           filter.c_str(), this);
        dialog.m_ofn.lpstrTitle = title.c_str();
        if (dialog.DoModal() == IDOK) {
            SetDlgItemText(IDC_SSH_KEY_FILE, dialog.GetPathName().c_str());
            return;
        }
        // The loop ends after a choice, after a cancel (no extended error), or after the second,
        // empty-named try. For example, a box holding a name with a character no file may have
        // fails once with FNERR_INVALIDFILENAME, and the dialog opens again empty.
        if (name.empty() || CommDlgExtendedError() != FNERR_INVALIDFILENAME)
            return;
    }
}

// On cancel the caller's settings are left as they were.
BOOL RunSshConfigDialog(HWND parent, SshSettings& settings) {
    CSSHConfigDialog dialog(CWnd::FromHandle(parent), settings);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    settings = dialog.Result();
    return TRUE;
}
