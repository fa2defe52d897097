// The Display page.
#include "terminal/options/CScreenSettingsPage.h"

#include <algorithm>
#include <cstdio>

#include "engine/CTeData.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "terminal/options/OptionsResources.h"

namespace qrt::term::options {

IMPLEMENT_DYNAMIC(CScreenSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CScreenSettingsPage, CHelpPropertyPage)
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_BLOCK_CURSOR, OnCursorStyle)
ON_BN_CLICKED(IDC_LINE_CURSOR, OnCursorStyle)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CScreenSettingsPage::CScreenSettingsPage() : CHelpPropertyPage(static_cast<UINT>(IDD_DISPLAY_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_DISPLAY_PAGE);
}

void CScreenSettingsPage::Load(CTeData* data) {
    // Block maps to 0 and line to 1, matching the radio order of DDX_Radio starting at
    // IDC_BLOCK_CURSOR.
    m_nCursorStyle = data->GetBlockCursor() ? 0 : 1;
    // The page shows only the usable lines: 26 lines with 1 top and 1 bottom reserved line show as
    // 24, and Store adds the 2 back.
    m_nLines = data->m_nLines - data->m_nTopReservedLines - data->m_nBottomReservedLines;
    m_nNormalColumns = data->m_nNormalColumns;
    m_nWideColumns = data->m_nWideColumns;
    m_bStartWide = data->m_bWideAtSave ? 1 : 0;
    m_nScrollback = data->m_nScrollbackSize;
    m_nBlinkRate = data->m_nCursorBlinkInterval;
}

void CScreenSettingsPage::Store(CTeData* data) const {
    data->SetBlockCursor(m_nCursorStyle == 0);
    data->m_nCursorBlinkInterval = m_nBlinkRate;
    // A blink rate of 0, the slider's rightmost position, also sets the steady-cursor flag.
    data->m_bSteadyCursor = m_nBlinkRate == 0 ? 1 : 0;
    data->m_nNormalColumns = m_nNormalColumns;
    data->m_nWideColumns = m_nWideColumns;
    data->m_bWideAtSave = m_bStartWide;
    // The live column count follows the mode now in use, so a new normal count applies at once
    // only outside wide mode.
    data->m_nColumns = data->m_bWideColumnsInUse ? m_nWideColumns : m_nNormalColumns;
    data->m_nLines = m_nLines + data->m_nTopReservedLines + data->m_nBottomReservedLines;
    data->m_nScrollbackSize = m_nScrollback;
}

void CScreenSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_NORMAL_COLUMNS, m_nNormalColumns);
    DDX_Text(dx, IDC_WIDE_COLUMNS, m_nWideColumns);
    DDX_Check(dx, IDC_START_WIDE, m_bStartWide);
    DDX_Text(dx, IDC_LINES, m_nLines);
    DDX_Text(dx, IDC_SCROLLBACK, m_nScrollback);
    DDX_Radio(dx, IDC_BLOCK_CURSOR, m_nCursorStyle);
}

BOOL CScreenSettingsPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // Subclassing lets OnDrawItem route the sample's owner-draw requests to m_blinkSample.
    m_blinkSample.SubclassDlgItem(IDC_BLINK_SAMPLE, this);
    return TRUE;
}

void CScreenSettingsPage::OnCursorStyle() {
    m_blinkSample.SetCursorStyle(IsDlgButtonChecked(IDC_LINE_CURSOR) == BST_CHECKED ? 1 : 0);
}

void CScreenSettingsPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id == IDC_BLINK_SAMPLE)
        m_blinkSample.Draw(CDC::FromHandle(item->hDC), item->rcItem);
    else
        CHelpPropertyPage::OnDrawItem(id, item);
}

