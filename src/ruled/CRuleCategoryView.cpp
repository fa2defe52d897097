// The rule category tree.
#include "ruled/CRuleCategoryView.h"

#include "platform/ui/AfxMessageBox.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CdlgPageName.h"

IMPLEMENT_DYNCREATE(CRuleCategoryView, CView)

namespace {

constexpr UINT kTreeId = 1;

struct Category {
    UINT text;
    int image;
    int code;
};
// Each row holds a string id, an index into the pictures FillImages adds (0 root to 4
// non-conditional), and the code stored as the tree item's data, which later lookups compare
// against.
const Category kCommonCategories[] = {
    {IDS_NON_CONDITIONAL_BEFORE, 4, CATEGORY_NON_CONDITIONAL_BEFORE},
    {IDS_CONDITIONAL_BEFORE, 3, CATEGORY_CONDITIONAL_BEFORE},
    {IDS_PAGE_SWITCHING, 2, CATEGORY_PAGE_SWITCHING},
    {IDS_NON_CONDITIONAL_AFTER, 4, CATEGORY_NON_CONDITIONAL_AFTER},
    {IDS_CONDITIONAL_AFTER, 3, CATEGORY_CONDITIONAL_AFTER},
};
const Category kPageCategories[] = {
    {IDS_NON_CONDITIONAL, 4, CATEGORY_PAGE_NON_CONDITIONAL},
    {IDS_CONDITIONAL, 3, CATEGORY_PAGE_CONDITIONAL},
};

// The tree's pictures, 16 pixels wide: root, page, page switching, conditional, non-conditional.
void FillImages(CImageList& images) {
    // Five pictures are added in the order of the colours, so each colour's position is the image
    // index the category tables use.
    images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
    const COLORREF colours[] = {RGB(0, 96, 192), RGB(192, 128, 0), RGB(160, 32, 32), RGB(0, 128, 64),
                                RGB(96, 96, 96)};
    for (COLORREF colour : colours) {
        CBitmap bitmap;
        bitmap.CreateBitmap(16, 16, 1, 32, nullptr);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        // The whole square is first filled with the mask colour, which Add makes transparent,
        // leaving a coloured 12 by 12 block with a clear 2-pixel border.
        dc.FillSolidRect(0, 0, 16, 16, RGB(255, 0, 255));
        dc.FillSolidRect(2, 2, 12, 12, colour);
        dc.SelectObject(old);
        images.Add(&bitmap, RGB(255, 0, 255));
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CRuleCategoryView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CRuleCategoryView::CRuleCategoryView() = default;
CRuleCategoryView::~CRuleCategoryView() = default;

CRulesEditorDoc* CRuleCategoryView::GetDocument() const {
    return dynamic_cast<CRulesEditorDoc*>(m_pDocument);
}

int CRuleCategoryView::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    // The tree starts at the view's creation size, and OnSize keeps it filling the view
    // afterwards.
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                           TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
                       RECT{0, 0, cs->cx, cs->cy}, this, kTreeId))
        return -1;
    FillImages(m_images);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    return 0;
}

// The pane's keys are the tree's (F6 gives the focus to the pane).
void CRuleCategoryView::OnSetFocus(CWnd*) {
    if (m_tree.m_hWnd)
        m_tree.SetFocus();
}

void CRuleCategoryView::OnSize(UINT, int cx, int cy) {
    if (m_tree.m_hWnd)
        m_tree.MoveWindow(0, 0, cx, cy);
}

void CRuleCategoryView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    RebuildTree();
}

// REMEMBER copies the document's current code and page title into the view, and RESTORE selects
// that item again after the tree has changed.
void CRuleCategoryView::OnUpdate(CView*, LPARAM hint, CObject*) {
    CRulesEditorDoc* document = GetDocument();
    switch (hint) {
    case HINT_RELOAD:
        RebuildTree();
        break;
    case HINT_ADD_PAGE:
        OnAddPage();
        break;
    case HINT_DELETE_PAGE:
        OnDeletePage();
        break;
    case HINT_REMEMBER_TREE_SELECTION:
        if (document) {
            m_nRememberedCode = document->m_nSelection;
            m_strRememberedPage = document->m_strSelectedPage;
        }
        break;
    case HINT_RESTORE_TREE_SELECTION:
        RestoreTreeSelection();
        break;
    default:
        break;
    }
}

