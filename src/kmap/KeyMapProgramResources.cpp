// The keyboard mapping program's resources: menus, the map bar, its dialogs and its strings.
#include "kmap/KeyMapProgramResources.h"

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/FileVersion.h"

namespace {

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_TITLE, "Keyboard Mapping"},
    {IDS_ABOUT_TITLE, "Keyboard Mapping"},
    {IDS_MAPPING_MODE, "In Mapping Mode"},
    {IDS_STICKY_ON, "Sticky Key Mode On"},
    {IDS_ITEM_TOOL_TIP, "Mapping of selected PC key"},
    {IDS_STICKY_OFF, "Sticky Key Mode Off"},
    {IDR_MAINFRAME, "Keyboard Mapping"},
    {IDR_KEYMAPTYPE, "\nKeyMap\nKeyMap\nKeyMap Files (*.zzk)\n.zzk\nKeyMapInfo\nKeyMap Document"},
    {IDR_KEYMAPTYPE_TERM, "\nKeyMap\nKeyMap\nKeyMap Files (*.zzk)\n.zzk\nKeyMapInfo\nKeyMap Document"},
    {ID_MAP_SCRIPT, "\nAdd a script"},
    {ID_MAP_UNDO, "\nCancel current map entry"},
    {IDS_KEY_FLASH_FAILED, "Failed to start key press timer !!"},
    {ID_MAP_SEQUENCE, "\nAdd an escape sequence"},
    {ID_MAP_APPLICATION, "\nSelect an application to run"},
    {IDS_TERMINAL_BITMAP_FAILED, "Failed to load terminal bitmap."},
    {IDS_PC_BITMAP_FAILED, "Failed to load PC bitmap."},
    {IDS_TERMINAL_HOTSPOTS_FAILED, "Failed to load hotspot data from Terminal DLL."},
    {IDS_PC_HOTSPOTS_FAILED, "Failed to load hotspot data from PC DLL."},
    {IDS_SCRIPT_FILTER, "Script Files (*.zzs) | *.zzs||"},
    {IDS_DEFAULT_MAP_FAILED, "Failed to load default key map"},
    {IDS_RESET_TO_DEFAULTS, "All current mapping data will be lost.\nReset to defaults ?"},
    {ID_MAP_CLOSE, "\nClose & return to terminal emulator"},
    {IDS_PROGRAM_FILTER, "Programs|*.exe|All Files|*.*||"},
    {IDS_NOT_A_KEY_MAP, "This is no key map: its version is %1, and key maps have versions 1 to 3."},
    {IDS_KEY_MAP_DAMAGED, "The key map is damaged: %1"},
    {IDS_DATA_AFTER_KEY_MAP, "More data follows the end of the key map: the file is damaged."},
    {IDS_REFERENCE_UNREADABLE, "The key map takes its entries from the key map file \"%1\", which cannot be read."},
    {IDS_TERMINAL_LIBRARY_MISSING, "The terminal emulation \"%1\" that the key map is for is not installed."},
    {IDS_KEYBOARD_MISSING, "The keyboard \"%1\" that the key map is for is not installed."},
    {IDS_NO_TERMINAL_TYPE, "You must select a terminal type."},
    {IDS_CONFIRM_CLEAR, "All new map data will be lost !!\n Are you sure ?"},
    {IDS_NO_SEQUENCE, "You have assigned no data to accept."},
    {ID_CONTEXT_SCRIPT, "Script..."},
    {ID_CONTEXT_SEQUENCE, "Sequence..."},
    {ID_CONTEXT_APPLICATION, "Application..."},
    {ID_CONTEXT_DEFAULT_MAP, "Default Map"},
    {IDS_DELETE_SELECTED_ITEM, "Delete Selected Item"},
    {IDS_DELETE_MAP, "Delete Map"},
    {IDS_LAYOUT_NOT_SUPPORTED,
     "Your keyboard language is not supported.\n\nThe default US PC AT keyboard will be used instead. This will "
     "display incorrect key top information for your keyboard language, but will allow full mapping "
     "functionality for most of the keys."},
    {ID_VIEW_MAPPED_KEYS, "Shows mapped keys"},
    {ID_OPTIONS_STICKY_KEYS, "Toggles sticky keys"},
    {ID_OPTIONS_DEFAULT_MAPS, "Resets all mappings to default"},
    {ID_VIEW_LIST_MAPPINGS, "Lists mapped keys"},
    {ID_OPTIONS_TERMINAL_ALT, "Toggle process terminal alt key"},
    {ID_INDICATOR_ICONS, "\nStatus information"},
    {IDS_DEFAULT_TITLE, "Quorbis 2007 Keyboard Mapping"},
};

