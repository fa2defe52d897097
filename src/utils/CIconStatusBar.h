// A status bar whose panes can show rows of small icons, as a notification area does: each icon belongs
// to a window of the program, has a tooltip, posts its callback message to that window on mouse events,
// and takes part in drag and drop (the registered message "WM_ICONDRAGDROP"). Icons can be dropped on
// the bar as data of the registered clipboard format "CF_ICONSTATUS": a count and 276-byte records.
// Such data may come from any program, so its records are checked before use. Icons dragged within
// this program come whole (a window that still exists, its callback, its picture); from another program
// the window handles, callback messages and icon handles are never taken: a record that names a window
// or a callback is refused, and an accepted record brings its tooltip only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleDragDrop.h"

// One icon of a pane (in memory; the clipboard form is the 276-byte record below).
struct _ICONDATA {
    HWND hWnd = nullptr; // owner window
    UINT uID = 0;        // unique within the owner window
    UINT uFlags = 0;     // ICONDATA_ICON | ICONDATA_MESSAGE | ICONDATA_TIP
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char szTip[256] = {};
};
inline constexpr UINT ICONDATA_ICON = 0x1;
inline constexpr UINT ICONDATA_MESSAGE = 0x2;
inline constexpr UINT ICONDATA_TIP = 0x4;
// The stored record: owner window, id, flags, callback message and icon as 32-bit values, then the tip.
inline constexpr std::size_t kIconRecordSize = 276;
// The most records one "CF_ICONSTATUS" block may carry.
inline constexpr DWORD kMostDroppedIcons = 256;

// What a "WM_ICONDRAGDROP" message to an icon's owner window points to (valid during the call only).
struct _ICONDROPDATA {
    UINT uID = 0;
    COleDataObject* pDataObject = nullptr;
    LONG x = 0; // bar client coordinates
    LONG y = 0;
    UINT uFlags = 0; // ICONDROP_KEYSTATE | ICONDROP_EFFECT, plus the icon's flags bits 0-1
    DWORD dwKeyState = 0;
    DROPEFFECT dropEffect = DROPEFFECT_NONE;
};
inline constexpr UINT ICONDROP_KEYSTATE = 0x4;
inline constexpr UINT ICONDROP_EFFECT = 0x8;

// wParam of "WM_ICONDRAGDROP".
enum : UINT {
    ICONDRAG_ENTER = 1,
    ICONDRAG_OVER = 2,
    ICONDRAG_LEAVE = 3,
    ICONDRAG_DROP = 4,
    ICONDRAG_BAR_ENTER = 101,
    ICONDRAG_BAR_LEAVE = 102,
};

class CIconStatusBar : public CStatusBar {
    DECLARE_DYNAMIC(CIconStatusBar)
public:
    // The registered clipboard format "CF_ICONSTATUS" (registered when the library starts).
    static UINT m_uIconFormat;
    // The registered message "WM_ICONDRAGDROP".
    static UINT IconDragDropMessage();

    CIconStatusBar();
    ~CIconStatusBar() override;

    BOOL SetIconPane(int pane);
    BOOL AddIcon(int pane, const _ICONDATA* data);
    BOOL ModifyIcon(int pane, const _ICONDATA* data);
    BOOL DeleteIcon(int pane, HWND window, UINT id);
    void EnableDragDrop(BOOL on);

    // The icons of a pane (null for a pane that is no icon pane).
    const std::vector<_ICONDATA>* GetIcons(int pane) const;
    // The icon's rectangle in bar coordinates.
    BOOL GetIconRect(int pane, int position, RECT* rect) const;
    // The icon under a point of the bar: its pane and position; FALSE for none. A loose test takes the
    // whole 18-pixel cell, an exact one the icon's 16 x 16 pixels.
    BOOL IconDataFromPoint(POINT point, BOOL loose, int* pane, int* position) const;

    // "CF_ICONSTATUS" data: the block for icons, and the icons a block carries. Reading checks the
    // block's length against its count and each tip's terminator; a block of this process (ownProcess)
    // gives back windows that still exist with their callbacks and pictures, any other refuses records
    // that name a window or a callback and never takes an icon handle. FALSE for a block it refuses as a
    // whole.
    static HGLOBAL MakeIconBlock(const std::vector<_ICONDATA>& icons);
    static BOOL ReadIconBlock(HGLOBAL block, std::vector<_ICONDATA>* icons, BOOL ownProcess = FALSE);

    // Drag and drop, called by the bar's drop target.
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
    void OnDragLeave();
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point);

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnSize(UINT type, int cx, int cy);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void EnsureToolTip();

    void ResizePane(int pane);
    void UpdateTools(int pane);
    UINT_PTR ToolId(int pane, int position) const;
    // Sends an event to the icon under the point; the answer, 0 when no icon's window took it.
    LRESULT ForwardEvent(UINT event, COleDataObject* data, DWORD keyState, DROPEFFECT effect, POINT point);
    void LeaveIcon();
    DROPEFFECT BarAnswer(COleDataObject* data, POINT point) const;

    std::map<int, std::vector<_ICONDATA>> m_panes;
    CToolTipCtrl m_toolTip;
    std::unique_ptr<COleDropTarget> m_pDropTarget;
    CString m_strSavedText;
    BOOL m_bTextSaved = FALSE;
    UINT m_nDropPane = 0;
    BOOL m_bDropPaneSet = FALSE;
    BOOL m_bOverIcon = FALSE;
    int m_nOverPane = -1;
    UINT m_nOverId = 0;
    HWND m_hOverWindow = nullptr;
    POINT m_ptLastDrag{};
    char m_szToolText[256] = {};

    DECLARE_MESSAGE_MAP()
};
