// The settings dialogs of the configurable menu and toolbar entries: an action that opens a URL or runs
// a program ("Action As"), a script to play ("Play Script") and a sequence to send (the "Define
// Sequence" dialog with a title row). Each works on its entry and writes into it only on OK; the
// entries' ConfigureDialog runs them.
#pragma once

#include "utils/CceBase.h"
#include "utils/CdlgKeySequence.h"

class CdlgceActionAs : public CHelpDialog {
public:
    enum { IDD = 166 };
    CdlgceActionAs(CceActionAs* entry, BOOL titleEditable, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnChange();
    afx_msg void OnMenuButton();
    void EnableOK();

    CceActionAs* m_pEntry;
    CString m_strTitle;
    CString m_strAction;
    BOOL m_bTitleEditable;
    CEdit m_editAction;
    CButton m_buttonMenu;

    DECLARE_MESSAGE_MAP()
};

class CdlgcePlayScript : public CHelpDialog {
public:
    enum { IDD = 22121 };
    explicit CdlgcePlayScript(CcePlayScript* entry, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnChange();
    afx_msg void OnBrowse();
    void EnableOK();

    CcePlayScript* m_pEntry;
    CString m_strTitle;
    CString m_strScript;

    DECLARE_MESSAGE_MAP()
};

class CdlgceSendSequence : public CdlgKeySequence {
public:
    explicit CdlgceSendSequence(CceSendSequence* entry, CWnd* parent = nullptr);

    // The entry's bytes in the readable notation, and back. Control bytes use the named escapes or "^"
    // notation; a caret, a NUL and bytes from 0x80 are written so that they read back as themselves.
    static CString BytesToReadable(const CString& bytes);
    static CString ReadableToBytes(const CString& readable);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnChange();
    void EnableOK();

    CceSendSequence* m_pEntry;
    CString m_strTitle;

    DECLARE_MESSAGE_MAP()
};
