// The Capture Output and Capture Printer Settings dialogs.
#include "terminal/options/CaptureDialogs.h"

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/COptionsTEPrinting.h"
#include "terminal/options/OptionsResources.h"

namespace qrt::term::options {

IMPLEMENT_DYNAMIC(CDefaultCaptureOutput, CDialog)

CDefaultCaptureOutput::CDefaultCaptureOutput(CWnd* parent)
    : CDialog(static_cast<UINT>(IDD_CAPTURE_OUTPUT), parent) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CAPTURE_OUTPUT);
}

BOOL CDefaultCaptureOutput::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* printer = GetDlgItem(IDC_OUTPUT_PRINTER))
        printer->EnableWindow(m_bPrinterEnabled);
    // File is always preselected and m_nChoice reset to 1, so any value the caller set beforehand
    // is ignored; the Printer radio was just disabled when printing is not allowed.
    CheckRadioButton(IDC_OUTPUT_FILE, IDC_OUTPUT_PRINTER, IDC_OUTPUT_FILE);
    m_nChoice = 1;
    return TRUE;
}

void CDefaultCaptureOutput::OnOK() {
    // The answer is 2 only when Printer is checked, else 1; on Cancel m_nChoice keeps the 1 set in
    // OnInitDialog.
    m_nChoice = IsDlgButtonChecked(IDC_OUTPUT_PRINTER) == BST_CHECKED ? 2 : 1;
    CDialog::OnOK();
}

IMPLEMENT_DYNAMIC(CLoggingAskPrinterSettings, CDialog)

BEGIN_MESSAGE_MAP(CLoggingAskPrinterSettings, CDialog)
ON_BN_CLICKED(IDC_PRINT_DEFAULT_PRINTER, OnDefaultPrinter)
ON_BN_CLICKED(IDC_PRINT_UNFORMATTED, OnUnformatted)
ON_COMMAND_RANGE(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, OnFontChoice)
ON_BN_CLICKED(IDC_PRINT_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

CLoggingAskPrinterSettings::CLoggingAskPrinterSettings(CWnd* parent)
    : CDialog(static_cast<UINT>(IDD_CAPTURE_PRINTER), parent) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CAPTURE_PRINTER);
}

void CLoggingAskPrinterSettings::Enable(int id, BOOL on) {
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

BOOL CLoggingAskPrinterSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    FillPrinterList(printers);
    // An empty saved name selects the first listed printer; a saved name missing from the list
    // warns and also falls back to index 0.
    int index = m_strPrinterName.empty() ? 0 : printers->FindStringExact(-1, m_strPrinterName.c_str());
    if (index < 0) {
        AfxMessageBox(OptionsText(IDS_PRINTER_NOT_AVAILABLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        index = 0;
    }
    printers->SetCurSel(index);
    // Without a font record the default-font choice is forced, so Select font is preselected only
    // when a font exists.
    if (m_bUseDefaultFont || !m_pFont)
        m_bUseDefaultFont = 1;
    CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT,
                     m_bUseDefaultFont ? IDC_PRINT_DEFAULT_FONT : IDC_PRINT_SELECT_FONT);
    Enable(IDC_PRINT_CHANGE_FONT, !m_bUseDefaultFont);
    CheckDlgButton(IDC_PRINT_DEFAULT_PRINTER, m_bUseDefaultPrinter ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_PRINT_UNFORMATTED, m_bUnformatted ? BST_CHECKED : BST_UNCHECKED);
    // Running both handlers once brings the enabled states in line with the boxes just checked;
    // OnUnformatted also forces the default font when raw mode is on.
    OnDefaultPrinter();
    OnUnformatted();
    return TRUE;
}

void CLoggingAskPrinterSettings::OnDefaultPrinter() {
    m_bUseDefaultPrinter = IsDlgButtonChecked(IDC_PRINT_DEFAULT_PRINTER) == BST_CHECKED;
    Enable(IDC_PRINTER_LABEL, !m_bUseDefaultPrinter);
    Enable(IDC_PRINTER, !m_bUseDefaultPrinter);
}

void CLoggingAskPrinterSettings::OnUnformatted() {
    m_bUnformatted = IsDlgButtonChecked(IDC_PRINT_UNFORMATTED) == BST_CHECKED;
    // Raw output forces the default font and disables every font control; clearing it re-enables
    // the radios and label but leaves Change font as it was.
    if (m_bUnformatted) {
        CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, IDC_PRINT_DEFAULT_FONT);
        m_bUseDefaultFont = 1;
        Enable(IDC_PRINT_CHANGE_FONT, FALSE);
    }
    for (int id : {IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, IDC_PRINT_FONT_LABEL})
        Enable(id, !m_bUnformatted);
}

