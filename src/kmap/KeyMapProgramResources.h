// Resource numbers of the keyboard mapping program: its frames, menus, dialogs, the map bar, the
// commands of its menus and pictures, and its strings.
#pragma once

#include "platform/Types.h"

enum : UINT {
    // Frames and document templates.
    IDR_MAINFRAME = 195,
    IDR_KEYMAPTYPE = 197,      // standalone document
    IDR_KEYMAPTYPE_TERM = 198, // hand-off document

    // Dialogs and bars.
    IDD_ESCAPE_SEQUENCE = 164,
    IDD_MAPPING_LIST = 184,
    IDD_MAP_BAR = 185,
    IDD_KEYBOARD_SELECTION = 186,
    IDW_MAP_BAR = 158,

    // Controls.
    IDC_SEQUENCE_LABEL = 1002,
    IDC_SEQUENCE = 1003,
    IDC_CONTROL_LABEL = 1004,
    IDC_RETURN = 1005,
    IDC_TAB = 1006,
    IDC_NEWLINE = 1007,
    IDC_BACKSPACE = 1008,
    IDC_ESCAPE = 1009,
    IDC_KEY_TEXT = 1033,
    IDC_MAPPING_LIST = 1039,
    IDC_SHOW = 1040,
    IDC_KEYBOARD_LIST = 1044,
    IDC_MAP_ITEMS = 1, // the map bar's item list
    IDC_PC_KEY_LABEL = 1050,
    IDC_MAP_LABEL = 1051,
    IDC_KEYBOARD_TYPES_LABEL = 1052,

    // Commands of the map bar (sent to the main frame).
    ID_MAP_SCRIPT = 1003,
    ID_MAP_UNDO = 1005,
    ID_MAP_SEQUENCE = 1007,
    ID_MAP_APPLICATION = 1008,
    ID_MAP_CLOSE = 1022,

    // Commands of the pictures' and the item list's context menus.
    ID_CONTEXT_SCRIPT = 6000,
    ID_CONTEXT_SEQUENCE = 6002,
    ID_CONTEXT_APPLICATION = 6004,
    ID_CONTEXT_DEFAULT_MAP = 6005,
    ID_CONTEXT_DELETE_ITEM = 6006,
    ID_CONTEXT_DELETE_MAP = 6007,

    // Menu commands.
    ID_VIEW_MAPPED_KEYS = 32772,
    ID_OPTIONS_STICKY_KEYS = 32775,
    ID_OPTIONS_DEFAULT_MAPS = 32778,
    ID_VIEW_LIST_MAPPINGS = 32779,
    ID_OPTIONS_TERMINAL_ALT = 32781,
    ID_INDICATOR_ICONS = 32782,

    // Icons.
    IDI_MAPPING_MODE = 175,
    IDI_STICKY_OFF = 176,
    IDI_STICKY_ON = 177,
    IDI_ITEM_SCRIPT = 191,
    IDI_ITEM_APPLICATION = 192,
    IDI_ITEM_SEQUENCE = 193,
    IDI_ITEM_TERMINAL_KEY = 194,

    // Strings.
    IDS_TITLE = 128,
    IDS_ABOUT_TITLE = 130,
    IDS_MAPPING_MODE = 132,
    IDS_STICKY_ON = 133,
    IDS_ITEM_TOOL_TIP = 134,
    IDS_STICKY_OFF = 135,
    IDS_KEY_FLASH_FAILED = 1006,
    IDS_TERMINAL_BITMAP_FAILED = 1010,
    IDS_PC_BITMAP_FAILED = 1011,
    IDS_TERMINAL_HOTSPOTS_FAILED = 1013,
    IDS_PC_HOTSPOTS_FAILED = 1014,
    IDS_SCRIPT_FILTER = 1015,
    IDS_DEFAULT_MAP_FAILED = 1016,
    IDS_RESET_TO_DEFAULTS = 1017,
    IDS_PROGRAM_FILTER = 1026,
    IDS_NOT_A_KEY_MAP = 2001,
    IDS_KEY_MAP_DAMAGED = 2002,
    IDS_DATA_AFTER_KEY_MAP = 2003,
    IDS_REFERENCE_UNREADABLE = 2004,
    IDS_TERMINAL_LIBRARY_MISSING = 2005,
    IDS_KEYBOARD_MISSING = 2006,
    IDS_NO_TERMINAL_TYPE = 5002,
    IDS_CONFIRM_CLEAR = 5005,
    IDS_NO_SEQUENCE = 5007,
    IDS_DELETE_SELECTED_ITEM = 6006,
    IDS_DELETE_MAP = 6007,
    // The resource library's hint about a keyboard language without a picture of its own; the program
    // carries it (the lookup finds the program's table first).
    IDS_LAYOUT_NOT_SUPPORTED = 22402,
    IDS_DEFAULT_TITLE = 57344,
};

// The document's update hints to its views.
enum : LPARAM {
    HINT_LEDS = 1,
    HINT_RELEASE_PC = 2,
    HINT_RELEASE_TERM = 3,
    HINT_MAPPED_KEYS = 4,
    HINT_NUMLOCK = 5,
    HINT_REDRAW_ALL = 6,
    HINT_ALT_KEYS = 7,
};

// Key codes of the modifiers as hot spots carry them.
enum : DWORD {
    kKeyShift = 16,
    kKeyCtrl = 17,
    kKeyAlt = 18,
    kKeyNumLock = 144,
    kKeyAltGr = 501,
};

CString KeyMapProgramString(UINT id);
