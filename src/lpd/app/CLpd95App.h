// The LPD server program: a hidden main window with an icon in the notification area, one instance per
// user, the server document, the listening socket and the configuration sheet. The icon's menu offers
// Configure, Printer Font, About and Exit; a double click opens the configuration.
#pragma once

#include <memory>
#include <vector>

#include "lpd/CLPDListenSocket.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/CLpdAutomationServer.h"
#include "lpd/LpdSettings.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"

namespace qrt::lpd {

class CConfigSheet;

// The main window's view: the window is never shown, so it draws nothing.
class CLpd95View : public CView {
public:
    void OnDraw(CDC*) override {}
};

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnTimer(UINT_PTR id);
    void OnClose();
    afx_msg void OnStartListening();
    afx_msg void OnAskAboutStrayFiles();
    afx_msg void OnConfigure();
    afx_msg void OnPrinterFont();
    afx_msg void OnAbout();
    afx_msg void OnExit();
    afx_msg LRESULT OnIconMouseEvent(WPARAM id, LPARAM mouse);
    afx_msg void OnEndSession(BOOL ending);
    void ActivateFrame(int showCommand = -1) override;

    // The may-close check: asks while jobs are received or printed.
    bool CanClose();
    // The state the icon shows: its resource number and tip string number.
    UINT IconNumber() const { return m_icon; }
    UINT TipNumber() const { return m_tip; }
    // Why the server does not listen; empty while it listens (or has not tried yet).
    const CString& ListenError() const { return m_listenError; }
    bool IsConfiguring() const { return m_sheet != nullptr; }

private:
    void AddIcon();
    void UpdateIcon(bool force);
    // The tip's string number and text for the server's state now.
    UINT CurrentTip(CString* text) const;
    void RemoveIcon();

    CLpd95View* m_view = nullptr; // goes with its window
    std::unique_ptr<CLPDListenSocket> m_listen;
    NetworkSettings m_listening; // the stored values m_listen was made with
    UINT_PTR m_timer = 0;
    UINT m_icon = 129;
    UINT m_tip = 33;
    CString m_tipText;
    CString m_listenError;
    unsigned m_ticks = 0;
    bool m_iconShown = false;
    CConfigSheet* m_sheet = nullptr;
    bool m_closeAfterConfiguration = false;
    bool m_cancelPressed = false;
    bool m_aboutOpen = false;

    DECLARE_MESSAGE_MAP()
};

class CLpd95App : public CWinApp {
public:
    CLpd95App();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;

    CLpd95Doc* Document() { return m_document.get(); }
    const CString& Prefix() const { return m_prefix; }

    // Asks before the spool files that no job holds go (only the server's own files ever do).
    void AskAboutStrayFiles();

private:
    std::unique_ptr<CLpd95Doc> m_document;
    std::unique_ptr<CLpdAutomationServer> m_automation;
    CString m_spoolFolder;
    std::vector<CString> m_strayFiles; // found at start, before the server listened
    CString m_prefix;
    HANDLE m_instanceMutex = nullptr;
    bool m_alreadyRunning = false;
    bool m_started = false;
    bool m_refused = false; // the start was refused (settings root may not take): the exit says so
};

CLpd95App* LpdApp();

} // namespace qrt::lpd
