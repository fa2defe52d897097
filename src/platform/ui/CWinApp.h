// The application object and the user-interface thread's message loop. A program defines one object of
// a class derived from CWinApp and calls AfxWinMain from main(); that runs InitInstance, the message loop
// (Run) and ExitInstance. The loop is Qt's event loop joined to the thread's message queue: posted and
// sent messages, timers and Qt's events are all dispatched by it (modal loops included); while nothing
// waits, OnIdle runs with a growing count until it returns FALSE. PostQuitMessage ends it.
#pragma once

#include "platform/CWinThread.h"
#include "platform/ui/CCmdTarget.h"

#include <vector>

class CDocTemplate;
class CWnd;

class CWinApp : public CWinThread, public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;

    int Run() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    virtual CWnd* GetMainWnd();

    // Names and paths. The help file is the program's path with the extension ".hlp"; its folder is
    // the program's folder.
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = 1;
    CString m_strCmdLine;
    BOOL m_bHelpMode = FALSE;
    bool m_htmlHelp = false;

    void SetAppName(const CString& name);
    void SetHelpFilePath(const CString& path);

    // Shows a message box for AfxMessageBox (caption: the application's name).
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);
    // Help for the application's help file.
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
    virtual void HtmlHelp(DWORD_PTR data, UINT command = 0x000F);
    // The framework's own help requests (Help buttons, F1, menus): WinHelp, or HtmlHelp once the program
    // has chosen HTML help (a context request becomes HH_HELP_CONTEXT).
    void EnableHtmlHelp() { m_htmlHelp = true; }
    void WinHelpInternal(DWORD_PTR data, UINT command = HELP_CONTEXT);

    // Document templates (see CDocTemplate.h); the application deletes them at its end.
    void AddDocTemplate(CDocTemplate* docTemplate);
    int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
    CDocTemplate* GetDocTemplate(int index) const;
    virtual class CDocument* OpenDocumentFile(LPCSTR path);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);
    // Asks for a file name with the templates' filters; TRUE and the name when the user chose one.
    virtual BOOL DoPromptFileName(CString& name, UINT titleId, DWORD flags, BOOL open,
                                  CDocTemplate* onlyTemplate);
    virtual void AddToRecentFileList(LPCSTR path);
    // Lets the desktop open the templates' documents with this program: EnableShellOpen, then
    // RegisterShellFileTypes writes a file type (the template's extension, type identifier and name)
    // and an application entry that opens such files into the user's data folder, where the desktop
    // finds them. Entries already there and up to date are left alone.
    void EnableShellOpen();
    void RegisterShellFileTypes(BOOL compatibility = FALSE);
    // Reads the recent-file list (at most `maximum` entries, most recent first) from the profile. From
    // then on each change (a file opened or saved, one found gone) is made to the list as stored at that
    // moment and stored at once, so that programs open side by side keep each other's entries; saving
    // at the end thus writes nothing.
    void LoadStdProfileSettings(UINT maximum = 4);
    void SaveStdProfileSettings();
    const CStringArray& GetRecentFiles() const { return m_recentFiles; }
    // Takes up the stored list as it is now (what programs open beside this one added meanwhile); a menu
    // that shows the list calls it as it opens. Nothing without LoadStdProfileSettings.
    void RereadRecentFileList();
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnOpenRecentFile(UINT id);
    afx_msg void OnAppExit();
    afx_msg void OnHelp();
    afx_msg void OnHelpFinder();

    // The application's profile: under HKEY_CURRENT_USER\Software\<key>\<application> once SetRegistryKey
    // was called, else in the INI file m_pszProfileName (the program's name with ".ini").
    void SetRegistryKey(LPCSTR key);
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size);
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Count 0 updates the command state of the main window's bars (WM_IDLEUPDATECMDUI).
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override;

protected:
    friend int AfxWinMain(int argc, char** argv);
    CString m_registryKey;
    CString m_profileName;
    CString m_appName;
    CString m_exeName;
    CString m_helpFilePath;
    std::vector<CDocTemplate*> m_templates;
    bool m_recentLoaded = false;
    CStringArray m_recentFiles;
    UINT m_maxRecentFiles = 0;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
// The module whose resources the framework searches first (NULL: the whole resource chain).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
// Whether a person controls the program (FALSE for a program started only for automation).
BOOL AfxOleGetUserCtrl();
void AfxOleSetUserCtrl(BOOL userControl);
// Ends the message loop with an exit code (PostQuitMessage).
void AfxPostQuitMessage(int exitCode);
// For the user-interface thread while it waits on another thread (a reader pausing, a host program
// starting): for about `milliseconds` the windows keep drawing themselves and the toolkit's own timers
// run, while the user's input stays queued for afterwards, the thread's message queue is left to the
// caller and no idle work runs, so no command can start in the middle of the waiting one.
void KeepWindowsDrawn(DWORD milliseconds);
// For the user-interface thread in the middle of long work of its own (text sent to a host a piece at
// a time): for about `milliseconds` everything goes on as in the message loop, the user's input and the
// thread's messages included, so a command may run inside the waiting one; only idle work waits.
void KeepWindowsLive(DWORD milliseconds);

// The program's main: starts the windowing layer, then runs the application object.
int AfxWinMain(int argc, char** argv);

// Command identifiers of the framework's standard commands.
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_CLOSE = 0xE102;
inline constexpr UINT ID_FILE_SAVE = 0xE103;
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;
inline constexpr UINT ID_FILE_PAGE_SETUP = 0xE105;
inline constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
inline constexpr UINT ID_FILE_PRINT = 0xE107;
inline constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
inline constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
inline constexpr UINT ID_FILE_MRU_LAST = 0xE11F;
inline constexpr UINT ID_EDIT_CLEAR = 0xE120;
inline constexpr UINT ID_EDIT_COPY = 0xE122;
inline constexpr UINT ID_EDIT_CUT = 0xE123;
inline constexpr UINT ID_EDIT_PASTE = 0xE125;
inline constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;
inline constexpr UINT ID_WINDOW_NEW = 0xE130;
inline constexpr UINT ID_APP_ABOUT = 0xE140;
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_HELP_INDEX = 0xE142;
inline constexpr UINT ID_HELP_FINDER = 0xE143;
inline constexpr UINT ID_HELP_USING = 0xE144;
inline constexpr UINT ID_CONTEXT_HELP = 0xE145;
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr UINT ID_DEFAULT_HELP = 0xE147;
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
inline constexpr UINT AFX_IDS_UNTITLED = 0xF000;
inline constexpr UINT AFX_IDS_OPENFILE = 0xF001;
inline constexpr UINT AFX_IDS_SAVEFILE = 0xF00B;
inline constexpr UINT AFX_IDS_ALLFILTER = 0xF006;
