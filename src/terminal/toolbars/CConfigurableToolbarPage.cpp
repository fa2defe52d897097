// The toolbar configuration page and the entry-kind dialog.
#include "terminal/toolbars/CConfigurableToolbarPage.h"

#include <algorithm>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/toolbars/CToolbarSelectImage.h"
#include "terminal/toolbars/ToolbarImages.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::toolbars;

namespace {

// The left edge of an item's label below which a double click means its picture.
constexpr int kPictureEdge = 38;

// The default picture folder for new entries. "Toolbar" is appended to the installation directory
// with no separator added.
CString InstallationToolbarFolder() {
    CString folder;
    GetInstallationDirectory(&folder);
    return folder + "Toolbar";
}

// A separator shows the page's separator text in the list; every other entry shows its title.
CString ItemLabel(const CceBase& entry) {
    return dynamic_cast<const CceMenuSeparator*>(&entry) ? ToolbarText(IDS_SEPARATOR)
                                                         : CString(entry.GetTitle());
}

} // namespace

// ---------------------------------------------------------------- CPopupMenuType

BEGIN_MESSAGE_MAP(CPopupMenuType, CHelpDialog)
ON_LBN_DBLCLK(IDC_TYPE_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CPopupMenuType::CPopupMenuType(CWnd* parent, UINT ownerTemplate)
    : CHelpDialog(static_cast<UINT>(IDD_POPUP_MENU_TYPE), parent), m_nOwnerTemplate(ownerTemplate) {
    // The template handle from ToolbarTemplate replaces the one the base constructor chose.
    m_lpDialogTemplate = ToolbarTemplate(IDD_POPUP_MENU_TYPE);
}

BOOL CPopupMenuType::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // The caption depends on which page opened the dialog, given as ownerTemplate.
    SetWindowText(
        ToolbarText(m_nOwnerTemplate == IDD_TOOLBAR_PAGE ? IDS_TOOLBAR_TYPE : IDS_POPUP_MENU_TYPE).c_str());
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TYPE_LIST))) {
        // OnAdd maps the chosen text back to an entry kind by comparing it with these same
        // strings.
        for (UINT id : {IDS_ACTION_AS, IDS_SEND_SEQUENCE, IDS_PLAY_SCRIPT})
            list->AddString(ToolbarText(id).c_str());
        list->SetCurSel(0);
    }
    return TRUE;
}

// m_strChosen is set only when a row is selected; otherwise it keeps its earlier value.
void CPopupMenuType::OnOK() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TYPE_LIST));
    const int selected = list ? list->GetCurSel() : -1;
    if (selected >= 0)
        list->GetText(selected, m_strChosen);
    CHelpDialog::OnOK();
}

void CPopupMenuType::OnDoubleClick() {
    OnOK();
}

// ---------------------------------------------------------------- the page

IMPLEMENT_DYNAMIC(CConfigurableToolbarPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CConfigurableToolbarPage, CHelpPropertyPage)
ON_BN_CLICKED(IDC_TOOLBAR_ADD, OnAdd)
ON_BN_CLICKED(IDC_TOOLBAR_ADD_SEPARATOR, OnAddSeparator)
ON_BN_CLICKED(IDC_TOOLBAR_CONFIGURE, OnConfigure)
ON_BN_CLICKED(IDC_TOOLBAR_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_TOOLBAR_UP, OnUp)
ON_BN_CLICKED(IDC_TOOLBAR_DOWN, OnDown)
ON_BN_CLICKED(IDC_TOOLBAR_BUTTON, OnButton)
ON_NOTIFY(TVN_SELCHANGED, IDC_TOOLBAR_TREE, OnSelectionChanged)
ON_NOTIFY(NM_DBLCLK, IDC_TOOLBAR_TREE, OnDoubleClick)
END_MESSAGE_MAP()

CConfigurableToolbarPage::CConfigurableToolbarPage(CMenuCustomData* toolbar)
    : CHelpPropertyPage(static_cast<UINT>(IDD_TOOLBAR_PAGE), 0), m_pToolbar(toolbar) {
    m_lpDialogTemplate = ToolbarTemplate(IDD_TOOLBAR_PAGE);
    // An empty file name shows the untitled text. The embedded flag read here decides, in
    // StoreTree, whether the file name is kept or cleared.
    m_strFileName =
        *toolbar->GetFileName() ? CString(toolbar->GetFileName()) : ToolbarText(IDS_UNTITLED_TOOLBAR);
    m_strImageFolder = InstallationToolbarFolder();
    m_bKeptInSession = toolbar->GetIfFileEmbedded();
}

CConfigurableToolbarPage::CConfigurableToolbarPage(CZnltermDoc* document)
    : CConfigurableToolbarPage(&document->GetConfigToolbar()) {
    m_pDocument = document;
}

