// The base of the "Component Configuration Files" dialog: the components of a session file
// (connection, emulation, keyboard map, rules, popup menu, toolbar) in a tree, each with an image that
// says where it lives, and Open, Save, Save As and Embed for the selected one. The base holds the
// table, tree, images and selection; a program derives from it to fill the tree and do what the
// buttons ask (the terminal does for its session files). Close gives IDOK when the derived dialog
// marked a change, else IDCANCEL.
#pragma once

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "utils/CHelpDialog.h"

// One component of the caller's table.
struct str_Component {
    UINT nameId;        // the component's title in the string resources
    LPCSTR detail;      // shown after the title with " - ", or null
    CObject* component; // the component's serialisable object
};

class CdlgFileComponents : public CHelpDialog {
public:
    enum {
        IDD = 22122,
        IDC_MAIN_FILE = 22314,
        IDC_TREE = 22130,
        IDC_LOCATION = 22315,
        IDC_OPEN = 22316,
        IDC_SAVE = 22317,
        IDC_SAVE_AS = 22318,
        IDC_EMBED = 22319,
        IDB_LOCATIONS = 22123, // three images: in the file, in a file of its own, looked for
    };
    explicit CdlgFileComponents(CWnd* parent = nullptr);

    // The caller's table (not owned); give it before running the dialog.
    void ComponentInfo(str_Component* components, UINT count);

    // Called when the selection moves to a component; the base does nothing.
    virtual void EnableOptions(UINT component);
    // The image of a component; the base gives 0.
    virtual int GetImageIndex(UINT component);
    // The title of a component in the tree: its name, and " - " with the detail when there is one.
    CString ComponentTitle(UINT component) const;

    CString m_strMainFile;
    CString m_strFilter;
    CString m_strDefaultExtension;
    str_Component* m_pComponents = nullptr;
    UINT m_nComponents = 0;
    UINT m_nSelected = 0;
    HTREEITEM m_hSelected = nullptr;
    int m_nFirstFlag = 0;
    // Set by the derived dialog when it changed something: Close then gives IDOK.
    int m_bChanged = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSelchangedTreeComponent(NMHDR* header, LRESULT* result);
    afx_msg virtual void OnOpen();
    afx_msg virtual void OnSave();
    afx_msg virtual void OnSaveAs();
    afx_msg virtual void OnEmbed();
    // The Close button.
    void OnOK() override;

    CTreeCtrl m_treeComponents;
    CImageList m_images;

    DECLARE_MESSAGE_MAP()
};
