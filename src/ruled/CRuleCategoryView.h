// The rule category tree at the left of the editor: "Common Rules" with its five categories, then one
// node per rule page with its conditional and non-conditional rules. Choosing an item tells the
// document (SetSelection), which shows the rules list or the page details. The tree also adds and
// deletes rule pages.
#pragma once

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CView.h"

class CRulesEditorDoc;

class CRuleCategoryView : public CView {
    DECLARE_DYNCREATE(CRuleCategoryView)

public:
    CRuleCategoryView();
    ~CRuleCategoryView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CRulesEditorDoc* GetDocument() const;
    CTreeCtrl& GetTreeCtrl() { return m_tree; }

    void RebuildTree();
    HTREEITEM InsertPageNode(const CString& title);
    void OnAddPage();
    void OnDeletePage();
    void RestoreTreeSelection();
    // The top-level item with exactly this text, or null.
    HTREEITEM FindTopLevel(const CString& text) const;
    // Chooses the item with this code (and page title for page codes) as a person would.
    BOOL SelectCategory(int code, const CString& pageTitle = CString());

    BOOL m_bUpdating = FALSE;
    BOOL m_bNoStore = FALSE;
    BOOL m_bKeepRules = FALSE;
    int m_nRememberedCode = 0;
    CString m_strRememberedPage;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* old);
    void AddCategoryItems(HTREEITEM root);
    HTREEITEM FindChild(HTREEITEM parent, int code) const;

    CTreeCtrl m_tree;
    CImageList m_images;

    DECLARE_MESSAGE_MAP()
};
