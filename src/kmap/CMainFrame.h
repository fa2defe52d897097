// The keyboard mapping program's main window: a multiple-document frame whose children (CChildFrame)
// each show a key map's two keyboard pictures, with the map bar below them and the status bar with the
// sticky-keys and mapping-mode icons. The map bar and the icons follow the active key map.
#pragma once

#include "kmap/CMapBar.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "utils/CIconStatusBar.h"

class CKeyMapDoc;
class CPCKeyboardView;

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // The key map of the active child window; none without one.
    CKeyMapDoc* GetKeyMapDocument() const;
    // The PC picture of the active child window.
    CPCKeyboardView* GetActivePCView() const;

    // Grows the frame to the active key map's pictures once the messages now waiting are handled: a new
    // or opened map has its pictures only after its window came (the keyboard is chosen meanwhile).
    void FitPicturesLater();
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
    BOOL PreTranslateMessage(MSG* msg) override;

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
    afx_msg void OnUpdateLockIndicator(CCmdUI* ui);
    afx_msg LRESULT OnIconStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFitPictures(WPARAM wParam, LPARAM lParam);

    // The map bar shows the entry of the key map now active, the frame grows to show its pictures whole.
    void OnActiveChildChanged(CMDIChildWnd* active) override;
    // mayRefit: a window manager that undoes the growth gets one more fit (OnSize).
    void FitPictures(const CKeyMapDoc* document, BOOL mayRefit);
    // How much the key map windows' area lacks of the document's pictures; none without a map.
    SIZE PicturesShortfall(const CKeyMapDoc* document) const;
    BOOL PicturesFit(const CKeyMapDoc* document) const;
    afx_msg void OnSize(UINT type, int cx, int cy);

    BOOL m_bRefitWhenUndone = FALSE;
    DWORD m_dwFitTime = 0; // when the last fit was made (GetTickCount)

    DECLARE_MESSAGE_MAP()
};
