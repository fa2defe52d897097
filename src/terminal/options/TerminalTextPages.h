// Small pages of the Terminal Settings sheet and the helper they share: the Answer Back page (the
// message the terminal sends when the host asks for it), the CR/LF page (built and loaded by the sheet
// but not shown: the mapping codes follow the connection) and InsertControlCharacter, which puts the
// readable form of one control character into an edit control at the caret.
#pragma once

#include "utils/CHelpDialog.h"

class CWnd;

namespace qrt::term::options {

// Inserts the readable form of `character` ("\r", "\t", "\n", "\b", "\E" ...) into the edit control
// `editId` of `dialog`, replacing a selection, and leaves the caret after it.
void InsertControlCharacter(CWnd* dialog, int editId, char character);

class CAnswerBackPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CAnswerBackPage)
public:
    CAnswerBackPage();
    void DoDataExchange(CDataExchange* dx) override;

    CString m_strMessage; // readable form

protected:
    afx_msg void OnControlButton(UINT id);
    DECLARE_MESSAGE_MAP()
};

class CCRLFSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CCRLFSettingsPage)
public:
    CCRLFSettingsPage();
    void DoDataExchange(CDataExchange* dx) override;

    // Radio indexes; the terminal data's codes are 1, 2, 3 (keyboard input) and 6, 4, 5 (output).
    int m_nInput = -1;
    int m_nOutput = -1;
};

} // namespace qrt::term::options
