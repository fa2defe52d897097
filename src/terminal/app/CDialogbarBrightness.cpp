// The colour intensity bar.
#include "terminal/app/CDialogbarBrightness.h"

#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/options/OptionsIcons.h"

// Hosts two sliders for the screen's brightness and contrast, plus an icon button, in a dialog bar
// that is created hidden at the top of its frame. Create loads the icons and then pushes the
// stored values into the sliders. While a slider moves, OnHScroll turns its whole-per-cent
// position back into a fraction. It stores that fraction and hands both values to the main frame's
// SetColourIntensity. The setters and OnHScroll share the two stored values, so the bar always
// reports the last value set or dragged.
IMPLEMENT_DYNAMIC(CDialogbarBrightness, CDialogBar)

BEGIN_MESSAGE_MAP(CDialogbarBrightness, CDialogBar)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {

// The slider shows whole per cent, cut off rather than rounded (0.559 shows as 55).
int Percentage(double value) {
    // The small addition keeps a product that lands just under a whole number from dropping a
    // step: 0.29 * 100 is 28.999999999999996 in double, which would otherwise show as 28.
    return static_cast<int>(value * 100 + 1e-9);
}

} // namespace

BOOL CDialogbarBrightness::Create(CFrameWnd* parent) {
    if (!CDialogBar::Create(parent, IDD_BRIGHTNESS_BAR, CBRS_TOP | CBRS_BORDER_BOTTOM,
                            ID_BAR_COLOUR_INTENSITY))
        return FALSE;
    // The bar accepts input only while AfxOleGetUserCtrl reports that the user has control.
    EnableWindow(AfxOleGetUserCtrl());
    ShowWindow(SW_HIDE);
    using namespace qrt::term::options;
    constexpr int kSmallIcon = 16;
    ShowOptionsIcon(m_hWnd, IDC_BAR_BRIGHTNESS_LOW_ICON, IDI_BRIGHTNESS_LOW, kSmallIcon);
    ShowOptionsIcon(m_hWnd, IDC_BAR_BRIGHTNESS_HIGH_ICON, IDI_BRIGHTNESS_HIGH, kSmallIcon);
    ShowOptionsIcon(m_hWnd, IDC_BAR_CONTRAST_LOW_ICON, IDI_CONTRAST_LOW, kSmallIcon);
    ShowOptionsIcon(m_hWnd, IDC_BAR_CONTRAST_HIGH_ICON, IDI_CONTRAST_HIGH, kSmallIcon);
    // The button keeps its text unless both the button and the icon are found.
    if (auto* button = static_cast<CButton*>(GetDlgItem(IDC_BAR_APPEARANCE)))
        if (HICON icon = LoadOptionsIcon(IDI_COLOUR_INTENSITY, kSmallIcon)) {
            button->SetIcon(icon);
            button->SetWindowText(""); // the picture alone, as on an icon button
        }
    SetWindowText(LoadResourceString(nullptr, IDS_COLOUR_INTENSITY).c_str());
    // Before Create the sliders do not exist, so the defaults 0.5 and 0.8 reach them here as
    // positions 50 and 80.
    SetBrightness(m_dBrightness);
    SetContrast(m_dContrast);
    return TRUE;
}

void CDialogbarBrightness::SetBrightness(double brightness) {
    m_dBrightness = brightness;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BAR_BRIGHTNESS))) {
        // The trackbar clamps SetPos to this range, so a stored 0.9 shows at 80 while
        // m_dBrightness keeps 0.9.
        slider->SetRange(20, 80);
        slider->SetTicFreq(6);
        slider->SetPageSize(6);
        slider->SetPos(Percentage(brightness));
    }
}

void CDialogbarBrightness::SetContrast(double contrast) {
    m_dContrast = contrast;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BAR_CONTRAST))) {
        slider->SetRange(0, 100);
        slider->SetTicFreq(10);
        slider->SetPageSize(10);
        slider->SetPos(Percentage(contrast));
    }
}

void CDialogbarBrightness::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
    // The end-of-drag notice follows a position already handled, so it is ignored.
    if (code == TB_ENDTRACK || !bar)
        return;
    // The sliders come as the message's scroll bar: only their window part is used.
    const int id = reinterpret_cast<CWnd*>(bar)->GetDlgCtrlID();
    if (id != IDC_BAR_BRIGHTNESS && id != IDC_BAR_CONTRAST)
        return;
    // The screen follows the slider while it is dragged, not only when it is let go.
    int value = static_cast<int>(position);
    // Only the thumb notices carry the position; line, page and keyboard moves have to read it
    // from the control.
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
        value = static_cast<CSliderCtrl*>(static_cast<CWnd*>(bar))->GetPos();
    (id == IDC_BAR_BRIGHTNESS ? m_dBrightness : m_dContrast) = value / 100.0;
    // Both values are passed each time, so moving one slider also re-applies the other. Focus then
    // goes back to the frame and off the slider.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) {
        frame->SetColourIntensity(m_dBrightness, m_dContrast, nullptr);
        frame->SetFocus();
    }
}
