// The advanced options tree of the suite's "Advanced" pages: section nodes with a picture, and under
// each section one switch per option with a check-box picture. The engine builds the nodes from
// string-table texts, binds each switch to a 32-bit variable of its page, toggles switches on click or
// Space, copies values between tree and variables, and answers F1 on a node with that node's help
// identifier.
#pragma once

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"

// The record behind one node.
class CAdvancedOptions : public CObject {
    DECLARE_DYNCREATE(CAdvancedOptions)

public:
    enum Kind : LONG { kindNone = 0, kindSection = 1, kindSwitch = 2 };

    CAdvancedOptions();
    virtual CAdvancedOptions* CreateInstance();
    virtual CAdvancedOptions* CreateCopy();
    virtual void Copy(const CAdvancedOptions& other);

    CString m_strLabel = "Undefined";
    DWORD m_nStringId = 0; // the label's string number, also the node's help identifier
    LONG m_nValue = 0;
    DWORD* m_pVariable = nullptr;
    LONG m_nKind = kindNone;
};

class CAdvancedOptionsEngine {
public:
    // Images of the engine's list, in order.
    enum Image {
        imageTicked,
        imageEmpty,
        imageGears,
        imageGears2,
        imageComputerSearch,
        imageComputer,
        imageBrush
    };
    // The help identifier of every section node.
    static constexpr UINT kSectionHelpId = 22511;
    static constexpr UINT kHelpWindowId = 103;

    CAdvancedOptionsEngine();
    ~CAdvancedOptionsEngine();
    CAdvancedOptionsEngine(const CAdvancedOptionsEngine&) = delete;
    CAdvancedOptionsEngine& operator=(const CAdvancedOptionsEngine&) = delete;

    void Initialize(CTreeCtrl* tree);
    void AddAdvancedSection(UINT stringId, int image);
    // The label is the string formatted printf-style with the further arguments.
    void AddAdvancedOption(DWORD* variable, UINT stringId, ...);
    void AddingFinished();
    // Toggles the switch under the mouse pointer; routed from the tree's click and double-click.
    void OnClickAdvancedOptionsTree(NMHDR* header, LRESULT* result);
    // Toggles the selected switch on Space, as a check box does; routed from the tree's TVN_KEYDOWN.
    void OnKeyDownAdvancedOptionsTree(NMHDR* header, LRESULT* result);
    void UpdateValuesFromTree(HTREEITEM first);
    void UpdateTreeFromValues(HTREEITEM first);
    // Deletes the records of the chain from `first` (the tree items stay, without records).
    void DeleteAllChildren(HTREEITEM first);
    // Points the help record at the node under the mouse pointer; returns 0.
    LRESULT OnHelp(WPARAM wParam, LPHELPINFO info);

    BOOL IsAddingFinished() const { return m_bAddingFinished; }
    CImageList& GetImageList() { return m_imageList; }

private:
    void UpdateCheckBoxImage(HTREEITEM item, LONG value);
    void ExpandChildrenObjects(HTREEITEM item);
    void InitImageList();
    HTREEITEM NodeUnderPointer() const;
    CAdvancedOptions* RecordOf(HTREEITEM item) const;
    template <class Visit> void Walk(HTREEITEM first, const Visit& visit);

    CTreeCtrl* m_pTree = nullptr;
    CImageList m_imageList;
    CWnd m_helpWindow;
    BOOL m_bAddingFinished = FALSE;
    TVINSERTSTRUCT m_insert;
};
