// The customisation sheets' file dialogs open in the user's personal session folder, and the program is
// back in the folder it was in once they have closed.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/ui/Automation.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"

namespace {

// Gives the process's current folder, or an empty string when the system call fails.
CString CurrentFolder() {
    char buffer[4096] = {};
    return GetCurrentDirectory(sizeof buffer, buffer) ? CString(buffer) : CString();
}

TEST(PersonalFolderDialogs, FileDialogsOfTheSheetsOpenInThePersonalFolder) {
    using namespace qrt::term;
    qrt::ui::ResetAutomation();
    CZnltermApp app;
    app.m_strCommandText = "-name=host.example";
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    const CString personal = app.m_strPersonalFolder;
    ASSERT_FALSE(personal.empty());
    const CString elsewhere = std::filesystem::temp_directory_path().string();
    ASSERT_TRUE(SetCurrentDirectory(elsewhere.c_str()));

    struct Case {
        UINT command;
        int page;
        int before; // a control to tick first (0: none)
        int browse;
    };
    const Case cases[] = {
        {options::ID_CONFIGURE_SESSION, 0, options::IDC_STARTUP_REPLAY, options::IDC_STARTUP_BROWSE},
        {options::ID_CONFIGURE_SESSION, 2, options::IDC_CAPTURE_USE_FILE, options::IDC_CAPTURE_BROWSE},
        {appearance::ID_APPEARANCE, 1, 0, appearance::IDC_BORDER_BROWSE},
        {appearance::ID_APPEARANCE, 4, 0, appearance::IDC_ICON_BROWSE},
    };
    for (const Case& c : cases) {
        CString during;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& sheet) {
            EXPECT_TRUE(sheet.SelectPage(c.page));
            if (c.before)
                sheet.SetCheck(c.before, 1);
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](qrt::ui::ModalWindow& files) {
                                     during = CurrentFolder();
                                     files.End(IDCANCEL);
                                 });
            sheet.Press(c.browse);
            sheet.Press(IDCANCEL);
        });
        frame->SendMessage(WM_COMMAND, c.command, 0);
        // Zero means the sheet and its file dialog both came up and used their scripts. The browse
        // id names the failing case.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << c.browse;
        EXPECT_EQ(during, personal) << c.browse;
        EXPECT_EQ(CurrentFolder(), elsewhere) << c.browse;
    }

    // Unmodified, so that closing the frame asks nothing.
    app.GetActiveSessionDocument()->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

} // namespace
