// The "Configurable Toolbar" page of the application options (and of the face-lifting wizard): the
// session toolbar's title and its ordered entries (actions, key sequences, scripts, separators), each
// with its button picture, tool tip and status-line text. The page edits copies of the entries and
// hands them to the toolbar data only on OK. CPopupMenuType is the small dialog that chooses the kind
// of a new entry, for this page and the popup menu page.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CZnltermDoc;
class CMenuCustomData;
class CceBase;

class CPopupMenuType : public CHelpDialog {
public:
    // `ownerTemplate`: 2123 for the toolbar page ("Toolbar Type"), 0 for the popup menu page.
    CPopupMenuType(CWnd* parent, UINT ownerTemplate);
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString m_strChosen;

protected:
    afx_msg void OnDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nOwnerTemplate;
};

class CConfigurableToolbarPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CConfigurableToolbarPage)

public:
    explicit CConfigurableToolbarPage(CZnltermDoc* document);
    // The page for toolbar data that no document holds (the face-lifting wizard's copies).
    explicit CConfigurableToolbarPage(CMenuCustomData* toolbar);
    ~CConfigurableToolbarPage() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Set once the page has been shown: only then does OK change the toolbar.
    BOOL WasShown() const { return m_bShown; }
    const CString& GetImageFolder() const { return m_strImageFolder; }

    CString m_strTitle;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnAdd();
    afx_msg void OnAddSeparator();
    afx_msg void OnConfigure();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnButton();
    afx_msg void OnSelectionChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    void StoreTree();
    void AddItemImage(const CceBase& entry, HTREEITEM item);
    void UpdateButtons();
    BOOL LimitReached();
    HTREEITEM InsertEntry(std::unique_ptr<CceBase> entry, HTREEITEM after);
    CceBase* EntryOf(HTREEITEM item) const;
    void DeleteCopies();
    void Exchange(HTREEITEM first, HTREEITEM second);

    CZnltermDoc* m_pDocument = nullptr;
    CMenuCustomData* m_pToolbar;
    CString m_strFileName;
    CString m_strImageFolder;
    BOOL m_bShown = FALSE;
    BOOL m_bKeptInSession = TRUE;
    CTreeCtrl m_tree;
    CImageList m_images;
    // The entry copies the tree's items show, owned until OK hands them over.
    std::vector<std::unique_ptr<CceBase>> m_copies;
};

// What the options command and the face-lifting wizard use: the page for a session's own toolbar, and
// the frame's update after the page was accepted (relayout, reload, a floating bar made anew when its
// title changed, shown as the session says).
std::unique_ptr<CConfigurableToolbarPage> CreateConfigurableToolbarPage(CZnltermDoc* document);
void ApplyConfigurableToolbarPage(CZnltermDoc* document, const CConfigurableToolbarPage& page,
                                  const CString& titleBefore);
