// The pictures of the option pages and the colour intensity bar, drawn in code as icon resources of the
// program: the ends of the brightness and contrast sliders, the bar's appearance button, and the mouse of
// the Mouse Mapping page with three or with two buttons.
#pragma once

#include <vector>

#include "platform/Resources.h"
#include "platform/Types.h"
#include "platform/ui/WindowTypes.h"

namespace qrt::term::options {

enum OptionsIcon : UINT {
    IDI_CONTRAST_LOW = 207,
    IDI_BRIGHTNESS_HIGH = 209,
    IDI_CONTRAST_HIGH = 211,
    IDI_BRIGHTNESS_LOW = 213,
    IDI_COLOUR_INTENSITY = 215,
    IDI_MOUSE_THREE_BUTTONS = 246,
    IDI_MOUSE_TWO_BUTTONS = 247,
};

// The icon resources (RT_GROUP_ICON), made once; they live as long as the program.
const std::vector<ResourceEntry>& OptionsIconEntries();

// One of these icons at a size in pixels (0: the system's icon size); shared, never to be destroyed.
HICON LoadOptionsIcon(UINT icon, int size = 0);
// Shows one of these icons in an icon static of a dialog.
void ShowOptionsIcon(HWND dialog, int control, UINT icon, int size = 0);

} // namespace qrt::term::options
