// Letter case of text as the system's string calls change it: every letter of Unicode, the same for
// every user whatever the locale the program runs in (names compared without regard to case, such as a
// DDE topic, must not match for one user and not for another).
#pragma once

#include "platform/Types.h"

// Upper-cases the UTF-16 units in place and returns how many were looked at. A letter whose capital
// takes another number of units (none does in the Basic Multilingual Plane) stays as it is, so the text
// keeps its length.
DWORD CharUpperBuffW(WCHAR* text, DWORD length);
// UTF-8 text upper-cased so; bytes that are not UTF-8 are kept, only their ASCII letters changed.
CString Utf8ToUpper(const CString& text);
