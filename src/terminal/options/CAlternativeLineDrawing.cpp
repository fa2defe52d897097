// The Line Drawing Alternatives page.
#include "terminal/options/CAlternativeLineDrawing.h"

#include "engine/CTeData.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "terminal/options/OptionsResources.h"

namespace qrt::term::options {
namespace {

// Each entry pairs a string table text with the value kept in m_nLineDrawingStyle. OnInitDialog
// stores that value as the combo item's data, so the order here is only the order shown and need
// not follow the values.
constexpr struct {
    UINT text;
    int value;
} kStyles[] = {{IDS_LINE_STANDARD, 0}, {IDS_LINE_CURVED, 1}, {IDS_LINE_ETCHED, 2}, {IDS_LINE_INVISIBLE, 3}};

} // namespace

IMPLEMENT_DYNAMIC(CAlternativeLineDrawing, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CAlternativeLineDrawing, CHelpPropertyPage)
ON_BN_CLICKED(IDC_LINE_ENABLE, OnEnable)
ON_CBN_SELCHANGE(IDC_LINE_STYLE, OnStyle)
ON_WM_HSCROLL()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CAlternativeLineDrawing::CAlternativeLineDrawing(CTeData* data)
    : CHelpPropertyPage(static_cast<UINT>(IDD_LINE_DRAWING_PAGE), 0), m_pData(data) {
    m_lpDialogTemplate = OptionsTemplate(IDD_LINE_DRAWING_PAGE);
}

// SelectedStyle reads the style value from the selected item's data, not from its position. With
// no combo or no selection it gives 0, the first (standard) style.
int CAlternativeLineDrawing::SelectedStyle() const {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LINE_STYLE));
    const int selection = combo ? combo->GetCurSel() : -1;
    return selection < 0 ? 0 : static_cast<int>(combo->GetItemData(selection));
}

BOOL CAlternativeLineDrawing::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    m_sample.SubclassDlgItem(IDC_LINE_SAMPLE, this);
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LINE_STYLE));
    for (const auto& style : kStyles) {
        const int at = combo->AddString(OptionsText(style.text).c_str());
        combo->SetItemData(at, static_cast<DWORD_PTR>(style.value));
        // The item whose value equals the stored style is selected. If no entry matches, nothing
        // is selected and SelectedStyle later gives 0.
        if (style.value == m_pData->m_nLineDrawingStyle)
            combo->SetCurSel(at);
    }
    m_sample.SetSampleStyle(m_pData->m_nLineDrawingStyle);
    auto* size = static_cast<CSliderCtrl*>(GetDlgItem(IDC_LINE_SIZE));
    // Line sizes run from 0 to 2, so a stored size outside that range is shown at the slider's
    // nearest end.
    size->SetRange(0, 2);
    size->SetPos(m_pData->m_nLineDrawingSize);
    m_sample.SetLineSize(m_pData->m_nLineDrawingSize);
    CheckDlgButton(IDC_LINE_ENABLE, m_pData->m_bLineDrawingAlternatives ? BST_CHECKED : BST_UNCHECKED);
    // Runs after the check box is set, because ApplyEnabling reads the box's state rather than the
    // data.
    ApplyEnabling();
    // OnOK writes back only after this point, so a page whose controls were never made leaves the
    // data as it was.
    m_bInitialised = TRUE;
    return TRUE;
}

void CAlternativeLineDrawing::ApplyEnabling() {
    const BOOL on = IsDlgButtonChecked(IDC_LINE_ENABLE) == BST_CHECKED;
    for (int id : {IDC_LINE_GROUP, IDC_LINE_SAMPLE, IDC_LINE_STYLE_LABEL, IDC_LINE_STYLE, IDC_LINE_SIZE_LABEL,
                   IDC_LINE_SIZE})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    // ApplyStyle runs only when enabled. Otherwise it would enable the size controls again after
    // the loop above disabled them.
    if (on)
        ApplyStyle();
}

void CAlternativeLineDrawing::ApplyStyle() {
    const int style = SelectedStyle();
    m_sample.SetSampleStyle(style);
    // For example, style 1 (curved) enables the size slider and its label, while style 0
    // (standard) or 3 (invisible) disables them.
    const BOOL sized = style == 1 || style == 2; // only curved and etched lines have a width
    for (int id : {IDC_LINE_SIZE_LABEL, IDC_LINE_SIZE})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(sized);
}

void CAlternativeLineDrawing::OnEnable() {
    ApplyEnabling();
}

void CAlternativeLineDrawing::OnStyle() {
    ApplyStyle();
}

// The slider's position reaches only the sample while the page is open; the data takes it in OnOK.
void CAlternativeLineDrawing::OnHScroll(UINT, UINT, CScrollBar*) {
    if (auto* size = static_cast<CSliderCtrl*>(GetDlgItem(IDC_LINE_SIZE)))
        m_sample.SetLineSize(size->GetPos());
}

void CAlternativeLineDrawing::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    // The sample is an owner-drawn static: its picture comes from the renderer behind it.
    if (id == IDC_LINE_SAMPLE)
        m_sample.DrawSample(CDC::FromHandle(item->hDC), item->rcItem);
    else
        CHelpPropertyPage::OnDrawItem(id, item);
}

void CAlternativeLineDrawing::OnOK() {
    if (!m_bInitialised)
        return;
    // The check box, the selected item's value and the slider position are written back only here.
    m_pData->m_bLineDrawingAlternatives = IsDlgButtonChecked(IDC_LINE_ENABLE) == BST_CHECKED ? 1 : 0;
    m_pData->m_nLineDrawingStyle = SelectedStyle();
    if (auto* size = static_cast<CSliderCtrl*>(GetDlgItem(IDC_LINE_SIZE)))
        m_pData->m_nLineDrawingSize = size->GetPos();
}

} // namespace qrt::term::options
