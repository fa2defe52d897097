// The keyboard mapping program's main window: the two keyboard pictures of the open key map one above
// the other, the map bar below them and the status bar with the sticky-keys and mapping-mode icons.
// The frame holds one document at a time; its pictures are made when the document opens and go with it.
#pragma once

#include "kmap/CMapBar.h"
#include "platform/ui/CFrameWnd.h"
#include "utils/CIconStatusBar.h"

class CKeyMapDoc;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // Shows the open document in the two pictures, or lets it go (the caller then closes it).
    BOOL CreateDocumentViews(CCreateContext* context, UINT menuId);
    void DestroyDocumentViews();
    CKeyMapDoc* GetKeyMapDocument() const;
    CDocument* GetActiveDocument() override;

    void UpdateStickyIcon();
    void UpdateModeIcon();
    void RefreshStatusIcons();
    // Sends the lock-light hints for a lock key (Num Lock: HINT_NUMLOCK unless the document maps it).
    void NotifyKeyState(BOOL numLock);
    void EditSelectedItem();
    // Shows an item of the entry in the map bar's list after its first selected entry, at the end when
    // none is selected; the index it got, -1 without the bar.
    int InsertListItem(CMapItem* item);
    // Script and program paths chosen by the user; empty when cancelled.
    CString ChooseFile(UINT filterId, const CString& initial);

    CIconStatusBar m_wndStatusBar;
    CMapBar m_wndMapBar;
    BOOL m_bShowMappedKeys = TRUE;
    UINT m_nStickyIcon = 0;
    UINT m_nModeIcon = 0;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void RecalcLayout(BOOL notify = TRUE) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnScript();
    afx_msg void OnSequence();
    afx_msg void OnApplication();
    afx_msg void OnUndo();
    afx_msg void OnCloseButton();
    afx_msg void OnMappedKeys();
    afx_msg void OnUpdateMappingOnly(CCmdUI* ui);
    afx_msg void OnUpdateScript(CCmdUI* ui);
    afx_msg void OnUpdateAddItem(CCmdUI* ui);
    afx_msg void OnUpdateClose(CCmdUI* ui);
    afx_msg void OnUpdateMappedKeys(CCmdUI* ui);
    afx_msg void OnUpdateIcons(CCmdUI* ui);
    afx_msg LRESULT OnIconStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);

    void FitPictures(const CKeyMapDoc* document);

    CView* m_pPCView = nullptr;   // owned by its window
    CView* m_pTermView = nullptr; // owned by its window

    DECLARE_MESSAGE_MAP()
};