// Only TVN_SELCHANGED from the tree is handled here. While m_bUpdating is set during a rebuild,
// the selection changes that DeleteAllItems and InsertItem cause never reach the document.
BOOL CRuleCategoryView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->idFrom != kTreeId || header->code != TVN_SELCHANGED)
        return CView::OnNotify(wParam, lParam, result);
    *result = 0;
    if (m_bUpdating)
        return TRUE;
    const HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem;
    CRulesEditorDoc* document = GetDocument();
    if (!item || !document)
        return TRUE;
    // Codes below 0x10 name the item's own text as the page, and higher codes take their parent's
    // text. For example, "Conditional" under the page node "Login" gives the page "Login".
    const int code = static_cast<int>(m_tree.GetItemData(item));
    const CString page =
        code < 0x10 ? m_tree.GetItemText(item) : m_tree.GetItemText(m_tree.GetParentItem(item));
    // m_bNoStore and m_bKeepRules are one-shot. A caller sets them just before SelectItem, they
    // travel into this one SetSelection call, and they are cleared afterwards.
    document->SetSelection(code, page, m_bNoStore, m_bKeepRules);
    m_bNoStore = FALSE;
    m_bKeepRules = FALSE;
    return TRUE;
}

void CRuleCategoryView::AddCategoryItems(HTREEITEM root) {
    for (const Category& category : kCommonCategories)
        m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                          RulesEditorString(category.text).c_str(), category.image, category.image, 0, 0,
                          category.code, root, TVI_LAST);
}

// Does nothing until both the document and the tree window exist. Pages are read from index 1, so
// entry 0 of m_rules.Pages never gets a node.
void CRuleCategoryView::RebuildTree() {
    CRulesEditorDoc* document = GetDocument();
    if (!document || !m_tree.m_hWnd)
        return;
    m_bUpdating = TRUE;
    m_tree.DeleteAllItems();
    const HTREEITEM root = m_tree.InsertItem(
        TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN,
        RulesEditorString(IDS_COMMON_RULES).c_str(), 0, 0, 0, 0, CATEGORY_ROOT, TVI_ROOT, TVI_LAST);
    AddCategoryItems(root);
    m_tree.Expand(root, TVE_EXPAND);
    // All titles are read out before any node is inserted, because InsertPageNode calls back into
    // the document through AddPage.
    std::vector<CString> titles;
    for (std::size_t page = 1; page < document->m_rules.Pages.size(); ++page)
        titles.push_back(document->m_rules.Pages[page]->GetPageTitle());
    for (const CString& title : titles)
        InsertPageNode(title);
    m_bUpdating = FALSE;
    // The flags are set before SelectItem, so the notification it raises passes them to
    // SetSelection.
    m_bNoStore = TRUE;
    m_bKeepRules = TRUE;
    const HTREEITEM first = m_tree.GetChildItem(root);
    m_tree.EnsureVisible(first);
    m_tree.SelectItem(first);
    // The tree reports a selection only when it changed; a document reloaded on the same item still
    // needs its first selection.
    if (document->m_nSelection != CATEGORY_NON_CONDITIONAL_BEFORE)
        document->SetSelection(CATEGORY_NON_CONDITIONAL_BEFORE, CString(), TRUE, TRUE);
    m_bNoStore = FALSE;
    m_bKeepRules = FALSE;
}

// A page node uses picture 1 and the code CATEGORY_PAGE, and gets the two page categories as
// expanded children. If the node cannot be inserted, null is returned, no children are added and
// AddPage is never called.
HTREEITEM CRuleCategoryView::InsertPageNode(const CString& title) {
    const HTREEITEM node =
        m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN,
                          title.c_str(), 1, 1, 0, 0, CATEGORY_PAGE, TVI_ROOT, TVI_LAST);
    if (!node)
        return nullptr;
    for (const Category& category : kPageCategories)
        m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                          RulesEditorString(category.text).c_str(), category.image, category.image, 0, 0,
                          category.code, node, TVI_LAST);
    m_tree.Expand(node, TVE_EXPAND);
    if (CRulesEditorDoc* document = GetDocument())
        document->AddPage(title);
    return node;
}

