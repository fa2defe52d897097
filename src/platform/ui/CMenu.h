// Menus: menu bars of frames and popup menus, built by the program or from menu templates in a module's
// resources (an RT_MENU entry whose data points to a MenuTemplate). Items carry command identifiers;
// choosing one sends WM_COMMAND to the owner window, whose command routing finds the handler. Before a
// popup opens, the owner gets WM_INITMENUPOPUP, and frames ask the update-UI handlers for each item's
// state. TrackPopupMenu runs the popup modally (the automation hook can choose its item).
#pragma once

#include <cstddef>

#include "platform/ui/CCmdTarget.h"

struct MENU__;
using HMENU = MENU__*;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_END = 0x0080; // ends a popup in a menu template
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// One line of a menu template: an item (its command), a separator, or MF_POPUP opening a sub-menu that
// runs to the matching MF_END line (MF_END may also be or'ed into the popup's last item).
struct MenuItemTemplate {
    UINT flags;
    UINT id;
    const char* text;
};
struct MenuTemplate {
    const MenuItemTemplate* items;
    std::size_t count;
};
template <std::size_t N> constexpr MenuTemplate MakeMenuTemplate(const MenuItemTemplate (&items)[N]) {
    return MenuTemplate{items, N};
}

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)

public:
    CMenu();
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL LoadMenu(LPCSTR name);
    BOOL LoadMenuIndirect(const MenuTemplate* menu);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    // Shows the popup at a screen point; with TPM_RETURNCMD returns the chosen command (0: none),
    // otherwise sends it as WM_COMMAND to the owner and returns whether one was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* unused = nullptr);
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
HMENU LoadMenu(HINSTANCE module, LPCSTR name);
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
// The window's system menu (its Close command SC_CLOSE); revert drops it and answers NULL. While Close is
// greyed the user's close request (title bar, keyboard) is refused; WM_CLOSE the program sends still
// closes the window.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL DrawMenuBar(HWND window);

// Keyboard accelerators: a table of keys and the commands they send (RT_ACCELERATOR data is an array of
// ACCEL records).
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
struct ACCELTABLE__;
using HACCEL = ACCELTABLE__*;
// A table of a module's resources belongs to the layer and lives as long as the process: every call for
// the same resource gives the same table, and DestroyAcceleratorTable leaves it alone (FALSE).
HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Turns a key message that matches the table into WM_COMMAND to the window; TRUE when it did.
int TranslateAccelerator(HWND window, HACCEL table, MSG* msg);
