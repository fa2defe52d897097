// The toolbar pictures: each one its own, none painting the colour a toolbar takes as transparent, and
// strips that hold them side by side in order.
#include <gtest/gtest.h>

#include <set>

#include "utils/ToolbarPictures.h"

namespace {

constexpr COLORREF kColour = RGB(0, 96, 192);
constexpr COLORREF kOtherBackground = RGB(255, 0, 255);

std::vector<ToolbarPicture> AllPictures() {
    std::vector<ToolbarPicture> all;
    for (int i = static_cast<int>(ToolbarPicture::Separator); i <= static_cast<int>(ToolbarPicture::Database);
         ++i)
        all.push_back(static_cast<ToolbarPicture>(i));
    return all;
}

TEST(ToolbarPictures, EachPictureIsItsOwnAndKeepsClearOfTheTransparentColour) {
    std::set<std::vector<COLORREF>> seen;
    for (ToolbarPicture picture : AllPictures()) {
        const int index = static_cast<int>(picture);
        const std::vector<COLORREF> onStrip = DrawToolbarPicture(picture, kColour, kToolbarStripBackground);
        const std::vector<COLORREF> onOther = DrawToolbarPicture(picture, kColour, kOtherBackground);
        ASSERT_EQ(onStrip.size(), static_cast<std::size_t>(kToolbarPictureWidth * kToolbarPictureHeight));
        // What stays when the background changes is the picture's own: enough of it to be seen, and
        // none in the strip's background colour, which would turn transparent.
        int own = 0;
        for (std::size_t i = 0; i < onStrip.size(); ++i)
            if (onStrip[i] == onOther[i]) {
                ++own;
                EXPECT_NE(onStrip[i], kToolbarStripBackground) << index << " pixel " << i;
            }
        EXPECT_GE(own, 20) << index;
        EXPECT_TRUE(seen.insert(onStrip).second) << index << " repeats an earlier picture";
    }
}

TEST(ToolbarPictures, AStripHoldsThePicturesSideBySideInOrder) {
    const std::vector<unsigned char> file =
        MakeToolbarBitmap({ToolbarPicture::NewPage, ToolbarPicture::DeleteCross, ToolbarPicture::Floppy});
    auto word = [&](std::size_t at, int bytes) {
        unsigned value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | file[at + static_cast<std::size_t>(i)];
        return value;
    };
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(word(2, 4), file.size());
    const int width = static_cast<int>(word(18, 4));
    EXPECT_EQ(width, 3 * kToolbarPictureWidth);
    EXPECT_EQ(word(22, 4), static_cast<unsigned>(kToolbarPictureHeight));
    EXPECT_EQ(word(28, 2), 24u);
    const int stride = (width * 3 + 3) & ~3;
    ASSERT_EQ(file.size(), 54u + static_cast<std::size_t>(stride * kToolbarPictureHeight));
    // Rows are stored bottom-up, blue first.
    auto pixel = [&](int x, int y) {
        const std::size_t at =
            54 + static_cast<std::size_t>((kToolbarPictureHeight - 1 - y) * stride + x * 3);
        return RGB(file[at + 2], file[at + 1], file[at]);
    };
    const ToolbarPicture order[] = {ToolbarPicture::NewPage, ToolbarPicture::DeleteCross,
                                    ToolbarPicture::Floppy};
    for (int k = 0; k < 3; ++k) {
        const std::vector<COLORREF> one =
            DrawToolbarPicture(order[k], RGB(0, 96, 192), kToolbarStripBackground);
        for (int y = 0; y < kToolbarPictureHeight; ++y)
            for (int x = 0; x < kToolbarPictureWidth; ++x)
                ASSERT_EQ(pixel(k * kToolbarPictureWidth + x, y),
                          one[static_cast<std::size_t>(y * kToolbarPictureWidth + x)])
                    << k << " at " << x << "," << y;
    }
}

} // namespace
