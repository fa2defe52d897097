// The dialogs that compose a host key sequence in its readable notation: "Define Sequence", whose buttons
// insert control characters, terminal keys and parameter tokens, and "Choose Keyboard Key", which picks
// one key of the terminal or the PC as a "<KEY(...)>" or "<PCKEY(...)>" token. The terminal, the rules
// dialogs and the Send Sequence entries run them; the rules editor runs "Choose Keyboard Key" alone.
#pragma once

#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

// The next parameter token for a text: "<P" n ">" with n one more than the highest single digit that
// follows "<P" in the text, at least 1 (only that one digit counts, so "<P12>" stands for parameter 1).
int NextParameterNumber(const CString& text);
CString NextParameterToken(const CString& text);

class CdlgKeySequence : public CHelpDialog {
public:
    enum { IDD = 22111 };
    explicit CdlgKeySequence(CWnd* parent = nullptr);

    // In: the sequence shown; after OK: what the edit showed (readable notation with tokens).
    CString m_strSequence;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Replaces the edit's selection and gives it the focus again.
    void InsertText(const CString& text, BOOL canUndo);

    afx_msg void OnReturn();
    afx_msg void OnTab();
    afx_msg void OnNewline();
    afx_msg void OnBackspace();
    afx_msg void OnEscape();
    afx_msg void OnDelete();
    afx_msg void OnParameter();
    afx_msg void OnKeyboardKey();

    CEdit m_editSequence;

    DECLARE_MESSAGE_MAP()
};

class CdlgKeyTerminal : public CHelpDialog {
public:
    enum { IDD = 22120 };
    enum { MODE_TERMINAL_KEY = 22500, MODE_PC_KEY = 22501 };
    // Eight shift states, each with every display name of the key-name alias table.
    static constexpr int kShiftStates = 8;

    explicit CdlgKeyTerminal(CWnd* parent = nullptr);

    // After OK: "<KEY(name)>" or "<PCKEY(name)>" for the chosen line.
    CString m_strResult;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTerminalKey();
    afx_msg void OnPCKey();
    afx_msg void OnDoubleClickKey();

    CListBox m_listKeys;
    int m_nMode = MODE_TERMINAL_KEY;

    DECLARE_MESSAGE_MAP()
};
