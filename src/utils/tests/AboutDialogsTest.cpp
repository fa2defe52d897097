// The About box, the splash window and their picture, driven headless: what they show by the machine's
// switches and the installation's files, and the splash window's own end.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Clock.h"
#include "platform/MessageTargets.h"
#include "platform/Module.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowApi.h"
#include "utils/CAboutDlg.h"
#include "utils/LibraryStartup.h"

#include "ImageFixtures.h"
#include "RegistryFixture.h"
#include "UiFixture.h"
#include "WindowPictures.h"

namespace {

using qrt::ui::ModalWindow;

const std::string kCommon = "Software\\Corvane\\Quorbis 2007\\Common";

class AboutDialogs : public UtilsUiTest {
protected:
    void TearDown() override {
        qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, kCommon);
        qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, GetRegistryRoot() + "Install\\General");
        UtilsUiTest::TearDown();
    }
    static CString ResourceLibraryPath() {
        char path[MAX_PATH] = {};
        GetModuleFileName(GetResourceLibrary(), path, sizeof path);
        return path;
    }
    CWinApp app{"About Dialogs"};
};

TEST_F(AboutDialogs, ShowsTheProgramItsVersionAndTheFallbackPicture) {
    qrt::test::PutText(HKEY_LOCAL_MACHINE, GetRegistryRoot() + "Install\\General", "OEMCopyright",
                       "Branded by Example Ltd.");
    qrt::ui::ExpectDialog(20111, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "About Quorbis Terminal");
        EXPECT_EQ(w.GetText(20114), "Quorbis Terminal");
        EXPECT_EQ(w.GetText(20115), "Version: 7.1.0");
        EXPECT_TRUE(w.IsVisible(20117));
        EXPECT_EQ(w.GetText(20117), "Branded by Example Ltd.");
        // No About.avi and no About.bmp are installed here.
        EXPECT_FALSE(w.IsVisible(20113));
        EXPECT_TRUE(w.IsVisible(20159));
        EXPECT_FALSE(w.IsVisible(22132));
        EXPECT_FALSE(w.IsVisible(20126)) << "no other copyrights";
        EXPECT_TRUE(w.SaveImage(WindowPicture("about-box")));
        w.Press(IDOK);
    });
    AboutBox(nullptr, "Quorbis Terminal", 0, 0, ResourceLibraryPath().c_str(), 0, 0);
}

TEST_F(AboutDialogs, VersionTextsAndOtherCopyrights) {
    qrt::test::PutDword(HKEY_LOCAL_MACHINE, kCommon, "NoAboutAvi", 1);
    const struct {
        CString file;
        const char* version;
    } cases[] = {
        {"/nonexistent/program", "Version: 7,1,0,0"},
        {GetModuleFilePath(nullptr), "Version: "}, // a file without version information
    };
    for (const auto& c : cases) {
        qrt::ui::ExpectDialog(20111, [&](ModalWindow& w) {
            EXPECT_EQ(w.GetText(20115), c.version);
            EXPECT_TRUE(w.IsVisible(20126));
            qrt::ui::ExpectDialog(20127, [](ModalWindow& notices) {
                EXPECT_EQ(notices.Caption(), "Other Copyrights");
                notices.Press(IDOK);
            });
            w.Press(20126);
            w.Press(IDOK);
        });
        AboutBox(nullptr, "Ping", 0, 0, c.file.c_str(), 0, 20127);
    }
    AboutBox(nullptr, nullptr, 0, 0, "/nonexistent/program", 0, 0); // a null name shows nothing
}

TEST(AboutPicture, ReadsBitmapFilesAndTellsWhyNot) {
    const std::string bitmap = qrt::test::HomePath("about-picture.bmp");
    ASSERT_GT(qrt::test::Convert("-size 8x4 xc:red", "BMP3", "about-picture.bmp").size(), 54u);
    const std::string text = qrt::test::HomePath("not-a-picture.bmp");
    std::ofstream(text) << "not a bitmap";
    CAboutPicture picture;
    EXPECT_EQ(picture.ReadFile("/nonexistent/About.bmp"), CAboutPicture::Load::NotOpened);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(picture.ReadFile(bitmap), CAboutPicture::Load::Read);
    EXPECT_TRUE(picture.HasPicture());
    EXPECT_EQ(picture.ReadFile(text), CAboutPicture::Load::Read) << "opened: its control stays, empty";
    EXPECT_FALSE(picture.HasPicture());
}

TEST_F(AboutDialogs, SplashWindowShowsItselfAndEndsAfterItsTime) {
    qrt::ManualClock clock(1000);
    qrt::SetClock(&clock);
    CInitDlg* splash = InitialDialog(nullptr, "Quorbis Terminal", "/nonexistent/program", 0, 3);
    ASSERT_NE(splash, nullptr);
    const HWND window = splash->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(window));
    ModalWindow view(qrt::ui::ModalKind::Dialog, window, 20112);
    EXPECT_EQ(view.GetText(20103), "Quorbis Terminal");
    EXPECT_EQ(view.GetText(20104), "Version: 7,1,0,0");
    EXPECT_FALSE(view.IsVisible(20106)) << "no OEM copyright";
    EXPECT_TRUE(view.IsVisible(22131));
    EXPECT_TRUE(view.SaveImage(WindowPicture("splash")));
    clock.Advance(2999);
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(IsWindow(window));
    clock.Advance(1);
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(IsWindow(window)) << "the splash window closed itself after 3000 ms";
    qrt::SetClock(nullptr);

    // Without a display time the owner ends it.
    CInitDlg* kept = InitialDialog(nullptr, "Ping", "/nonexistent/program", 0, 0);
    ASSERT_NE(kept, nullptr);
    kept->DestroyWindow();

    EXPECT_EQ(InitialDialog(nullptr, nullptr, "/nonexistent/program", 0, 0), nullptr);
    qrt::test::PutDword(HKEY_LOCAL_MACHINE, kCommon, "NoSplashScreen", 1);
    EXPECT_EQ(InitialDialog(nullptr, "Quorbis Terminal", "/nonexistent/program", 0, 0), nullptr);
}

} // namespace
