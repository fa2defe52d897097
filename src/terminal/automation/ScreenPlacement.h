// Where another program may put the terminal's window: a client's numbers are taken as far as the
// screens can show them. A window larger than all screens together only costs memory (the window
// system keeps a picture of all of it) and shows nothing more.
#pragma once

namespace qrt::term {

// Limits a requested placement: width and height to the size of all screens together (and not below
// 0), the position to where some of the window can still be brought onto a screen.
void LimitToScreens(int& x, int& y, int& width, int& height);

} // namespace qrt::term
