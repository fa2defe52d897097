// The terminal printer of a session: what the host prints in pass-through mode (printer controller mode,
// the data goes to the printer instead of the screen) or copy mode (to both), and the files the terminal
// program prints. A job goes out raw (the bytes unchanged to the printer as one spooled document) or
// through pages (the text laid out in lines and pages in the print font, a PDF on this platform), or to
// an attached thin-client session that prints on the client's side. A job stays open for the close
// delay after the host stops printing, so that successive requests end up in one document.
//
// States: closed (no context, no raw handle, no timer) -> open (after a start; mode 1 or 2) ->
// lingering (mode off, close timer running; a new start continues the same document) -> closed (the
// timer fires, or a stop without delay). A start that fails leaves the error state set, and the host's
// data is dropped, until the next start; the user is told of a failure once, not at every start. Only one
// printer of the process has an open job at a time (the current printer), which the close timer closes.
//
// Only the user-interface thread prints; the close timer is a timer of that thread (of the owner's
// window when one was given).
#pragma once

#include <array>
#include <memory>

#include "platform/Types.h"

class CDC;
class IThinClientSession;

enum TEPrintingMode { TE_PRINTING_OFF = 0, TE_PRINTING_PASSTHROUGH = 1, TE_PRINTING_COPY = 2 };
enum TEPaperOrientation {
    TE_ORIENTATION_DEFAULT = 0,
    TE_ORIENTATION_PORTRAIT = 1,
    TE_ORIENTATION_LANDSCAPE = 2
};

class CTEPrinter {
public:
    // The LOGFONT of the print font, byte for byte as session files store it; its width field carries
    // the size in tenths of a point.
    using FontBlock = std::array<BYTE, 60>;
    static constexpr UINT_PTR kCloseTimerId = 101;
    static constexpr int kLineBufferSize = 256;

    CTEPrinter();
    // A running close timer is killed and the job closed.
    ~CTEPrinter();
    CTEPrinter(const CTEPrinter&) = delete;
    CTEPrinter& operator=(const CTEPrinter&) = delete;

    void SetTEPrintingMode(TEPrintingMode mode) { m_nPrintingMode = mode; }
    TEPrintingMode GetTEPrintingMode() const { return m_nPrintingMode; }
    int IsRawMode() const { return m_bRawMode == 1; }
    void SetErrorState(int state) { m_bErrorState = state; }
    int GetErrorState() const { return m_bErrorState; }
    // There is no way back.
    void DisableAllPrinting() { m_bPrintingDisabled = 1; }
    // Routes jobs to a thin-client session (none: the local printer).
    void SetVendrelPrinting(IThinClientSession* session) { m_pThinClient = session; }
    IThinClientSession* GetVendrelPrinting() const { return m_pThinClient; }
    // While set, stopping a job closes it at once instead of after the close delay.
    void OverrideTimeoutDisabled(int flag) { m_bDelayOverridden = flag; }
    // Also tells a thin-client session (print option 0).
    void SetPaperOrientation(int orientation);
    // The window whose timer closes lingering jobs; none: a timer of the calling thread.
    void SetTimerWindow(HWND window) { m_hTimerWindow = window; }

    // Opens the job (or continues a lingering one) and sets the mode. A start that fails tells the user
    // why, once: while the failure and the printer settings stay the same, later starts fail quietly.
    // The host's starts are told without a box (ReportHostNotice), so that the host cannot take the
    // session's keyboard.
    void StartPrintJob(TEPrintingMode mode);
    // The user asked to print: a failure of the next start is told in a box, even when it was told
    // before.
    void TellNextFailure() {
        m_nToldFailure = 0;
        m_bUserAsked = TRUE;
    }
    // Mode off; the job lingers for the close delay, or closes at once.
    void StopPrintJob();
    // Bytes for the open job (length -1: up to the terminating NUL).
    void SendDataToPrinter(const BYTE* data, int length);
    void SendCharToPrinter(BYTE ch);
    // TRUE when the file was printed; the caller starts the job before and stops it after.
    BOOL SendFileToPrinter(LPCSTR fileName);

    void SetFontBlock(const BYTE* block);
    const FontBlock* GetFontBlock() const { return m_pFont.get(); }
    // True while a local job is open (a page context or a raw spooler job).
    bool IsJobOpen() const;

    CString m_strPrinterName; // empty: the default printer
    BYTE m_byCloseDelay = 5;  // seconds a job stays open after printing stops
    int m_bRawMode = 0;       // 1: unformatted (raw spooling)
    int m_bUseDefaultPrinter = 1;
    int m_nPaperOrientation = TE_ORIENTATION_DEFAULT;

private:
    static void TimerProcPrinting(HWND window, UINT message, UINT_PTR timerId, DWORD tickCount);
    CString PrinterName() const;
    bool OpenPageJob(const CString& printer);
    bool OpenRawJob(const CString& printer);
    void CheckNewPage();
    void PrintLine();
    bool IsLineBufEmpty() const { return m_nLinePosition == 0; }
    void ClosePrinter();
    void SendVendrelPrintStart();
    void SendVendrelPrintEnd();
    void SendVendrelPrintData(const BYTE* data, int length);
    void Fail(UINT message);

    std::unique_ptr<FontBlock> m_pFont;
    TEPrintingMode m_nPrintingMode = TE_PRINTING_OFF;
    // The page job: its context and print font are the windowing layer's (platform/WindowingCalls.h).
    CDC* m_pDC = nullptr;
    int m_nCurrentLine = 0;
    int m_nLineHeight = 0;
    int m_nCharWidth = 0;
    int m_nLinesPerPage = 0;
    int m_nCharsPerLine = 0;
    int m_nPageWidth = 0;
    void* m_hOldFont = nullptr;
    void* m_hPrintFont = nullptr;
    std::array<BYTE, kLineBufferSize> m_LineBuffer{};
    int m_nLinePosition = 0;
    CString m_strDocumentName;
    // The raw job.
    HANDLE m_hRawPrinter = nullptr;
    UINT_PTR m_nTimerId = 0;
    HWND m_hTimerWindow = nullptr;
    int m_bErrorState = 0;
    // The failure last told to the user (its message, 0 none) and the settings it was told for.
    UINT m_nToldFailure = 0;
    CString m_strToldPrinter;
    int m_nToldRawMode = 0;
    BOOL m_bUserAsked = FALSE; // the next start is the user's, not the host's
    int m_bPrintingDisabled = 0;
    int m_bDelayOverridden = 0;
    IThinClientSession* m_pThinClient = nullptr; // not owned
};
