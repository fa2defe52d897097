// The framework's window object. A CWnd is attached to a window handle (m_hWnd) and receives the
// window's messages through its message map (see CCmdTarget.h). Objects made by the program (dialogs,
// views, frames, controls bound with DDX_Control or SubclassDlgItem) stay attached until the window is
// destroyed; for any other window FromHandle gives a wrapper that the layer owns and deletes with the
// window. Behind every window is a Qt widget; code outside the platform layer never sees it.
#pragma once

#include "platform/ui/CCmdTarget.h"
#include "platform/ui/WindowApi.h"

class CDataExchange;
class CMenu;
class QWidget;

namespace qrt::ui {
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a handle, or a wrapper owned by the layer; NULL for an invalid handle.
    static CWnd* FromHandle(HWND window);
    // The object attached to a handle, or NULL when none (no wrapper is made).
    static CWnd* FromHandlePermanent(HWND window);

    // Creation and destruction.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // Called after the window's last message; frames and views delete themselves here.
    virtual void PostNcDestroy();
    // Attaches this object to an existing window so that its messages reach this object's map.
    BOOL Attach(HWND window);
    HWND Detach();
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being processed.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Lets a control handle a notification it sent to its parent (reflection); FALSE when not handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // State and placement.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // Moves the window's children by the distance (the contents scroll; the window stays).
    void ScrollWindow(int dx, int dy);
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow();

    // Text and identity.
    void SetWindowText(LPCSTR text);
    void SetWindowText(const CString& text) { SetWindowText(text.c_str()); }
    int GetWindowText(LPSTR buffer, int size) const;
    void GetWindowText(CString& text) const;
    CString GetWindowTextString() const;
    int GetWindowTextLength() const;
    // The window's big (title bar, task switcher) and small icons (Icons.h); the caller keeps owning
    // them. Returns the previous icon of that size.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    // Relations.
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* parent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    class CFrameWnd* GetParentFrame() const;
    CWnd* GetWindow(UINT command) const;
    BOOL IsChild(const CWnd* window) const;
    CWnd* GetDlgItem(int id) const;
    CWnd* ChildWindowFromPoint(POINT point, UINT flags = CWP_ALL) const;
    // The window that should own a message box or modal dialog started from `parent` (its top-level
    // window, or the application's main window).
    static CWnd* GetSafeOwner(CWnd* parent = nullptr);

    // Dialog items.
    void SetDlgItemText(int id, LPCSTR text);
    void SetDlgItemText(int id, const CString& text) { SetDlgItemText(id, text.c_str()); }
    int GetDlgItemText(int id, CString& text) const;
    CString GetDlgItemTextString(int id) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;

    // Focus and activation.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    CWnd* SetActiveWindow();
    BOOL SetForegroundWindow();
    static CWnd* GetForegroundWindow();
    static CWnd* FindWindow(LPCSTR className, LPCSTR windowName);

    // Timers.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Data exchange between controls and member variables (see DataExchange.h).
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Menus of top-level windows.
    CMenu* GetMenu() const;
    CMenu* GetSystemMenu(BOOL revert) const;
    BOOL SetMenu(CMenu* menu);

    // Help for this window (the application's help file).
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

    // The handlers the standard message entries call. Default() gives the layer's handling.
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg BOOL OnEraseBkgnd();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    afx_msg void OnLButtonDblClk(UINT flags, POINT point);
    afx_msg void OnRButtonDown(UINT flags, POINT point);
    afx_msg void OnRButtonUp(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnEndSession(BOOL ending);

    // The widget behind the window (platform layer only).
    QWidget* GetWidget() const;

protected:
    WNDPROC m_pfnSuper = nullptr; // the class's procedure, for DefWindowProc

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT qrt::ui::AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    const MSG* m_currentMessage = nullptr;
};

// A scroll-bar control (the bar argument of WM_HSCROLL/WM_VSCROLL handlers; NULL for a window's own bars).
class CScrollBar : public CWnd {};
