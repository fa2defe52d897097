// Button pictures drawn in code: the shapes of the shared toolbar pictures on the icon mask colour.
#include "terminal/toolbars/ButtonPictures.h"

#include "utils/ToolbarPictures.h"

namespace qrt::term::toolbars {
namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);

// The shapes are the first pictures of the shared set, in the same order.
static_assert(static_cast<int>(ButtonShape::Separator) == static_cast<int>(ToolbarPicture::Separator));
static_assert(static_cast<int>(ButtonShape::Bars) == static_cast<int>(ToolbarPicture::Bars));

std::vector<COLORREF> Draw(ButtonShape shape, COLORREF colour) {
    return DrawToolbarPicture(static_cast<ToolbarPicture>(shape), colour, kMask);
}

} // namespace

std::vector<unsigned char> MakeButtonPicture(ButtonShape shape, COLORREF colour) {
    return EncodeBitmapFile(Draw(shape, colour), kToolbarPictureWidth, kToolbarPictureHeight);
}

std::vector<unsigned char> MakeButtonBits(ButtonShape shape, COLORREF colour) {
    std::vector<unsigned char> bits;
    for (COLORREF p : Draw(shape, colour)) {
        bits.push_back(GetBValue(p));
        bits.push_back(GetGValue(p));
        bits.push_back(GetRValue(p));
        bits.push_back(0);
    }
    return bits;
}

} // namespace qrt::term::toolbars
