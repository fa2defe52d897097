// The escape-sequence dialog: the user types what a PC key shall send, in the readable form of
// CRemoteSequence, with buttons that insert control characters where the caret stands.
#pragma once

#include "utils/CHelpDialog.h"

class CEscDlg : public CHelpDialog {
public:
    explicit CEscDlg(CWnd* parent = nullptr);

    CString m_strSequence; // readable form; preset by the caller, read after OK

    // Puts the readable form of character `code` in place of the edit's selection, caret after it.
    void InsertControlChar(int code);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnReturn() { InsertControlChar(13); }
    afx_msg void OnTab() { InsertControlChar(9); }
    afx_msg void OnNewline() { InsertControlChar(10); }
    afx_msg void OnBackspace() { InsertControlChar(8); }
    afx_msg void OnEscape() { InsertControlChar(27); }

    DECLARE_MESSAGE_MAP()
};
