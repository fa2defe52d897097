// The upgrade dialog for old URL-parsing settings.
#include "ruled/CdlgUpgradeRules.h"

#include "platform/ui/DataExchange.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/RulesEditorResources.h"
#include "utils/RegistryHelpers.h"

BEGIN_MESSAGE_MAP(CdlgUpgradeRules, CHelpDialog)
ON_COMMAND_RANGE(IDC_UPGRADE_CONVERT, IDC_UPGRADE_LATER, OnMethod)
ON_BN_CLICKED(IDC_UPGRADE_BACKUP, OnBackup)
END_MESSAGE_MAP()

CdlgUpgradeRules::CdlgUpgradeRules(CWnd* parent) : CHelpDialog(IDD_UPGRADE_RULES, parent) {}

// m_nMethod is an offset from IDC_UPGRADE_CONVERT: 0 converts, 1 builds new system-wide rules and
// 2 leaves it for later. The default of 1 checks the second button.
BOOL CdlgUpgradeRules::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    SetForegroundWindow();
    CheckRadioButton(IDC_UPGRADE_CONVERT, IDC_UPGRADE_LATER, IDC_UPGRADE_CONVERT + m_nMethod);
    RefreshBackup();
    return TRUE;
}

void CdlgUpgradeRules::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_UPGRADE_BACKUP, m_bBackup);
}

// Choosing later unticks and disables the backup. The other choices restore the user's last tick,
// kept in m_bRememberedBackup, so passing through later does not lose it.
void CdlgUpgradeRules::RefreshBackup() {
    CWnd* backup = GetDlgItem(IDC_UPGRADE_BACKUP);
    if (!backup)
        return;
    if (m_nMethod == 2) {
        CheckDlgButton(IDC_UPGRADE_BACKUP, 0);
        backup->EnableWindow(FALSE);
    } else {
        CheckDlgButton(IDC_UPGRADE_BACKUP, m_bRememberedBackup ? 1 : 0);
        backup->EnableWindow(TRUE);
    }
}

void CdlgUpgradeRules::OnMethod(UINT id) {
    // The note after the second choice splits the buttons into groups: the choice is kept here.
    m_nMethod = static_cast<int>(id - IDC_UPGRADE_CONVERT);
    CheckRadioButton(IDC_UPGRADE_CONVERT, IDC_UPGRADE_LATER, static_cast<int>(id));
    RefreshBackup();
}

// Only the remembered choice is updated here; m_bBackup is read from the checkbox in OnOK.
void CdlgUpgradeRules::OnBackup() {
    m_bRememberedBackup = IsDlgButtonChecked(IDC_UPGRADE_BACKUP) ? TRUE : FALSE;
}

void CdlgUpgradeRules::OnCancel() {}

// With a backup, the old settings are converted and saved as Backup.zzr in the installation
// folder. If saving fails, settled is false and the registry keys are not deleted. The dialog ends
// with m_nMethod even when no document or view is found.
void CdlgUpgradeRules::OnOK() {
    UpdateData(TRUE);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr;
    CRulesEditorView* view = frame ? frame->GetRulesView() : nullptr;
    bool settled = true;
    if (document && view) {
        if (m_bBackup && m_nMethod != 2) {
            view->BuildSystemWideRules();
            CString folder;
            GetInstallationDirectory(&folder);
            // A separator is added only when the folder does not already end in one, so the file
            // name is joined correctly either way.
            if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
                folder += '/';
            // Without a backup the old settings are the only copy: they stay in the registry.
            settled = document->OnSaveDocument((folder + "Backup.zzr").c_str()) != FALSE;
        }
        // Method 0 builds the system-wide rules from the old settings and method 1 builds the
        // defaults, while later changes nothing.
        if (m_nMethod == 0)
            view->BuildSystemWideRules();
        else if (m_nMethod == 1)
            document->BuildDefaultSystemWide();
        if (m_nMethod != 2) {
            if (m_bSaveAfterUpgrade)
                document->DoFileSave();
            if (settled) {
                // The two subkeys are deleted before the key that holds them.
                DeleteRegKey(HKEY_CURRENT_USER, "Common\\URL Parsing\\Search", 1);
                DeleteRegKey(HKEY_CURRENT_USER, "Common\\URL Parsing\\Replace", 1);
                DeleteRegKey(HKEY_CURRENT_USER, "Common\\URL Parsing", 1);
            }
        }
    }
    EndDialog(m_nMethod);
}
