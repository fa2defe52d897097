// The Popup Menu page.
#include "terminal/appearance/CContextConfigurePage.h"

#include <algorithm>
#include <array>

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/KeyCodes.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/CApplicationOptionsSheet.h"
#include "terminal/options/PersonalFolder.h"

namespace qrt::term::appearance {
namespace {

// An entry's title is its menu text; the tree shows it as the menu does, without the mnemonic marks
// ("&Quick Copy && Paste" reads "Quick Copy & Paste").
CString Label(const CString& title) {
    // Walks the title once, dropping each mnemonic '&': a '&' skips ahead to the character after
    // it, so "&&" keeps one '&' and "&Add" keeps 'A'. A '&' at the very end is dropped.
    CString label;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '&' && i + 1 < title.size())
            ++i;
        else if (title[i] == '&')
            continue;
        label += title[i];
    }
    return label;
}

// A function-local static holds the chooser, so the setter and the page share one callable however
// early either runs. It is empty until the program installs one.
std::function<CString(CWnd*)>& Chooser() {
    static std::function<CString(CWnd*)> chooser;
    return chooser;
}

constexpr int kShownImage = 0, kHiddenImage = 1;
// Pixels of this colour are the mask when the pictures join the image list, so they come out
// transparent.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

const DialogItem kItems[] = {
    {DialogControl::TreeView, CContextConfigurePage::IDC_TREE, nullptr,
     TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
    {DialogControl::PushButton, CContextConfigurePage::IDC_ADD, "&Add..."},
    {DialogControl::PushButton, CContextConfigurePage::IDC_ADD_SEPARATOR, "Add S&eparator"},
    {DialogControl::PushButton, CContextConfigurePage::IDC_CONFIGURE, "&Configure..."},
    {DialogControl::PushButton, CContextConfigurePage::IDC_REMOVE, "&Remove"},
    {DialogControl::PushButton, CContextConfigurePage::IDC_UP, "&Up"},
    {DialogControl::PushButton, CContextConfigurePage::IDC_DOWN, "&Down"},
};
const DialogTemplate kTemplate = MakeDialogTemplate("Popup Menu", WS_CHILD, 0, 0, kItems);

// Built-in entries are the static menu kind. They keep their places and can only be shown or
// hidden.
bool IsBuiltIn(const CceBase* entry) {
    return entry && entry->IsKindOf(RUNTIME_CLASS(CceStaticMenu));
}

// Only user entries that are not separators have a dialog of their own.
bool IsConfigurable(const CceBase* entry) {
    return entry && !IsBuiltIn(entry) && !entry->IsKindOf(RUNTIME_CLASS(CceMenuSeparator));
}

// The two state pictures, 16 pixels each: a ticked box for shown entries, an empty grey one for hidden.
void MakeStateImages(CImageList& images) {
    constexpr int kSize = 16;
    // Both pictures are drawn into one 32×16 bitmap, side by side. A pixel's index is y·32 +
    // image·16 + x, so image 0 is the left half.
    std::array<DWORD, 2 * kSize * kSize> bits{};
    auto put = [&](int image, int x, int y, COLORREF colour) {
        bits[static_cast<std::size_t>(y * 2 * kSize + image * kSize + x)] =
            0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    };
    for (int image = 0; image < 2; ++image)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Rows and columns 2 and 13 form a 12×12 frame. Pixels 3..12 inside it are white
                // for the shown picture and grey for the hidden one. Everything else is mask
                // colour.
                const bool edge = x == 2 || x == 13 || y == 2 || y == 13;
                const bool inside = x > 2 && x < 13 && y > 2 && y < 13;
                put(image, x, y,
                    edge     ? RGB(64, 64, 64)
                    : inside ? (image ? RGB(192, 192, 192) : RGB(255, 255, 255))
                             : kMaskColour);
            }
    // The first stroke steps down from (4,7) to (6,9), each pixel written twice. The second stroke
    // rises from (7,10) to (12,5).
    for (int i = 0; i < 6; ++i) { // the tick
        put(kShownImage, 4 + i / 2, 7 + i / 2, RGB(0, 128, 0));
        put(kShownImage, 7 + i, 10 - i, RGB(0, 128, 0));
    }
    CBitmap bitmap;
    bitmap.CreateBitmap(2 * kSize, kSize, 1, 32, bits.data());
    // Adding the 32-pixel-wide bitmap to a list of 16-pixel images splits it into images 0 and 1,
    // matching kShownImage and kHiddenImage.
    images.Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 2, 2);
    images.Add(&bitmap, kMaskColour);
}

} // namespace

