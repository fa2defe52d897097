// The main frame's toolbars as a person sees them: a picture on every button, the command's text as its
// tip, for the full and the restricted user level alike.
#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/app/tests/RunningAppTest.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/RegistryHelpers.h"

namespace {

void SetUserLevel(DWORD level) {
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "user level", REG_DWORD, &level, sizeof level, 1);
}

void ExpectPictures(CMainFrame* frame, UINT barId, std::size_t buttons) {
    auto* bar = dynamic_cast<CToolBar*>(frame->GetBar(barId));
    ASSERT_NE(bar, nullptr) << barId;
    const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*bar);
    EXPECT_EQ(look.size(), buttons) << barId;
    for (const qrt::ui::ToolButtonLook& button : look) {
        EXPECT_TRUE(button.picture) << barId << " " << button.command;
        EXPECT_EQ(button.text, "") << barId << " " << button.command;
        EXPECT_NE(button.toolTip, "") << barId << " " << button.command;
    }
}

class ToolBarPicturesTest : public qrt::term::testing::RunningAppTest {
protected:
    void SetUp() override {
        SetUserLevel(0);
        RunningAppTest::SetUp();
    }
    void TearDown() override {
        SetUserLevel(0);
        RunningAppTest::TearDown();
    }
};

TEST_F(ToolBarPicturesTest, EveryButtonOfEveryBarShowsAPictureWithItsTip) {
    struct Bar {
        UINT id;
        std::size_t buttons;
    };
    const Bar bars[] = {{ID_BAR_MAIN, 16}, {ID_BAR_LEARN, 7}, {ID_BAR_CAPTURE, 3}, {ID_BAR_RULES_MARKUP, 11}};
    for (const Bar& bar : bars) {
        m_frame->ShowControlBar(m_frame->GetBar(bar.id), TRUE, FALSE);
        ExpectPictures(m_frame, bar.id, bar.buttons);
    }
    m_frame->RecalcLayout();
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(qrt::ui::SaveWindowImage(m_frame->GetSafeHwnd(),
                                         (CString(QRT_TEST_ARTEFACTS) + "/terminal-toolbars.png").c_str()));

    // A restricted user's bar has fewer buttons and a bitmap of its own to match them; back at the full
    // level the full bitmap returns.
    const int fullMenuItems = GetMenuItemCount(GetMenu(m_frame->GetSafeHwnd()));
    SetUserLevel(1);
    m_frame->ReloadToolBarAndMenu();
    ExpectPictures(m_frame, ID_BAR_MAIN, 9);
    EXPECT_NE(GetMenuItemCount(GetMenu(m_frame->GetSafeHwnd())), fullMenuItems)
        << "the restricted menu is shown";
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(qrt::ui::SaveWindowImage(
        m_frame->GetSafeHwnd(), (CString(QRT_TEST_ARTEFACTS) + "/terminal-toolbar-restricted.png").c_str()));
    SetUserLevel(0);
    m_frame->ReloadToolBarAndMenu();
    ExpectPictures(m_frame, ID_BAR_MAIN, 16);
}

} // namespace
