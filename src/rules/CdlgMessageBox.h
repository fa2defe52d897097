// The dialog that configures the message box of a rule or rule page: title, message, icon and whether
// the terminal window comes back afterwards. The Parameter button writes a parameter token into the
// title or message field, whichever had the focus last; Preview shows the box as the rule will.
#pragma once

#include <memory>

#include "utils/CHelpDialog.h"

class CdlgMessageBox : public CHelpDialog {
public:
    CdlgMessageBox(CWnd* parent, BOOL parametersAllowed);
    ~CdlgMessageBox() override;

    CString m_strTitle;
    CString m_strMessage;
    BOOL m_bRestoreWindow = FALSE;
    // The message-box style bits of the icon: 0, MB_ICONSTOP, MB_ICONQUESTION, MB_ICONEXCLAMATION or
    // MB_ICONINFORMATION.
    UINT m_nIcon = 0;
    // The title was typed to open the dialog: the caret goes after it, not over it.
    BOOL m_bTyped = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSelchangeIcon();
    afx_msg void OnSetfocusTitle();
    afx_msg void OnSetfocusMessage();
    afx_msg void OnPreview();
    afx_msg void OnParameter();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

    DECLARE_MESSAGE_MAP()

private:
    class FocusReporter;
    class IconList;
    // The title or message field that had the focus last, or -1: the Parameter button's target.
    void SetLastTextField(int id);
    void ShowIcon();
    UINT SelectedIcon() const;

    BOOL m_bParametersAllowed;
    int m_nLastTextField = -1;
    std::unique_ptr<IconList> m_iconList;
    std::unique_ptr<FocusReporter[]> m_reporters;
};
