// The offer to upgrade the older URL-parsing settings of the registry into rules: convert them, build a
// new set of system-wide rules, or leave it for later; optionally keeping a backup of the converted
// settings as a rules file first. The dialog ends only through OK.
#pragma once

#include "utils/CHelpDialog.h"

class CdlgUpgradeRules : public CHelpDialog {
public:
    explicit CdlgUpgradeRules(CWnd* parent = nullptr);

    int m_nMethod = 1;
    int m_bBackup = TRUE;
    BOOL m_bRememberedBackup = TRUE;
    BOOL m_bSaveAfterUpgrade = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnMethod(UINT id);
    afx_msg void OnBackup();
    void RefreshBackup();

    DECLARE_MESSAGE_MAP()
};
