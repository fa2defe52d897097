// The active keyboard layout as the system names it: eight hexadecimal digits ("00000409" for US
// English, "00000809" for the United Kingdom, "0000100C" for Swiss French), of which the low four are the
// language and the high four the variant.
//
// The name follows the desktop: QRT_KEYBOARD_LAYOUT (eight hexadecimal digits) overrides everything;
// otherwise the XKB layout that the session asks for (XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, as
// Wayland compositors take them), else the X server's XKB layout (what "setxkbmap -query" shows), else
// the language and territory of the locale (LC_ALL, LC_CTYPE, LANG); US English when none of them names
// a known layout. Of several XKB layouts ("us,ru") the first, the one a session starts with, counts.
#pragma once

#include <string_view>

#include "platform/Types.h"

#define KL_NAMELENGTH 9

// Copies the name and its NUL into a buffer of at least KL_NAMELENGTH bytes.
BOOL GetKeyboardLayoutName(LPSTR name);
CString GetKeyboardLayoutNameString();

namespace qrt {
// The layout name for XKB layout and variant lists ("de", "ch" with "fr"); "" when the first layout is
// unknown.
CString KeyboardLayoutFromXkb(std::string_view layouts, std::string_view variants);
// The layout name for a locale name ("de_CH.UTF-8", "pt_BR"); "" for "C", "POSIX" and unknown languages.
CString KeyboardLayoutFromLocale(std::string_view locale);
} // namespace qrt
