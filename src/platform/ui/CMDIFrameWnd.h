// Multiple-document frames: a main frame whose client area (the MDI client) holds child frames, one or
// more per document, each with its own views. The active child (the one last activated, also while the
// main frame itself is not the active window) gets the commands first, through its active view and
// document; its menu is the main frame's while it is active, the main frame's own menu when there is
// none. A popup that holds the Window commands lists the children (the active one checked) and brings the
// one chosen to the front; Window New Window opens another child on the active child's document.
//
// Usage rules: the main frame is made first (LoadFrame) and is the application's main window; child
// frames are made by a document template (CMultiDocTemplate) whose frame class derives from
// CMDIChildWnd, which finds the main frame itself. On the user-interface thread only.
#pragma once

#include <vector>

#include "platform/ui/CFrameWnd.h"

inline constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
inline constexpr UINT ID_WINDOW_CASCADE = 0xE132;
inline constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
inline constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
// The Window menu's entries for the children: the first child, the second ... (at most nine are listed).
inline constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
inline constexpr UINT kMDIChildrenListed = 9;

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Makes the MDI client (child id AFX_IDW_PANE_FIRST, so the bars' layout gives it the rest of the
    // frame).
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    // The active child frame; none while there is no child.
    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CWnd* child);
    void MDICascade();
    void MDITile();
    // Lines up the minimised children along the client's bottom edge.
    void MDIIconArrange();
    // The child frames in the order they were made.
    std::vector<CMDIChildWnd*> GetChildFrames() const;

    CDocument* GetActiveDocument() override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    HWND m_hWndMDIClient = nullptr;

    // Called by the layer when the active child changed (or the last one went): the frame takes that
    // child's menu and title; then OnActiveChildChanged.
    void RefreshActiveChild(CMDIChildWnd* leaving = nullptr);

protected:
    // For the program: the active child is another one now (nullptr: none is left).
    virtual void OnActiveChildChanged(CMDIChildWnd* active);

    afx_msg void OnClose();
    afx_msg LRESULT OnInitMenuPopupMDI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnWindowNew();
    afx_msg void OnWindowArrange();
    afx_msg void OnWindowCascade();
    afx_msg void OnWindowTile();
    afx_msg void OnWindowChild(UINT id);
    afx_msg void OnUpdateWindowCommand(CCmdUI* ui);

private:
    CMDIChildWnd* m_pLastActive = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Makes the child in the application's MDI frame (or the frame given as parent) with the menu,
    // accelerators and title of the resource number; the menu is shown by the main frame while the child
    // is active.
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    // Brings the child to the front of the client and makes it the active one.
    void MDIActivate();
    void MDIMaximize();
    BOOL IsMaximized() const;
    // Shows the child (maximised when its style asks for it, or when the active child is) and activates it.
    void ActivateFrame(int showCommand = -1) override;
    // The document's title; ":n" after it while the document has more than one child.
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // The child's view and the child itself; the main frame goes on to the application.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    HMENU GetMenuHandle() const { return m_menu.m_hMenu; }
    // The child became the active one, or stopped being it: its view is told.
    void OnMDIActivate(BOOL active);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();

private:
    CMDIFrameWnd* m_pMDIFrame = nullptr;

    DECLARE_MESSAGE_MAP()
};