void InstallApplicationPages() {
    // The static initialiser runs the lambda only on the first call, so the factory is registered
    // once. Each later call does nothing.
    static const bool installed = [] {
        options::AddApplicationPageFactory([](CZnltermDoc* document) -> std::unique_ptr<CPropertyPage> {
            // Each time the sheet is built, the factory makes a fresh page on that document's
            // popup menu data.
            return std::make_unique<CContextConfigurePage>(&document->GetPopupMenu());
        });
        return true;
    }();
    (void)installed;
}

void SetPopupEntryTypeChooser(std::function<CString(CWnd*)> chooser) {
    Chooser() = std::move(chooser);
}

BEGIN_MESSAGE_MAP(CContextConfigurePage, CHelpPropertyPage)
ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnSelectionChanged)
ON_NOTIFY(NM_CLICK, IDC_TREE, OnTreeClick)
ON_NOTIFY(NM_DBLCLK, IDC_TREE, OnTreeDoubleClick)
ON_NOTIFY(TVN_KEYDOWN, IDC_TREE, OnTreeKey)
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_ADD_SEPARATOR, OnAddSeparator)
ON_BN_CLICKED(IDC_CONFIGURE, OnConfigure)
ON_BN_CLICKED(IDC_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_UP, OnUp)
ON_BN_CLICKED(IDC_DOWN, OnDown)
END_MESSAGE_MAP()

CContextConfigurePage::CContextConfigurePage(CMenuCustomData* popup)
    : CHelpPropertyPage(static_cast<UINT>(IDD), 0), m_pPopup(popup),
      m_bKeptInSession(popup->GetIfFileEmbedded()) {
    // The page builds its controls from the in-memory template above rather than from a resource.
    m_lpDialogTemplate = &kTemplate;
    m_strFileName = popup->GetFileName();
    // A menu with no file name gets "Untitled.zzp" as the name to store if it is not kept in the
    // session.
    if (m_strFileName.empty())
        m_strFileName = "Untitled.zzp";
}

CContextConfigurePage::~CContextConfigurePage() = default;

BOOL CContextConfigurePage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // Subclassing needs the dialog's controls, so it follows the base initialisation.
    m_tree.SubclassDlgItem(IDC_TREE, this);
    MakeStateImages(m_images);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    FillTree();
    return TRUE;
}

// Item data is the raw pointer to the entry copy owned by m_entries. A null item gives null.
CceBase* CContextConfigurePage::EntryOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CceBase*>(m_tree.GetItemData(item)) : nullptr;
}

void CContextConfigurePage::SetImage(HTREEITEM item) {
    // The item must carry an entry, because the result of EntryOf is used without a check.
    const int image = EntryOf(item)->IsDisplayed() ? kShownImage : kHiddenImage;
    m_tree.SetItemImage(item, image, image);
}

HTREEITEM CContextConfigurePage::InsertEntry(std::unique_ptr<CceBase> entry, HTREEITEM parent,
                                             HTREEITEM after) {
    const int image = entry->IsDisplayed() ? kShownImage : kHiddenImage;
    HTREEITEM item = m_tree.InsertItem(Label(entry->GetTitle()).c_str(), image, image, parent, after);
    // The tree keeps only the raw pointer while m_entries takes ownership. Moving the unique_ptr
    // does not move the entry, so the pointer stays valid.
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(entry.get()));
    m_entries.push_back(std::move(entry));
    return item;
}

