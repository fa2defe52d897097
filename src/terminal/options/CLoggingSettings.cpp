// The Capture page.
#include "terminal/options/CLoggingSettings.h"

#include <filesystem>

#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/COptionsTEPrinting.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/options/PersonalFolder.h"

namespace qrt::term::options {
namespace {

// Which word of the capture printer options holds which flag.
enum { kOptionDefaultFont = 0, kOptionDefaultPrinter = 1 };

} // namespace

IMPLEMENT_DYNAMIC(CLoggingSettings, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CLoggingSettings, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_CAPTURE_FILE, IDC_CAPTURE_PROMPT, OnOutput)
ON_COMMAND_RANGE(IDC_CAPTURE_USE_FILE, IDC_CAPTURE_ASK_FILE, OnFileChoice)
ON_COMMAND_RANGE(IDC_CAPTURE_USE_PRINTER, IDC_CAPTURE_ASK_PRINTER, OnPrinterChoice)
ON_COMMAND_RANGE(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, OnFontChoice)
ON_BN_CLICKED(IDC_PRINT_DEFAULT_PRINTER, OnPrinterControl)
ON_BN_CLICKED(IDC_PRINT_UNFORMATTED, OnUnformatted)
ON_BN_CLICKED(IDC_CAPTURE_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_PRINT_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

CLoggingSettings::CLoggingSettings() : CHelpPropertyPage(static_cast<UINT>(IDD_CAPTURE_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CAPTURE_PAGE);
}

// Copies the session's capture values and the capture printer's state into the members. The
// printer's font block is copied into m_pFont, so edits on the page do not reach the printer until
// StoreIntoDocument. When the printer has no block, m_pFont stays empty.
void CLoggingSettings::LoadFromDocument(CZnltermDoc* document) {
    const CZnltermDoc::SessionValues& v = document->m_Session;
    m_nDefaultOutput = static_cast<int>(v.captureOutput);
    m_nFileChoice = v.captureToNamedFile ? 1 : 0;
    m_strFileName = v.captureFileName;
    m_nPrinterChoice = v.capturePrinterNoDialog ? 1 : 0;
    CTEPrinter& printer = document->GetCapturePrinter();
    m_strPrinterName = printer.m_strPrinterName;
    m_bUnformatted = printer.m_bRawMode ? 1 : 0;
    m_pFont.reset();
    if (const CTEPrinter::FontBlock* font = printer.GetFontBlock())
        m_pFont = std::make_unique<CTEPrinter::FontBlock>(*font);
    m_bUseDefaultFont = v.capturePrinterOptions[kOptionDefaultFont] ? 1 : 0;
    m_bUseDefaultPrinter = v.capturePrinterOptions[kOptionDefaultPrinter] ? 1 : 0;
}

// Writes the members into the session and the capture printer. The printer name, raw mode and font
// are kept both on the printer and in the session's own fields. m_pFont is emptied at the end, so
// a second call would store no font; call this once, after the sheet is accepted.
void CLoggingSettings::StoreIntoDocument(CZnltermDoc* document) {
    CZnltermDoc::SessionValues& v = document->m_Session;
    v.captureOutput = static_cast<DWORD>(m_nDefaultOutput);
    v.captureToNamedFile = static_cast<DWORD>(m_nFileChoice);
    v.captureFileName = m_strFileName;
    v.capturePrinterNoDialog = static_cast<DWORD>(m_nPrinterChoice);
    v.capturePrinterOptions[kOptionDefaultFont] = static_cast<DWORD>(m_bUseDefaultFont);
    v.capturePrinterOptions[kOptionDefaultPrinter] = static_cast<DWORD>(m_bUseDefaultPrinter);
    CTEPrinter& printer = document->GetCapturePrinter();
    printer.m_strPrinterName = m_strPrinterName;
    printer.m_bRawMode = m_bUnformatted;
    printer.SetFontBlock(m_pFont ? m_pFont->data() : nullptr);
    v.capturePrinterName = m_strPrinterName;
    v.capturePrinterRaw = static_cast<DWORD>(m_bUnformatted);
    v.captureFontSet = m_pFont != nullptr;
    if (m_pFont)
        v.captureFont = *m_pFont;
    m_pFont.reset();
}

// Only the file name and two check boxes go through DDX. The radio groups are tracked through the
// handlers and CheckRadioButton.
void CLoggingSettings::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_CAPTURE_FILE_NAME, m_strFileName);
    DDX_Check(dx, IDC_PRINT_DEFAULT_PRINTER, m_bUseDefaultPrinter);
    DDX_Check(dx, IDC_PRINT_UNFORMATTED, m_bUnformatted);
}

