// The file-transfer progress dialog: runs a ZMODEM or Kermit transfer (or another operation of the
// transfer on its worker) from its own initialisation and shows the file name, status and percentage
// that the transfer's worker posts to it. Only the worker ends it (WM_APP+4 failed or cancelled, WM_APP+5
// done); Cancel asks the transfer to stop. The session's keys may pass through it to the session.
#pragma once

#include <functional>
#include <utility>

#include "platform/ui/CDialog.h"

class CTEFileTransfer;

class CFileProgress : public CDialog {
public:
    enum { IDD = 101 };
    static constexpr int IDC_PERCENT = 2406;
    static constexpr int IDC_FILE_NAME = 2408;
    static constexpr int IDC_STATUS = 2409;
    static constexpr int IDC_PROGRESS = 1000;
    static constexpr int kPathBuffer = 256;

    CFileProgress(BOOL receive, CTEFileTransfer* transfer, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    static const DialogTemplate& Template();

    // Another operation of the transfer runs in place of the send or receive, under its own title and
    // status; start gives 0 when it could not start.
    void SetStart(const CString& title, const CString& status, std::function<int()> start);
    // The keys typed while the dialog is up go to the window (the session's view) instead, Escape
    // aside, which cancels; with untilFirstFile, only until the transfer names its first file.
    void PassKeysTo(HWND window, BOOL untilFirstFile);
    BOOL PreTranslateMessage(MSG* msg) override;
    // Called on WM_XFER_HOST_OUTPUT: the host's own output that the transfer read waits to be shown.
    void ShowHostOutputWith(std::function<void()> show) { m_showHostOutput = std::move(show); }
    // Keeps the reason of a failed or cancelled transfer for the caller to tell (AbortMessage) instead of
    // showing it when the dialog ends: a receive tells it together with what became of the files.
    void KeepAbortMessage() { m_bKeepAbortMessage = TRUE; }
    const CString& AbortMessage() const { return m_strAbortMessage; }
    // How many files the transfer has named so far, and the last of those names.
    int FilesNamed() const { return m_nFilesNamed; }
    const CString& LastFileName() const { return m_strLastFileName; }

    // Shortens a path to fit a width by putting "..." after its first separator and dropping whole
    // folders after it, one at a time; the text itself when nothing can be dropped. The result fits the
    // path buffer of the dialog.
    static CString CompactPath(const CString& path, int width,
                               const std::function<int(const CString&)>& measure);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnFileName(WPARAM, LPARAM text);
    LRESULT OnStatus(WPARAM, LPARAM text);
    LRESULT OnAbort(WPARAM, LPARAM text);
    LRESULT OnDone(WPARAM, LPARAM);
    LRESULT OnPercent(WPARAM percent, LPARAM);
    LRESULT OnNoBar(WPARAM, LPARAM);
    LRESULT OnNoCancel(WPARAM, LPARAM);
    LRESULT OnHostOutput(WPARAM, LPARAM);

    BOOL m_bReceive;
    CTEFileTransfer* m_pTransfer; // not owned
    CString m_strTitle;
    CString m_strStatus;
    std::function<int()> m_start;
    std::function<void()> m_showHostOutput;
    HWND m_hKeysTo = nullptr;
    BOOL m_bKeysUntilFirstFile = FALSE;
    BOOL m_bKeepAbortMessage = FALSE;
    CString m_strAbortMessage;
    int m_nFilesNamed = 0;
    CString m_strLastFileName;

    DECLARE_MESSAGE_MAP()
};