// The message map sends every command ID from IDC_PRINT_DEFAULT_FONT to IDC_PRINT_SELECT_FONT
// here; any ID but the default-font one counts as choosing a font.
void CLoggingAskPrinterSettings::OnFontChoice(UINT id) {
    m_bUseDefaultFont = id == IDC_PRINT_DEFAULT_FONT;
    Enable(IDC_PRINT_CHANGE_FONT, !m_bUseDefaultFont);
}

void CLoggingAskPrinterSettings::OnChangeFont() {
    CString named;
    GetDlgItemText(IDC_PRINTER, named);
    // The font dialog is aimed at the printer that will be used, taken from the default-printer
    // flag and the name now in the list, and is given the current font record.
    ChoosePrinterFont(this, FontPrinterName(m_bUseDefaultPrinter, named), m_pFont);
}

void CLoggingAskPrinterSettings::OnOK() {
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    // The members are updated before the empty-list check, so a refused OK has already dropped the
    // font and rewritten the name; the default printer is stored as an empty name.
    if (m_bUseDefaultFont)
        m_pFont.reset();
    if (m_bUseDefaultPrinter)
        m_strPrinterName.clear();
    else
        GetDlgItemText(IDC_PRINTER, m_strPrinterName);
    // With no printers listed, OK is refused and the dialog stays open; only Cancel closes it.
    if (printers->GetCount() == 0) {
        AfxMessageBox(OptionsText(IDS_NO_PRINTERS).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDialog::OnOK();
}

int AskCapturePrinter(CTEPrinter& printer, BOOL useDefaultFont) {
    CLoggingAskPrinterSettings dialog;
    dialog.m_strPrinterName = printer.m_strPrinterName;
    dialog.m_bUseDefaultPrinter = printer.m_strPrinterName.empty();
    dialog.m_bUnformatted = printer.m_bRawMode;
    // The font record is copied, so changes made in the dialog reach the printer only when it is
    // accepted.
    if (const CTEPrinter::FontBlock* font = printer.GetFontBlock())
        dialog.m_pFont = std::make_unique<CTEPrinter::FontBlock>(*font);
    // A font kept in the settings while the printer's own is chosen stays unused.
    dialog.m_bUseDefaultFont = useDefaultFont ? 1 : 0;
    const int result = static_cast<int>(dialog.DoModal());
    // Cancel leaves the printer untouched; a default-font answer hands SetFontBlock a null
    // pointer.
    if (result == IDOK) {
        printer.m_strPrinterName = dialog.m_strPrinterName;
        printer.m_bRawMode = dialog.m_bUnformatted;
        printer.SetFontBlock(dialog.m_pFont ? dialog.m_pFont->data() : nullptr);
    }
    return result;
}

void InstallCaptureQuestions() {
    CZnltermDoc::CaptureQuestions questions;
    questions.askOutput = [](BOOL printingAllowed, int* choice) {
        CDefaultCaptureOutput dialog;
        dialog.m_bPrinterEnabled = printingAllowed;
        const int result = static_cast<int>(dialog.DoModal());
        *choice = dialog.m_nChoice;
        return result;
    };
    questions.askPrinter = AskCapturePrinter;
    CZnltermDoc::SetCaptureQuestions(std::move(questions));
}

} // namespace qrt::term::options
