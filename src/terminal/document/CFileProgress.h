// The file-transfer progress dialog: runs a ZMODEM or Kermit transfer from its own initialisation and
// shows the file name, status and percentage that the transfer's worker posts to it. Only the worker
// ends it (WM_APP+4 failed or cancelled, WM_APP+5 done); Cancel asks the transfer to stop.
#pragma once

#include <functional>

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

    BOOL m_bReceive;
    CTEFileTransfer* m_pTransfer; // not owned

    DECLARE_MESSAGE_MAP()
};
