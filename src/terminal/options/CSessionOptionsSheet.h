// The Session Properties sheet: what the session does when it opens (Startup page), how it handles
// data and what the host may ask of the PC (General page), the capture settings (Capture page) and the
// connection library's pages. Values reach the document only through OK.
#pragma once

#include "terminal/options/CLoggingSettings.h"
#include "utils/CHelpDialog.h"

class CZnltermDoc;
class CTeData;

namespace qrt::term::options {

class COptionsOthersPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(COptionsOthersPage)
public:
    COptionsOthersPage();
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_nStartupOption = -1; // 0 none, 1 auto connect, 2 auto replay
    CString m_strScript;
    UINT m_nWindowMode = 2524;

protected:
    afx_msg void OnStartup(UINT id);
    afx_msg void OnWindow(UINT id);
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyScriptRule();
    BOOL m_bCheckScript = TRUE;
};

class CConnectionSettingsPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CConnectionSettingsPage)
public:
    static constexpr int kMinBuffer = 4, kMaxBuffer = 100000;

    CConnectionSettingsPage();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_nBufferSize = 4;
    int m_bImmediateUpdate = 0;
    int m_bSuspendInactive = 0;
    int m_bReportWhenIdle = 0;
    int m_bSuspendDde = 0;
    int m_nImageSupport = 0; // 0 quality, 1 speed
    int m_bMergeBorders = 0;
    CString m_strHostUrlSchemes;
    int m_bHostMayAskAddress = 0;

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()
};

class CSessionOptionsSheet : public CHelpPropertySheet {
    DECLARE_DYNAMIC(CSessionOptionsSheet)
public:
    CSessionOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage);
    // Puts every page's values into the document.
    void StoreIntoDocument();

    COptionsOthersPage m_startupPage;
    CConnectionSettingsPage m_generalPage;
    CLoggingSettings m_capturePage;

private:
    CZnltermDoc* m_pDocument;
    CTeData* m_pData;
};

// The Connection Properties sheet: only the connection library's pages.
class CConnectInfoSheet : public CHelpPropertySheet {
    DECLARE_DYNAMIC(CConnectInfoSheet)
public:
    CConnectInfoSheet(CWnd* parent, UINT startPage);
};

// Edits the session's connection on its own; the document is marked modified unless the user level
// keeps the session unchanged. TRUE when accepted.
BOOL EditConnection(CZnltermDoc* document, CWnd* parent, UINT startPage);

// The document command: Session Properties on its first page (0), the Capture page (2) or the first
// connection page (3); TRUE when accepted.
BOOL OnConfigureSession(CZnltermDoc* document, CWnd* parent, UINT startPage);

} // namespace qrt::term::options
