// The advanced options tree.
#include "utils/CAdvancedOptions.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Resources.h"
#include "platform/ui/KeyCodes.h"

IMPLEMENT_DYNCREATE(CAdvancedOptions, CObject)

CAdvancedOptions::CAdvancedOptions() = default;

CAdvancedOptions* CAdvancedOptions::CreateInstance() {
    return nullptr;
}

CAdvancedOptions* CAdvancedOptions::CreateCopy() {
    return nullptr;
}

void CAdvancedOptions::Copy(const CAdvancedOptions&) {}

CAdvancedOptionsEngine::CAdvancedOptionsEngine() {
    m_insert.hParent = TVI_ROOT;
    m_insert.hInsertAfter = TVI_LAST;
    m_insert.item.mask = TVIF_TEXT | TVIF_PARAM;
}

CAdvancedOptionsEngine::~CAdvancedOptionsEngine() = default;

void CAdvancedOptionsEngine::InitImageList() {
    // Magenta is transparent in the pictures.
    static const UINT bitmaps[] = {22334, 22333, 22339, 22332, 22338, 22337, 22335};
    m_imageList.Create(16, 15, ILC_COLOR8 | ILC_MASK, 0, 20);
    for (UINT id : bitmaps) {
        CBitmap bitmap;
        if (bitmap.LoadBitmap(id))
            m_imageList.Add(&bitmap, RGB(255, 0, 255));
    }
}

void CAdvancedOptionsEngine::Initialize(CTreeCtrl* tree) {
    m_pTree = tree;
    InitImageList();
    m_pTree->SetImageList(&m_imageList, TVSIL_NORMAL);
    m_helpWindow.Create(nullptr, "ContextHelpWindow", WS_CHILD, RECT{0, 1, 0, 1}, m_pTree, kHelpWindowId);
}

void CAdvancedOptionsEngine::AddAdvancedSection(UINT stringId, int image) {
    auto* record = new CAdvancedOptions;
    record->m_strLabel = LoadResourceString(nullptr, stringId);
    record->m_nStringId = stringId;
    record->m_nKind = CAdvancedOptions::kindSection;
    TVINSERTSTRUCT insert = m_insert;
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = record->m_strLabel.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    // Following switches go below this section.
    m_insert.hParent = m_pTree->InsertItem(&insert);
}

void CAdvancedOptionsEngine::AddAdvancedOption(DWORD* variable, UINT stringId, ...) {
    auto* record = new CAdvancedOptions;
    CString format = LoadResourceString(nullptr, stringId);
    char label[512];
    va_list arguments;
    va_start(arguments, stringId);
    std::vsnprintf(label, sizeof label, format.c_str(), arguments);
    va_end(arguments);
    record->m_strLabel = label;
    record->m_nStringId = stringId;
    record->m_pVariable = variable;
    record->m_nValue = variable ? static_cast<LONG>(*variable) : 0;
    record->m_nKind = CAdvancedOptions::kindSwitch;
    TVINSERTSTRUCT insert = m_insert;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = record->m_strLabel.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    insert.item.iImage = record->m_nValue ? imageTicked : imageEmpty;
    insert.item.iSelectedImage = insert.item.iImage;
    m_pTree->InsertItem(&insert);
}

void CAdvancedOptionsEngine::ExpandChildrenObjects(HTREEITEM item) {
    // Children before their parents.
    for (HTREEITEM child = m_pTree->GetChildItem(item); child; child = m_pTree->GetNextSiblingItem(child))
        if (m_pTree->ItemHasChildren(child))
            ExpandChildrenObjects(child);
    m_pTree->Expand(item, TVE_EXPAND);
}

void CAdvancedOptionsEngine::AddingFinished() {
    for (HTREEITEM root = m_pTree->GetRootItem(); root; root = m_pTree->GetNextSiblingItem(root))
        ExpandChildrenObjects(root);
    m_bAddingFinished = TRUE;
}

