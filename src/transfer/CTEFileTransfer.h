// The one small interface that the terminal program drives both file-transfer libraries through, and the
// progress messages their worker threads post to the terminal's progress dialog.
//
// Calling order: construct the transfer object (ZMODEM or Kermit) with the session's terminal data and a
// names array the caller owns; construct the progress dialog with the object; SetProgressDialog; run the
// dialog modally. Its initialisation calls RecvFiles or SendFiles, which start a worker and return 1 at
// once. The transfer keeps the progress window's handle, never the window object: the dialog gives
// itself again once its window is open, and a window that has ended takes nothing the worker still
// posts. Its Cancel button calls CancelTransfer and leaves the dialog open: only the worker closes it, by
// posting WM_XFER_ABORT or WM_XFER_DONE, exactly one of them, as its last message. Every message is
// posted, never sent, so a worker never waits for the user-interface thread.
//
// Callers keep transfer objects as automatic objects of their exact class: the interface has no virtual
// destructor and is never used to delete one.
#pragma once

#include "platform/Types.h"
#include "platform/WindowMessages.h"

class CWnd;

// Transfer progress messages. Texts travel by pointer in lParam and stay readable until the transfer
// object is destroyed; a dialog that handles a message late may show a newer text of the same kind.
enum : UINT {
    WM_XFER_FILENAME = WM_APP + 1,        // lParam: the file now being transferred
    WM_XFER_STATUS = WM_APP + 2,          // lParam: a status line
    WM_XFER_ABORT = WM_APP + 4,           // lParam: the reason; the dialog ends with IDCANCEL, then shows it
    WM_XFER_DONE = WM_APP + 5,            // the dialog ends with IDOK
    WM_XFER_PERCENT = WM_APP + 6,         // wParam: 0-100
    WM_XFER_NO_BAR = WM_APP + 7,          // the total is unknown: hide the percent and the bar
    WM_XFER_SERVER_STARTED = WM_APP + 8,  // Kermit server-start dialog: ends with IDOK
    WM_XFER_SERVER_FAILED = WM_APP + 9,   // Kermit server-start dialog: ends with IDCANCEL
    WM_XFER_SERVER_WAITING = WM_APP + 10, // Kermit server-start dialog: enables its Cancel button
    WM_XFER_NO_CANCEL = WM_APP + 11,      // a cancel is under way: disable the Cancel button
    WM_XFER_HOST_OUTPUT = WM_APP + 12,    // the host's own output waits to be shown (see TakeHostOutput)
};

class CTEFileTransfer {
public:
    // 1 when the worker thread was started.
    virtual int SendFiles() = 0;
    virtual int RecvFiles() = 0;
    virtual void SetProgressDialog(CWnd* progress) = 0;
    // Asks the worker to stop; the dialog stays open until the worker's last message.
    virtual void CancelTransfer() = 0;
    // Shows the library's options dialog modally; its result (ZMODEM always 1).
    virtual int Configure() = 0;

protected:
    CTEFileTransfer() = default;
    CTEFileTransfer(const CTEFileTransfer&) = default;
    CTEFileTransfer& operator=(const CTEFileTransfer&) = default;
    ~CTEFileTransfer() = default;
};
