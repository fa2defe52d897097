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

} // namespace qrt::ui
