// The advanced appearance dialog (see CdlgCharacterEffectAdvanced.h).
#include "rules/CdlgCharacterEffectAdvanced.h"

#include "platform/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "rules/RuleDialogSupport.h"
#include "rules/RulesResources.h"
#include "utils/CHintsDlg.h"

CdlgCharacterEffectAdvanced::CdlgCharacterEffectAdvanced(CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD_ADVANCED_APPEARANCE), parent) {}

void CdlgCharacterEffectAdvanced::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_ADV_FOREGROUND_PERMANENT, m_bForegroundPermanent);
    DDX_Check(dx, IDC_ADV_BACKGROUND_PERMANENT, m_bBackgroundPermanent);
    DDX_Check(dx, IDC_ADV_MERGE_H_SAME, m_bMergeHorizontalSame);
    DDX_Check(dx, IDC_ADV_MERGE_H_DIFFERENT, m_bMergeHorizontalDifferent);
    DDX_Check(dx, IDC_ADV_MERGE_V_SAME, m_bMergeVerticalSame);
    DDX_Check(dx, IDC_ADV_MERGE_V_DIFFERENT, m_bMergeVerticalDifferent);
    DDX_Check(dx, IDC_ADV_BORDER_BEHIND, m_bBorderBehindText);
}

BOOL CdlgCharacterEffectAdvanced::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_ADV_BASE));
    auto add = [&](UINT stringId, int value) {
        int index = list->AddString(LoadResourceString(nullptr, stringId).c_str());
        list->SetItemData(index, static_cast<DWORD_PTR>(value));
    };
    add(IDS_BASE_REMOTE_APPLICATION, 0);
    if (m_bOfferAttributeMapping)
        add(IDS_BASE_ATTRIBUTE_MAPPED, 1);
    if (m_bOfferDefaultTextMapping)
        add(IDS_BASE_DEFAULT_TEXT, 2);
    list->EnableWindow(list->GetCount() > 1);
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == m_nBaseChangesOn)
            list->SetCurSel(i);
    return TRUE;
}

void CdlgCharacterEffectAdvanced::OnOK() {
    if (!UpdateData(TRUE))
        return;
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_ADV_BASE));
    if (int index = list->GetCurSel(); index >= 0)
        m_nBaseChangesOn = static_cast<int>(list->GetItemData(index));
    if (m_bMergeVerticalSame || m_bMergeVerticalDifferent)
        HintUser(IDS_HINT_VERTICAL_MERGE);
    EndDialog(IDOK);
}