// Skips ids for which the page has no control.
void CLoggingSettings::Enable(int id, BOOL on) {
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

BOOL CLoggingSettings::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // m_nPrinterChoice 1 checks "use the selected printer"; 0 checks "ask".
    CheckRadioButton(IDC_CAPTURE_USE_PRINTER, IDC_CAPTURE_ASK_PRINTER,
                     m_nPrinterChoice ? IDC_CAPTURE_USE_PRINTER : IDC_CAPTURE_ASK_PRINTER);
    // Any value other than 1 or 2 becomes 3 (prompt), so the radio id computed next stays inside
    // the group. For example, 0 becomes 3, which checks IDC_CAPTURE_FILE + 2. This relies on file,
    // printer and prompt having consecutive ids, as the message map and OnOutput also assume.
    if (m_nDefaultOutput != 1 && m_nDefaultOutput != 2)
        m_nDefaultOutput = 3;
    CheckRadioButton(IDC_CAPTURE_FILE, IDC_CAPTURE_PROMPT, IDC_CAPTURE_FILE + m_nDefaultOutput - 1);
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    FillPrinterList(printers);
    // A saved printer that is missing from the list gets a warning and the first entry is selected
    // instead. An empty name selects the first entry without a warning.
    if (!m_strPrinterName.empty()) {
        const int index = printers->FindStringExact(-1, m_strPrinterName.c_str());
        if (index < 0)
            AfxMessageBox(OptionsText(IDS_PRINTER_NOT_AVAILABLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        printers->SetCurSel(index < 0 ? 0 : index);
    } else {
        printers->SetCurSel(0);
    }
    // With no stored font, the default font is forced even if the flag said otherwise, so Select
    // Font is never shown checked without a font behind it.
    if (m_bUseDefaultFont || !m_pFont)
        m_bUseDefaultFont = 1;
    CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT,
                     m_bUseDefaultFont ? IDC_PRINT_DEFAULT_FONT : IDC_PRINT_SELECT_FONT);
    // Pushes the file name and check boxes to the controls before the rules run, because
    // ApplyPrinterRule reads those check boxes from the controls.
    UpdateData(FALSE);
    ApplyFileRule();
    ApplyPrinterRule();
    return TRUE;
}

// The file group is active for output 1 (file) or 3 (prompt). A disabled group keeps its radio
// state. When the group is active, the name box and Browse follow m_nFileChoice.
void CLoggingSettings::ApplyFileRule() {
    const BOOL enabled = m_nDefaultOutput == 1 || m_nDefaultOutput == 3;
    for (int id : {IDC_CAPTURE_FILE_GROUP, IDC_CAPTURE_FILE_NAME, IDC_CAPTURE_USE_FILE, IDC_CAPTURE_BROWSE,
                   IDC_CAPTURE_ASK_FILE})
        Enable(id, enabled);
    if (!enabled)
        return;
    CheckRadioButton(IDC_CAPTURE_USE_FILE, IDC_CAPTURE_ASK_FILE,
                     m_nFileChoice ? IDC_CAPTURE_USE_FILE : IDC_CAPTURE_ASK_FILE);
    Enable(IDC_CAPTURE_FILE_NAME, m_nFileChoice);
    Enable(IDC_CAPTURE_BROWSE, m_nFileChoice);
}

// Reads the radio and check states from the controls, not the members, so it works before
// UpdateData(TRUE). For example, with output 3, the selected printer, formatted output, no default
// printer and Select Font, everything is enabled. Checking Unformatted then disables the font
// label, both font radios and Change Font, while Unformatted and Default Printer stay enabled.
void CLoggingSettings::ApplyPrinterRule() {
    const BOOL enabled = m_nDefaultOutput == 2 || m_nDefaultOutput == 3;
    const BOOL selected = IsDlgButtonChecked(IDC_CAPTURE_USE_PRINTER) == BST_CHECKED;
    const BOOL unformatted = IsDlgButtonChecked(IDC_PRINT_UNFORMATTED) == BST_CHECKED;
    const BOOL defaultPrinter = IsDlgButtonChecked(IDC_PRINT_DEFAULT_PRINTER) == BST_CHECKED;
    const BOOL selectFont = IsDlgButtonChecked(IDC_PRINT_SELECT_FONT) == BST_CHECKED;
    Enable(IDC_CAPTURE_PRINTER_GROUP, enabled);
    Enable(IDC_CAPTURE_USE_PRINTER, enabled);
    Enable(IDC_CAPTURE_ASK_PRINTER, enabled);
    const BOOL detail = enabled && selected;
    for (int id : {IDC_PRINT_UNFORMATTED, IDC_PRINT_DEFAULT_PRINTER})
        Enable(id, detail);
    for (int id : {IDC_PRINT_FONT_LABEL, IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT})
        Enable(id, detail && !unformatted);
    Enable(IDC_PRINT_CHANGE_FONT, detail && !unformatted && selectFont);
    Enable(IDC_PRINTER_LABEL, detail && !defaultPrinter);
    Enable(IDC_PRINTER, detail && !defaultPrinter);
}

void CLoggingSettings::OnOutput(UINT id) {
    // Maps the radio to 1, 2 or 3 by its offset from IDC_CAPTURE_FILE, e.g. IDC_CAPTURE_PROMPT
    // gives 3.
    m_nDefaultOutput = static_cast<int>(id - IDC_CAPTURE_FILE) + 1;
    ApplyFileRule();
    ApplyPrinterRule();
}

void CLoggingSettings::OnFileChoice(UINT id) {
    m_nFileChoice = id == IDC_CAPTURE_USE_FILE ? 1 : 0;
    ApplyFileRule();
}

void CLoggingSettings::OnPrinterChoice(UINT id) {
    m_nPrinterChoice = id == IDC_CAPTURE_USE_PRINTER ? 1 : 0;
    ApplyPrinterRule();
}

void CLoggingSettings::OnFontChoice(UINT id) {
    m_bUseDefaultFont = id == IDC_PRINT_DEFAULT_FONT ? 1 : 0;
    ApplyPrinterRule();
}

void CLoggingSettings::OnPrinterControl() {
    // Brings the new check state into m_bUseDefaultPrinter before the rule runs.
    UpdateData(TRUE);
    ApplyPrinterRule();
}

void CLoggingSettings::OnUnformatted() {
    // Runs first so m_bUnformatted holds the new state for the radio choice below.
    // m_bUseDefaultFont itself is left unchanged, so unchecking Unformatted brings back Select
    // Font if it had been chosen.
    UpdateData(TRUE);
    // Unformatted data prints in the printer's own font; the font the user chose is kept for when the
    // data is formatted again.
    CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT,
                     m_bUnformatted || m_bUseDefaultFont ? IDC_PRINT_DEFAULT_FONT : IDC_PRINT_SELECT_FONT);
    ApplyPrinterRule();
}