CConfigurableToolbarPage::~CConfigurableToolbarPage() = default;

void CConfigurableToolbarPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TOOLBAR_TREE, m_tree);
    DDX_Text(dx, IDC_TOOLBAR_TITLE, m_strTitle);
}

BOOL CConfigurableToolbarPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // The list is remade on every initialisation, so pictures from an earlier showing do not pile
    // up.
    m_images.DeleteImageList();
    m_images.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    FillTree();
    m_strTitle = m_pToolbar->GetName();
    // OnOK and ApplyConfigurableToolbarPage act only once this is set.
    m_bShown = TRUE;
    UpdateData(FALSE);
    return TRUE;
}

// Each item's data is a raw pointer to a copy owned by m_copies.
CceBase* CConfigurableToolbarPage::EntryOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CceBase*>(m_tree.GetItemData(item)) : nullptr;
}

void CConfigurableToolbarPage::DeleteCopies() {
    // The tree items go first because they point into m_copies.
    if (m_tree.m_hWnd)
        m_tree.DeleteAllItems();
    m_copies.clear();
}

HTREEITEM CConfigurableToolbarPage::InsertEntry(std::unique_ptr<CceBase> entry, HTREEITEM after) {
    const HTREEITEM item = m_tree.InsertItem(ItemLabel(*entry).c_str(), TVI_ROOT, after ? after : TVI_LAST);
    // The pointer is taken before the unique_ptr moves into m_copies; the move leaves the object
    // where it is, so the pointer stays valid.
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(entry.get()));
    m_copies.push_back(std::move(entry));
    AddItemImage(*m_copies.back(), item);
    return item;
}

// Edits touch only copies, made with CreateInstance and Copy, until OK stores them. A parent entry
// goes at the root; any other entry goes under the last parent before it, or at the root when
// there is none yet. So A(parent), b, c, D(parent), e gives A{b, c} and D{e}.
void CConfigurableToolbarPage::FillTree() {
    DeleteCopies();
    HTREEITEM lastParent = nullptr;
    HTREEITEM last = nullptr;
    for (const auto& source : m_pToolbar->GetUserEntries()) {
        std::unique_ptr<CceBase> copy(source->CreateInstance());
        // An entry that makes no instance is left out of the page.
        if (!copy)
            continue;
        copy->Copy(*source);
        const BOOL parent = copy->IsParent();
        const HTREEITEM under = parent || !lastParent ? TVI_ROOT : lastParent;
        last = m_tree.InsertItem(ItemLabel(*copy).c_str(), under, TVI_LAST);
        m_tree.SetItemData(last, reinterpret_cast<DWORD_PTR>(copy.get()));
        m_copies.push_back(std::move(copy));
        AddItemImage(*m_copies.back(), last);
        if (parent)
            lastParent = last;
    }
    if (last)
        m_tree.SelectItem(last);
    UpdateButtons();
}

// Every call appends a new picture to the list. When none can be made (result below 0), the item
// keeps its old image.
void CConfigurableToolbarPage::AddItemImage(const CceBase& entry, HTREEITEM item) {
    const int image = dynamic_cast<const CceMenuSeparator*>(&entry)
                          ? AddProgramPicture(m_images, IDB_SEPARATOR)
                          : AddEntryPicture(m_images, entry);
    if (image >= 0)
        m_tree.SetItemImage(item, image, image);
}

// Up needs a previous sibling; Down needs a next sibling or a parent.
void CConfigurableToolbarPage::UpdateButtons() {
    const HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    const CceBase* entry = EntryOf(item);
    const BOOL configurable = entry && entry->IsConfigureable();
    const auto enable = [this](int id, BOOL on) {
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(on);
    };
    enable(IDC_TOOLBAR_CONFIGURE, configurable);
    enable(IDC_TOOLBAR_BUTTON, configurable);
    enable(IDC_TOOLBAR_REMOVE, item != nullptr);
    enable(IDC_TOOLBAR_UP, item && m_tree.GetPrevSiblingItem(item));
    enable(IDC_TOOLBAR_DOWN, item && (m_tree.GetNextSiblingItem(item) || m_tree.GetParentItem(item)));
    enable(IDC_TOOLBAR_ADD, TRUE);
    enable(IDC_TOOLBAR_ADD_SEPARATOR, TRUE);
}

BOOL CConfigurableToolbarPage::LimitReached() {
    // A limit of zero or less on the toolbar falls back to the number of toolbar commands. The
    // count includes child items.
    const int limit = m_pToolbar->GetEntryLimit() > 0 ? m_pToolbar->GetEntryLimit()
                                                      : static_cast<int>(kToolbarCommandCount);
    if (static_cast<int>(m_tree.GetCount()) < limit)
        return FALSE;
    CString text = ToolbarText(IDS_MAXIMUM_REACHED);
    text.replace(text.find("%1"), 2, std::to_string(limit));
    AfxMessageBox(text.c_str(), MB_OK);
    return TRUE;
}

