// The rules editor's main window: the main and rule toolbars, the status bar, and a splitter with the
// rule category tree at the left and the pane switcher (rules list or page details) at the right. Its
// placement and bars are kept in the profile between runs.
#pragma once

#include "platform/WindowMessages.h"
#include "platform/ui/CFrameWnd.h"

class CPaneSwitcher;
class CRuleCategoryView;
class CRulesEditorDoc;
class CRulesEditorView;

// Posted when the session whose rules the editor holds has ended: the user is told and may save them.
constexpr UINT WM_SESSION_ENDED = WM_APP + 2;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // An embedded object active in place is asked first: its merged commands go to its server, and a
    // command of the editor's own ends the object's turn before it runs.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;

    CRulesEditorDoc* GetRulesDocument();
    CRuleCategoryView* GetCategoryView() const;
    CPaneSwitcher* GetPaneSwitcher() const;
    CRulesEditorView* GetRulesView() const;
    // The frame's own menu, also while it is not shown (editing in place).
    CMenu* GetFrameMenu() { return m_menu.m_hMenu ? &m_menu : nullptr; }
    // An embedded object's own window shows the object's File menu (Update, Save Copy As) in place of
    // the frame's; the window holds it as long as it lives.
    BOOL ShowEmbeddedObjectMenu();
    // The frame's own menu again (a session's editor whose session has ended edits a file of its own).
    void ShowOwnMenu();

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndRuleBar;
    CSplitterWnd m_wndSplitter;
    BOOL m_bFirstShow = TRUE;
    // The accelerator table in use: the main window's, or a server's while an object is edited.
    UINT m_nAcceleratorTable = 0;

private:
    CMenu m_embeddedMenu;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnEndSession(BOOL ending);
    afx_msg void OnRuleToolbar();
    afx_msg void OnUpdateRuleToolbar(CCmdUI* ui);
    afx_msg void OnNextPane();
    // Ctrl+P with the keys in the tree prints the rules list shown beside it.
    afx_msg void OnFilePrint();
    afx_msg LRESULT OnSessionEnded(WPARAM, LPARAM);
    afx_msg LRESULT OnStopPing(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