HTREEITEM CRuleCategoryView::FindTopLevel(const CString& text) const {
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        if (m_tree.GetItemText(item) == text)
            return item;
    return nullptr;
}

// Looks only at direct children of parent and matches by item data, not by text.
HTREEITEM CRuleCategoryView::FindChild(HTREEITEM parent, int code) const {
    for (HTREEITEM item = m_tree.GetChildItem(parent); item; item = m_tree.GetNextSiblingItem(item))
        if (static_cast<int>(m_tree.GetItemData(item)) == code)
            return item;
    return nullptr;
}

// A code with a non-zero low nibble is looked up as a page node by its title; otherwise the
// "Common Rules" root is used. Codes from 0x10 up then select that child. SelectItem raises the
// usual notification with the flags clear, so the document reacts as it would to a click.
BOOL CRuleCategoryView::SelectCategory(int code, const CString& pageTitle) {
    HTREEITEM item = (code & 0x0F) ? FindTopLevel(pageTitle) : m_tree.GetRootItem();
    if (item && code >= 0x10)
        item = FindChild(item, code);
    if (!item)
        return FALSE;
    m_tree.EnsureVisible(item);
    return m_tree.SelectItem(item);
}

// The dialog reopens after each duplicate-title warning. Cancel ends the loop with nothing
// changed, and a new page is selected at its first category and marks the document modified.
void CRuleCategoryView::OnAddPage() {
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return;
    CdlgPageName dialog(this);
    while (dialog.DoModal() == IDOK) {
        if (FindTopLevel(dialog.m_strPageName)) {
            AfxMessageBox(RulesEditorString(IDS_PAGE_EXISTS), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        const HTREEITEM node = InsertPageNode(dialog.m_strPageName);
        if (const HTREEITEM first = node ? m_tree.GetChildItem(node) : nullptr) {
            m_tree.EnsureVisible(first);
            m_tree.SelectItem(first);
        }
        document->SetModifiedFlag(TRUE);
        return;
    }
}

// Works on the page the document has selected, after a Yes answer. m_bNoStore is held across
// DeleteItem because removing the selected node moves the selection and raises a notification.
void CRuleCategoryView::OnDeletePage() {
    CRulesEditorDoc* document = GetDocument();
    if (!document || AfxMessageBox(RulesEditorString(IDS_DELETE_PAGE), MB_YESNO) != IDYES)
        return;
    const CString title = document->m_strSelectedPage;
    m_bNoStore = TRUE;
    if (const HTREEITEM node = FindTopLevel(title))
        m_tree.DeleteItem(node);
    m_bNoStore = FALSE;
    // Both rule subtypes are cleared for operations 0 and 3 of this page before the page itself is
    // removed and the switching rules are checked.
    for (int subType : {RULE_SUBTYPE_CONDITIONAL, RULE_SUBTYPE_NON_CONDITIONAL})
        for (int operation : {0, 3})
            document->m_rules.ClearRules(RULE_TYPE_ON_PAGE, subType, operation, title);
    document->RemovePage(title);
    document->CheckSwitchingRules();
    document->SetModifiedFlag(TRUE);
}

// Uses the same lookup as SelectCategory, but with the remembered code and page and with both
// flags set. If the remembered page no longer exists, the tree is left as it is.
void CRuleCategoryView::RestoreTreeSelection() {
    HTREEITEM item = (m_nRememberedCode & 0x0F) ? FindTopLevel(m_strRememberedPage) : m_tree.GetRootItem();
    if (item && m_nRememberedCode >= 0x10)
        item = FindChild(item, m_nRememberedCode);
    if (!item)
        return;
    m_bNoStore = TRUE;
    m_bKeepRules = TRUE;
    m_tree.EnsureVisible(item);
    m_tree.SelectItem(item);
    m_bNoStore = FALSE;
    m_bKeepRules = FALSE;
}
