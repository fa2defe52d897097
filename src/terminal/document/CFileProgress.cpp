// The file-transfer progress dialog.
#include "terminal/document/CFileProgress.h"

#include <cstdio>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowDC.h"
#include "terminal/document/DocumentStrings.h"
#include "transfer/CTEFileTransfer.h"

namespace {

// Sizes are dialog units; the percentage label sits to the right of the bar.
const DialogItem kItems[] = {
    {DialogControl::Static, -1, "File Name :", 0, 7, 8, 45, 8},
    {DialogControl::Static, CFileProgress::IDC_FILE_NAME, "", 0, 55, 8, 170, 8},
    {DialogControl::Static, -1, "Status       :", 0, 7, 22, 45, 8},
    {DialogControl::Static, CFileProgress::IDC_STATUS, "", 0, 55, 22, 170, 8},
    {DialogControl::Progress, CFileProgress::IDC_PROGRESS, nullptr, 0, 7, 38, 190, 10},
    {DialogControl::Static, CFileProgress::IDC_PERCENT, "", 0, 202, 39, 25, 8},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 90, 56, 50, 14},
};
// The title is left empty here and set in OnInitDialog, from SetStart's title or from the send or
// receive string.
const DialogTemplate kTemplate = MakeDialogTemplate("", 0, 232, 76, kItems);

constexpr UINT kSendingTitle = 109;
constexpr UINT kReceivingTitle = 110;

} // namespace

BEGIN_MESSAGE_MAP(CFileProgress, CDialog)
ON_MESSAGE(WM_XFER_FILENAME, OnFileName)
ON_MESSAGE(WM_XFER_STATUS, OnStatus)
ON_MESSAGE(WM_XFER_ABORT, OnAbort)
ON_MESSAGE(WM_XFER_DONE, OnDone)
ON_MESSAGE(WM_XFER_PERCENT, OnPercent)
ON_MESSAGE(WM_XFER_NO_BAR, OnNoBar)
ON_MESSAGE(WM_XFER_NO_CANCEL, OnNoCancel)
ON_MESSAGE(WM_XFER_HOST_OUTPUT, OnHostOutput)
END_MESSAGE_MAP()

CFileProgress::CFileProgress(BOOL receive, CTEFileTransfer* transfer, CWnd* parent)
    : m_bReceive(receive), m_pTransfer(transfer) {
    // Stored in the CDialog parent member that DoModal passes to InitModalIndirect.
    m_pParentWnd = parent;
}

const DialogTemplate& CFileProgress::Template() {
    return kTemplate;
}

INT_PTR CFileProgress::DoModal() {
    // The template is built in code, so the modal dialog is started from it rather than from a
    // resource.
    InitModalIndirect(&kTemplate, m_pParentWnd);
    const INT_PTR result = CDialog::DoModal();
    // Its loop ended from outside (the program ending) while the worker still ran: the worker stops now,
    // as at Cancel, instead of going on with nobody waiting.
    if (result == -1 && m_pTransfer)
        m_pTransfer->CancelTransfer();
    // What the transfer still posts has nowhere to go once the dialog is over.
    if (m_pTransfer)
        m_pTransfer->SetProgressDialog(nullptr);
    return result;
}

void CFileProgress::SetStart(const CString& title, const CString& status, std::function<int()> start) {
    m_strTitle = title;
    m_strStatus = status;
    m_start = std::move(start);
}

void CFileProgress::PassKeysTo(HWND window, BOOL untilFirstFile) {
    m_hKeysTo = window;
    m_bKeysUntilFirstFile = untilFirstFile;
}