// A new entry is added only when its own configure dialog returns TRUE. It goes in after the
// selected item, and its picture dialog then opens at once.
void CConfigurableToolbarPage::OnAdd() {
    if (LimitReached())
        return;
    CPopupMenuType type(this, IDD_TOOLBAR_PAGE);
    if (type.DoModal() != IDOK)
        return;
    std::unique_ptr<CceBase> entry;
    if (type.m_strChosen == ToolbarText(IDS_ACTION_AS)) {
        entry = std::make_unique<CceActionAs>();
        entry->SetResourceID(IDB_NEW_ACTION);
    } else if (type.m_strChosen == ToolbarText(IDS_SEND_SEQUENCE)) {
        entry = std::make_unique<CceSendSequence>();
        entry->SetResourceID(IDB_NEW_SEQUENCE);
    } else if (type.m_strChosen == ToolbarText(IDS_PLAY_SCRIPT)) {
        entry = std::make_unique<CcePlayScript>();
        entry->SetResourceID(IDB_NEW_SCRIPT);
    } else {
        return;
    }
    if (!entry->ConfigureDialog())
        return;
    // New entries take the folder last chosen on this page.
    if (m_strImageFolder != entry->GetBMPDirectoryListName())
        entry->SetBMPDirectoryListName(m_strImageFolder.c_str());
    const HTREEITEM item = InsertEntry(std::move(entry), m_tree.GetSelectedItem());
    m_tree.SelectItem(item);
    UpdateButtons();
    OnButton();
}

void CConfigurableToolbarPage::OnAddSeparator() {
    if (LimitReached())
        return;
    // No dialog for a separator; it goes in after the selection.
    const HTREEITEM item = InsertEntry(std::make_unique<CceMenuSeparator>(), m_tree.GetSelectedItem());
    m_tree.SelectItem(item);
    UpdateButtons();
}

void CConfigurableToolbarPage::OnConfigure() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    if (entry && entry->IsConfigureable() && entry->ConfigureDialog())
        m_tree.SetItemText(item, ItemLabel(*entry).c_str());
}

void CConfigurableToolbarPage::OnRemove() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    if (!item)
        return;
    m_tree.DeleteItem(item);
    m_copies.erase(
        std::remove_if(m_copies.begin(), m_copies.end(), [&](auto& c) { return c.get() == entry; }),
        m_copies.end());
    UpdateButtons();
    m_tree.Invalidate();
}

// Swaps data, text and images rather than moving the items, so each item's children stay where
// they are. The selection follows the moved entry to `second`.
void CConfigurableToolbarPage::Exchange(HTREEITEM first, HTREEITEM second) {
    const DWORD_PTR firstData = m_tree.GetItemData(first);
    const CString firstText = m_tree.GetItemText(first);
    int firstImage = 0, firstSelected = 0, secondImage = 0, secondSelected = 0;
    m_tree.GetItemImage(first, firstImage, firstSelected);
    m_tree.GetItemImage(second, secondImage, secondSelected);
    m_tree.SetItemData(first, m_tree.GetItemData(second));
    m_tree.SetItemText(first, m_tree.GetItemText(second).c_str());
    m_tree.SetItemImage(first, secondImage, secondSelected);
    m_tree.SetItemData(second, firstData);
    m_tree.SetItemText(second, firstText.c_str());
    m_tree.SetItemImage(second, firstImage, firstSelected);
    m_tree.SelectItem(second);
    UpdateButtons();
}

void CConfigurableToolbarPage::OnUp() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    if (const HTREEITEM previous = item ? m_tree.GetPrevSiblingItem(item) : nullptr)
        Exchange(item, previous);
}

void CConfigurableToolbarPage::OnDown() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    if (const HTREEITEM next = item ? m_tree.GetNextSiblingItem(item) : nullptr)
        Exchange(item, next);
}

