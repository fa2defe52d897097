// The player's two windows: the time-out question (CScriptingTimeoutDlg, template 263) and the
// script's message window (CScriptSplash, template 272, modeless).
#pragma once

#include "utils/CHelpDialog.h"

class CScriptingTimeoutDlg : public CHelpDialog {
public:
    enum { IDD = 263 };
    enum : int { IDC_CONTINUE = 2543, IDC_NEXT_ACTION = 2544, IDC_QUIT = 2545 };
    // The user's choice: 0 continue waiting, 1 go on with the next line, -1 quit the script.
    enum : int { kContinue = 0, kNextAction = 1, kQuit = -1 };

    // thinClient: a thin client drives the session, so no window is shown and the answer is quit.
    CScriptingTimeoutDlg(CWnd* parent, BOOL thinClient);
    INT_PTR DoModal() override;
    int GetResult() const { return m_nResult; }
    static const DialogTemplate& Template();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnContinue();
    afx_msg void OnNextAction();
    afx_msg void OnQuit();

    int m_nResult = kContinue;
    BOOL m_bThinClient;

    DECLARE_MESSAGE_MAP()
};

class CScriptSplash : public CDialog {
public:
    enum { IDD = 272 };
    static constexpr int IDC_TEXT = 2564;

    CScriptSplash() = default;
    // Creates the window hidden, owned by parent, with the caption.
    BOOL Create(CWnd* parent, const CString& caption);
    // Sizes the window around the text (16 pixels of margin, at least as wide as the caption), centres
    // and shows it.
    void ShowText(const CString& text);
    static const DialogTemplate& Template();

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape do not close the window: only the script does.
    void OnOK() override {}
    void OnCancel() override {}

    CString m_strCaption;
};
