// Resource numbers of the key-map library: its messages and its keyboard settings page.
#pragma once

#include "platform/Types.h"

enum : UINT {
    // Strings.
    IDS_KEYMAP_LOAD_FAILED = 20501,     // "Failed to load %1 !!"
    IDS_KEYMAP_DEFAULTS_FAILED = 20502, // "Failed to load default mapping from TE DLL."
    IDS_KEYMAP_TEMPFILE = 20509,        // the hand-off file's name, as shown
    IDS_KEYMAP_SAVE_FAILED = 20520,     // "Failed to save %1 !!"
    IDS_KEYMAP_DEFAULTS_NAME = 20521,   // "Keymap defaults"
    IDS_KEYMAP_NO_PROGRAM = 20522,      // the keyboard mapping program is not installed
    IDS_KEYMAP_PAGE_CAPTION = 20523,    // "Keyboard"

    // The keyboard settings page and its controls.
    IDD_KEYBOARD_SETTINGS = 20500,
    IDC_KEYBOARD_ICON = 20501,
    IDC_KEYBOARD_CONFIGURE = 20502,
    IDC_KEYBOARD_ALT_KEY = 20513,
    IDC_KEYBOARD_TYPE = 20514,
    IDC_KEYBOARD_TYPE_LABEL = 20515,
    IDI_KEYBOARD = 129,
};

// A string of the library; a message box (stop icon) with %1 replaced by the name.
CString KeyMapString(UINT id);
void ShowKeyMapMessage(UINT id, const CString& name);
