// The "Choose Keyboard Key" dialog: every key name of the terminal keyboards under each of the eight
// combinations of Shift, Ctrl and Alt; OK (or a double click) gives the chosen line as a terminal-key
// token "<KEY(Shift-F1)>" or a PC-key token "<PCKEY(Shift-F1)>".
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CdlgKeyTerminal : public CHelpDialog {
public:
    enum { IDD = 22120, IDC_KEYS = 22123, IDC_TERMINAL_KEY = 22500, IDC_PC_KEY = 22501 };
    explicit CdlgKeyTerminal(CWnd* parent = nullptr);

    // After OK: the token of the chosen key.
    CString m_strResult;
    // IDC_TERMINAL_KEY or IDC_PC_KEY.
    int m_nMode = IDC_TERMINAL_KEY;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDblclkKeys();
    afx_msg void OnMode(UINT id);

    CListBox m_listKeys;

    DECLARE_MESSAGE_MAP()
};
