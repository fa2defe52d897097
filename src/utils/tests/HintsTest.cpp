// Hints: shown formatted until the user switches them off, then never again; the dialog fits its text.
#include <cstdlib>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "utils/CHintsDlg.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalWindow;
constexpr UINT kUnsupportedKeyboard = 22402;

class Hints : public UtilsUiTest {
protected:
    void TearDown() override {
        DeleteRegValue(HKEY_CURRENT_USER, "Hints", "22402", 1);
        UtilsUiTest::TearDown();
    }
};

int WindowWidth(HWND window) {
    RECT place{};
    ::GetWindowRect(window, &place);
    return place.right - place.left;
}

} // namespace

TEST_F(Hints, ATickedHintIsNeverShownAgain) {
    ASSERT_FALSE(LoadResourceString(nullptr, kUnsupportedKeyboard).empty());
    qrt::ui::ExpectDialog(CHintsDlg::IDD, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(CHintsDlg::IDC_TEXT), LoadResourceString(nullptr, kUnsupportedKeyboard));
        if (const char* folder = std::getenv("QRT_DIALOG_PICTURES")) {
            EXPECT_TRUE(w.SaveImage(CString(folder) + "/hint.png"));
        }
        w.Press(IDOK);
    });
    HintUser(kUnsupportedKeyboard);
    EXPECT_FALSE(IsHintSwitchedOff(kUnsupportedKeyboard)) << "closed without the tick";

    qrt::ui::ExpectDialog(CHintsDlg::IDD, [](ModalWindow& w) {
        w.SetCheck(CHintsDlg::IDC_SWITCH_OFF, 1);
        w.Press(IDOK);
    });
    HintUser(kUnsupportedKeyboard);
    EXPECT_TRUE(IsHintSwitchedOff(kUnsupportedKeyboard));
    HintUser(kUnsupportedKeyboard); // no dialog: the fixture fails on an unanswered window
}

TEST_F(Hints, TheDialogGrowsWithItsText) {
    CHintsDlg shortHint;
    shortHint.m_strHint = "Short.";
    int shortWidth = 0;
    qrt::ui::ExpectDialog(CHintsDlg::IDD, [&](ModalWindow& w) {
        shortWidth = WindowWidth(w.Item(CHintsDlg::IDC_TEXT));
        w.Press(IDOK);
    });
    shortHint.DoModal();
    EXPECT_EQ(shortWidth, 400) << "a short hint still gets the least width";

    CHintsDlg longHint;
    longHint.m_strHint = CString(60, 'w') + " " + CString(400, 'x');
    qrt::ui::ExpectDialog(CHintsDlg::IDD, [&](ModalWindow& w) {
        const int width = WindowWidth(w.Item(CHintsDlg::IDC_TEXT));
        EXPECT_GT(width, 400);
        EXPECT_LE(width, 1024);
        w.Press(IDOK);
    });
    longHint.DoModal();
}
