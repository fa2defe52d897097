// The Printing page, the printer list and the printer-font choice.
#include "terminal/options/COptionsTEPrinting.h"

#include <cstring>
#include <vector>

#include "charsets/CharacterSets.h"
#include "platform/ProfileFile.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Printing.h"
#include "terminal/options/OptionsResources.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {

// The font block is copied with memcpy to and from a LOGFONTA here and in ChoosePrinterFont, so
// the two must be the same size.
static_assert(sizeof(LOGFONTA) == std::tuple_size_v<CTEPrinter::FontBlock>);

// Uses the two-call EnumPrintersA pattern: the first call, with no buffer, only reports the bytes
// needed. Zero needed leaves the list untouched. Level 1 yields PRINTER_INFO_1A records covering
// local and connected printers; entries without a name are skipped.
void FillPrinterList(CComboBox* combo) {
    if (!combo)
        return;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersA(flags, nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0)
        return;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 1, buffer.data(), needed, &needed, &count))
        return;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pName)
            combo->AddString(printers[i].pName);
}

// Returns named unchanged unless useDefault is set. Otherwise it takes the text before the first
// comma of the profile's windows/device entry, e.g. "P1,winspool,Ne01:" gives "P1"; an entry with
// no comma is kept whole. The ",,," fallback yields an empty name, which leads to
// GetDefaultPrinterA. If that also fails, the result is empty, and ChoosePrinterFont refuses an
// empty name.
CString FontPrinterName(BOOL useDefault, const CString& named) {
    if (!useDefault)
        return named;
    char device[256] = {};
    GetProfileString("windows", "device", ",,,", device, sizeof device);
    CString name(device);
    name = name.substr(0, name.find(','));
    if (name.empty()) {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        if (GetDefaultPrinterA(buffer, &size))
            name = buffer;
    }
    return name;
}