BOOL CScreenSettingsPage::OnSetActive() {
    const struct {
        int spin, minimum, maximum;
    } spins[] = {{IDC_NORMAL_COLUMNS_SPIN, kMinColumns, kMaxColumns},
                 {IDC_WIDE_COLUMNS_SPIN, kMinColumns, kMaxColumns},
                 {IDC_LINES_SPIN, kMinLines, kMaxLines},
                 {IDC_SCROLLBACK_SPIN, kMinScrollback, kMaxScrollback}};
    // The spin ranges are set on every activation and mirror the limits OnKillActive enforces.
    for (const auto& s : spins)
        if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(s.spin)))
            spin->SetRange32(s.minimum, s.maximum);
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BLINK_RATE))) {
        // Positions run from 0 to 16, so there are 17 stops: 0 is 2000 ms and 16 is 0 ms (steady).
        slider->SetRange(0, kBlinkPositions);
        slider->SetTicFreq(1);
        slider->SetPos(BlinkPosition(m_nBlinkRate));
    }
    m_blinkSample.SetCursorStyle(m_nCursorStyle == 1 ? 1 : 0);
    m_blinkSample.SetInterval(m_nBlinkRate);
    return CHelpPropertyPage::OnSetActive();
}

int CScreenSettingsPage::BlinkPosition(int rate) {
    // Integer division rounds toward the slower end: 500 ms gives (2000-500)/125 = 12, 560 ms
    // gives 1440/125 = 11 (625 ms), 0 gives 16, and 3000 gives -8, clamped to 0.
    return std::clamp((kBlinkSlowest - rate) / kBlinkStep, 0, kBlinkPositions);
}

void CScreenSettingsPage::OnHScroll(UINT, UINT, CScrollBar*) {
    // A rate between two steps (a session file's) stays until the thumb leaves the position it was shown at.
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_BLINK_RATE));
    // Comparing with the position the current rate maps to keeps an in-between rate, so only a
    // real move snaps it to a step: position 12 gives (16-12)*125 = 500 ms.
    if (slider != nullptr && slider->GetPos() != BlinkPosition(m_nBlinkRate))
        m_nBlinkRate = (kBlinkPositions - slider->GetPos()) * kBlinkStep;
    m_blinkSample.SetInterval(m_nBlinkRate);
}

BOOL CScreenSettingsPage::RefuseField(int id, int minimum, int maximum) {
    char text[128];
    // IDS_RANGE_MESSAGE is used as a format taking the two limits; output past 127 characters is
    // cut off.
    std::snprintf(text, sizeof text, OptionsText(IDS_RANGE_MESSAGE).c_str(), minimum, maximum);
    AfxMessageBox(text, MB_OK);
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(id))) {
        // Selecting the whole text lets the user type over the refused value.
        edit->SetSel(0, -1);
        edit->SetFocus();
    }
    return FALSE;
}

BOOL CScreenSettingsPage::OnKillActive() {
    // UpdateData fails on text that is not a number, which keeps the page active before any range
    // check.
    if (!UpdateData(TRUE))
        return FALSE;
    // Called directly to pick up the slider's position; the arguments are unused by OnHScroll.
    OnHScroll(0, 0, nullptr);
    // Fields are checked in order, so only the first out-of-range one is reported and focused.
    if (m_nNormalColumns < kMinColumns || m_nNormalColumns > kMaxColumns)
        return RefuseField(IDC_NORMAL_COLUMNS, kMinColumns, kMaxColumns);
    if (m_nWideColumns < kMinColumns || m_nWideColumns > kMaxColumns)
        return RefuseField(IDC_WIDE_COLUMNS, kMinColumns, kMaxColumns);
    if (m_nLines < kMinLines || m_nLines > kMaxLines)
        return RefuseField(IDC_LINES, kMinLines, kMaxLines);
    if (m_nScrollback < kMinScrollback || m_nScrollback > kMaxScrollback)
        return RefuseField(IDC_SCROLLBACK, kMinScrollback, kMaxScrollback);
    return CHelpPropertyPage::OnKillActive();
}

} // namespace qrt::term::options