void CLoggingSettings::OnBrowse() {
    // Saves the typed name first so it seeds the dialog and is not overwritten by the
    // UpdateData(FALSE) below. personal lives until the function returns, so it spans the dialog.
    // Cancel leaves the name as it was.
    UpdateData(TRUE);
    PersonalFolderScope personal;
    CFileDialog dialog(FALSE, OptionsText(IDS_LOG_EXTENSION).c_str(), m_strFileName.c_str(),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, OptionsText(IDS_LOG_FILTER).c_str(), this);
    if (dialog.DoModal() == IDOK) {
        m_strFileName = dialog.GetPathName();
        UpdateData(FALSE);
    }
}

void CLoggingSettings::OnChangeFont() {
    CString named;
    // The font dialog gets the default printer when Default Printer is checked, otherwise the
    // printer named in the combo box. ChoosePrinterFont replaces m_pFont only on OK.
    GetDlgItemText(IDC_PRINTER, named);
    ChoosePrinterFont(
        this, FontPrinterName(IsDlgButtonChecked(IDC_PRINT_DEFAULT_PRINTER) == BST_CHECKED, named), m_pFont);
}

CString CLoggingSettings::CaptureFileFault(const CString& path) {
    const CString invalid = OptionsText(IDS_INVALID_FILE_NAME);
    if (path.empty())
        return invalid;
    std::error_code error;
    // symlink_status looks at a link itself, so a link counts as existing even when its target is
    // missing. is_directory follows the link, so a link to a folder is refused. Any other existing
    // entry is accepted as it is.
    if (std::filesystem::exists(std::filesystem::symlink_status(path.c_str(), error)))
        return std::filesystem::is_directory(path.c_str(), error) ? invalid : CString(); // left as it is
    // Made here only to prove the name, as the capture would make it (never through a link another user
    // put there), and made only if nobody else has: what is removed again is never a file another
    // program wrote meanwhile.
    FileStream made;
    CFile probe;
    CFileException fault;
    // When the create succeeds, the probe is dropped and the new file removed, and the name is
    // accepted.
    if (probe.OpenStream(path.c_str(), made, FileStream::Mode::Create, &fault)) {
        probe.Abort();
        made.Abandon();
        return {};
    }
    // The file appeared between the check above and the create, so it is treated like an existing
    // file and accepted.
    if (fault.m_lOsError == static_cast<LONG>(ERROR_FILE_EXISTS))
        return {};
    // A name that cannot be (its folder missing, or a file where a folder should be) is invalid; a folder
    // that is there but takes no file is told as such, with the system's reason.
    if (fault.m_cause == CFileException::fileNotFound || fault.m_cause == CFileException::badPath)
        return invalid;
    // A bare name such as "log.txt" has an empty parent path, so "." is shown as the folder. The
    // text's %1 is replaced by the folder and %2 by the system's reason.
    const CString folder = std::filesystem::path(path.c_str()).parent_path().string();
    CString text = OptionsText(IDS_CAPTURE_FOLDER_NOT_WRITABLE);
    text.replace(text.find("%1"), 2, folder.empty() ? CString(".") : folder);
    text.replace(text.find("%2"), 2, fault.GetReason());
    return text;
}

// The capture file is checked only when the named file is in use and output can go to a file (1 or
// 3). A fault shows its text, moves focus to the name box and returns FALSE, so the page stays.
BOOL CLoggingSettings::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    if (const CString fault = m_nFileChoice == 1 && (m_nDefaultOutput == 1 || m_nDefaultOutput == 3)
                                  ? CaptureFileFault(m_strFileName)
                                  : CString();
        !fault.empty()) {
        AfxMessageBox(fault.c_str(), MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* edit = GetDlgItem(IDC_CAPTURE_FILE_NAME))
            edit->SetFocus();
        return FALSE;
    }
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    // A selected-printer choice with an empty printer list keeps the page open.
    if (m_nPrinterChoice == 1 && printers->GetCount() == 0) {
        AfxMessageBox(OptionsText(IDS_NO_PRINTERS).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Normalises the members for StoreIntoDocument. The default font drops the font block; the
    // default printer stores an empty name, otherwise the combo text is stored.
    if (m_bUseDefaultFont)
        m_pFont.reset();
    if (m_bUseDefaultPrinter)
        m_strPrinterName.clear();
    else
        GetDlgItemText(IDC_PRINTER, m_strPrinterName);
    return TRUE;
}

} // namespace qrt::term::options
