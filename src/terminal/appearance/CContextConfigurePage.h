// The "Popup Menu" page: edits the session's own popup menu (the right-click menu of the terminal
// window). Built-in entries keep their places and can only be hidden or shown; the user's entries after
// them can also be added, configured, removed and reordered. The page works on copies of the entries and
// hands them to the menu data only on OK.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "utils/CHelpDialog.h"
#include "utils/CMenuCustomData.h"

namespace qrt::term::appearance {

// The entry type question ("Popup Menu Type") belongs to the toolbar editor; the program sets it where
// it wires that editor. It answers "Action As", "Send Sequence", "Play Script" or "" when cancelled.
// Without it "&Add..." is not offered.
void SetPopupEntryTypeChooser(std::function<CString(CWnd* owner)> chooser);

// Adds the popup-menu page to the Application Properties sheet (once).
void InstallApplicationPages();

class CContextConfigurePage : public CHelpPropertyPage {
public:
    enum : int { IDD = 2005 };
    enum : int {
        IDC_TREE = 1173,
        IDC_ADD = 1160,
        IDC_ADD_SEPARATOR = 1161,
        IDC_CONFIGURE = 1162,
        IDC_REMOVE = 1163,
        IDC_UP = 1164,
        IDC_DOWN = 1165
    };

    explicit CContextConfigurePage(CMenuCustomData* popup);
    ~CContextConfigurePage() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    CTreeCtrl& Tree() { return m_tree; }
    // Flips the shown state of an item (and of a submenu's entries, or of a child's submenu).
    void ToggleShown(HTREEITEM item);

protected:
    afx_msg void OnSelectionChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnTreeClick(NMHDR* header, LRESULT* result);
    afx_msg void OnTreeDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnTreeKey(NMHDR* header, LRESULT* result);
    afx_msg void OnAdd();
    afx_msg void OnAddSeparator();
    afx_msg void OnConfigure();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    void StoreTree();
    void UpdateButtons();
    BOOL TreeFull();
    HTREEITEM InsertEntry(std::unique_ptr<CceBase> entry, HTREEITEM parent, HTREEITEM after);
    CceBase* EntryOf(HTREEITEM item) const;
    void SetImage(HTREEITEM item);
    void Swap(HTREEITEM item, HTREEITEM other);
    std::unique_ptr<CceBase> TakeEntry(CceBase* entry);

    CMenuCustomData* m_pPopup;
    CString m_strFileName;
    BOOL m_bKeptInSession;
    CTreeCtrl m_tree;
    CImageList m_images;
    std::vector<std::unique_ptr<CceBase>> m_entries; // the tree's copies until OK or Cancel
    UINT m_nBuiltInItems = 0;
};

} // namespace qrt::term::appearance