BOOL CFileProgress::PreTranslateMessage(MSG* msg) {
    const UINT message = msg->message;
    const bool key =
        message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    // Rewriting the target window and returning FALSE lets normal dispatch deliver the key to that
    // window; Escape stays with the dialog so it reaches OnCancel, and keys fall back to the
    // dialog once the window is gone.
    if (m_hKeysTo && key && msg->wParam != VK_ESCAPE && ::IsWindow(m_hKeysTo)) {
        msg->hwnd = m_hKeysTo;
        return FALSE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CFileProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    // The window exists only now: the transfer posts to it from here on.
    if (m_pTransfer)
        m_pTransfer->SetProgressDialog(this);
    if (m_start) {
        // Title and status are set before start runs, so they are on the dialog while it starts; a
        // start result of 0 ends the dialog with IDCANCEL at once.
        SetWindowText(m_strTitle.c_str());
        SetDlgItemText(IDC_STATUS, m_strStatus);
        if (!m_start())
            EndDialog(IDCANCEL);
        return TRUE;
    }
    SetWindowText(qrt::term::DocumentText(m_bReceive ? kReceivingTitle : kSendingTitle).c_str());
    if (m_pTransfer) {
        const int started = m_bReceive ? m_pTransfer->RecvFiles() : m_pTransfer->SendFiles();
        if (!started)
            EndDialog(IDCANCEL);
    }
    return TRUE;
}

void CFileProgress::OnCancel() {
    // The worker ends the dialog once it has stopped.
    if (m_pTransfer)
        m_pTransfer->CancelTransfer();
    else
        EndDialog(IDCANCEL);
}

CString CFileProgress::CompactPath(const CString& path, int width,
                                   const std::function<int(const CString&)>& measure) {
    // Names too long for the buffer once "..." is in are shortened from their own end of folders only.
    CString text = path.substr(0, kPathBuffer - 5);
    const CString original = text;
    bool inserted = false;
    while (measure(text) > width) {
        // Backslashes are preferred; forward slashes are used only when the text has no backslash
        // at all, and a text with neither cannot be shortened.
        std::size_t first = text.find('\\');
        char separator = '\\';
        if (first == CString::npos) {
            first = text.find('/');
            separator = '/';
        }
        if (first == CString::npos)
            break;
        if (!inserted) {
            text.insert(first + 1, CString("...") + separator);
            inserted = true;
        }
        const std::size_t after = text.find(separator, first + 1); // the one after "..."
        if (after == CString::npos)
            break;
        const std::size_t next = text.find(separator, after + 1);
        if (next == CString::npos)
            break;
        // Worked example: C:\a\b\file.txt, too wide, becomes C:\...\a\b\file.txt, then each pass
        // erases the folder after "..." with its separator, giving C:\...\b\file.txt, then
        // C:\...\file.txt, where no separator follows and the loop stops.
        text.erase(after + 1, next - after);
    }
    // Inserting "..." can leave the text longer than before, as C:\file.txt becoming
    // C:\...\file.txt with nothing to drop; then the unshortened text is returned.
    return text.size() > original.size() ? original : text;
}

LRESULT CFileProgress::OnFileName(WPARAM, LPARAM text) {
    // Once files come, the keys belong to the transfer's window: they would corrupt the transfer.
    if (m_bKeysUntilFirstFile)
        m_hKeysTo = nullptr;
    const CString name = text ? reinterpret_cast<const char*>(text) : "";
    // Every name message counts, even a repeated name, and the full name is kept rather than the
    // shortened one.
    ++m_nFilesNamed;
    m_strLastFileName = name;
    CWnd* control = GetDlgItem(IDC_FILE_NAME);
    if (!control) {
        SetDlgItemText(IDC_FILE_NAME, name);
        return 1;
    }
    RECT client{};
    // The width is the control's client width in pixels, and candidates are measured with a device
    // context of the control itself.
    control->GetClientRect(&client);
    CClientDC dc(control);
    SetDlgItemText(IDC_FILE_NAME,
                   CompactPath(name, client.right - client.left, [&dc](const CString& candidate) {
                       return static_cast<int>(dc.GetTextExtent(candidate).cx);
                   }));
    return 1;
}

LRESULT CFileProgress::OnStatus(WPARAM, LPARAM text) {
    SetDlgItemText(IDC_STATUS, text ? reinterpret_cast<const char*>(text) : "");
    return 1;
}

LRESULT CFileProgress::OnAbort(WPARAM, LPARAM text) {
    const CString message = text ? reinterpret_cast<const char*>(text) : "";
    EndDialog(IDCANCEL);
    // A kept message replaces any earlier one even when empty; otherwise an empty reason ends the
    // dialog without a message box.
    if (m_bKeepAbortMessage)
        m_strAbortMessage = message;
    else if (!message.empty())
        AfxMessageBox(message, MB_OK);
    return 1;
}

LRESULT CFileProgress::OnDone(WPARAM, LPARAM) {
    EndDialog(IDOK);
    return 1;
}

LRESULT CFileProgress::OnPercent(WPARAM percent, LPARAM) {
    char text[16];
    // Sixteen bytes hold any unsigned value of up to ten digits plus the percent sign and NUL; 42
    // gives "42%", and the bar is moved to the same value.
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(percent));
    SetDlgItemText(IDC_PERCENT, text);
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, percent, 0);
    return 1;
}

LRESULT CFileProgress::OnNoBar(WPARAM, LPARAM) {
    // Both the percentage text and the bar are hidden, and nothing in this class shows them again.
    if (CWnd* percent = GetDlgItem(IDC_PERCENT))
        percent->ShowWindow(SW_HIDE);
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->ShowWindow(SW_HIDE);
    return 1;
}

LRESULT CFileProgress::OnHostOutput(WPARAM, LPARAM) {
    // With no callback set, the message is ignored.
    if (m_showHostOutput)
        m_showHostOutput();
    return 0;
}

LRESULT CFileProgress::OnNoCancel(WPARAM, LPARAM) {
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
    return 1;
}
