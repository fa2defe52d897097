// One-off hints: HintUser shows a string of the resource library in the "Hint" dialog, whose check box
// switches that hint off for good (a DWORD named by the string number under the current user's
// <root>"Hints"; the preferences can delete them all). The dialog grows to fit its text.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CHintsDlg : public CHelpDialog {
public:
    enum { IDD = 22330, IDC_SWITCH_OFF = 22508, IDC_TEXT = 22509, IDC_ICON = 22510 };
    explicit CHintsDlg(CWnd* parent = nullptr);

    CString m_strHint;
    BOOL m_bSwitchOff = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

// Shows hint stringId, formatted printf-style with the further arguments, unless the user switched it
// off; a tick in the box switches it off. Returns when the user closed the hint.
extern "C" void HintUser(UINT stringId, ...);

// The registry value that switches a hint off: "Hints" below the root, named by the number.
BOOL IsHintSwitchedOff(UINT stringId);
