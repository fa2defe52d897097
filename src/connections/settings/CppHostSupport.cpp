// The Host Support page and its Advanced Settings dialog.
#include "connections/settings/CppHostSupport.h"

#include "connections/settings/ConnectSettingsResources.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {

HMODULE Self() {
    static const int anchor = 0;
    return GetModuleHandleFromAddress(&anchor);
}

CString SelfString(UINT id) {
    char buffer[512] = "";
    LoadString(Self(), id, buffer, sizeof buffer);
    return buffer;
}

bool IsBlank(const CString& text) {
    return text.find_first_not_of(" \t") == CString::npos;
}

} // namespace

BEGIN_MESSAGE_MAP(CHssAdvancedDialog, CHelpDialog)
ON_EN_CHANGE(IDC_HSS_COMMAND, OnCommandChanged)
END_MESSAGE_MAP()

CHssAdvancedDialog::CHssAdvancedDialog(CWnd* parent, const CString& command) : m_command(command) {
    InitModalIndirect(FindDialogTemplate(Self(), MAKEINTRESOURCE(IDD_HSS_ADVANCED)), parent);
    m_nIDHelp = IDD_HSS_ADVANCED;
}

BOOL CHssAdvancedDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    SetDlgItemText(IDC_HSS_COMMAND, m_command);
    m_changed = 0;
    return TRUE;
}

void CHssAdvancedDialog::OnCommandChanged() {
    m_changed = 1;
}

void CHssAdvancedDialog::OnOK() {
    CString command;
    GetDlgItemText(IDC_HSS_COMMAND, command);
    if (IsBlank(command)) {
        AfxMessageBox(SelfString(IDS_HSS_COMMAND_BLANK), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_HSS_COMMAND));
        return;
    }
    m_command = command;
    CHelpDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CppHostSupport, CHelpPropertyPage)
ON_BN_CLICKED(IDC_HSS_ENABLE, OnEnableClicked)
ON_BN_CLICKED(IDC_HSS_AUTO_DISCONNECT, OnOptionClicked)
ON_BN_CLICKED(IDC_HSS_UPDATE_UTMP, OnOptionClicked)
ON_BN_CLICKED(IDC_HSS_CREATE_PRINTER, OnOptionClicked)
ON_EN_CHANGE(IDC_HSS_PRINTER_NAME, OnPrinterNameChanged)
ON_BN_CLICKED(IDC_HSS_ADVANCED, OnAdvanced)
END_MESSAGE_MAP()

CppHostSupport::CppHostSupport(const CConnectInfo& session, int forceSelection)
    : CHelpPropertyPage(IDD_HOST_SUPPORT_PAGE, 0) {
    m_lpDialogTemplate = FindDialogTemplate(Self(), MAKEINTRESOURCE(IDD_HOST_SUPPORT_PAGE));
    m_nIDHelp = IDD_HOST_SUPPORT_PAGE;
    m_enabled = session.IsHostSupportEnabled() ? 1 : 0;
    m_autoDisconnect = session.IsAutoDisconnectSet() ? 1 : 0;
    m_updateUtmp = session.IsUpdateUtmpFileSet() ? 1 : 0;
    m_createPrinter = session.IsPrinterToBeCreated() ? 1 : 0;
    m_serverCommand = session.GetHSSCmd() ? session.GetHSSCmd() : "";
    if (m_serverCommand.empty())
        m_serverCommand = SelfString(IDS_DEFAULT_HSS_COMMAND);
    m_printerName = session.GetPrinterName() ? session.GetPrinterName() : "";
    m_force = forceSelection;
    if (m_force)
        m_enabled = 1;
}

bool CppHostSupport::IsHostSupportChecked() const {
    if (GetSafeHwnd())
        return IsDlgButtonChecked(IDC_HSS_ENABLE) == BST_CHECKED;
    return m_enabled != 0;
}

str_host_support_settings CppHostSupport::Settings() const {
    return {static_cast<DWORD>(m_enabled),        m_serverCommand.c_str(),
            static_cast<DWORD>(m_autoDisconnect), static_cast<DWORD>(m_updateUtmp),
            static_cast<DWORD>(m_createPrinter),  m_printerName.c_str()};
}

void CppHostSupport::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_HSS_ENABLE, m_enabled);
    DDX_Check(dx, IDC_HSS_AUTO_DISCONNECT, m_autoDisconnect);
    DDX_Check(dx, IDC_HSS_UPDATE_UTMP, m_updateUtmp);
    DDX_Check(dx, IDC_HSS_CREATE_PRINTER, m_createPrinter);
    DDX_Text(dx, IDC_HSS_PRINTER_NAME, m_printerName);
}

BOOL CppHostSupport::OnInitDialog() {
    m_updating = true;
    CHelpPropertyPage::OnInitDialog();
    ApplyStates();
    m_updating = false;
    return TRUE;
}

void CppHostSupport::ApplyStates() {
    const bool enabled = IsDlgButtonChecked(IDC_HSS_ENABLE) == BST_CHECKED;
    if (CWnd* check = GetDlgItem(IDC_HSS_ENABLE))
        check->EnableWindow(!m_force);
    for (int id : {IDC_HSS_GROUP, IDC_HSS_AUTO_DISCONNECT, IDC_HSS_UPDATE_UTMP, IDC_HSS_ADVANCED,
                   IDC_HSS_CREATE_PRINTER})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(enabled);
    const bool printer = enabled && IsDlgButtonChecked(IDC_HSS_CREATE_PRINTER) == BST_CHECKED;
    for (int id : {IDC_HSS_PRINTER_LABEL, IDC_HSS_PRINTER_NAME})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(printer);
}

void CppHostSupport::OnEnableClicked() {
    ApplyStates();
    m_changed = 1;
}

void CppHostSupport::OnOptionClicked() {
    ApplyStates();
    if (!m_updating)
        m_changed = 1;
}

void CppHostSupport::OnPrinterNameChanged() {
    if (!m_updating)
        m_changed = 1;
}

void CppHostSupport::OnAdvanced() {
    CHssAdvancedDialog dialog(this, m_serverCommand);
    if (dialog.DoModal() != IDOK)
        return;
    m_serverCommand = dialog.m_command;
    m_changed |= dialog.m_changed;
}

BOOL CppHostSupport::OnKillActive() {
    ApplyStates();
    if (!UpdateData(TRUE))
        return FALSE;
    if (m_enabled && m_createPrinter && IsBlank(m_printerName)) {
        AfxMessageBox(SelfString(IDS_HSS_PRINTER_BLANK), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_HSS_PRINTER_NAME));
        return FALSE;
    }
    return CHelpPropertyPage::OnKillActive();
}
