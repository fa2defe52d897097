// The appearance image dialog (see CdlgFaceliftingImage.h).
#include "rules/CdlgFaceliftingImage.h"

#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "rules/RuleDialogSupport.h"
#include "rules/RulesResources.h"
#include "utils/CHintsDlg.h"

namespace {

struct Choice {
    UINT stringId;
    int value;
};
const Choice kPlacements[] = {{IDS_PLACEMENT_FOREGROUND, 1}, {IDS_PLACEMENT_BACKGROUND, 0}};
const Choice kStyles[] = {{IDS_IMAGE_STRETCH, 0},
                          {IDS_IMAGE_TILE_SCROLL, 1},
                          {IDS_IMAGE_TILE_NO_SCROLL, 3},
                          {IDS_IMAGE_TILE_CELL, 2}};

template <std::size_t N> void Fill(CComboBox* list, const Choice (&choices)[N], int current) {
    for (const Choice& choice : choices) {
        int index = list->AddString(LoadResourceString(nullptr, choice.stringId).c_str());
        list->SetItemData(index, static_cast<DWORD_PTR>(choice.value));
    }
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == current)
            list->SetCurSel(i);
}

int SelectedValue(const CComboBox* list, int fallback) {
    int index = list->GetCurSel();
    return index < 0 ? fallback : static_cast<int>(list->GetItemData(index));
}

} // namespace

BEGIN_MESSAGE_MAP(CdlgFaceliftingImage, CHelpDialog)
ON_CBN_SELCHANGE(IDC_IMAGE_PLACEMENT, OnSelchangePlacement)
ON_CBN_SELCHANGE(IDC_IMAGE_STYLE, OnSelchangeStyle)
ON_BN_CLICKED(IDC_IMAGE_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_IMAGE_PARAMETER, OnParameter)
END_MESSAGE_MAP()

CdlgFaceliftingImage::CdlgFaceliftingImage(CWnd* parent, BOOL parametersAllowed)
    : CHelpDialog(static_cast<UINT>(IDD_IMAGE), parent), m_bParametersAllowed(parametersAllowed) {}

void CdlgFaceliftingImage::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_IMAGE_FILE, m_strFilename);
}

BOOL CdlgFaceliftingImage::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    Fill(static_cast<CComboBox*>(GetDlgItem(IDC_IMAGE_PLACEMENT)), kPlacements, m_nPlacement);
    Fill(static_cast<CComboBox*>(GetDlgItem(IDC_IMAGE_STYLE)), kStyles, m_nStyle);
    GetDlgItem(IDC_IMAGE_PARAMETER)->ShowWindow(m_bParametersAllowed ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CdlgFaceliftingImage::OnSelchangePlacement() {
    m_nPlacement = SelectedValue(static_cast<CComboBox*>(GetDlgItem(IDC_IMAGE_PLACEMENT)), m_nPlacement);
}

void CdlgFaceliftingImage::OnSelchangeStyle() {
    m_nStyle = SelectedValue(static_cast<CComboBox*>(GetDlgItem(IDC_IMAGE_STYLE)), m_nStyle);
}

void CdlgFaceliftingImage::OnBrowse() {
    CFileDialog browse(TRUE, LoadResourceString(nullptr, IDS_BITMAP_FILE_EXTENSION).c_str(),
                       GetDlgItemTextString(IDC_IMAGE_FILE).c_str(), OFN_HIDEREADONLY,
                       LoadResourceString(nullptr, IDS_BITMAP_FILE_FILTER).c_str(), this);
    if (browse.DoModal() == IDOK)
        SetDlgItemText(IDC_IMAGE_FILE, browse.GetPathName());
}

void CdlgFaceliftingImage::OnParameter() {
    qrt::rules::InsertParameterToken(this, IDC_IMAGE_FILE);
}

void CdlgFaceliftingImage::OnOK() {
    m_nStyle = SelectedValue(static_cast<CComboBox*>(GetDlgItem(IDC_IMAGE_STYLE)), m_nStyle);
    // Stretched and unscrolled tiles are drawn for the whole area, which a scroll breaks up.
    if (m_nStyle == 0 || m_nStyle == 3)
        HintUser(IDS_HINT_IMAGE_SCROLL);
    CHelpDialog::OnOK();
}
