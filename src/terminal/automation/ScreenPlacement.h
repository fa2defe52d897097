// Where another program may put the terminal's window: a client's numbers are taken as far as the
// screens can show them. A window larger than all screens together only costs memory (the window
// system keeps a picture of all of it) and shows nothing more; one smaller than its frame is not shown
// at all, and one whose title bar is off every screen cannot be taken back by the person at it.
#pragma once

#include <vector>

#include "platform/ui/WindowTypes.h"

namespace qrt::term {

// Limits a requested placement of the top-level window (its frame's rectangle, as MoveWindow takes it):
// width and height to at least what the window needs to be shown with its title bar and at most all
// screens together, the position to where the title bar stays on a screen.
void LimitToScreens(HWND window, int& x, int& y, int& width, int& height);

// Moves and sizes the program's main window where a client asks (DDE MOVE, the document's MoveWindow),
// by the one rule above, and repaints it. FALSE, nothing moved, for a width or height below 1: such a
// window would be taken off the screen until it is moved again.
BOOL PlaceMainWindow(int x, int y, int width, int height);

// The rule for given screens (their work areas, the first preferred among equals), the smallest size
// and the title bar's height: the size is kept between the smallest one and all screens together; the
// title bar, as high as given and as wide as the smallest size, lies wholly on one screen, the one that
// moves the window least.
void FitToScreens(const std::vector<RECT>& screens, SIZE minimum, int titleBar, int& x, int& y, int& width,
                  int& height);

} // namespace qrt::term
