// Checks of a window's look that a person would otherwise make by eye: a control whose text or contents
// do not fit it (clipped), two controls that cover each other, and a control that lies wholly or partly
// outside its window (or outside the page or group that shows it). Tests of windows and the gallery of
// every dialog run them on windows as shown; only visible controls count.
#pragma once

#include "platform/ui/WindowTypes.h"

namespace qrt::ui {

// One text per problem, naming the control by its identifier and text; empty when the window looks
// sound. `window` is a top-level window (dialog, property sheet, message box).
CStringArray CheckWindowLayout(HWND window);

// What a person notices at a glance beside the layout, for the gallery: a tab or a push button without a
// label, a list whose header shows the toolkit's default column numbers, a text that is empty, a field
// a few pixels out of line with the fields of its column, and a window that its controls mostly leave
// empty.
CStringArray CheckWindowLooks(HWND window);

// Two visible controls of the window (labels, buttons, check and radio boxes, group boxes) whose texts
// give them the same Alt key: the key then reaches only one of them at a time. One text per pair.
CStringArray CheckWindowAltKeys(HWND window);

} // namespace qrt::ui
