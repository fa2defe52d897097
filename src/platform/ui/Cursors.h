// Mouse pointer shapes. A window shows its class's cursor while the pointer is over it; a program that
// wants the shape to follow what lies under the pointer changes the class cursor as the pointer moves
// (SetClassLongPtr with GCLP_HCURSOR from WM_MOUSEMOVE), and every window of that class then shows it.
// The system's cursors are shared and live as long as the process; modules carry no cursor resources
// here, so LoadCursor with a module finds nothing.
//
// A window may instead choose the shape each time the pointer moves over it: it hears WM_SETCURSOR
// (wParam its handle, lParam HTCLIENT and WM_MOUSEMOVE) before the move, and a handler that calls
// SetCursor and answers TRUE shows that shape there; answering FALSE (the default) shows the class's.
#pragma once

#include "platform/Resources.h"
#include "platform/ui/WindowTypes.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_HAND MAKEINTRESOURCE(32649)

inline constexpr int HTCLIENT = 1;

inline constexpr int GCLP_HCURSOR = -12;

// A system cursor (module null, IDC_*); NULL (ERROR_RESOURCE_NAME_NOT_FOUND) for anything else.
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
// GCLP_HCURSOR only: the cursor of the window's class; setting it returns the previous one and changes
// the pointer over every window of the class at once. Windows of a class with a cursor set this way
// hear WM_MOUSEMOVE whenever the pointer moves over them, buttons up or down.
ULONG_PTR GetClassLongPtr(HWND window, int index);
ULONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value);

// Shows the cursor over the window whose WM_SETCURSOR is being handled, else over the program's window
// under the pointer; NULL hides the pointer there. Returns the cursor shown there before (NULL when it
// was the class's).
HCURSOR SetCursor(HCURSOR cursor);
// The shape a cursor shows (for tests): the same handle for the same system cursor.
HCURSOR GetWindowCursor(HWND window);
// The busy pointer over every window of the program while the object lives (a longer operation in the
// user-interface thread); nested ones stack.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

namespace qrt::ui {
// Gives a new window the cursor of its class (CreateWindowEx).
void ApplyClassCursor(HWND window);
// Asks the window for its pointer shape before a move over it (WM_SETCURSOR); a window that does not
// choose one shows its class's again.
void AskWindowForCursor(HWND window);
} // namespace qrt::ui
