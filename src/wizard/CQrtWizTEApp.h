// The session wizard program qrtwizte: leads the user through a new terminal session's settings in a
// wizard of up to twelve pages and hands the result to the terminal program through a session
// description file. The application checks that it may run, reads the administrator's wizard defaults
// file (values that preset pages, and "/SKIP" markers that hide them), builds the sheet and ends when it
// closes. Its dialogs, texts and pictures live in the resource library qrttwizr.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CWinApp.h"
#include "wizard/WizardPages.h"

class CQrtWizTEApp : public CWinApp {
public:
    CQrtWizTEApp();
    ~CQrtWizTEApp() override;

    // Runs the whole wizard; always FALSE, so the program ends when the sheet closes.
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Every message of the wizard: the wizard's caption, and the exclamation icon for the plain types.
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;

    // The wizard defaults file.
    void LoadDefaultsFileName();
    BOOL IsPageSkipped(LPCSTR key) const;
    BOOL GetWizardDefault(LPCSTR key, CString& value) const;

    CString GetDefaultTransport() const;
    CString GetDefaultHost() const;
    CString GetDefaultUser(const CString& host) const;
    CString GetDefaultEmulator() const;
    CString GetDefaultTerminalType(const CString& emulator) const;
    BOOL GetDefaultUseActiveURL() const;
    BOOL GetDefaultLearnLogin() const;
    BOOL HasDefaultRemoteCommand() const;
    CString GetDefaultRemoteCommand() const;
    BOOL GetDefaultXClient() const;
    BOOL GetDefaultCreateShortcut() const;
    CString GetDefaultCustomIcon() const;

    // The host the start-up and shortcut pages use: the remote system page's text, or the default when
    // that page is hidden.
    CString CurrentHost();
    // Whether the page with this dialog id is in the sheet.
    BOOL IsPageInSheet(int dialogId) const;
    // The pages shown so far on the way to the active one, for Back where no target is recorded.
    void NotePageShown(int dialogId);
    int PageShownBefore(int dialogId) const;
    // A message from the resource library, %1 replaced by the argument.
    int ShowMessage(UINT stringId, UINT type, const CString& argument = {});
    CString LoadWizardString(UINT id) const;

    DWORD m_dwRequiredData = 0;
    HMODULE m_hResources = nullptr;
    CString m_strPrefix;
    int m_nUserPage = 0;
    CString m_strPersonalFolder;
    CString m_strDefaultsFile;

    std::unique_ptr<Cpage1Intro1> m_pIntro1;
    std::unique_ptr<Cpage2Connection1> m_pConnection1;
    std::unique_ptr<Cpage2Connection2> m_pConnection2;
    std::unique_ptr<Cpage2Connection3> m_pConnection3;
    std::unique_ptr<Cpage2Connection4> m_pConnection4;
    std::unique_ptr<Cpage3Startup1> m_pStartup1;
    std::unique_ptr<Cpage3Startup2a> m_pStartup2a;
    std::unique_ptr<Cpage3Startup2b> m_pStartup2b;
    std::unique_ptr<Cpage3Startup3> m_pStartup3;
    std::unique_ptr<Cpage4Shortcut1> m_pShortcut1;
    std::unique_ptr<Cpage4Shortcut2> m_pShortcut2;
    std::unique_ptr<Cpage5Finish1> m_pFinish1;
    CPropertySheet* m_pSheet = nullptr; // while the sheet runs

private:
    std::vector<int> m_shownPages;
};

CQrtWizTEApp* GetWizardApp();

// The first three letters of the program's file name, upper-cased; computed once.
CString GetModulePrefix();
// TRUE when the file exists and can be opened for reading.
BOOL FileExists(const CString& path);
// The program's folder, ending in a separator.
CString GetModuleDirectory();
