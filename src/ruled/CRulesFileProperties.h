// The rules file property sheet "Rule File Properties": General (type and path of the rules, whether
// they are active and include the system-wide rules, where those merge, embedding a session's rules
// file), ToolTips (where each kind of rule takes its tooltip from) and Advanced (face-lifting
// behaviour and line numbering).
#pragma once

#include <array>

#include "platform/ui/CTreeCtrl.h"
#include "utils/CAdvancedOptions.h"
#include "utils/CHelpDialog.h"

class CppFileProperties : public CHelpPropertyPage {
public:
    CppFileProperties();

    BOOL m_bEmbed = FALSE;
    BOOL m_bSystemWide = FALSE;
    int m_bEnableRules = FALSE;
    int m_bIncludeSystem = FALSE;
    int m_nMergePosition = -1;
    CString m_strType;
    CString m_strPath;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void RefreshControls();
    afx_msg void OnIncludeSystem();
    afx_msg void OnEmbed();

    DECLARE_MESSAGE_MAP()
};

class CppFileToolTips : public CHelpPropertyPage {
public:
    CppFileToolTips();

    // Per action type: 0 disabled, 1 the action field, 2 the comment field.
    std::array<int, 11> m_nSource{};

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTypeChanged();
    afx_msg void OnSourceChanged();
    CString LineOf(int actionType) const;

    DECLARE_MESSAGE_MAP()
};

class CFileAdvancedOptions : public CHelpPropertyPage {
public:
    CFileAdvancedOptions();

    DWORD m_bFirstLineIsOne = 0;
    DWORD m_bSinglePass = 0;
    DWORD m_bSticky = 0;
    DWORD m_bShowSmartCursorUpdates = 0;
    DWORD m_bBackgroundFaceLift = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClickTree(NMHDR* header, LRESULT* result);
    afx_msg void OnKeyDownTree(NMHDR* header, LRESULT* result);
    // Help on the tree is about the option under the pointer, then the page's.
    afx_msg LRESULT OnTreeHelp(WPARAM wParam, LPARAM lParam);

    CTreeCtrl m_tree;
    CAdvancedOptionsEngine m_engine;

    DECLARE_MESSAGE_MAP()
};
