// Menu and accelerator handles that belong to the layer: resource tables are shared and outlive their
// users, and the wrapper of a sub-menu goes with the menu.
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "platform/ui/CMenu.h"

namespace {
// The accelerator resource of this test program (see FrameTest.cpp).
constexpr UINT kNotesAccelerators = 500;
} // namespace

TEST(MenuLifetime, ResourceAcceleratorTablesAreSharedAndNotDestroyedByTheirUsers) {
    HACCEL first = LoadAccelerators(nullptr, MAKEINTRESOURCE(kNotesAccelerators));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE(kNotesAccelerators)), first);
    EXPECT_FALSE(DestroyAcceleratorTable(first));
    EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE(kNotesAccelerators)), first);

    const ACCEL keys[] = {{FVIRTKEY, 'A', 7}};
    HACCEL own = CreateAcceleratorTable(keys, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(DestroyAcceleratorTable(own));
}

TEST(MenuLifetime, ASubMenusWrapperLetsGoOfTheHandleWithTheMenu) {
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 10, "Item");
    HMENU popupHandle = popup.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popupHandle), "Sub");
    CMenu* wrapper = bar.GetSubMenu(0);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetMenuItemCount(), 1);
    EXPECT_EQ(CMenu::FromHandle(popupHandle), wrapper) << "one wrapper per menu";

    // An owner object attached to a sub-menu is told when the parent takes the sub-menu with it.
    CMenu owner;
    CMenu second;
    ASSERT_TRUE(second.CreatePopupMenu());
    HMENU secondHandle = second.Detach();
    ASSERT_TRUE(owner.Attach(secondHandle));
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(secondHandle), "Other");
    EXPECT_TRUE(bar.DestroyMenu());
    EXPECT_EQ(owner.m_hMenu, nullptr);
    EXPECT_FALSE(owner.DestroyMenu());
}
