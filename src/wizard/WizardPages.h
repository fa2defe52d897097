// The pages of the session wizard, in the order they enter its sheet: the overview, the four connection
// pages (connection type, remote system, terminal type, rules agent), the start-up pages (learn script,
// user name and password, user name only, remote command), the shortcut pages (session file name,
// desktop shortcut) and the finish page that hands the session to the terminal. Each page keeps its
// result in fields that later pages and the finish step read through the application
// (CQrtWizTEApp.h); a page that the defaults file hides keeps its constructor's values.
//
// The start-up pages steer the wizard past the pages a connection type does not need, so Back names
// the page to return to; where that page is not in the sheet (the defaults file hid it) or none was
// recorded, Back returns to the page that was shown before.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Icons.h"

// What every page shares: the picture at its left and the heading, drawn by the page itself.
class CWizardPage : public CPropertyPage {
public:
    CWizardPage(UINT templateId, int pictureControl, UINT bitmap, int titleControl);
    BOOL OnSetActive() override;

protected:
    // The page that Back leads to: `target` when it is in the sheet, else the page shown before.
    LRESULT BackTo(int target) const;
    void SetButtons(DWORD flags);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

    int m_nPictureControl;
    UINT m_nBitmap;
    int m_nTitleControl;

    DECLARE_MESSAGE_MAP()
};

// Draws a page heading: white text on a black tab with rounded top corners.
void DrawPageTitle(LPDRAWITEMSTRUCT item, CWnd* title);

// The overview page: up to 20 white points twinkle in the upper half of its picture while it is the
// active page, each for 20 to 39 ticks of 200 ms.
class Cpage1Intro1 : public CWizardPage {
public:
    static constexpr int kSparkles = 20;
    static constexpr UINT_PTR kSparkleTimer = 101;

    Cpage1Intro1();
    ~Cpage1Intro1() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    void StartIntroSparkle();
    void StopIntroSparkle();
    void IntroSparkleTimerProc();
    bool IsSparkling() const { return m_sparkleBitmap != nullptr; }
    int ActiveSparkles() const;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

private:
    struct Sparkle {
        int counter = -1; // ticks left; below 0 idle
        POINT at{};
    };
    Sparkle m_sparkles[kSparkles];
    HBITMAP m_sparkleBitmap = nullptr;
    HPALETTE m_sparklePalette = nullptr;
    int m_sparkleWidth = 0, m_sparkleHeight = 0;

    DECLARE_MESSAGE_MAP()
};

class Cpage2Connection1 : public CWizardPage {
public:
    Cpage2Connection1();
    ~Cpage2Connection1() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The selected connection type's text (read from the list).
    CString SelectedProtocol();
    // Takes over the protocol data block: the caller frees it with std::free.
    void* TakeProtocolData();

    int m_nProtocol = -1;
    void* m_pProtocolData = nullptr; // from the protocol's ConfigureProtocol; malloc'd there

protected:
    BOOL UpdateConfigureButton(BOOL readControls);
    void FreeProtocolData();
    afx_msg void OnSelChangeProtocol();
    afx_msg void OnConfigure();
    DECLARE_MESSAGE_MAP()
};

class Cpage2Connection2 : public CWizardPage {
public:
    Cpage2Connection2();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    // A host name no connection can look up is refused with its reason, and the page stays.
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strHost;

protected:
    afx_msg void OnEditChangeHost();
    afx_msg void OnSelChangeHost();
    DECLARE_MESSAGE_MAP()
};

class Cpage2Connection3 : public CWizardPage {
public:
    Cpage2Connection3();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    CString SelectedEmulator();
    CString m_strTermType;
    int m_nEmulator = -1;

protected:
    afx_msg void OnSelChangeEmulator();
    afx_msg void OnAdvanced();
    DECLARE_MESSAGE_MAP()
};

class Cpage2Connection4 : public CWizardPage {
public:
    Cpage2Connection4();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_bUseActiveURL = TRUE;

private:
    UniqueIcon m_bullet;
};

// "Advanced Terminal Options": edits the TERM value of the session.
class dlgAdvancedTerm : public CDialog {
public:
    dlgAdvancedTerm();
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strTermType;
};

class Cpage3Startup1 : public CWizardPage {
public:
    Cpage3Startup1();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_bLearnLogin = FALSE;
};

// The two user pages share the user list.
class CUserPage : public CWizardPage {
public:
    CUserPage(UINT templateId, int pictureControl, int titleControl, int listControl);
    BOOL OnInitDialog() override;
    LRESULT OnWizardBack() override;
    CString m_strUser;

protected:
    void FillUserList();
    int m_nListControl;
};

class Cpage3Startup2a : public CUserPage {
public:
    Cpage3Startup2a();
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strPassword;
};

class Cpage3Startup2b : public CUserPage {
public:
    Cpage3Startup2b();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    afx_msg void OnUserChange();
    DECLARE_MESSAGE_MAP()
};

class Cpage3Startup3 : public CWizardPage {
public:
    Cpage3Startup3();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_bRemoteCommand = FALSE;
    CString m_strCommand;
    int m_bXClient = FALSE;
    int m_nBackPage = 0;

protected:
    BOOL UpdateControls(BOOL readControls);
    afx_msg void OnConfigureCommand();
    DECLARE_MESSAGE_MAP()
};

class Cpage4Shortcut1 : public CWizardPage {
public:
    Cpage4Shortcut1();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strFileName;
    int m_nBackPage = 0;

protected:
    BOOL UpdateNext(BOOL readControls);
    afx_msg void OnChangeFileName();
    DECLARE_MESSAGE_MAP()
};

class Cpage4Shortcut2 : public CWizardPage {
public:
    Cpage4Shortcut2();
    ~Cpage4Shortcut2() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_bCreateShortcut = FALSE;
    CString m_strShortcutName;
    CString m_strIconFile;
    CString m_strLastIcon;
    HICON m_hIcon = nullptr;

protected:
    BOOL UpdateControls(BOOL readControls);
    void ShowIcon(HICON icon);
    afx_msg void OnChangeName();
    afx_msg void OnCreateShortcut();
    afx_msg void OnChangeIcon();
    DECLARE_MESSAGE_MAP()
};

class Cpage5Finish1 : public CWizardPage {
public:
    Cpage5Finish1();
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;
};
