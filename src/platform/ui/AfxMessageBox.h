// Message boxes of the windowing layer. The layer installs a handler into the core's MessageBox that
// shows a real box (its buttons and icon from the type word) and answers with the pressed button;
// AfxMessageBox goes through the application object's DoMessageBox, so a program may change the caption
// or the icon of all its boxes.
#pragma once

#include "platform/MessageBox.h"
#include "platform/ui/WindowTypes.h"

class QWidget;

// Shows `text` (or the string `promptId` of the resource chain) with the application's caption.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

namespace qrt::ui {
// Shows a box on the user-interface thread and returns the button pressed (the handler the layer
// installs into MessageBox).
int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type);
// Replaces the core's handler with ShowMessageBox (done once by the layer's start-up).
void InstallMessageBoxHandler();
// Whether a box shown by ShowMessageBox takes keys and clicks now. A box ignores them until the keyboard
// and the mouse have rested for a moment after it came up (and after each time it was activated), so
// that input on its way before the user could read it answers nothing; letters alone never answer.
bool MessageBoxTakesInput(const QWidget* box);
// Whether a box would reach a person (or a test's script): false headless with no script queued, where
// a box is answered by nobody with its default button.
bool CanAskUser();
} // namespace qrt::ui
