// Resource numbers and accessors of the terminal's configurable toolbar, its configuration page, the
// button dialog and the cell-properties and rules-editor bars.
#pragma once

#include "platform/Types.h"

struct DialogTemplate;
class CBitmap;

namespace qrt::term::toolbars {

enum : UINT {
    // Dialog templates.
    IDD_TOOLBAR_BUTTON = 103,
    IDD_POPUP_MENU_TYPE = 2117,
    IDD_RULES_EDITOR_BAR = 2122,
    IDD_TOOLBAR_PAGE = 2123,
    IDD_CONFIG_TOOLBAR = 2124,
    IDD_CELL_PROPERTIES_BAR = 2125,

    // Bitmaps of the program: a separator's picture and the picture of a missing image.
    IDB_SEPARATOR = 251,
    IDB_MISSING_IMAGE = 252,

    // Images that new entries take from the icon library.
    IDB_NEW_ACTION = 201,
    IDB_NEW_SEQUENCE = 202,
    IDB_NEW_SCRIPT = 203,

    // Controls.
    IDC_TYPE_LIST = 2458,
    IDC_SWITCHES = 2479,
    IDC_TOOLBAR_TREE = 2497,
    IDC_TOOLBAR_ADD = 2498,
    IDC_TOOLBAR_ADD_SEPARATOR = 2499,
    IDC_TOOLBAR_CONFIGURE = 2500,
    IDC_TOOLBAR_REMOVE = 2501,
    IDC_TOOLBAR_UP = 2502,
    IDC_TOOLBAR_DOWN = 2503,
    IDC_TOOLBAR_BUTTON = 2504,
    IDC_BUTTON_TOOLTIP = 2507,
    IDC_BUTTON_STATUS = 2508,
    IDC_TOOLBAR_TITLE = 2511,
    IDC_BUTTON_PREVIEW = 2512,
    IDC_BUTTON_PICKER = 2513,
    IDC_RULE_PAGES = 2517,
    IDC_CELL_COLUMN = 2533,
    IDC_CELL_TOKEN = 2534,
    IDC_CELL_FOREGROUND = 2535,
    IDC_CELL_BACKGROUND = 2536,
    IDC_CELL_CODE = 2537,
    IDC_CELL_LINE = 2538,
    IDC_CELL_COLOUR_LABEL = 2539,
    IDC_CELL_FOREGROUND_LABEL = 2540,
    IDC_CELL_BACKGROUND_LABEL = 2541,
    IDC_BUTTON_TABS = 2550,
    IDC_BUTTON_CUSTOM_LIST = 2551,
    IDC_BUTTON_BROWSE = 2552,
    IDC_BUTTON_FOLDER = 2553,
    IDC_BUTTON_FOLDER_GROUP = 2554,
    IDC_BUTTON_EMBED = 2555,

    // Strings.
    IDS_NONE = 1446,
    IDS_ACTION_AS = 1449,
    IDS_SEND_SEQUENCE = 1450,
    IDS_PLAY_SCRIPT = 1451,
    IDS_POPUP_MENU_TYPE = 1453,
    IDS_TOOLBAR_TYPE = 1454,
    IDS_CONFIGURABLE_TOOLBAR_TITLE = 1455,
    IDS_SEPARATOR = 1456,
    IDS_MAXIMUM_REACHED = 20126,
    IDS_UNTITLED_TOOLBAR = 20157,
    IDS_SELECT_BITMAP_FOLDER = 35079,
    IDS_EMBEDDED_IMAGE = 35080,
    IDS_ICON_LIBRARY_FAILED = 35200,
    IDS_ALLOCATION_FAILED = 35201,
    IDS_ENUMERATION_FAILED = 35202,
};

// Command of toolbar entry i: kFirstToolbarCommand + i, for at most kToolbarCommandCount entries.
inline constexpr UINT kFirstToolbarCommand = 34050;
inline constexpr UINT kToolbarCommandCount = 1000;
// Colour that button pictures leave transparent.
inline constexpr COLORREF kButtonMaskColour = 0x00FF00FF;
inline constexpr int kButtonImageWidth = 16;
inline constexpr int kButtonImageHeight = 15;

const DialogTemplate* ToolbarTemplate(UINT id);
CString ToolbarText(UINT id);
// The program's pictures: the separator (251) and the missing image (252); any other number gives the
// missing image.
BOOL LoadProgramPicture(CBitmap& bitmap, UINT id);

} // namespace qrt::term::toolbars
