// The About box and the splash window: name, version and pictures, the switches of the installation.
#include <cstdlib>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "platform/Module.h"
#include "platform/ui/Automation.h"
#include "utils/CAboutDlg.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalWindow;

void Picture(const ModalWindow& w, const char* name) {
    if (const char* folder = std::getenv("QRT_DIALOG_PICTURES")) {
        EXPECT_TRUE(w.SaveImage(CString(folder) + "/" + name + ".png"));
    }
}

class About : public UtilsUiTest {
protected:
    void TearDown() override {
        DeleteRegValue(HKEY_LOCAL_MACHINE, "Common", "NoSplashScreen", 1);
        UtilsUiTest::TearDown();
    }
};

} // namespace

TEST_F(About, ShowsNameVersionAndTheBuiltInPicture) {
    AboutBox(nullptr, nullptr, 0, 0, nullptr, nullptr, 0); // no name: nothing, no window to answer

    qrt::ui::ExpectDialog(CAboutDlg::IDD, [](ModalWindow& w) {
        Picture(w, "about");
        EXPECT_EQ(w.Caption(), "About Quorbis Terminal");
        EXPECT_EQ(w.GetText(20114), "Quorbis Terminal");
        EXPECT_EQ(w.GetText(20115), "Version: 7,1,0,0") << "a file without version information";
        EXPECT_FALSE(w.IsVisible(20113)) << "no animation installed";
        EXPECT_TRUE(w.IsVisible(20159)) << "no About.bmp: the built-in picture";
        EXPECT_FALSE(w.IsVisible(20160));
        EXPECT_FALSE(w.IsVisible(22132));
        EXPECT_FALSE(w.IsVisible(20126)) << "no other copyrights";
        EXPECT_FALSE(w.IsVisible(20117)) << "no OEM copyright";
        w.Press(IDOK);
    });
    AboutBox(nullptr, "Quorbis Terminal", 0, 0, "/no/such/program", nullptr, 0);

    qrt::ui::ExpectDialog(CAboutDlg::IDD, [](ModalWindow& w) {
        EXPECT_TRUE(w.IsVisible(20126));
        qrt::ui::ExpectDialog(20127, [](ModalWindow& other) { other.Press(IDOK); });
        w.Press(20126);
        w.Press(IDOK);
    });
    AboutBox(nullptr, "Quorbis Terminal", 0, 0, GetModuleFilePath(nullptr).c_str(), nullptr, 20127);
}

TEST_F(About, SplashWindowFollowsTheSwitch) {
    CInitDlg* splash = InitialDialog(nullptr, "Quorbis Terminal", nullptr, 0, 0);
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(::IsWindow(splash->m_hWnd));
    EXPECT_EQ(splash->GetDlgItemTextString(20103), "Quorbis Terminal");
    EXPECT_EQ(splash->GetDlgItemTextString(20104), "Version: 7,1,0,0");
    EXPECT_TRUE(splash->GetDlgItem(22131)->IsWindowVisible());
    if (const char* folder = std::getenv("QRT_DIALOG_PICTURES")) {
        EXPECT_TRUE(qrt::ui::SaveWindowImage(splash->m_hWnd, CString(folder) + "/splash.png"));
    }
    splash->DestroyWindow();
    delete splash;

    const DWORD off = 1;
    ASSERT_TRUE(SetRegValue(HKEY_LOCAL_MACHINE, "Common", "NoSplashScreen", REG_DWORD, &off, sizeof off, 1));
    EXPECT_EQ(InitialDialog(nullptr, "Quorbis Terminal", nullptr, 0, 0), nullptr);
    EXPECT_EQ(InitialDialog(nullptr, nullptr, nullptr, 0, 0), nullptr);
}
