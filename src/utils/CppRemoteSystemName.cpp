// The remote-system list page.
#include "utils/CppRemoteSystemName.h"

#include <algorithm>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "utils/HostNames.h"
#include "utils/LibraryStrings.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

IMPLEMENT_DYNCREATE(CppRemoteSystemName, CHelpPropertyPage)

namespace {

enum : int {
    IDC_REMOTE_LIST = 22400,
    IDC_ADD = 22401,
    IDC_REMOVE = 22402,
    IDC_NEW_NAME = 22403,
    IDC_LOCK_CONTENTS = 22405,
    IDC_UP = 22409,
    IDC_DOWN = 22410,
    IDC_SORT_LIST = 22418,
};
constexpr UINT IDS_NO_COMMA = 20121;
constexpr UINT IDS_LIST_FULL = 22326;
// The registry key under which SaveList stores the sort and lock check boxes.
constexpr const char* kPreferencesKey = "Common\\Preferences\\RemoteSystemName\\";

// Index of the first entry equal to text ignoring case, or -1; from the end when last is set.
int FindNoCase(const CStringArray& entries, const CString& text, bool last = false) {
    // Scans the whole array when last is set, so with {"a", "B", "b"} and "b" the first match is 1
    // and the last is 2.
    int found = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (CompareNoCase(entries[i], text) == 0) {
            found = static_cast<int>(i);
            if (!last)
                break;
        }
    }
    return found;
}

} // namespace

BEGIN_MESSAGE_MAP(CppRemoteSystemName, CHelpPropertyPage)
ON_EN_CHANGE(IDC_NEW_NAME, OnChangeNewName)
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_UP, OnUp)
ON_BN_CLICKED(IDC_DOWN, OnDown)
ON_BN_CLICKED(IDC_SORT_LIST, OnSortList)
ON_BN_CLICKED(IDC_LOCK_CONTENTS, OnLockContents)
ON_LBN_SELCHANGE(IDC_REMOTE_LIST, OnSelectionChange)
END_MESSAGE_MAP()

CppRemoteSystemName::CppRemoteSystemName() : CHelpPropertyPage(static_cast<UINT>(IDD), 0) {}

void CppRemoteSystemName::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_NEW_NAME, m_newName);
    DDX_Check(dx, IDC_SORT_LIST, m_sort);
    DDX_Check(dx, IDC_LOCK_CONTENTS, m_lock);
}

BOOL CppRemoteSystemName::OnInitDialog() {
    {
        // The list is read under the shared MRU lock so that no other writer changes it in the
        // middle of the read.
        HANDLE lock = LockMRUList(kRemoteSystemMRUList);
        m_entries = ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList);
        UnlockMRUList(lock);
    }
    // m_entries keeps the stored order that is saved and reordered; m_sorted is a copy that is
    // shown while sorting is on.
    m_sorted.assign(m_entries.begin(), m_entries.end());
    // The check boxes are set before the base OnInitDialog so that its data exchange shows them.
    m_sort = IsMRUListSortingOn() ? 1 : 0;
    m_lock = IsMRUListLocked() ? 1 : 0;
    CHelpPropertyPage::OnInitDialog();
    if (m_sort)
        m_sorted.Sort();
    Refresh();
    // Sets the Add button and default button for the empty new-name edit.
    OnChangeNewName();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST)))
        list->SetCurSel(0);
    UpdateButtons();
    return TRUE;
}

// An empty name disables Add and makes OK the default button, so Enter closes the page; typed text
// makes Add the default, so Enter adds the name.
void CppRemoteSystemName::OnChangeNewName() {
    CString text = GetDlgItemTextString(IDC_NEW_NAME);
    CWnd* add = GetDlgItem(IDC_ADD);
    if (text.empty()) {
        if (CWnd* edit = GetDlgItem(IDC_NEW_NAME))
            edit->SetFocus();
        SetDefID(IDOK);
        if (add)
            add->EnableWindow(FALSE);
        return;
    }
    // The list box selects the first item that starts with the typed text, ignoring case, as a
    // preview of a match.
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST)))
        list->SelectString(0, text.c_str());
    SetDefID(IDC_ADD);
    if (add)
        add->EnableWindow(TRUE);
    UpdateButtons();
}

