// The key data of key messages: the PC scan codes that key maps store, from the native X key code
// where there is one and from the virtual key elsewhere.
#include <gtest/gtest.h>

#include <Qt>

#include "platform/ui/KeyCodes.h"

namespace {

TEST(KeyData, HeadlessKeysTakeTheirUsKeyboardScanCodes) {
    struct Case {
        UINT vk;
        unsigned modifiers;
        UINT data;
    };
    const Case cases[] = {
        {'A', 0, 0x1E},
        {'Z', 0, 0x2C},
        {'1', 0, 0x02},
        {'0', 0, 0x0B},
        {VK_RETURN, 0, 0x1C},
        {VK_ESCAPE, 0, 0x01},
        {VK_F1, 0, 0x3B},
        {VK_F1 + 11, 0, 0x58},
        {VK_LEFT, 0, 0x14B},
        {VK_UP, 0, 0x148},
        {VK_RIGHT, 0, 0x14D},
        {VK_DOWN, 0, 0x150},
        {VK_NUMLOCK, 0, 0x145},
        {VK_RMENU, 0, 0x138},
        {VK_OEM_2, 0, 0x35},
        {VK_SPACE, 0, 0x39},
        {VK_HOME, Qt::KeypadModifier, 0x47},
        {VK_RETURN, Qt::KeypadModifier, 0x11C},
        {VK_NUMPAD0 + 7, Qt::KeypadModifier, 0x47},
        {0xFF, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrt::ui::KeyDataFromQt(c.vk, c.modifiers, 0), c.data) << "virtual key " << c.vk;
}

} // namespace
