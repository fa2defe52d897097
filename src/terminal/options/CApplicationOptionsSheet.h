// The Application Properties sheet: what the session does around the host application rather than the
// terminal. The Application page (the remote command, optionally run as an X client, and the help
// sequence), the Closure Options page (what Close or Exit does) and the Mouse Mapping page (what each
// mouse action on the screen does). Values reach the document and its terminal data only through OK.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "engine/CMouseMappingInfo.h"
#include "utils/CHelpDialog.h"

class CZnltermDoc;
class CTeData;

namespace qrt::term::options {

class CHelpSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CHelpSettingsPage)
public:
    CHelpSettingsPage();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString m_strXPrefix;
    CString m_strXSuffix;
    CString m_strHelpSequence; // readable
    CString m_strRemoteCommand;
    int m_bRunAsXClient = 0;

protected:
    afx_msg void OnControlButton(UINT id);
    afx_msg void OnRunAsXClient();
    afx_msg void OnXAdvanced();
    DECLARE_MESSAGE_MAP()
};

class CdlgXAdvanced : public CHelpDialog {
    DECLARE_DYNAMIC(CdlgXAdvanced)
public:
    explicit CdlgXAdvanced(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strPrefix;
    CString m_strCommand;
    CString m_strSuffix;
};

class CClosureSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CClosureSettingsPage)
public:
    CClosureSettingsPage();
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_bCloseOnDisconnect = 0;
    CString m_strSequence; // readable
    int m_nAction = -1;    // 0 disconnect, 1 send the closure sequence
    int m_bPromptToSave = 0;

protected:
    afx_msg void OnAction(UINT id);
    afx_msg void OnControlButton(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void ApplyEnabling();
};

class CdlgMouseMappingConfigure : public CHelpDialog {
    DECLARE_DYNAMIC(CdlgMouseMappingConfigure)
public:
    explicit CdlgMouseMappingConfigure(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CMouseMappingInfo m_Mapping;
    int m_nActionIndex = 0; // 0..8: left single, double, drag, middle ..., right ...
    int m_nSelectedSequence = 0;

protected:
    afx_msg void OnMode(UINT id);
    afx_msg void OnDefine();
    DECLARE_MESSAGE_MAP()

private:
    bool IsDrag() const { return m_nActionIndex % 3 == 2; }
    void FillSequences();
    void ApplyEnabling();
};

class CppMouseMappings : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CppMouseMappings)
public:
    CppMouseMappings();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The description of one action as the list shows it.
    static CString Describe(const CMouseMappingInfo& mapping, bool drag);

    std::array<CMouseMappingInfo, 9> m_Mappings;
    int m_bShowLeft = 1;
    int m_bShowMiddle = 0;
    int m_bShowRight = 1;
    int m_bSingleImmediate = 1;
    int m_nButtons = 2;

protected:
    afx_msg void OnShow();
    afx_msg void OnSelection();
    afx_msg void OnConfigure();
    DECLARE_MESSAGE_MAP()

private:
    void BuildList();
    int m_nSelected = 0;
    // Where the descriptions start in the list, in pixels (one tab stop after the widest action name).
    int m_nTabPixels = 0;
};

class CApplicationOptionsSheet : public CHelpPropertySheet {
    DECLARE_DYNAMIC(CApplicationOptionsSheet)
public:
    CApplicationOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage);
    void StoreIntoDocument();

    CHelpSettingsPage m_applicationPage;
    CClosureSettingsPage m_closurePage;
    CppMouseMappings m_mousePage;

private:
    CZnltermDoc* m_pDocument;
    CTeData* m_pData;
};

// The document command; TRUE when accepted.
BOOL OnConfigureApplication(CZnltermDoc* document, CWnd* parent, UINT startPage);

// Pages that other parts of the program add after the sheet's own (the popup-menu page, the toolbar
// page), made afresh for each run of the sheet in the order they were added; each page stores its own
// values on OK.
using ApplicationPageFactory = std::function<std::unique_ptr<CPropertyPage>(CZnltermDoc*)>;
void AddApplicationPageFactory(ApplicationPageFactory factory);

} // namespace qrt::term::options
