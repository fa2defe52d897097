// The two questions Stop Capture asks: where the captured data goes (Capture Output) and, when it is
// printed without a chosen printer, on which printer and how (Capture Printer Settings).
#pragma once

#include <memory>

#include "engine/CTEPrinter.h"
#include "utils/CHelpDialog.h"

namespace qrt::term::options {

class CDefaultCaptureOutput : public CDialog {
    DECLARE_DYNAMIC(CDefaultCaptureOutput)
public:
    explicit CDefaultCaptureOutput(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nChoice = 1;             // 1 file, 2 printer
    BOOL m_bPrinterEnabled = TRUE; // whether printing is offered
};

class CLoggingAskPrinterSettings : public CDialog {
    DECLARE_DYNAMIC(CLoggingAskPrinterSettings)
public:
    explicit CLoggingAskPrinterSettings(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strPrinterName;
    std::unique_ptr<CTEPrinter::FontBlock> m_pFont;
    int m_bUnformatted = 0;
    int m_bUseDefaultPrinter = 1;
    int m_bUseDefaultFont = 1;

protected:
    afx_msg void OnDefaultPrinter();
    afx_msg void OnUnformatted();
    afx_msg void OnFontChoice(UINT id);
    afx_msg void OnChangeFont();
    DECLARE_MESSAGE_MAP()

private:
    void Enable(int id, BOOL on);
};

// Asks with Capture Printer Settings how the capture goes to a printer, starting from the capture
// settings (printer, raw flag, font record and whether the printer's own font is chosen); IDOK sets the
// answer on the given printer.
int AskCapturePrinter(CTEPrinter& printer, BOOL useDefaultFont);
// Makes the session documents ask Stop Capture's questions with these dialogs.
void InstallCaptureQuestions();

} // namespace qrt::term::options