std::unique_ptr<CceBase> CContextConfigurePage::TakeEntry(CceBase* entry) {
    auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.get() == entry; });
    // A pointer that is not one of the page's copies, null included, yields null and changes
    // nothing.
    if (found == m_entries.end())
        return nullptr;
    std::unique_ptr<CceBase> taken = std::move(*found);
    m_entries.erase(found);
    return taken;
}

void CContextConfigurePage::FillTree() {
    // Items and copies are cleared together, so no item is left pointing at a destroyed entry.
    m_tree.DeleteAllItems();
    m_entries.clear();
    HTREEITEM submenu = nullptr, last = nullptr;
    auto insert = [&](const CceBase& source) {
        std::unique_ptr<CceBase> copy(source.CreateInstance());
        if (!copy)
            return;
        copy->Copy(source);
        // Parent entries always go at the root. Other entries go under the latest parent seen, or
        // at the root before any parent. So after a submenu, every following plain entry is placed
        // under it until the next parent.
        const bool topLevel = copy->IsParent() || !submenu;
        last = InsertEntry(std::move(copy), topLevel ? TVI_ROOT : submenu, TVI_LAST);
        if (topLevel && EntryOf(last)->IsParent())
            submenu = last;
    };
    for (const auto& entry : m_pPopup->GetStaticEntries())
        insert(*entry);
    // The count includes child items of built-in submenus. TreeFull adds it to the limit so that
    // only user entries count against it.
    m_nBuiltInItems = m_tree.GetCount();
    for (const auto& entry : m_pPopup->GetUserEntries())
        insert(*entry);
    // Selecting the last item gives the buttons a selection to reflect.
    if (last)
        m_tree.SelectItem(last);
    UpdateButtons();
}

void CContextConfigurePage::UpdateButtons() {
    HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    HTREEITEM previous = item ? m_tree.GetPrevSiblingItem(item) : nullptr;
    HTREEITEM next = item ? m_tree.GetNextSiblingItem(item) : nullptr;
    HTREEITEM parent = item ? m_tree.GetParentItem(item) : nullptr;
    // Adding inserts at the root after the selection. It is allowed only when the selection is the
    // last root item, or when its next sibling is a user entry. This keeps new entries out of the
    // run of built-ins.
    const BOOL canAdd = item && ((!next && !parent) || (next && !IsBuiltIn(EntryOf(next))));
    const struct {
        int id;
        BOOL on;
    } states[] = {
        {IDC_CONFIGURE, item && IsConfigurable(entry)},
        {IDC_REMOVE, item && !IsBuiltIn(entry)},
        {IDC_UP, previous && !IsBuiltIn(EntryOf(previous))},
        {IDC_DOWN, item && !IsBuiltIn(entry) && (next || parent)},
        {IDC_ADD, canAdd && Chooser() != nullptr},
        {IDC_ADD_SEPARATOR, canAdd},
    };
    // A missing button is skipped.
    for (const auto& state : states)
        if (CWnd* button = GetDlgItem(state.id))
            button->EnableWindow(state.on);
}

void CContextConfigurePage::OnSelectionChanged(NMHDR*, LRESULT* result) {
    *result = 0;
    UpdateButtons();
}

BOOL CContextConfigurePage::TreeFull() {
    // Example: with a limit of 20 and 12 built-in items, the tree counts as full at 32 items.
    if (m_tree.GetCount() < static_cast<UINT>(m_pPopup->GetEntryLimit()) + m_nBuiltInItems)
        return FALSE;
    CString text = "The maximum of %1 items has already been reached.";
    // The "%1" mark in the message is replaced with the limit.
    text.replace(text.find("%1"), 2, std::to_string(m_pPopup->GetEntryLimit()));
    AfxMessageBox(text);
    return TRUE;
}

