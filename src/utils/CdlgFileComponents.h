// The base of the "Component Configuration Files" dialog: the components of a file (connection,
// emulation, keyboard map, rules, popup menu, toolbar) in a tree, each with a picture that tells where it
// lives, and the buttons Open, Save, Save As and Embed for the selected one. A program derives from it
// to fill the tree and to carry out the buttons (the terminal does so for its session files).
#pragma once

#include "platform/CObject.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "utils/CHelpDialog.h"

// One component of the caller's table.
struct str_Component {
    UINT nNameID = 0;              // the component's title in the string resources
    LPCSTR pszDetail = nullptr;    // shown after the title with " - " when not null
    CObject* pComponent = nullptr; // the component's serialisable object
};

class CdlgFileComponents : public CHelpDialog {
public:
    enum { IDD = 22122 };
    // The pictures of bitmap 22123: a document with a gear, a computer, a computer with a magnifier.
    enum { IDB_COMPONENTS = 22123 };

    explicit CdlgFileComponents(CWnd* parent = nullptr);
    // The caller's table, which stays the caller's; give it before running the dialog.
    void ComponentInfo(str_Component* components, UINT count);

    // Called when the selection moves to a component; the base does nothing.
    virtual void EnableOptions(UINT component);
    // The picture of a component; the base gives 0.
    virtual int GetImageIndex(UINT component);

    CString m_strMainFile;
    CString m_strFilter;
    CString m_strDefaultExtension;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // "Close": IDOK when a derived class marked a change (m_bChanged), else IDCANCEL.
    void OnOK() override;
    // The title a component's tree item shows.
    CString ComponentTitle(UINT component) const;

    afx_msg void OnSelchangedTreeComponent(NMHDR* header, LRESULT* result);
    afx_msg virtual void OnOpenComponent() {}
    afx_msg virtual void OnSaveComponent() {}
    afx_msg virtual void OnSaveComponentAs() {}
    afx_msg virtual void OnEmbedComponent() {}

    CTreeCtrl m_treeComponents;
    CImageList m_imageList;
    str_Component* m_pComponents = nullptr;
    UINT m_nComponents = 0;
    UINT m_nSelected = 0;
    HTREEITEM m_hSelected = nullptr;
    BOOL m_bFlag = FALSE;
    BOOL m_bChanged = FALSE;

    DECLARE_MESSAGE_MAP()
};
