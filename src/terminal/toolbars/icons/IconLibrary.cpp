// The icon library "QRTICON.DLL": a resource-only library of 16 x 15 button pictures on the mask colour
// RGB(255, 0, 255), numbered from 201. The terminal's toolbar, its configuration page and the button
// dialog load it by name and enumerate its bitmaps; 201 to 203 are the pictures new entries start with
// (an action, a sequence to send, a script).
#include <vector>

#include "platform/Resources.h"
#include "terminal/toolbars/ButtonPictures.h"

namespace {

using qrt::term::toolbars::ButtonShape;
using qrt::term::toolbars::MakeButtonPicture;

struct Picture {
    ButtonShape shape;
    COLORREF colour;
};

// In resource-number order from 201.
const Picture kPictures[] = {
    {ButtonShape::Globe, RGB(0, 96, 192)},    {ButtonShape::Keys, RGB(0, 0, 128)},
    {ButtonShape::Script, RGB(0, 128, 0)},    {ButtonShape::Square, RGB(192, 0, 0)},
    {ButtonShape::Square, RGB(0, 160, 0)},    {ButtonShape::Square, RGB(0, 0, 192)},
    {ButtonShape::Circle, RGB(224, 160, 0)},  {ButtonShape::Circle, RGB(160, 0, 160)},
    {ButtonShape::Circle, RGB(0, 160, 160)},  {ButtonShape::Triangle, RGB(192, 0, 0)},
    {ButtonShape::Triangle, RGB(0, 128, 0)},  {ButtonShape::Triangle, RGB(0, 64, 192)},
    {ButtonShape::Diamond, RGB(224, 128, 0)}, {ButtonShape::Diamond, RGB(96, 0, 160)},
    {ButtonShape::Diamond, RGB(0, 128, 128)}, {ButtonShape::Bars, RGB(0, 96, 192)},
    {ButtonShape::Bars, RGB(192, 64, 0)},     {ButtonShape::Globe, RGB(0, 128, 64)},
    {ButtonShape::Keys, RGB(128, 0, 0)},      {ButtonShape::Script, RGB(0, 0, 160)},
};
constexpr UINT kFirstPicture = 201;
constexpr std::size_t kPictureCount = sizeof kPictures / sizeof kPictures[0];

const ResourceEntry* MakeEntries(std::size_t* count) {
    static const std::vector<std::vector<unsigned char>> data = [] {
        std::vector<std::vector<unsigned char>> made;
        for (const Picture& p : kPictures)
            made.push_back(MakeButtonPicture(p.shape, p.colour));
        return made;
    }();
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> made;
        for (std::size_t i = 0; i < kPictureCount; ++i)
            made.push_back(
                ResourceEntry{RT_BITMAP, MAKEINTRESOURCE(kFirstPicture + i), data[i].data(), data[i].size()});
        return made;
    }();
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {nullptr, 0, nullptr, 0, &MakeEntries};

} // namespace

QRT_MODULE_RESOURCES(kResources)
