// The Color Intensity page.
#include "terminal/options/CColourIntensity.h"

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonControls.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsIcons.h"
#include "terminal/options/OptionsResources.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {
namespace {

// Registry key under HKEY_CURRENT_USER that holds the user's global intensity defaults. Saving,
// restoring and the enabling of Restore Global all share it, so the three entries below always
// live side by side.
constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kGlobalBrightness = "Global Color Brightness";
constexpr const char* kGlobalContrast = "Global Color Contrast";
constexpr const char* kGlobalRestricted = "Global Color Restricted";

// Reads one DWORD entry of the global defaults into value and reports success as GetRegValue's
// nonzero result. Callers give value a starting default before the call.
bool ReadGlobal(const char* name, DWORD* value) {
    return GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, name, REG_DWORD, value, sizeof *value, 1) != 0;
}

} // namespace

IMPLEMENT_DYNAMIC(CColourIntensity, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CColourIntensity, CHelpPropertyPage)
ON_BN_CLICKED(IDC_RESTORE_DEFAULT, OnRestoreDefault)
ON_BN_CLICKED(IDC_RESTORE_GLOBAL, OnRestoreGlobal)
ON_BN_CLICKED(IDC_SAVE_GLOBAL, OnSaveGlobal)
END_MESSAGE_MAP()

CColourIntensity::CColourIntensity() : CHelpPropertyPage(static_cast<UINT>(IDD_COLOUR_INTENSITY), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_COLOUR_INTENSITY);
}

// Moves the three values onto the controls. Only m_bRestricted is mirrored into a member here;
// brightness and contrast stay on the sliders until OnKillActive reads them back. Any nonzero
// restricted counts as on, e.g. 2 checks the box and stores 1.
void CColourIntensity::Show(int brightness, int contrast, int restricted) {
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BRIGHTNESS)))
        slider->SetPos(brightness);
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CONTRAST)))
        slider->SetPos(contrast);
    CheckDlgButton(IDC_RESTRICTED, restricted ? BST_CHECKED : BST_UNCHECKED);
    m_bRestricted = restricted ? 1 : 0;
}

BOOL CColourIntensity::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    ShowOptionsIcon(m_hWnd, IDC_BRIGHTNESS_LOW_ICON, IDI_BRIGHTNESS_LOW);
    ShowOptionsIcon(m_hWnd, IDC_BRIGHTNESS_HIGH_ICON, IDI_BRIGHTNESS_HIGH);
    ShowOptionsIcon(m_hWnd, IDC_CONTRAST_LOW_ICON, IDI_CONTRAST_LOW);
    ShowOptionsIcon(m_hWnd, IDC_CONTRAST_HIGH_ICON, IDI_CONTRAST_HIGH);
    // The ranges are set before Show runs below, so the first positions land inside them. Page
    // Up/Down moves 6 points, one tic interval; the 20..80 range therefore has tics every 6
    // points.
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BRIGHTNESS))) {
        slider->SetRange(kMinBrightness, kMaxBrightness);
        slider->SetPageSize(6);
        slider->SetTicFreq(6);
    }
    // Contrast spans 0..100, with a page step and a tic every 10 points.
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CONTRAST))) {
        slider->SetRange(kMinContrast, kMaxContrast);
        slider->SetPageSize(10);
        slider->SetTicFreq(10);
    }
    // The members hold fractions and the sliders hold whole percentages; Percentage converts by
    // truncation, e.g. 0.5 becomes 50.
    Show(Percentage(m_dBrightness), Percentage(m_dContrast), m_bRestricted);
    return TRUE;
}

// The button's state depends only on whether the brightness entry can be read. The contrast and
// restricted entries are not checked.
void CColourIntensity::EnableRestoreGlobal() {
    DWORD value = 0;
    if (CWnd* button = GetDlgItem(IDC_RESTORE_GLOBAL))
        button->EnableWindow(ReadGlobal(kGlobalBrightness, &value));
}

