// The application object of the terminal program (one process, one session). Start-up decides in a
// fixed order whether the program runs at all, registers the document template, offers to become the
// desktop's Telnet handler and to start the session wizard, parses the command line and opens the
// session it names; exit undoes what start-up registered. It also answers a close request from outside
// the process, keeps message boxes from appearing while automation controls the program, and filters
// help requests.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/CWinApp.h"
#include "terminal/app/TerminalCommandLine.h"

class CZnltermDoc;

namespace qrt::term {
class CAutomationServer;
}
namespace qrt::ui {
class InPlaceServer;
class StopKeeper;
struct InPlaceToolBar;
} // namespace qrt::ui

class CZnltermApp : public CWinApp {
    DECLARE_DYNAMIC(CZnltermApp)

public:
    CZnltermApp();
    ~CZnltermApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;
    void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;
    CDocument* OpenDocumentFile(LPCSTR path) override;
    BOOL OnIdle(LONG count) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    int ParseTerminalCommandLine(const CString& text);
    BOOL RefreshUserLevel();
    BOOL IsCloseRequestPending() const { return m_bCloseRequestPending; }
    void HideMainWindow();
    // The session ends without waiting on its host, as a stop from outside ends it, once: the rules
    // editor is asked to end, a capture still on is delivered unasked, a script being learned is kept and
    // one being played stops, unsaved changes nobody was asked about are kept as a copy beside the user's
    // files, the closure sequence goes to the host, and the connection closes. The program's keeper at
    // its end (a request that ended its loops, the display gone) runs the same.
    void CloseSessionForTermination();
    CZnltermDoc* GetActiveSessionDocument() const;
    // Builds the active session from the wizard's description file; the wizard file name becomes the
    // session file saved from it.
    void OpenWizardFile();
    // The active session's brightness, contrast and restricted colours for the screen and the bar.
    void ApplySessionColourIntensity();
    // Around a file dialog: into the personal folder (the current one saved), and back, keeping the
    // folder the user ended in as the personal folder.
    void EnterPersonalFolder();
    void LeavePersonalFolder();

    // Started by a container for one of its objects: the frame has the embedded session's menu.
    BOOL IsServingContainer() const { return m_bEmbedded && !m_strEmbeddingChannel.empty(); }
    // The first three letters of the program's file name, upper-cased.
    static CString GetProgramPrefix();
    // The product's bitmap terminal fonts in the fonts folder ("QRTBF00.FON" ... and the narrow
    // "QRTBFN00.FON" ...): a family is added only when its first file is, and removed again at exit.
    void AddBitmapFonts();
    void RemoveBitmapFonts();
    BOOL m_bBitmapFontsAdded[2] = {FALSE, FALSE};

    // The program's title: the installed display name and " Terminal Emulator", else empty.
    CString m_strSplashText;
    CString m_strPersonalFolder;
    CString m_strStartFolder; // the current folder the program was started in
    CString m_strApplicationData;
    DWORD m_dwUserLevel = 0;
    DWORD m_dwWizardQuestionOff = 0;
    DWORD m_dwTelnetCheckOff = 0;
    UINT m_nTemplateResource = 128;
    BOOL m_bEmbedded = FALSE;
    BOOL m_bCloseRequestPending = FALSE;
    BOOL m_bClosing = FALSE;
    // Whether the window's close may ask its person (FALSE for a stop from outside that nobody sees).
    BOOL m_bMayAskAtClose = TRUE;
    BOOL m_bCommandLineEmpty = TRUE;
    CTerminalCommandLine m_CommandLine;
    // The program's arguments as one command text (CommandTextFromArguments), set before start-up.
    CString m_strCommandText;
    // Started by a container (TakeEmbeddingArguments): the in-place channel's name and the object's file.
    CString m_strEmbeddingChannel;
    CString m_strEmbeddingFile;
    // The session's frame stays hidden while an embedded session starts.
    BOOL m_bStartingEmbedded = FALSE;
    UINT m_nCloseTerminalMessage = 0;

    // Starts a program with an argument vector (the session wizard); tests replace it.
    std::function<BOOL(const CString& program)> m_startProgram;

    afx_msg LRESULT OnCloseTerminalRequest(WPARAM wParam, LPARAM lParam);

protected:
    // The session embedded in a container: opened from the object's file (a new one for an empty file),
    // its frame put into the container's site when asked, with the in-place toolbar in the container's
    // frame; the session is saved into the file whenever the container deactivates it. Without the
    // container the session shows its own window.
    BOOL StartEmbedded();
    void SaveEmbeddedSession();

    afx_msg void OnAppAbout();
    // The embedded session's own window: Update saves into the container's object, Save Copy As into a
    // file of its own (the session stays the container's).
    afx_msg void OnFileUpdate();
    afx_msg void OnFileSaveCopyAs();
    afx_msg void OnUpdateEmbeddedSave(CCmdUI* ui);
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();

    DECLARE_MESSAGE_MAP()

private:
    void OfferTelnetHandler();
    int OfferSessionWizard();
    // The work of CloseSessionForTermination.
    void EndSessionWithNobodyToAsk();
    // Other programs of the user reach the session's automation and DDE through it.
    std::unique_ptr<qrt::term::CAutomationServer> m_pAutomationServer;
    std::unique_ptr<qrt::ui::InPlaceServer> m_pInPlace;
    // What the program keeps when it ends with nobody left to ask: EndSessionWithNobodyToAsk.
    std::unique_ptr<qrt::ui::StopKeeper> m_pStopKeeper;
    CString m_strSavedFolder; // the current folder before EnterPersonalFolder; empty when unknown
};

// Takes the framework's own switches ("-Embedding", "-Automation", also with "/") out of the command
// text; TRUE when one was there (the program then serves a container or an automation client).
BOOL TakeFrameworkSwitches(CString& commandText);
// The session's configurable toolbar as a bar for a container's frame (bar 59404): each entry's picture
// and command, its separators, the bar's title and whether the session shows it; FALSE when the session
// has no entry with a picture.
bool ConfigToolBarForContainer(CZnltermDoc* document, qrt::ui::InPlaceToolBar& bar);

// A host name or a telnet URL ("telnet://[user@]host[:port][/]") handed to the program, as a session
// whose connection has the protocol reads it: the host and the port (0: the default). FALSE for anything
// that is not plainly a host, with the reason when asked for.
BOOL ParseHostOrTelnetUrl(const CString& text, const CString& protocol, CString& host, WORD& port,
                          CString* reason = nullptr);

// Posts until the message is taken or the host-support post time-out (10000 ms without one) passes.
BOOL PostMessageWithRetry(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

CZnltermApp* GetTerminalApp();
