// The base of the component configuration files dialog.
#include "utils/CdlgFileComponents.h"

#include "platform/Resources.h"
#include "platform/ui/DataExchange.h"

namespace {
constexpr COLORREF kTransparent = 0x00FF00FF;
}

BEGIN_MESSAGE_MAP(CdlgFileComponents, CHelpDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnSelchangedTreeComponent)
ON_BN_CLICKED(IDC_OPEN, OnOpen)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_SAVE_AS, OnSaveAs)
ON_BN_CLICKED(IDC_EMBED, OnEmbed)
END_MESSAGE_MAP()

CdlgFileComponents::CdlgFileComponents(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {
    m_images.Create(static_cast<UINT>(IDB_LOCATIONS), 16, 16, kTransparent);
}

void CdlgFileComponents::ComponentInfo(str_Component* components, UINT count) {
    m_pComponents = components;
    m_nComponents = count;
}

void CdlgFileComponents::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TREE, m_treeComponents);
    DDX_Text(dx, IDC_MAIN_FILE, m_strMainFile);
}

BOOL CdlgFileComponents::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    m_treeComponents.SetImageList(&m_images, TVSIL_NORMAL);
    return TRUE;
}

void CdlgFileComponents::EnableOptions(UINT) {}

int CdlgFileComponents::GetImageIndex(UINT) {
    return 0;
}

CString CdlgFileComponents::ComponentTitle(UINT component) const {
    if (!m_pComponents || component >= m_nComponents)
        return CString();
    const str_Component& entry = m_pComponents[component];
    CString title = LoadResourceString(nullptr, entry.nameId);
    if (entry.detail)
        title += CString(" - ") + entry.detail;
    return title;
}

void CdlgFileComponents::OnSelchangedTreeComponent(NMHDR* header, LRESULT* result) {
    const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
    m_hSelected = change->itemNew.hItem;
    m_nSelected = static_cast<UINT>(m_treeComponents.GetItemData(m_hSelected));
    EnableOptions(m_nSelected);
    *result = 0;
}

void CdlgFileComponents::OnOpen() {}
void CdlgFileComponents::OnSave() {}
void CdlgFileComponents::OnSaveAs() {}
void CdlgFileComponents::OnEmbed() {}

void CdlgFileComponents::OnOK() {
    EndDialog(m_bChanged ? IDOK : IDCANCEL);
}
