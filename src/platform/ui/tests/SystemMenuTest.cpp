// The system menu of a top-level window: a greyed Close refuses the user's close request, while the
// program's own WM_CLOSE still closes the window.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace {

class SystemMenuTest : public UiTest {};

TEST_F(SystemMenuTest, AGreyedCloseRefusesTheUsersCloseOnly) {
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "closing", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
    frame->ShowWindow(SW_SHOW);
    const HWND h = frame->m_hWnd;
    CMenu* system = frame->GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetMenuItemID(0), SC_CLOSE);

    system->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    qrt::ui::WidgetOf(h)->close();
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(::IsWindow(h));

    // Enabled again, the user's close goes through.
    system->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    qrt::ui::WidgetOf(h)->close();
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(::IsWindow(h));

    auto* other = new CFrameWnd;
    ASSERT_TRUE(other->Create(nullptr, "program", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
    const HWND second = other->m_hWnd;
    other->GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ::SendMessage(second, WM_CLOSE, 0, 0);
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(::IsWindow(second));
}

} // namespace
