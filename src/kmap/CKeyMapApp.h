// The keyboard mapping program: start-up in one of two modes (standalone, or the hand-off from a
// session's keyboard settings page, which names a private temporary key map file and waits for the
// program to end), the routing of key messages to the PC picture and the lock states it shows.
#pragma once

#include <memory>

#include "platform/ui/CWinApp.h"

namespace qrt::ui {
class StopKeeper;
}

class CKeyMapApp : public CWinApp {
public:
    CKeyMapApp();
    ~CKeyMapApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnIdle(LONG count) override;
    void AddToRecentFileList(LPCSTR path) override;

    // A hand-off command line ends with "te", after the file and an optional "LockOn" (the terminal's
    // Num Lock). Returns the file to open (the command line unchanged when it is not a hand-off) and
    // sets the Num Lock state and the hand-off mode.
    CString ParseTerminalCommandLine(const CStringArray& arguments);

    // Whether a key-down is one of the frame's accelerators: such a key is a command (Ctrl+S saves), not a
    // key of the picture.
    static bool IsFrameAccelerator(const MSG& msg);
    static BOOL FromTerminal();
    static void SetInDialog(BOOL inDialog);
    // The lock keys' toggle states as this program shows them (the window system does not report
    // them): virtual keys VK_NUMLOCK, VK_CAPITAL and VK_SCROLL.
    static BOOL ToggleState(int virtualKey);
    static void SetToggleState(int virtualKey, BOOL on);

    CString m_strPersonalFolder;
    BOOL m_bFromTerminal = FALSE;
    BOOL m_bInDialog = FALSE;
    // The program's arguments after its name, as main() received them (a path with blanks stays one).
    CStringArray m_arguments;

private:
    // The open key maps' changes when the program ends with nobody left to ask
    // (CKeyMapDoc::KeepChangesAtStop).
    std::unique_ptr<qrt::ui::StopKeeper> m_pStopKeeper;

protected:
    afx_msg void OnAppAbout();
    afx_msg void OnKeyMapNew();
    afx_msg void OnKeyMapOpen();
    afx_msg void OnUpdateNewOrOpen(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()
};

CKeyMapApp* KeyMapApp();