void CContextConfigurePage::OnAdd() {
    // The chooser is checked again here because without it there is nothing to ask.
    if (TreeFull() || !Chooser())
        return;
    const CString type = Chooser()(nullptr);
    std::unique_ptr<CceBase> entry;
    // Any other answer, including "" for a cancelled question, makes no entry and adds nothing.
    if (type == "Action As")
        entry = std::make_unique<CceActionAs>();
    else if (type == "Send Sequence")
        entry = std::make_unique<CceSendSequence>();
    else if (type == "Play Script")
        entry = std::make_unique<CcePlayScript>();
    if (!entry)
        return;
    // The braces limit the personal-folder scope to the entry's own dialog.
    BOOL accepted = FALSE;
    {
        // The entry's dialog names files (a script, a program): from the personal folder.
        options::PersonalFolderScope personal;
        accepted = entry->ConfigureDialog();
    }
    // A rejected entry is destroyed here by its unique_ptr and never reaches the tree.
    if (!accepted)
        return;
    HTREEITEM item = InsertEntry(std::move(entry), TVI_ROOT, m_tree.GetSelectedItem());
    m_tree.SelectItem(item);
    UpdateButtons();
}

void CContextConfigurePage::OnAddSeparator() {
    if (TreeFull())
        return;
    auto separator = std::make_unique<CceMenuSeparator>();
    // A separator's tree label is the resource text, and it has no dialog to configure.
    separator->SetTitle(AppearanceText(IDS_SEPARATOR).c_str());
    HTREEITEM item = InsertEntry(std::move(separator), TVI_ROOT, m_tree.GetSelectedItem());
    m_tree.SelectItem(item);
    UpdateButtons();
}

void CContextConfigurePage::OnConfigure() {
    HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    // On acceptance the label is refreshed, because the dialog may change the title.
    if (IsConfigurable(entry) && entry->ConfigureDialog())
        m_tree.SetItemText(item, Label(entry->GetTitle()).c_str());
}

void CContextConfigurePage::OnTreeDoubleClick(NMHDR*, LRESULT* result) {
    *result = 0;
    OnConfigure();
}

void CContextConfigurePage::OnRemove() {
    HTREEITEM item = m_tree.GetSelectedItem();
    CceBase* entry = EntryOf(item);
    if (!entry || IsBuiltIn(entry))
        return;
    // The item goes first. TakeEntry then hands back the copy, and discarding that result destroys
    // it.
    m_tree.DeleteItem(item);
    TakeEntry(entry);
    UpdateButtons();
}

void CContextConfigurePage::Swap(HTREEITEM item, HTREEITEM other) {
    if (!item || !other)
        return;
    // Only the two items' data, text and pictures trade places; the tree items themselves stay
    // put.
    const DWORD_PTR data = m_tree.GetItemData(item);
    const CString text = m_tree.GetItemText(item);
    m_tree.SetItemData(item, m_tree.GetItemData(other));
    m_tree.SetItemText(item, m_tree.GetItemText(other).c_str());
    m_tree.SetItemData(other, data);
    m_tree.SetItemText(other, text.c_str());
    SetImage(item);
    SetImage(other);
    // Selection moves to the other item, so it follows the entry that moved.
    m_tree.SelectItem(other);
    UpdateButtons();
}

void CContextConfigurePage::OnUp() {
    HTREEITEM item = m_tree.GetSelectedItem();
    HTREEITEM previous = item ? m_tree.GetPrevSiblingItem(item) : nullptr;
    if (previous && !IsBuiltIn(EntryOf(previous)))
        Swap(item, previous);
}

void CContextConfigurePage::OnDown() {
    HTREEITEM item = m_tree.GetSelectedItem();
    // A last item has no next sibling, and Swap ignores the null.
    if (item && !IsBuiltIn(EntryOf(item)))
        Swap(item, m_tree.GetNextSiblingItem(item));
}

