// The connect-progress dialog.
#include "terminal/document/CConnectProgress.h"

#include "connections/settings/CConnectInfo.h"
#include "platform/MessageQueue.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"

namespace {

// Sizes are dialog units; OK and Cancel share one position, and OK is hidden at initialisation so
// only Cancel appears.
const DialogItem kItems[] = {
    {DialogControl::Static, -1, "Status :", 0, 7, 10, 30, 8},
    {DialogControl::Static, CConnectProgress::IDC_STATUS, "", 0, 40, 10, 150, 8},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 75, 28, 50, 14, true},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 75, 28, 50, 14},
};
const DialogTemplate kTemplate = MakeDialogTemplate("Connection in progress", 0, 200, 50, kItems);

} // namespace

BEGIN_MESSAGE_MAP(CConnectProgress, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CConnectProgress::CConnectProgress(CZnltermDoc* document, CWnd* parent)
    : m_pDocument(document), m_pParent(parent) {}

const DialogTemplate& CConnectProgress::Template() {
    return kTemplate;
}

BOOL CConnectProgress::Create() {
    // OnInitDialog runs during CreateIndirect and starts the show timer, so the window is hidden
    // right after and appears only if the dialog still exists when the timer fires; an attempt
    // that ends sooner never shows it.
    if (!CreateIndirect(&kTemplate, m_pParent))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CConnectProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    // The OK button only takes Enter; it is never seen.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->ShowWindow(SW_HIDE);
    CString host;
    // Each link is checked; without a document, connect info or host name the status shows the
    // connecting text alone.
    if (m_pDocument && m_pDocument->GetConnectInfo() && m_pDocument->GetConnectInfo()->GetHostName())
        host = m_pDocument->GetConnectInfo()->GetHostName();
    SetDlgItemText(IDC_STATUS, qrt::term::DocumentText(qrt::term::IDS_CONNECTING_TO) + host);
    CenterWindow();
    SetForegroundWindow();
    // The timer id is kept so OnDestroy knows whether one is still pending.
    m_nTimer = SetTimer(kShowTimer, kShowDelayMs);
    return TRUE;
}

void CConnectProgress::OnTimer(UINT_PTR id) {
    if (id != kShowTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // Killed on its first tick, so the dialog is shown only once.
    KillTimer(kShowTimer);
    m_nTimer = 0;
    ShowWindow(SW_SHOWNORMAL);
}

void CConnectProgress::OnOK() {
    // Enter does not end the attempt.
}

void CConnectProgress::OnCancel() {
    // The dialog is not ended here; disabling Cancel keeps a second click from posting
    // kCancelMessage to its own window again.
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
    ::PostMessage(m_hWnd, kCancelMessage, 0, 0);
}

void CConnectProgress::OnDestroy() {
    // A dialog destroyed before the delay ran out still has its timer, which is killed here.
    if (m_nTimer) {
        KillTimer(kShowTimer);
        m_nTimer = 0;
    }
    CDialog::OnDestroy();
}