void CAdvancedOptionsEngine::UpdateCheckBoxImage(HTREEITEM item, LONG value) {
    int image = value ? imageTicked : imageEmpty;
    m_pTree->SetItemImage(item, image, image);
}

CAdvancedOptions* CAdvancedOptionsEngine::RecordOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CAdvancedOptions*>(m_pTree->GetItemData(item)) : nullptr;
}

HTREEITEM CAdvancedOptionsEngine::NodeUnderPointer() const {
    // The pointer relative to the tree window's outer rectangle.
    POINT point;
    ::GetCursorPos(&point);
    RECT outer;
    m_pTree->GetWindowRect(&outer);
    point.x -= outer.left;
    point.y -= outer.top;
    return m_pTree->HitTest(point);
}

void CAdvancedOptionsEngine::OnClickAdvancedOptionsTree(NMHDR*, LRESULT* result) {
    HTREEITEM item = NodeUnderPointer();
    CAdvancedOptions* record = RecordOf(item);
    if (record && record->m_nKind == CAdvancedOptions::kindSwitch) {
        record->m_nValue = !record->m_nValue;
        UpdateCheckBoxImage(item, record->m_nValue);
    }
    if (result)
        *result = 0;
}

void CAdvancedOptionsEngine::OnKeyDownAdvancedOptionsTree(NMHDR* header, LRESULT* result) {
    const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(header);
    if (key && key->wVKey == VK_SPACE) {
        const HTREEITEM item = m_pTree->GetSelectedItem();
        CAdvancedOptions* record = RecordOf(item);
        if (record && record->m_nKind == CAdvancedOptions::kindSwitch) {
            record->m_nValue = !record->m_nValue;
            UpdateCheckBoxImage(item, record->m_nValue);
        }
    }
    if (result)
        *result = 0;
}

template <class Visit> void CAdvancedOptionsEngine::Walk(HTREEITEM first, const Visit& visit) {
    for (HTREEITEM item = first; item;) {
        HTREEITEM next = m_pTree->GetNextSiblingItem(item);
        CAdvancedOptions* record = RecordOf(item);
        if (record && record->m_nKind == CAdvancedOptions::kindSection)
            if (HTREEITEM child = m_pTree->GetChildItem(item))
                Walk(child, visit);
        if (record)
            visit(item, record);
        item = next;
    }
}

void CAdvancedOptionsEngine::UpdateValuesFromTree(HTREEITEM first) {
    Walk(first, [](HTREEITEM, CAdvancedOptions* record) {
        if (record->m_nKind == CAdvancedOptions::kindSwitch && record->m_pVariable)
            *record->m_pVariable = static_cast<DWORD>(record->m_nValue);
    });
}

void CAdvancedOptionsEngine::UpdateTreeFromValues(HTREEITEM first) {
    Walk(first, [this](HTREEITEM item, CAdvancedOptions* record) {
        if (record->m_nKind != CAdvancedOptions::kindSwitch || !record->m_pVariable)
            return;
        record->m_nValue = static_cast<LONG>(*record->m_pVariable);
        UpdateCheckBoxImage(item, record->m_nValue);
    });
}

void CAdvancedOptionsEngine::DeleteAllChildren(HTREEITEM first) {
    // The items keep no pointer to a deleted record, so a later walk skips them.
    Walk(first, [this](HTREEITEM item, CAdvancedOptions* record) {
        m_pTree->SetItemData(item, 0);
        delete record;
    });
}

LRESULT CAdvancedOptionsEngine::OnHelp(WPARAM, LPHELPINFO info) {
    CAdvancedOptions* record = RecordOf(NodeUnderPointer());
    if (!record || !info)
        return 0;
    UINT id = record->m_nKind == CAdvancedOptions::kindSection ? kSectionHelpId : record->m_nStringId;
    m_helpWindow.SetDlgCtrlID(static_cast<int>(id));
    info->iCtrlId = static_cast<int>(id);
    info->hItemHandle = m_helpWindow.m_hWnd;
    return 0;
}
