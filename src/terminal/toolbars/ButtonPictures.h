// Button pictures drawn in code: 16 x 15 pixel bitmap files on the transparent colour, for the program's
// separator and missing-image pictures and for the stand-in icon library.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace qrt::term::toolbars {

enum class ButtonShape { Separator, Missing, Globe, Keys, Script, Square, Circle, Triangle, Diamond, Bars };

// A bitmap file (24 bits per pixel, bottom-up) of the shape in the colour; every pixel the shape leaves
// is the mask colour RGB(255, 0, 255).
std::vector<unsigned char> MakeButtonPicture(ButtonShape shape, COLORREF colour);
// The same picture as 32-bit device-bitmap bits, top row first (blue, green, red, unused).
std::vector<unsigned char> MakeButtonBits(ButtonShape shape, COLORREF colour);

} // namespace qrt::term::toolbars
