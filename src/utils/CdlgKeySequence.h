// The "Define Sequence" dialog: the user composes a host key sequence in its readable notation, with
// buttons that insert the common control characters, a terminal or PC key token ("<KEY(F1)>") and, where
// the caller shows it, a parameter token ("<P1>"). The terminal and the rules dialogs run it to obtain
// a sequence; CdlgceSendSequence runs the same dialog on a menu or toolbar entry that sends bytes.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CceSendSequence;

class CdlgKeySequence : public CHelpDialog {
public:
    enum { IDD = 22111 };
    explicit CdlgKeySequence(CWnd* parent = nullptr);

    // The sequence shown at the start and, after OK, the one the user made.
    CString m_strSequence;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Replaces the selection of the sequence field and gives the field the focus back.
    void InsertText(const CString& text, BOOL canUndo = TRUE);

    afx_msg void OnReturn();
    afx_msg void OnTab();
    afx_msg void OnNewline();
    afx_msg void OnBackspace();
    afx_msg void OnEscape();
    afx_msg void OnDel();
    afx_msg void OnParameter();
    afx_msg void OnKeyboardKey();

    CEdit m_editSequence;

    DECLARE_MESSAGE_MAP()
};

// The dialog on a send-sequence entry: a title row above the sequence, which is shown in the readable
// notation and stored back as the bytes to send. OK only while both are filled in.
class CdlgceSendSequence : public CdlgKeySequence {
public:
    enum { IDC_TITLE = 22320 };
    explicit CdlgceSendSequence(CceSendSequence* entry);

    // The bytes as the dialog shows them: controls as "\r" and the like, "\0177" for DEL, other bytes
    // below 32 as "^" and the byte plus 64, a backslash doubled.
    static CString ReadableOf(const CString& bytes);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTextChanged();

    CceSendSequence* m_pEntry;
    CStatic m_labelTitle;
    CEdit m_editTitle;

    DECLARE_MESSAGE_MAP()
};
