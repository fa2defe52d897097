// The Printing page of the Terminal Settings sheet: the terminal printer's Windows printer, whether the
// bytes go to it unformatted, the printer font, the paper orientation and the print-job timeout. The
// printer list and the font choice are shared with the capture printer settings.
#pragma once

#include <memory>

#include "engine/CTEPrinter.h"
#include "utils/CHelpDialog.h"

class CComboBox;

namespace qrt::term::options {

// Adds the names of the local and connected printers to a combo box, in enumeration order.
void FillPrinterList(CComboBox* combo);
// The printer a font is chosen for: the named one, or with useDefault the Windows default printer (the
// first field of the profile's "device" entry, else the machine's default printer).
CString FontPrinterName(BOOL useDefault, const CString& named);
// Lets the user choose, among the fonts of the printer (opened for it), a font on the record, which is
// made when there is none; TRUE when the user chose one. A printer that cannot be opened is reported
// ("Specified printer is not available") and no font is offered.
BOOL ChoosePrinterFont(CWnd* parent, const CString& printerName,
                       std::unique_ptr<CTEPrinter::FontBlock>& font);

class COptionsTEPrinting : public CHelpPropertyPage {
    DECLARE_DYNAMIC(COptionsTEPrinting)
public:
    static constexpr int kDefaultTimeoutShown = 5;
    static constexpr int kMinTimeout = 1, kMaxTimeout = 60;

    COptionsTEPrinting();
    // Copies the six settings of the printer, which OnOK writes back.
    void SetPrinter(CTEPrinter* printer);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString m_strPrinterName;
    int m_nTimeout = 0;
    std::unique_ptr<CTEPrinter::FontBlock> m_pFont;
    int m_bUnformatted = 0;
    int m_bUseDefaultPrinter = 1;
    int m_nOrientation = 0;
    int m_bTimeoutOn = 0;
    int m_bUseDefaultFont = 1;

protected:
    afx_msg void OnDefaultPrinter();
    afx_msg void OnPrinterChosen();
    afx_msg void OnFontChoice(UINT id);
    afx_msg void OnUnformatted();
    afx_msg void OnTimeoutOn();
    afx_msg void OnChangeFont();
    DECLARE_MESSAGE_MAP()

private:
    void Enable(int id, BOOL on);
    void ApplyUnformattedRule();
    void UseDefaultFont();

    CTEPrinter* m_pPrinter = nullptr;
    BOOL m_bInitialised = FALSE;
};

} // namespace qrt::term::options
