// One-off hints shown on behalf of every program: a text with a box that switches the hint off for good.
// The switch is a DWORD named by the hint's string number under the user's "Hints" key; the user
// preferences can clear them all.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CHintsDlg : public CHelpDialog {
public:
    enum { IDD = 22330 };
    // The text area is at least this wide, and wraps at 7/10 of the screen, at most this wide (pixels).
    static constexpr int kLeastTextWidth = 400;
    static constexpr int kMostTextWidth = 1024;
    explicit CHintsDlg(CWnd* parent = nullptr);

    CString m_strHint;
    int m_bDoNotShowAgain = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Sizes the text area to the hint and the dialog around it.
    void FitToText();
};

extern "C" {
// Shows hint string `stringId` of the resource chain, formatted printf-style with the further
// arguments, unless the user switched that hint off; returns when the user closed it.
void HintUser(UINT stringId, ...);
}