void CContextConfigurePage::ToggleShown(HTREEITEM item) {
    CceBase* entry = EntryOf(item);
    if (!entry)
        return;
    // The new state is the opposite of the item's own, and its submenu entries all take the same
    // state.
    const BOOL shown = !entry->IsDisplayed();
    entry->SetShowStatus(shown);
    SetImage(item);
    for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child)) {
        EntryOf(child)->SetShowStatus(shown);
        SetImage(child);
    }
    // For a child, the parent's state is recomputed: it is shown when any of its entries is shown.
    // Example: if both entries are hidden and one is switched on, the parent is shown.
    if (HTREEITEM parent = m_tree.GetParentItem(item)) {
        BOOL any = FALSE;
        for (HTREEITEM child = m_tree.GetChildItem(parent); child; child = m_tree.GetNextSiblingItem(child))
            any = any || EntryOf(child)->IsDisplayed();
        EntryOf(parent)->SetShowStatus(any);
        SetImage(parent);
    }
}

void CContextConfigurePage::OnTreeKey(NMHDR* header, LRESULT* result) {
    *result = 0;
    // The space bar toggles the selected item, as a click on its picture does.
    if (reinterpret_cast<const NMTVKEYDOWN*>(header)->wVKey == VK_SPACE)
        ToggleShown(m_tree.GetSelectedItem());
}

void CContextConfigurePage::OnTreeClick(NMHDR*, LRESULT* result) {
    *result = 0;
    // A click notification carries no point, so the cursor position is read and converted to tree
    // coordinates.
    POINT point{};
    GetCursorPos(&point);
    m_tree.ScreenToClient(&point);
    HTREEITEM item = m_tree.HitTest(point);
    RECT label{};
    // Passing TRUE gives only the label's rectangle, which the picture sits in front of.
    if (!item || !m_tree.GetItemRect(item, &label, TRUE))
        return;
    // A click on the state picture in front of the label.
    const int before = label.left - point.x;
    // Example: a label starting at x 40 and a click at x 30 give 10, which toggles. Clicks on the
    // label itself give 0 or less and do nothing.
    if (before > 3 && before < 15)
        ToggleShown(item);
}

void CContextConfigurePage::StoreTree() {
    UpdateData(TRUE);
    // The menu's lists are emptied before the copies are moved back in.
    m_pPopup->DeleteArray();
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = m_tree.GetNextSiblingItem(item)) {
            // The walk goes depth first, so a submenu's entries follow their parent. Built-ins
            // return to the static list and the others to the user list, with ownership moving out
            // of m_entries.
            std::unique_ptr<CceBase> entry = TakeEntry(EntryOf(item));
            if (entry) {
                auto& list =
                    IsBuiltIn(entry.get()) ? m_pPopup->GetStaticEntries() : m_pPopup->GetUserEntries();
                list.push_back(std::move(entry));
            }
            walk(m_tree.GetChildItem(item));
        }
    };
    walk(m_tree.GetRootItem());
    // A menu kept in the session drops its file name. Otherwise it takes the page's file name and
    // is marked not embedded.
    if (m_bKeptInSession) {
        m_pPopup->SetIfFileEmbedded(TRUE);
        m_pPopup->SetFileName("");
    } else {
        m_pPopup->SetFileName(m_strFileName.c_str());
        m_pPopup->SetIfFileEmbedded(FALSE);
    }
    m_pPopup->SetModified(TRUE);
}

void CContextConfigurePage::OnOK() {
    // Without the tree window the page was never shown, and the menu data is left as it was.
    if (m_tree.m_hWnd)
        StoreTree();
    CHelpPropertyPage::OnOK();
}

void CContextConfigurePage::OnCancel() {
    // The copies are dropped, and the menu data never sees the edits.
    m_entries.clear();
    CHelpPropertyPage::OnCancel();
}

} // namespace qrt::term::appearance