// The state is worked out again on each activation, so the button follows entries saved while the
// page was hidden.
BOOL CColourIntensity::OnSetActive() {
    EnableRestoreGlobal();
    return CHelpPropertyPage::OnSetActive();
}

// Puts the defaults (brightness 50, contrast 80, restricted on) on the controls only. The members
// change when the page is left.
void CColourIntensity::OnRestoreDefault() {
    Show(kDefaultBrightness, kDefaultContrast, 1);
}

// Each value starts at the page default before its read, and the result is shown. The brightness
// and contrast members are also set at once as fractions, e.g. 65 becomes 0.65.
void CColourIntensity::OnRestoreGlobal() {
    DWORD brightness = kDefaultBrightness;
    DWORD contrast = kDefaultContrast;
    DWORD restricted = 1;
    ReadGlobal(kGlobalBrightness, &brightness);
    ReadGlobal(kGlobalContrast, &contrast);
    ReadGlobal(kGlobalRestricted, &restricted);
    Show(static_cast<int>(brightness), static_cast<int>(contrast), static_cast<int>(restricted));
    m_dBrightness = brightness / 100.0;
    m_dContrast = contrast / 100.0;
}

// Writes only after the user answers Yes. The slider positions are stored as whole percentages and
// the check box as 1 or 0.
void CColourIntensity::OnSaveGlobal() {
    if (AfxMessageBox(OptionsText(IDS_UPDATE_GLOBAL_COLOURS).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        auto* brightness = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BRIGHTNESS));
        auto* contrast = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CONTRAST));
        const DWORD values[] = {static_cast<DWORD>(brightness->GetPos()),
                                static_cast<DWORD>(contrast->GetPos()),
                                IsDlgButtonChecked(IDC_RESTRICTED) == BST_CHECKED ? 1u : 0u};
        SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, kGlobalBrightness, REG_DWORD, &values[0], sizeof(DWORD),
                    1);
        SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, kGlobalContrast, REG_DWORD, &values[1], sizeof(DWORD),
                    1);
        SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, kGlobalRestricted, REG_DWORD, &values[2], sizeof(DWORD),
                    1);
    }
    // Runs whether or not anything was saved, so the Restore Global button reflects the brightness
    // entry as it now stands.
    EnableRestoreGlobal();
}

// Copies the controls back into the members as fractions, e.g. a slider at 65 becomes 0.65. These
// members are what ConfigureColourIntensity reads after OK.
BOOL CColourIntensity::OnKillActive() {
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BRIGHTNESS)))
        m_dBrightness = slider->GetPos() / 100.0;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CONTRAST)))
        m_dContrast = slider->GetPos() / 100.0;
    m_bRestricted = IsDlgButtonChecked(IDC_RESTRICTED) == BST_CHECKED ? 1 : 0;
    return CHelpPropertyPage::OnKillActive();
}

// Returns FALSE for a null document. The members are loaded from the session before DoModal so
// that OnInitDialog can show them. On anything but IDOK the session is left untouched. On OK the
// values are written back, the views are redrawn and the document is marked modified.
BOOL ConfigureColourIntensity(CZnltermDoc* document, CWnd* parent) {
    if (!document)
        return FALSE;
    CColourIntensity page;
    page.m_dBrightness = document->m_Session.brightness;
    page.m_dContrast = document->m_Session.contrast;
    page.m_bRestricted = document->m_Session.colourRestricted ? 1 : 0;
    CHelpPropertySheet sheet(OptionsText(IDS_COLOUR_INTENSITY).c_str(), parent, 0);
    sheet.AddPage(&page);
    if (sheet.DoModal() != IDOK)
        return FALSE;
    document->m_Session.brightness = page.m_dBrightness;
    document->m_Session.contrast = page.m_dContrast;
    document->m_Session.colourRestricted = static_cast<DWORD>(page.m_bRestricted);
    document->UpdateAllViews(nullptr, 0, nullptr);
    document->SetModifiedFlag(TRUE);
    return TRUE;
}

} // namespace qrt::term::options