// The menu under IDR_MAINFRAME. Each MF_POPUP item starts a drop-down, the following items fill
// it, and the item marked MF_END closes it. Array order is the order on screen. This menu has
// File, View and Help, with no Close command and only the status bar under View.
const MenuItemTemplate kNoDocumentMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New\tCtrl+N"},
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&View"},
    {MF_STRING | MF_END, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_POPUP, 0, "&Help"},
    {MF_STRING, ID_HELP_FINDER, "&Help Topics"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_ABOUT, "&About Keyboard Mapping..."},
};
// kEntries stores the address and size of this object, so it is defined at namespace scope and
// outlives every lookup.
const MenuTemplate kNoDocumentMenuTemplate = MakeMenuTemplate(kNoDocumentMenu);

// The menu under IDR_KEYMAPTYPE. Compared with kNoDocumentMenu it adds Close to File, the
// mapped-keys and mapping-list commands to View, and the Options and Window drop-downs.
const MenuItemTemplate kStandaloneMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New\tCtrl+N"},
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_CLOSE, "&Close"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&View"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_STRING, ID_VIEW_MAPPED_KEYS, "&Mapped Keys"},
    {MF_STRING | MF_END, ID_VIEW_LIST_MAPPINGS, "&List Mappings"},
    {MF_POPUP, 0, "&Options"},
    {MF_STRING, ID_OPTIONS_TERMINAL_ALT, "&Process Terminal Alt Key"},
    {MF_STRING, ID_OPTIONS_STICKY_KEYS, "&Sticky keys"},
    {MF_STRING | MF_END, ID_OPTIONS_DEFAULT_MAPS, "Set to &Default Maps"},
    {MF_POPUP, 0, "&Window"},
    {MF_STRING, ID_WINDOW_NEW, "&New Window"},
    {MF_STRING, ID_WINDOW_CASCADE, "&Cascade"},
    {MF_STRING, ID_WINDOW_TILE_HORZ, "&Tile"},
    {MF_STRING | MF_END, ID_WINDOW_ARRANGE, "&Arrange Icons"},
    {MF_POPUP, 0, "&Help"},
    {MF_STRING, ID_HELP_FINDER, "&Help Topics"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_APP_ABOUT, "&About Keyboard Mapping..."},
};
const MenuTemplate kStandaloneMenuTemplate = MakeMenuTemplate(kStandaloneMenu);

// The menu under IDR_KEYMAPTYPE_TERM. File holds only Exit, with no New, Open, Save or recent
// files. There is no Window drop-down, and Help has Help Topics but no About.
const MenuItemTemplate kHandOffMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&View"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MF_STRING, ID_VIEW_MAPPED_KEYS, "&Mapped Keys"},
    {MF_STRING | MF_END, ID_VIEW_LIST_MAPPINGS, "&List Mappings"},
    {MF_POPUP, 0, "&Options"},
    {MF_STRING, ID_OPTIONS_TERMINAL_ALT, "&Process Terminal Alt Key"},
    {MF_STRING, ID_OPTIONS_STICKY_KEYS, "&Sticky keys"},
    {MF_STRING | MF_END, ID_OPTIONS_DEFAULT_MAPS, "Set to &Default Maps"},
    {MF_POPUP, 0, "&Help"},
    {MF_STRING | MF_END, ID_HELP_FINDER, "&Help Topics"},
};
const MenuTemplate kHandOffMenuTemplate = MakeMenuTemplate(kHandOffMenu);

// Placed: the item list fills the middle, between the key text at the left and the buttons at the right.
const DialogItem kMapBarItems[] = {
    {DialogControl::Static, IDC_PC_KEY_LABEL, "PC Key", 0, 4, 3, 44, 9},
    {DialogControl::Edit, IDC_KEY_TEXT, nullptr, ES_AUTOHSCROLL | ES_READONLY, 4, 13, 44, 12},
    {DialogControl::PushButton, ID_MAP_UNDO, "Undo", 0, 4, 28, 44, 12},
    {DialogControl::PushButton, ID_MAP_CLOSE, "Close", 0, 4, 42, 44, 12},
    {DialogControl::Static, IDC_MAP_LABEL, "Map Definition", 0, 54, 8, 120, 9},
    {DialogControl::PushButton, ID_MAP_SCRIPT, "Script...", 0, 248, 4, 54, 12},
    {DialogControl::PushButton, ID_MAP_SEQUENCE, "Sequence...", 0, 248, 20, 54, 12},
    {DialogControl::PushButton, ID_MAP_APPLICATION, "Application...", 0, 248, 36, 54, 12},
};
// A child-window template with no caption, 306 by 58 dialog units. The left column runs from x 4
// to 48, the label starts at 54, and the buttons run from 248 to 302. That leaves a 4-unit margin
// on each side, matching the left column's 4.
const DialogTemplate kMapBar = MakeDialogTemplate(nullptr, WS_CHILD, 306, 58, kMapBarItems);

