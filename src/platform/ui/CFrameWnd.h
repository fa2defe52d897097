// Frame windows: a top-level window with a menu bar, control bars along its edges and a client view
// (or a splitter of views). The frame routes commands to its active view (and that view's document),
// then to itself and to the application; while the program idles it has its bars ask the update-UI
// handlers for their state; before a menu opens it asks them for the menu's items. SaveBarState and
// LoadBarState keep the bars' visibility, side, row and floating place in the application's profile.
#pragma once

#include <vector>

#include "platform/ui/CMenu.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ControlBars.h"

inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const RECT rectDefault;

    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCSTR menuName = nullptr,
                DWORD exStyle = 0, CCreateContext* context = nullptr);
    // Creates the frame with the menu, accelerators and title (first line of the string) of a resource
    // number.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    virtual void ActivateFrame(int showCommand = -1);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void SetTitle(LPCSTR title) { m_strTitle = title ? title : ""; }
    const CString& GetTitle() const { return m_strTitle; }

    // Lays out the bars along the edges and gives the rest to the client view.
    virtual void RecalcLayout(BOOL notify = TRUE);
    void SetMessageText(LPCSTR text);
    void SetMessageText(UINT id);
    CWnd* GetMessageBar();

    // Bars.
    void EnableDocking(DWORD sides);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, const RECT* rect = nullptr);
    void FloatControlBar(CControlBar* bar, POINT point, DWORD style = CBRS_ALIGN_TOP);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id) const;
    void SaveBarState(LPCSTR section) const;
    void LoadBarState(LPCSTR section);
    // Where a bar is: the side it docks on (CBRS_ALIGN_*, 0 when floating), its row and its order.
    struct BarPlace {
        DWORD side = CBRS_ALIGN_TOP;
        int row = 0;
        int order = 0;
        bool floating = false;
        POINT floatPoint;
    };
    BarPlace GetBarPlace(const CControlBar* bar) const;

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;
    BOOL m_bAutoMenuEnable = TRUE;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    // The keyboard given to the frame goes on to its active view.
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg LRESULT OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    // Files dropped on a frame that accepts them (DragAcceptFiles) open as documents, one after another.
    afx_msg LRESULT OnDropFilesMessage(WPARAM wParam, LPARAM lParam);
    // F1 that no window of the frame takes: the frame's ID_HELP command, where something handles it,
    // else its topic.
    afx_msg LRESULT OnHelpRequestMessage(WPARAM wParam, LPARAM lParam);
    // Help on a topic (lParam; 0: the frame's own, HID_BASE_RESOURCE + m_nIDHelp) through the
    // application's help; F1 on a highlighted menu item asks so for its command.
    afx_msg LRESULT OnCommandHelpMessage(WPARAM wParam, LPARAM lParam);
    // FALSE (the command goes on along the route) when this frame has no such bar.
    afx_msg BOOL OnBarCheck(UINT id);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* ui);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* ui);

protected:
    friend class CControlBar;
    CString m_strTitle;
    CView* m_pViewActive = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    std::vector<CControlBar*> m_bars;
    std::vector<BarPlace> m_places;
    DWORD m_dwDockStyle = 0;
    CMenu m_menu;

    DECLARE_MESSAGE_MAP()
};

// Splitter windows: a fixed grid of panes (CreateStatic) holding views; the user may drag the
// dividers.
class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)

public:
    BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    BOOL CreateView(int row, int column, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context);
    CWnd* GetPane(int row, int column) const;
    int IdFromRowCol(int row, int column) const {
        return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + column;
    }
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_columns; }
    void SetColumnInfo(int column, int ideal, int minimum);
    void SetRowInfo(int row, int ideal, int minimum);
    void GetColumnInfo(int column, int& current, int& minimum) const;
    void RecalcLayout();

private:
    int m_rows = 0;
    int m_columns = 0;
};
