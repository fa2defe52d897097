// The keyboard mapping program's small pictures: the status bar's mapping-mode and sticky-keys icons and
// the icons of the four kinds of map item (terminal key, script, escape sequence, application), 16 by 16
// pixels, drawn by the program (the window layer has no icon files of its own for them).
#pragma once

#include "platform/ui/Icons.h"

// The icon of an IDI_* number of KeyMapProgramResources.h, made on first use and kept for the process;
// null for other numbers.
HICON KeyMapIcon(UINT id);

// The icon of a map item's type (CMapItem::typeTerminalKey ...); null for other types.
HICON ItemTypeIcon(int type);
