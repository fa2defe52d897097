// The ping program's application.
#include "ping/CZNpingApp.h"

#include "ping/CZNpingDlg.h"
#include "ping/PingStrings.h"
#include "platform/Sockets.h"
#include "platform/ui/AfxMessageBox.h"
#include "utils/Policy.h"

CZNpingApp::CZNpingApp() : CWinApp("qrtping") {}

// The policy check comes before the sockets start, so a disabled component leaves nothing for
// ExitInstance to clean up.
BOOL CZNpingApp::InitInstance() {
    if (IsComponentDisabled(QRT_COMPONENT_PING, 1) == 1)
        return FALSE;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        AfxMessageBox(PingString(IDS_SOCKETS_FAILED));
        return FALSE;
    }
    // Set only after WSAStartup succeeds, so WSACleanup runs only for a started library.
    m_socketsStarted = true;
    SetRegistryKey("Corvane\\Quorbis 2007");
    LoadStdProfileSettings(4);

    CString host, port;
    SplitPingCommandLine(m_strCmdLine, host, port);
    CZNpingDlg dialog(host, port);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // FALSE after the modal dialog returns ends the program without entering a message loop.
    return FALSE;
}

int CZNpingApp::ExitInstance() {
    if (m_socketsStarted)
        WSACleanup();
    return CWinApp::ExitInstance();
}
