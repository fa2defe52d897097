// The exports of the keyboard layout plug-ins (qrtkeyuk, qrtkeyus, qrtvt4pc, znlwykb), fetched by name
// by the key-map library and the keyboard mapping program. An emulation plug-in that serves as its own
// terminal keyboard layout (qrtvt100) exports GetTerminalEscapeCode and ProgramTerminalKey with the same
// shapes. No exception leaves an export.
#pragma once

#include "platform/Types.h"

class CMapItem;

extern "C" {
// Key ids are PC scan codes (plus 256 for extended keys) in the PC layouts, the layout's own numbers in
// the terminal layouts. Strings: at most 49 characters.
using PFN_GetKeyTextString = void (*)(int keyId, CString& text, int numLock);
using PFN_IsKeypadKey = int (*)(int keyId);
using PFN_GetNumlockAdjustedScanCode = void (*)(int* keyId, int numLockOn);
using PFN_IsPCKeyboardStyle = int (*)();
using PFN_GetTerminalEscapeCode = void (*)(int keyId, bool shift, bool ctrl, bool alt, CString& result);
// Replaces NAME'value' by the value; the key id plus its modifier block, 0 for an unknown key, -1 for a
// malformed text.
using PFN_ProgramTerminalKey = int (*)(CString& programming);
using PFN_ConfigureMapItem = int (*)(CMapItem* item);
}

// The resource of a terminal keyboard layout's default map, and of its keyboard picture's hot spots.
inline constexpr const char* kKeymapResourceType = "Keymap";
inline constexpr const char* kDefaultKeymapResource = "IDR_DEFAULT";
inline constexpr const char* kHotspotResourceType = "Hotspot";
inline constexpr const char* kHotspotResource = "IDR_HOTSPOT";