// Loads the dialog from the entry and writes every field back only on OK.
void CConfigurableToolbarPage::OnButton() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    if (!entry || !entry->IsConfigureable())
        return;
    CToolbarSelectImage dialog(this, *entry);
    dialog.m_nResourceID = entry->GetResourceID();
    dialog.m_strToolTip = entry->GetTitle();
    dialog.m_strStatusLine = entry->GetMessageLineText();
    dialog.m_strImageFolder = entry->GetBMPDirectoryListName();
    dialog.m_strBitmapFile = entry->GetBMPFileName();
    dialog.m_bEmbedded = entry->GetEmbedBMPImageStatus();
    if (dialog.m_bEmbedded) {
        UniqueIcon icon(entry->EmbeddedImageExtractIcon(0));
        dialog.SetEmbeddedIcon(icon.get());
    }
    if (dialog.DoModal() != IDOK)
        return;
    entry->SetResourceID(dialog.m_nResourceID);
    entry->SetTitle(dialog.m_strToolTip.c_str());
    entry->SetMessageLineText(dialog.m_strStatusLine.c_str());
    // A changed folder is remembered on the page, so the next new entry starts there.
    if (dialog.m_strImageFolder != entry->GetBMPDirectoryListName())
        m_strImageFolder = dialog.m_strImageFolder;
    entry->SetBMPDirectoryListName(dialog.m_strImageFolder.c_str());
    entry->SetBMPFileName(dialog.m_strBitmapFile.c_str());
    entry->SetEmbedBMPImageStatus(dialog.m_bEmbedded);
    if (dialog.m_bEmbedded) {
        UniqueIcon icon(dialog.ExtractEmbeddedIcon());
        if (icon)
            entry->EmbeddedImageSetSingle(icon.get());
    }
    m_tree.SetItemText(item, ItemLabel(*entry).c_str());
    AddItemImage(*entry, item);
}

void CConfigurableToolbarPage::OnSelectionChanged(NMHDR*, LRESULT* result) {
    UpdateButtons();
    if (result)
        *result = 0;
}

void CConfigurableToolbarPage::OnDoubleClick(NMHDR*, LRESULT* result) {
    const HTREEITEM item = m_tree.GetSelectedItem();
    const CceBase* entry = EntryOf(item);
    if (result)
        *result = 0;
    if (!entry)
        return;
    RECT label{};
    m_tree.GetItemRect(item, &label, TRUE);
    // A click left of the label, or left of 38 pixels when the label starts earlier, means the
    // picture. Separators have no picture, so their double click configures instead.
    const int edge = std::max<int>(label.left, kPictureEdge);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    m_tree.ScreenToClient(&cursor);
    if (cursor.x < edge && !dynamic_cast<const CceMenuSeparator*>(entry))
        OnButton();
    else
        OnConfigure();
}

void CConfigurableToolbarPage::StoreTree() {
    UpdateData(TRUE);
    // The copies move into the toolbar in tree order, each root item followed by its children.
    // Then the copies and the tree are emptied.
    auto& entries = m_pToolbar->GetUserEntries();
    entries.clear();
    // Entries that open no submenu sit under the one before them; they are stored after it in the same
    // order, so that OK never drops an entry the page did not remove.
    auto take = [&](HTREEITEM item) {
        CceBase* entry = EntryOf(item);
        auto owned =
            std::find_if(m_copies.begin(), m_copies.end(), [&](auto& c) { return c.get() == entry; });
        if (owned != m_copies.end())
            entries.push_back(std::move(*owned));
    };
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item)) {
        take(item);
        for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            take(child);
    }
    m_copies.clear();
    m_tree.DeleteAllItems();
    // Kept in the session: embedded with no file name. Otherwise the page's file name is stored
    // and embedding is cleared.
    if (m_bKeptInSession) {
        m_pToolbar->SetIfFileEmbedded(TRUE);
        m_pToolbar->SetFileName("");
    } else {
        m_pToolbar->SetFileName(m_strFileName.c_str());
        m_pToolbar->SetIfFileEmbedded(FALSE);
    }
}

void CConfigurableToolbarPage::OnOK() {
    // A page never shown holds no entries: the toolbar stays as it is.
    if (!m_bShown || !m_tree.m_hWnd) {
        CHelpPropertyPage::OnOK();
        return;
    }
    // The title is read and stored before StoreTree runs.
    UpdateData(TRUE);
    m_pToolbar->SetName(m_strTitle.c_str());
    StoreTree();
    CHelpPropertyPage::OnOK();
}

void CConfigurableToolbarPage::OnCancel() {
    // Cancel drops the copies, so the toolbar keeps its entries unchanged.
    DeleteCopies();
    CHelpPropertyPage::OnCancel();
}

// ---------------------------------------------------------------- for the options command and wizard

std::unique_ptr<CConfigurableToolbarPage> CreateConfigurableToolbarPage(CZnltermDoc* document) {
    // No document gives no page.
    return document ? std::make_unique<CConfigurableToolbarPage>(document) : nullptr;
}

void ApplyConfigurableToolbarPage(CZnltermDoc* document, const CConfigurableToolbarPage& page,
                                  const CString& titleBefore) {
    if (!document || !page.WasShown())
        return;
    if (auto* host = document->GetConfigToolbarHost()) {
        // The second argument says whether the toolbar's name changed from titleBefore. The bar is
        // then shown or hidden according to the session's flag.
        host->UpdateConfigToolBar(TRUE, titleBefore != document->GetConfigToolbar().GetName());
        host->ShowConfigToolBar(document->m_Session.configToolbarShown != 0);
    }
}
