// The Character Cell Properties dialog: what one screen cell holds (its character, attributes as the
// rules' attribute token, and colours), read-only, opened from the terminal view's context menu.
#pragma once

#include "utils/CHelpDialog.h"

class CGenTePage;

namespace qrt::term::options {

class CCellPropertiesDlg : public CHelpDialog {
    DECLARE_DYNAMIC(CCellPropertiesDlg)
public:
    // Column and line count from 0.
    CCellPropertiesDlg(CGenTePage* page, const CString& terminalType, int column, int line,
                       CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    // The rules' attribute token of an attribute word ("<AT=RU>").
    static CString AttributeToken(DWORD attribute);

protected:
    afx_msg void OnAttributeClicked(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void ShowValues();

    CGenTePage* m_pPage;
    CString m_strTerminalType;
    int m_nColumn;
    int m_nLine;
    WCHAR m_wCharacter = 0;
    DWORD m_dwAttribute = 0;
};

} // namespace qrt::term::options