const DialogItem kEscapeItems[] = {
    {DialogControl::Static, IDC_SEQUENCE_LABEL, "&Sequence:"},
    {DialogControl::Edit, IDC_SEQUENCE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_CONTROL_LABEL, "Control Characters:", 0, 0, 0, 0, 0, false, nullptr,
     DialogPlace::Row},
    {DialogControl::PushButton, IDC_RETURN, "&Return"},
    {DialogControl::PushButton, IDC_TAB, "&Tab"},
    {DialogControl::PushButton, IDC_NEWLINE, "&Newline"},
    {DialogControl::PushButton, IDC_BACKSPACE, "&Backspace"},
    {DialogControl::PushButton, IDC_ESCAPE, "&Escape"},
    {DialogControl::PushButton, IDOK, "&OK", BS_DEFPUSHBUTTON, 0, 0, 0, 0, false, nullptr,
     DialogPlace::Command},
    {DialogControl::PushButton, IDCANCEL, "&Cancel", 0, 0, 0, 0, 0, false, nullptr, DialogPlace::Command},
};
// Gives a size of zero, and every item has zero position and size. Three items carry a
// DialogPlace: the control-character label has Row, and OK and Cancel have Command. The others
// leave it unset.
const DialogTemplate kEscapeDialog = MakeDialogTemplate("Escape Sequence Definition", 0, 0, 0, kEscapeItems);

const DialogItem kMappingListItems[] = {
    {DialogControl::Static, IDC_PC_KEY_LABEL, "PC Key", 0, 7, 7, 120, 9},
    {DialogControl::Static, IDC_MAP_LABEL, "Map", 0, 135, 7, 120, 9},
    {DialogControl::ListBox, IDC_MAPPING_LIST, nullptr,
     LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | WS_BORDER, 7,
     18, 256, 140},
    {DialogControl::PushButton, IDC_SHOW, "&Show", 0, 150, 164, 50, 14, true},
    {DialogControl::PushButton, IDOK, "&OK", BS_DEFPUSHBUTTON, 213, 164, 50, 14},
};
// The layout fits inside 270 by 185. The list spans x 7 to 263 and y 18 to 158. Show and OK sit at
// y 164 to 178, which leaves 7 units below, the same as the 7-unit margins at the left, top and
// right. Show is the only item that passes true after its size.
const DialogTemplate kMappingListDialog =
    MakeDialogTemplate("Current Mappings", 0, 270, 185, kMappingListItems);

const DialogItem kKeyboardSelectionItems[] = {
    {DialogControl::Static, IDC_KEYBOARD_TYPES_LABEL, "Available Keyboard Types"},
    {DialogControl::ListBox, IDC_KEYBOARD_LIST, nullptr, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER},
    {DialogControl::PushButton, IDOK, "&OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
// The keyboard list has LBS_SORT, so it shows its entries in sorted order whatever order they are
// added in.
const DialogTemplate kKeyboardSelectionDialog =
    MakeDialogTemplate("Keyboard Selection", 0, 0, 0, kKeyboardSelectionItems);

// Active in both modes; Print reaches the active picture.
const ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(ID_FILE_NEW)},
    {FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(ID_FILE_OPEN)},
    {FVIRTKEY | FCONTROL, 'P', static_cast<WORD>(ID_FILE_PRINT)},
    {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(ID_FILE_SAVE)},
};

// Each entry gives a resource type, a numeric name, a pointer to the data and its size in bytes.
// The three menus use the three IDR numbers, so the frame and both document templates each find
// their own menu under their own id. The accelerator table shares IDR_MAINFRAME with the
// no-document menu.
const ResourceEntry kEntries[] = {
    {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
    {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAINFRAME), kAccelerators, sizeof kAccelerators},
    {RT_MENU, MAKEINTRESOURCE(IDR_MAINFRAME), &kNoDocumentMenuTemplate, sizeof kNoDocumentMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_KEYMAPTYPE), &kStandaloneMenuTemplate, sizeof kStandaloneMenuTemplate},
    {RT_MENU, MAKEINTRESOURCE(IDR_KEYMAPTYPE_TERM), &kHandOffMenuTemplate, sizeof kHandOffMenuTemplate},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ESCAPE_SEQUENCE), &kEscapeDialog, sizeof kEscapeDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_MAPPING_LIST), &kMappingListDialog, sizeof kMappingListDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_MAP_BAR), &kMapBar, sizeof kMapBar},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_KEYBOARD_SELECTION), &kKeyboardSelectionDialog,
     sizeof kKeyboardSelectionDialog},
};

// The counts come from dividing by the element size, giving 46 strings and 9 entries. Adding an
// element to either array updates its count without any other change.
const ModuleResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], kEntries,
                                    sizeof kEntries / sizeof kEntries[0]};

} // namespace

QRT_MODULE_RESOURCES(kResources)

CString KeyMapProgramString(UINT id) {
    // Command ids also serve as string ids here. For example, ID_MAP_SCRIPT (1003) and
    // ID_CONTEXT_SCRIPT (6000) each have their own entry in kStrings. ID_CONTEXT_DELETE_ITEM has
    // the same number, 6006, as IDS_DELETE_SELECTED_ITEM.
    return LoadResourceString(nullptr, id);
}
