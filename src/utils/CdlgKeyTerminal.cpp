// The "Choose Keyboard Key" dialog.
#include "utils/CdlgKeyTerminal.h"

#include <cstdio>

#include "utils/CTerminalKeyMappings.h"

BEGIN_MESSAGE_MAP(CdlgKeyTerminal, CHelpDialog)
ON_LBN_DBLCLK(IDC_KEYS, OnDblclkKeys)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TERMINAL_KEY, IDC_PC_KEY, OnMode)
END_MESSAGE_MAP()

CdlgKeyTerminal::CdlgKeyTerminal(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

BOOL CdlgKeyTerminal::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    m_listKeys.SubclassDlgItem(IDC_KEYS, this);
    // One pass per shift state, in the order of the state's bits; the display names of the alias table.
    for (int state = 0; state < 8; ++state) {
        CString prefix;
        // Bit 0 adds "Shift-", bit 1 "Ctrl-" and bit 2 "Alt-", in that order, so state 5 gives
        // "Shift-Alt-" and state 0 no prefix at all.
        if (state & 1)
            prefix += "Shift-";
        if (state & 2)
            prefix += "Ctrl-";
        if (state & 4)
            prefix += "Alt-";
        // Steps over the table two strings at a time and lists the second of each pair, stopping
        // at the first pair whose first string is empty.
        for (int i = 0; staticMutilsKeysSave[i][0] != '\0'; i += 2)
            m_listKeys.AddString((prefix + staticMutilsKeysSave[i + 1]).c_str());
    }
    m_listKeys.SetCurSel(0);
    // The mode is kept as the id of the checked radio button, which is the value OnMode stores and
    // OnOK compares.
    m_nMode = IDC_TERMINAL_KEY;
    CheckRadioButton(IDC_TERMINAL_KEY, IDC_PC_KEY, IDC_TERMINAL_KEY);
    return TRUE;
}

// The radio range hands over the id of the clicked button, IDC_TERMINAL_KEY or IDC_PC_KEY, which
// becomes the mode.
void CdlgKeyTerminal::OnMode(UINT id) {
    m_nMode = static_cast<int>(id);
}

void CdlgKeyTerminal::OnDblclkKeys() {
    OnOK();
}

// With no line selected, OK does nothing and the dialog stays open.
void CdlgKeyTerminal::OnOK() {
    const int selected = m_listKeys.GetCurSel();
    if (selected < 0)
        return;
    CString line;
    m_listKeys.GetText(selected, line);
    // The whole line, prefix included, goes into the token: "Ctrl-" plus a name, in PC mode, gives
    // "<PCKEY(Ctrl-" then the name then ")>".
    m_strResult = (m_nMode == IDC_PC_KEY ? "<PCKEY(" : "<KEY(") + line + ")>";
    EndDialog(IDOK);
}