// Returns FALSE, with a message, when the printer cannot be opened, and returns FALSE silently on
// Cancel. In both cases font is untouched. On OK, an existing block is overwritten in place;
// otherwise a new one is allocated.
BOOL ChoosePrinterFont(CWnd* parent, const CString& printerName,
                       std::unique_ptr<CTEPrinter::FontBlock>& font) {
    // The fonts offered are the printer's: the dialog works on the printer's own device context.
    CDC printer;
    if (printerName.empty() || !printer.CreateDC(nullptr, printerName.c_str(), nullptr, nullptr)) {
        AfxMessageBox(OptionsText(IDS_PRINTER_NOT_AVAILABLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    LOGFONTA record{};
    if (font) {
        std::memcpy(&record, font->data(), sizeof record);
        record.lfWidth = 0; // the width field carries the point size, not a width
    } else {
        // A new choice starts at height 12 with the registry FontName face, or failing that the
        // first supported font. strncpy stops one byte short of the zeroed field, so the name
        // stays terminated.
        record.lfHeight = 12;
        CString face;
        GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontName", REG_SZ + REG_CSTRING, &face, 0, 1);
        if (face.empty()) {
            CStringArray supported;
            GetSupportedFonts(supported);
            if (!supported.empty())
                face = supported.front();
        }
        std::strncpy(record.lfFaceName, face.c_str(), sizeof record.lfFaceName - 1);
    }
    CFontDialog dialog(&record, CF_PRINTERFONTS, &printer, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    dialog.GetCurrentFont(&record);
    // The width field is reused to store GetSize, the size in tenths of a point, e.g. 120 for 12
    // points. This is why it is zeroed before the dialog reopens.
    record.lfWidth = dialog.GetSize();
    if (!font)
        font = std::make_unique<CTEPrinter::FontBlock>();
    std::memcpy(font->data(), &record, sizeof record);
    return TRUE;
}

IMPLEMENT_DYNAMIC(COptionsTEPrinting, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(COptionsTEPrinting, CHelpPropertyPage)
ON_BN_CLICKED(IDC_PRINT_DEFAULT_PRINTER, OnDefaultPrinter)
ON_CBN_SELCHANGE(IDC_PRINTER, OnPrinterChosen)
ON_COMMAND_RANGE(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, OnFontChoice)
ON_BN_CLICKED(IDC_PRINT_UNFORMATTED, OnUnformatted)
ON_BN_CLICKED(IDC_PRINT_TIMEOUT_ON, OnTimeoutOn)
ON_BN_CLICKED(IDC_PRINT_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

COptionsTEPrinting::COptionsTEPrinting() : CHelpPropertyPage(static_cast<UINT>(IDD_PRINTING_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_PRINTING_PAGE);
}

// printer must not be null, since it is read at once and kept for OnOK. Only OnOK writes the
// page's values back to it.
void COptionsTEPrinting::SetPrinter(CTEPrinter* printer) {
    m_pPrinter = printer;
    m_strPrinterName = printer->m_strPrinterName;
    m_nTimeout = printer->m_byCloseDelay;
    m_pFont.reset();
    if (const CTEPrinter::FontBlock* font = printer->GetFontBlock())
        m_pFont = std::make_unique<CTEPrinter::FontBlock>(*font);
    m_bUnformatted = printer->m_bRawMode ? 1 : 0;
    m_bUseDefaultPrinter = printer->m_bUseDefaultPrinter ? 1 : 0;
    m_nOrientation = printer->m_nPaperOrientation;
}

// DDV_MinMaxInt makes UpdateData(TRUE) fail when the timeout box holds a value outside
// kMinTimeout..kMaxTimeout.
void COptionsTEPrinting::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_PRINT_DEFAULT_PRINTER, m_bUseDefaultPrinter);
    DDX_Check(dx, IDC_PRINT_UNFORMATTED, m_bUnformatted);
    DDX_CBIndex(dx, IDC_PRINT_ORIENTATION, m_nOrientation);
    DDX_Check(dx, IDC_PRINT_TIMEOUT_ON, m_bTimeoutOn);
    DDX_Text(dx, IDC_PRINT_TIMEOUT, m_nTimeout);
    DDV_MinMaxInt(dx, m_nTimeout, kMinTimeout, kMaxTimeout);
}

void COptionsTEPrinting::Enable(int id, BOOL on) {
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

void COptionsTEPrinting::UseDefaultFont() {
    CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, IDC_PRINT_DEFAULT_FONT);
    Enable(IDC_PRINT_CHANGE_FONT, FALSE);
    m_bUseDefaultFont = 1;
}

BOOL COptionsTEPrinting::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    auto* orientation = static_cast<CComboBox*>(GetDlgItem(IDC_PRINT_ORIENTATION));
    // The strings are added in this order so indices 0, 1 and 2 match the values DDX_CBIndex
    // exchanges with m_nOrientation.
    for (const char* text : {"Default", "Portrait", "Landscape"})
        orientation->AddString(text);
    auto* printers = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTER));
    FillPrinterList(printers);
    if (!m_strPrinterName.empty()) {
        const int index = printers->FindStringExact(-1, m_strPrinterName.c_str());
        if (index < 0) {
            AfxMessageBox(OptionsText(IDS_PRINTER_NOT_AVAILABLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
            printers->SetCurSel(0);
        } else {
            printers->SetCurSel(index);
        }
    } else {
        printers->SetCurSel(0);
    }
    // Unformatted forces the default font. Otherwise a stored block selects Select Font and
    // enables Change Font, and no block selects the default font.
    if (m_bUnformatted) {
        ApplyUnformattedRule();
    } else if (m_pFont) {
        CheckRadioButton(IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, IDC_PRINT_SELECT_FONT);
        Enable(IDC_PRINT_CHANGE_FONT, TRUE);
        m_bUseDefaultFont = 0;
    } else {
        UseDefaultFont();
    }
    if (auto* timeout = static_cast<CEdit*>(GetDlgItem(IDC_PRINT_TIMEOUT)))
        timeout->LimitText(2);
    // A stored timeout of 0 means off. The box then shows kDefaultTimeoutShown, and OnOK writes 0
    // back while the box is unchecked.
    m_bTimeoutOn = m_nTimeout != 0;
    if (!m_bTimeoutOn)
        m_nTimeout = kDefaultTimeoutShown;
    // The controls are filled before the handlers below, because those read their check boxes from
    // the controls.
    UpdateData(FALSE);
    OnTimeoutOn();
    OnDefaultPrinter();
    ApplyUnformattedRule();
    // OnOK does nothing unless this is set, so a page that was never opened leaves the printer
    // untouched.
    m_bInitialised = TRUE;
    return TRUE;
}

void COptionsTEPrinting::OnDefaultPrinter() {
    const BOOL useDefault = IsDlgButtonChecked(IDC_PRINT_DEFAULT_PRINTER) == BST_CHECKED;
    m_bUseDefaultPrinter = useDefault;
    Enable(IDC_PRINTER_LABEL, !useDefault);
    Enable(IDC_PRINTER, !useDefault);
}

void COptionsTEPrinting::OnPrinterChosen() {
    UseDefaultFont(); // a font chosen for one printer need not exist on another
}

// The Select Font choice does not need a font block; without one, OnOK stores none.
void COptionsTEPrinting::OnFontChoice(UINT id) {
    m_bUseDefaultFont = id == IDC_PRINT_DEFAULT_FONT;
    Enable(IDC_PRINT_CHANGE_FONT, !m_bUseDefaultFont);
}

// Unformatted forces the default font and disables the font and orientation controls.
// m_bUseDefaultFont is left at 1, so unchecking Unformatted later does not restore an earlier
// Select Font choice.
void COptionsTEPrinting::ApplyUnformattedRule() {
    const BOOL unformatted = IsDlgButtonChecked(IDC_PRINT_UNFORMATTED) == BST_CHECKED;
    if (unformatted)
        UseDefaultFont();
    for (int id : {IDC_PRINT_DEFAULT_FONT, IDC_PRINT_SELECT_FONT, IDC_PRINT_FONT_LABEL, IDC_PRINT_ORIENTATION,
                   IDC_PRINT_ORIENTATION_LABEL})
        Enable(id, !unformatted);
    if (!unformatted)
        Enable(IDC_PRINT_CHANGE_FONT, !m_bUseDefaultFont);
}

void COptionsTEPrinting::OnUnformatted() {
    ApplyUnformattedRule();
}

void COptionsTEPrinting::OnTimeoutOn() {
    const BOOL on = IsDlgButtonChecked(IDC_PRINT_TIMEOUT_ON) == BST_CHECKED;
    for (int id : {IDC_PRINT_TIMEOUT, IDC_PRINT_TIMEOUT_LABEL, IDC_PRINT_TIMEOUT_UNITS})
        Enable(id, on);
}

void COptionsTEPrinting::OnChangeFont() {
    CString named;
    GetDlgItemText(IDC_PRINTER, named);
    ChoosePrinterFont(
        this, FontPrinterName(IsDlgButtonChecked(IDC_PRINT_DEFAULT_PRINTER) == BST_CHECKED, named), m_pFont);
}

BOOL COptionsTEPrinting::OnKillActive() {
    return CHelpPropertyPage::OnKillActive();
}

// The page values are written to the printer only here. An unchecked timeout becomes 0, the
// default font drops the block, and the default printer stores an empty name, otherwise the combo
// text. The timeout is narrowed to a BYTE, and the orientation index is passed to
// SetPaperOrientation.
void COptionsTEPrinting::OnOK() {
    if (!m_pPrinter || !m_bInitialised)
        return;
    UpdateData(TRUE);
    if (!m_bTimeoutOn)
        m_nTimeout = 0;
    if (m_bUseDefaultFont)
        m_pFont.reset();
    if (m_bUseDefaultPrinter)
        m_strPrinterName.clear();
    else
        GetDlgItemText(IDC_PRINTER, m_strPrinterName);
    m_pPrinter->m_byCloseDelay = static_cast<BYTE>(m_nTimeout);
    m_pPrinter->m_strPrinterName = m_strPrinterName;
    m_pPrinter->SetFontBlock(m_pFont ? m_pFont->data() : nullptr);
    m_pPrinter->m_bRawMode = m_bUnformatted;
    m_pPrinter->m_bUseDefaultPrinter = m_bUseDefaultPrinter;
    m_pPrinter->SetPaperOrientation(m_nOrientation);
}

} // namespace qrt::term::options
