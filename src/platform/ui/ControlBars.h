// Control bars of frames: toolbars (buttons that send commands, with tool tips and status-bar prompts
// from the command's string "prompt\ntip"), status bars (panes of text, the first one showing prompts
// and the idle message) and dialog bars (a dialog template whose controls send commands to the frame).
// Frames lay the visible bars out along their edges (docking), may float them in a small window, and
// save and restore that state (CFrameWnd::SaveBarState/LoadBarState). While the program idles, each bar
// asks the frame's update-UI handlers for the state of its buttons, panes or controls.
#pragma once

#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CWnd.h"

class CFrameWnd;

inline constexpr DWORD CBRS_FLOATING = 0x0001;
inline constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_HIDE_INPLACE = 0x0008;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_FLOAT_MULTI = 0x0040;
inline constexpr DWORD CBRS_BORDER_3D = 0x0080;
inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr UINT TBBS_BUTTON = 0x0000;
inline constexpr UINT TBBS_SEPARATOR = 0x0001;
inline constexpr UINT TBBS_CHECKBOX = 0x0002;
inline constexpr UINT TBBS_GROUP = 0x0004;
inline constexpr UINT TBBS_CHECKGROUP = 0x0006;
inline constexpr UINT TBBS_CHECKED = 0x0100;
inline constexpr UINT TBBS_PRESSED = 0x0200;
inline constexpr UINT TBBS_DISABLED = 0x0400;
inline constexpr UINT TBBS_INDETERMINATE = 0x0800;
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;
// A pane that the bar's DrawItem paints (set with SetPaneInfo).
inline constexpr UINT SBT_OWNERDRAW = 0x1000;
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_INDICATOR_EXT = 0xE700;
inline constexpr UINT ID_INDICATOR_CAPS = 0xE701;
inline constexpr UINT ID_INDICATOR_NUM = 0xE702;
inline constexpr UINT ID_INDICATOR_SCRL = 0xE703;
inline constexpr UINT ID_INDICATOR_OVR = 0xE704;
inline constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
inline constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
inline constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;

// A toolbar resource (RT_TOOLBAR): the button size, and the commands of the buttons in the order of
// the images of the bitmap resource with the same number (0: a separator, which has no image).
struct ToolBarTemplate {
    WORD buttonWidth;
    WORD buttonHeight;
    const UINT* commands;
    std::size_t count;
};

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)

public:
    CControlBar();
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    void EnableDocking(DWORD sides);
    DWORD GetEnabledDocking() const { return m_dwDockStyle; }
    BOOL IsVisible() const;
    BOOL IsFloating() const;
    CFrameWnd* GetDockingFrame() const;
    // The bar's size along its edge for a layout of the given length.
    virtual SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal);
    // Asks the target's update-UI handlers for the state of the bar's items.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;

protected:
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    BOOL CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id);
    // Joins the bars of a frame parent, on the side the bar's style names (a new row there).
    void JoinFrame(CWnd* parent);

    DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)

public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = 0xE800);
    BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, RECT borders = RECT{}, UINT id = 0xE800);
    BOOL LoadToolBar(UINT id);
    BOOL LoadToolBar(LPCSTR name);
    BOOL LoadBitmap(UINT id);
    // The pictures from a bitmap resource's bytes (another program's, say); FALSE for bytes that are not
    // a bitmap.
    BOOL LoadBitmap(const BYTE* packed, std::size_t size);
    BOOL SetButtons(const UINT* commands, int count);
    void SetSizes(SIZE button, SIZE image);
    int GetCount() const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT command) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& command, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT command, UINT style, int image);
    BOOL SetButtonText(int index, LPCSTR text);
    // The button's status-bar prompt and tool tip ("prompt\ntip") in place of its command's string.
    BOOL SetButtonPrompt(int index, LPCSTR promptAndTip);
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

private:
    BOOL UseBitmap(CBitmap& bitmap);
    void Rebuild();
    struct Button {
        UINT command = 0;
        UINT style = 0;
        int image = -1;
        CString text;
        bool ownPrompt = false;
        CString prompt;
    };
    std::vector<Button> m_buttons;
    CImageList m_images;
    SIZE m_imageSize{16, 15};
};

namespace qrt::ui {
// What a person sees of one of a toolbar's buttons (for tests and headless runs): its picture from the
// bar's bitmap strip, or, without one, its text; and the tool tip.
struct ToolButtonLook {
    UINT command = 0;
    bool picture = false;
    CString text;
    CString toolTip;
};
// The bar's buttons in order, separators left out.
std::vector<ToolButtonLook> ToolBarLook(const CToolBar& bar);
} // namespace qrt::ui

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)

public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = 0xE801);
    // The panes, one per identifier (its string gives the pane's text; ID_SEPARATOR is the message pane).
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    int GetCount() const;
    // The pane's rectangle in the bar's client coordinates; FALSE when there is no such pane.
    BOOL GetItemRect(int index, LPRECT rect) const;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // Paints an SBT_OWNERDRAW pane: itemID is the pane's index, rcItem its rectangle in the pane.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);

private:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    void Show();
    std::vector<Pane> m_panes;
};

class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)

public:
    BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id);
    BOOL Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id);
    // From a template the caller holds (a library's own table rather than the resource chain).
    BOOL Create(CWnd* parent, const struct DialogTemplate* form, UINT style, UINT id);
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    UINT m_nIDHelp = 0;
};
