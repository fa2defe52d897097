// Files dropped from the desktop's file manager onto a window. A window that accepts them
// (DragAcceptFiles) is sent WM_DROPFILES with a drop handle in wParam when the user lets local files go
// over it; it reads the paths with DragQueryFile and frees the handle with DragFinish. Anything but local
// files is refused while it is dragged over the window.
#pragma once

#include "platform/ui/WindowTypes.h"

struct HDROP__;
using HDROP = HDROP__*;

void DragAcceptFiles(HWND window, BOOL accept);
// Index 0xFFFFFFFF: the number of files. Otherwise the length of path `index` (without the NUL), copied
// into the buffer when one is given (cut to fit, NUL-terminated); 0 for an index past the end.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