void CppRemoteSystemName::OnAdd() {
    CString name = GetDlgItemTextString(IDC_NEW_NAME);
    if (name.empty())
        return;
    // Checks run in this order: list full, comma in the name, refused host name, then duplicate;
    // the first failure shows its message and keeps the text in the edit.
    if (m_entries.size() >= kMaxEntries) {
        ShowLibraryMessage(LoadLibraryString(IDS_LIST_FULL), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (name.find(',') != CString::npos) {
        // The stored list joins its entries with commas.
        ShowLibraryMessage(LoadLibraryString(IDS_NO_COMMA), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Every program's host box lists these names and connects to them; this page has no place for a
    // port, each session has its own.
    if (const CString refusal =
            HostNameRefusalFor(name, "a session's port is set in its connection's settings");
        !refusal.empty()) {
        ShowLibraryMessage(refusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A name already listed, in any case, is dropped without a message; either way the edit is
    // cleared.
    if (FindNoCase(m_entries, name) < 0) {
        m_entries.push_back(name);
        m_sorted.push_back(name);
        if (m_sort)
            m_sorted.Sort();
        Refresh();
    }
    // Clearing the edit raises its change notification, which disables Add and makes OK the
    // default again.
    SetDlgItemText(IDC_NEW_NAME, "");
}

// Nothing is removed when no line is selected.
void CppRemoteSystemName::OnRemove() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST));
    int selected = list ? list->GetCurSel() : LB_ERR;
    if (selected == LB_ERR)
        return;
    CString text;
    list->GetText(selected, text);
    // The selected text is looked up again in each array, from the end and ignoring case, because
    // the list box's index matches only the array it shows.
    int stored = FindNoCase(m_entries, text, true);
    if (stored >= 0)
        m_entries.erase(m_entries.begin() + stored);
    int sorted = FindNoCase(m_sorted, text, true);
    if (sorted >= 0)
        m_sorted.erase(m_sorted.begin() + sorted);
    Refresh();
}

// Moves the selected name in the stored order; the bounds test drops moves past either end, so -1
// on the first line or +1 on the last does nothing.
void CppRemoteSystemName::SwapSelected(int offset) {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST));
    if (!list || list->GetCount() < 2)
        return;
    int selected = list->GetCurSel();
    int other = selected + offset;
    if (selected < 0 || other < 0 || other >= static_cast<int>(m_entries.size()) ||
        selected >= static_cast<int>(m_entries.size()))
        return;
    // Only m_entries is reordered; the list box index equals its index because the Up and Down
    // buttons are disabled while sorting is on.
    std::swap(m_entries[static_cast<size_t>(selected)], m_entries[static_cast<size_t>(other)]);
    Refresh();
}

void CppRemoteSystemName::OnUp() {
    SwapSelected(-1);
}

void CppRemoteSystemName::OnDown() {
    SwapSelected(1);
}

// Switching sort off shows m_entries in its stored order; m_sorted stays sorted.
void CppRemoteSystemName::OnSortList() {
    m_sort = IsDlgButtonChecked(IDC_SORT_LIST) ? 1 : 0;
    if (m_sort)
        m_sorted.Sort();
    Refresh();
}

void CppRemoteSystemName::OnLockContents() {
    // The lock setting only changes m_lock here; it is stored by SaveList.
    m_lock = IsDlgButtonChecked(IDC_LOCK_CONTENTS) ? 1 : 0;
}

void CppRemoteSystemName::OnSelectionChange() {
    UpdateButtons();
}

// Rebuilds the list box from whichever array the sort setting shows and selects again the line
// that was selected, matched by its text.
void CppRemoteSystemName::Refresh() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST));
    if (!list)
        return;
    CString remembered;
    int selected = list->GetCurSel();
    if (selected != LB_ERR)
        list->GetText(selected, remembered);
    list->ResetContent();
    const CStringArray& shown = m_sort ? static_cast<const CStringArray&>(m_sorted) : m_entries;
    for (const CString& entry : shown)
        list->AddString(entry.c_str());
    // A remembered name that is no longer listed, or no earlier selection, leaves the first line
    // selected.
    int again = remembered.empty() ? LB_ERR : list->FindStringExact(-1, remembered.c_str());
    list->SetCurSel(again != LB_ERR ? again : 0);
    UpdateButtons();
}

void CppRemoteSystemName::UpdateButtons() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REMOTE_LIST));
    if (!list)
        return;
    int count = list->GetCount();
    int selected = list->GetCurSel();
    bool any = selected != LB_ERR;
    auto enable = [this](int id, bool on) {
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(on);
    };
    enable(IDC_REMOVE, any);
    // Up needs a selection below the first line in unsorted order, and Down one above the last:
    // with three lines and the last selected, only Up is enabled.
    enable(IDC_UP, count != 1 && !m_sort && any && selected > 0);
    enable(IDC_DOWN, any && count != 1 && selected < count - 1 && !m_sort);
}

void CppRemoteSystemName::SaveList() {
    // Stored as REG_DWORD values of 0 or 1.
    DWORD sort = m_sort ? 1 : 0, lock = m_lock ? 1 : 0;
    SetRegValue(HKEY_CURRENT_USER, kPreferencesKey, "SortRemoteSystemName", REG_DWORD, &sort, sizeof sort, 1);
    SetRegValue(HKEY_CURRENT_USER, kPreferencesKey, "LockRemoteSystemName", REG_DWORD, &lock, sizeof lock, 1);
    // One hold over the whole replacement, so that no other program's addition falls in between.
    HANDLE mutex = LockMRUList(kRemoteSystemMRUList);
    CStringArray stored = ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList);
    // Names still on the page, the list's own value name and reserved entries keep their values;
    // every other stored name loses its value.
    for (const CString& system : stored) {
        // A system named like the list or its limit shares no value of its own with them.
        if (FindNoCase(m_entries, system) >= 0 || CompareNoCase(system, kRemoteSystemMRUList) == 0 ||
            IsMRUListReservedEntry(system.c_str()))
            continue;
        DeleteRegValue(HKEY_CURRENT_USER, kRemoteSystemMRUKey, system.c_str(), 0);
    }
    DeleteRegValue(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, 0);
    // The names are added from the last to the first, each passed with kRemoteSystemMRULimit.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
        AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, entry->c_str(),
                        kRemoteSystemMRULimit, TRUE);
    UnlockMRUList(mutex);
}

// Saving happens before the base OnOK so that the list is written when the page is confirmed.
void CppRemoteSystemName::OnOK() {
    SaveList();
    CHelpPropertyPage::OnOK();
}
