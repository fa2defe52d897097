// The Capture page of the Session Properties sheet: where captured data goes when capture stops (a file,
// a printer, or a question then), which file, and which printer with which font.
#pragma once

#include <memory>

#include "engine/CTEPrinter.h"
#include "utils/CHelpDialog.h"

class CZnltermDoc;

namespace qrt::term::options {

class CLoggingSettings : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CLoggingSettings)
public:
    CLoggingSettings();

    void LoadFromDocument(CZnltermDoc* document);
    void StoreIntoDocument(CZnltermDoc* document);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Why the name cannot be a capture file, or "" when it can: an existing file is left as it is; a
    // missing one is created to prove the folder takes it and removed again.
    static CString CaptureFileFault(const CString& path);

    int m_nDefaultOutput = 3; // 1 file, 2 printer, 3 prompt
    int m_nFileChoice = 0;    // 1 the selected file name, 0 ask
    CString m_strFileName;
    int m_nPrinterChoice = 0; // 1 the selected printer, 0 ask
    CString m_strPrinterName;
    std::unique_ptr<CTEPrinter::FontBlock> m_pFont;
    int m_bUnformatted = 0;
    int m_bUseDefaultFont = 1;
    int m_bUseDefaultPrinter = 1;

protected:
    afx_msg void OnOutput(UINT id);
    afx_msg void OnFileChoice(UINT id);
    afx_msg void OnPrinterChoice(UINT id);
    afx_msg void OnFontChoice(UINT id);
    afx_msg void OnPrinterControl();
    afx_msg void OnUnformatted();
    afx_msg void OnBrowse();
    afx_msg void OnChangeFont();
    DECLARE_MESSAGE_MAP()

private:
    void Enable(int id, BOOL on);
    void ApplyFileRule();
    void ApplyPrinterRule();
};

} // namespace qrt::term::options
