// The Terminal Properties sheet and what it opens: the Terminal page (which emulation the session runs
// and the terminal type name it reports to the host) and, behind its Configure... button, the Terminal
// Settings sheet with the chosen emulation's Display, Answer Back, character-set and Printing pages.
// Every change is made on a scratch copy of the session's terminal data and reaches the session only
// when Terminal Properties is closed with OK. The key-map library adds its Keyboard page to the sheet.
//
// Usage rules:
// - OpenTerminalOptions is the document command: it builds the sheet on the stack, runs it modally and
//   applies the result; everything runs on the user-interface thread.
// - The sheet owns its working copy of the key map for its whole life.
#pragma once

#include <memory>

#include "terminal/document/CTerminalSettings.h"
#include "terminal/options/CCharSetPages.h"
#include "terminal/options/COptionsTEPrinting.h"
#include "terminal/options/CScreenSettingsPage.h"
#include "terminal/options/TerminalTextPages.h"
#include "utils/CHelpDialog.h"

class CKeyMapInfo;
class CTeData;
class CZnltermDoc;

namespace qrt::term::options {

class CTerminalSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CTerminalSettingsPage)
public:
    CTerminalSettingsPage();
    ~CTerminalSettingsPage() override;

    void InitFromDocument(CZnltermDoc* document);
    // Puts the edited settings into the session when they changed; called on OK.
    void Apply();

    BOOL OnSetActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString* GetTerminalTypeText() { return &m_strTerminalType; }
    CTeData* GetScratchData() const { return m_pScratch.get(); }
    BOOL IsTypeChanged() const { return m_bTypeChanged; }

    CString m_strTerminalType; // emulator name ("VT100", "WY60" ...)
    CString m_strTerm;         // terminal type name the host is told ("vt100")

protected:
    afx_msg void OnTypeChanged();
    afx_msg void OnTermChanged();
    afx_msg void OnConfigure();
    DECLARE_MESSAGE_MAP()

private:
    CZnltermDoc* m_pDocument = nullptr;
    std::unique_ptr<CTeData> m_pScratch;
    CTerminalSettings m_Settings;
    int m_nFirstSelection = -1;
    int m_nCurrentSelection = -1;
    int m_nPreviousSelection = -1;
    BOOL m_bModifiedPage = FALSE;
    BOOL m_bTypeChanged = FALSE;
    BOOL m_bFilling = FALSE;
};

class CTerminalOptionsSheet : public CHelpPropertySheet {
    DECLARE_DYNAMIC(CTerminalOptionsSheet)
public:
    // Page 0 is the Terminal page; the key map's Keyboard page follows it.
    CTerminalOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage);
    ~CTerminalOptionsSheet() override;

    CKeyMapInfo* GetKeyMapInfo() const { return m_pKeyMap.get(); }
    CTerminalSettingsPage& GetTerminalPage() { return m_terminalPage; }
    CTeData* GetSessionData() const { return m_pSessionData; }

protected:
    afx_msg LRESULT OnKeyMapThread(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CZnltermDoc* m_pDocument;
    CTeData* m_pSessionData;
    std::unique_ptr<CKeyMapInfo> m_pKeyMap;
    CTerminalSettingsPage m_terminalPage;
};

// The Terminal Settings sheet of one emulation, on a terminal settings record and its scratch data.
class CTESettingsSheet : public CHelpPropertySheet {
    DECLARE_DYNAMIC(CTESettingsSheet)
public:
    CTESettingsSheet(CTerminalSettings* settings, const CString& emulatorName, CWnd* parent, UINT startPage);

    // Stores the Display, Answer Back and CR/LF values into the scratch data; called after OK.
    void Store();

    CScreenSettingsPage m_displayPage;
    CCRLFSettingsPage m_crlfPage;
    CAnswerBackPage m_answerBackPage;
    BOOL m_bAccepted = FALSE;

private:
    CTerminalSettings* m_pSettings;
    CTeData* m_pData;
};

// Which pages the Terminal Settings sheet shows for an emulator name.
struct TerminalSettingsPages {
    bool answerBack;
    bool advanced;
    enum class CharSet { None, Dec, Sco, Wyse } charSet;
};
TerminalSettingsPages PagesForEmulator(const CString& emulatorName);

// The document command: opens Terminal Properties on the Terminal page (0) or the Keyboard page (1),
// applies an accepted sheet to the session and tells the views. TRUE when accepted.
BOOL OpenTerminalOptions(CZnltermDoc* document, CWnd* parent, UINT startPage);
// The commands that open it: Terminal... and Terminal Properties on the Terminal page, Keyboard
// Properties on the Keyboard page. FALSE for another command.
BOOL OnConfigureTerminal(CZnltermDoc* document, CWnd* parent, UINT command);

} // namespace qrt::term::options
