// The icon library "QRTICON.DLL": a resource-only library of 16 x 15 button pictures on the mask colour
// RGB(255, 0, 255), numbered from 201, and the pictures of the face-lifting wizard's sample entries under
// the numbers those name. The terminal's toolbar, its configuration page and the button dialog load it by
// name and enumerate its bitmaps; 201 to 203 are the pictures new entries start with (an action, a
// sequence to send, a script).
#include <vector>

#include "platform/Resources.h"
#include "terminal/toolbars/ButtonPictures.h"
#include "utils/ToolbarPictures.h"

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

// The pictures of the face-lifting wizard's sample entries, by the numbers the entries name.
const struct {
    UINT id;
    ToolbarPicture picture;
} kSamplePictures[] = {
    {1020, ToolbarPicture::TextEditor},    {1030, ToolbarPicture::RichText},      {1040, ToolbarPicture::Calculator},
    {1100, ToolbarPicture::Spreadsheet},   {1110, ToolbarPicture::WordProcessor}, {1120, ToolbarPicture::Database},
    {5020, ToolbarPicture::Envelope},      {5130, ToolbarPicture::Globe},         {6214, ToolbarPicture::Users},
    {6230, ToolbarPicture::FolderListing}, {6232, ToolbarPicture::Printer},       {6236, ToolbarPicture::Processes},
};
constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kGlobeColour = RGB(0, 96, 192);

const ResourceEntry* MakeEntries(std::size_t* count) {
    static const std::vector<std::vector<unsigned char>> data = [] {
        std::vector<std::vector<unsigned char>> made;
        for (const Picture& p : kPictures)
            made.push_back(MakeButtonPicture(p.shape, p.colour));
        for (const auto& sample : kSamplePictures)
            made.push_back(EncodeBitmapFile(DrawToolbarPicture(sample.picture, kGlobeColour, kMask),
                                            kToolbarPictureWidth, kToolbarPictureHeight));
        return made;
    }();
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> made;
        for (std::size_t i = 0; i < kPictureCount; ++i)
            made.push_back(
                ResourceEntry{RT_BITMAP, MAKEINTRESOURCE(kFirstPicture + i), data[i].data(), data[i].size()});
        for (std::size_t i = 0; i < std::size(kSamplePictures); ++i) {
            const auto& bitmap = data[kPictureCount + i];
            made.push_back(ResourceEntry{RT_BITMAP, MAKEINTRESOURCE(kSamplePictures[i].id), bitmap.data(),
                                         bitmap.size()});
        }
        return made;
    }();
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {nullptr, 0, nullptr, 0, &MakeEntries};

} // namespace

QRT_MODULE_RESOURCES(kResources)
