// The base of the component files dialog (see CdlgFileComponents.h).
#include "utils/CdlgFileComponents.h"

#include "platform/Resources.h"
#include "platform/ui/DataExchange.h"

namespace {
constexpr int IDC_MAIN_FILE = 22314;
constexpr int IDC_COMPONENT_TREE = 22130;
constexpr int IDC_OPEN = 22316;
constexpr int IDC_SAVE = 22317;
constexpr int IDC_SAVE_AS = 22318;
constexpr int IDC_EMBED = 22319;
constexpr COLORREF kTransparent = 0x00FF00FF;
} // namespace

BEGIN_MESSAGE_MAP(CdlgFileComponents, CHelpDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_COMPONENT_TREE, OnSelchangedTreeComponent)
ON_BN_CLICKED(IDC_OPEN, OnOpenComponent)
ON_BN_CLICKED(IDC_SAVE, OnSaveComponent)
ON_BN_CLICKED(IDC_SAVE_AS, OnSaveComponentAs)
ON_BN_CLICKED(IDC_EMBED, OnEmbedComponent)
END_MESSAGE_MAP()

CdlgFileComponents::CdlgFileComponents(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {
    // Images are 16 by 16, and pixels of kTransparent are left out.
    m_imageList.Create(IDB_COMPONENTS, 16, 16, kTransparent);
}

void CdlgFileComponents::ComponentInfo(str_Component* components, UINT count) {
    m_pComponents = components;
    // A null table counts as empty, so ComponentTitle rejects every index.
    m_nComponents = components ? count : 0;
}

void CdlgFileComponents::EnableOptions(UINT) {}

int CdlgFileComponents::GetImageIndex(UINT) {
    return 0;
}

void CdlgFileComponents::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMPONENT_TREE, m_treeComponents);
    DDX_Text(dx, IDC_MAIN_FILE, m_strMainFile);
}

BOOL CdlgFileComponents::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    m_treeComponents.SetImageList(&m_imageList, TVSIL_NORMAL);
    return TRUE;
}

CString CdlgFileComponents::ComponentTitle(UINT component) const {
    // An index past the table gives an empty title rather than reading outside the table.
    if (!m_pComponents || component >= m_nComponents)
        return {};
    const str_Component& entry = m_pComponents[component];
    CString title = LoadResourceString(nullptr, entry.nNameID);
    // For example, a detail of "a.cfg" turns a title "Rules" into "Rules - a.cfg".
    if (entry.pszDetail)
        title += CString(" - ") + entry.pszDetail;
    return title;
}

void CdlgFileComponents::OnSelchangedTreeComponent(NMHDR* header, LRESULT* result) {
    const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
    // The item data is taken as the component index. When the new item is null, m_nSelected keeps
    // its old value and EnableOptions is not called.
    m_hSelected = change->itemNew.hItem;
    if (m_hSelected) {
        m_nSelected = static_cast<UINT>(m_treeComponents.GetItemData(m_hSelected));
        EnableOptions(m_nSelected);
    }
    if (result)
        *result = 0;
}

void CdlgFileComponents::OnOK() {
    // Closing reports IDOK only when a derived class set m_bChanged, so callers can tell whether
    // anything was saved.
    EndDialog(m_bChanged ? IDOK : IDCANCEL);
}
