// The user preferences program driven headless: it opens the sheet, where the questions the terminal was
// told not to ask again are switched back on and stored where the terminal reads them at its start, and
// it puts itself among the desktop's settings, naming where it was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Module.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CTreeCtrl.h"
#include "prefs/CUserPrefsApp.h"
#include "support/TestSupport.h"
#include "utils/CAdvancedOptions.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalWindow;

constexpr int IDC_TREE = 22511;
constexpr const char* kEmulators = "Common\\Emulators\\";
constexpr const char* kWizardQuestion = "Show options for creating a Terminal Session on startup";
constexpr const char* kTerminalCheck = "Check to see if Quorbis 2007 is the default terminal emulator";

class UserPrefsProgram : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
        qrt::ui::ProcessPendingEvents();
    }

    // As the terminal reads them when it starts.
    static DWORD Emulators(const char* name) {
        DWORD value = 0;
        if (GetRegValue(HKEY_CURRENT_USER, kEmulators, name, REG_DWORD, &value, sizeof value, 1) == 0)
            value = 0;
        return value;
    }
    static void StoreEmulators(const char* name, DWORD value) {
        SetRegValue(HKEY_CURRENT_USER, kEmulators, name, REG_DWORD, &value, sizeof value, 1);
    }

    // The Advanced tree's switch of that text: its tick read, and clicked when asked.
    static bool Switch(ModalWindow& w, const CString& text, bool click) {
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(IDC_TREE)));
        for (HTREEITEM section = tree->GetRootItem(); section; section = tree->GetNextSiblingItem(section))
            for (HTREEITEM item = tree->GetChildItem(section); item; item = tree->GetNextSiblingItem(item)) {
                if (tree->GetItemText(item) != text)
                    continue;
                if (click) {
                    RECT rect;
                    EXPECT_TRUE(tree->GetItemRect(item, &rect, TRUE));
                    w.Click(IDC_TREE, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
                }
                int image = -1, selected = -1;
                tree->GetItemImage(item, image, selected);
                return image == CAdvancedOptionsEngine::imageTicked;
            }
        ADD_FAILURE() << "no switch " << text;
        return false;
    }

    CUserPrefsApp app;
};

TEST_F(UserPrefsProgram, TheSheetSwitchesTheTerminalsQuestionsBackOn) {
    // As the terminal leaves them once "Always offer this choice" and "Always perform this check" were
    // unticked. The installation recorded no display name: the switches name the product all the same.
    StoreEmulators("Wizard Question Off", 1);
    StoreEmulators("Disable TE Check If Default Type", 1);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("User Preferences"), [](ModalWindow& w) {
        ASSERT_EQ(w.PageCount(), 3);
        EXPECT_EQ(w.PageCaption(0), "Audio");
        EXPECT_EQ(w.PageCaption(1), "Remote System Name");
        EXPECT_EQ(w.PageCaption(2), "Advanced");
        ASSERT_TRUE(w.SelectPage(2));
        EXPECT_FALSE(Switch(w, kWizardQuestion, false));
        EXPECT_FALSE(Switch(w, kTerminalCheck, false));
        EXPECT_TRUE(Switch(w, kWizardQuestion, true));
        EXPECT_TRUE(Switch(w, kTerminalCheck, true));
        w.Press(IDOK);
    });
    EXPECT_FALSE(app.InitInstance()) << "the program ends with its sheet";
    EXPECT_EQ(Emulators("Wizard Question Off"), 0u);
    EXPECT_EQ(Emulators("Disable TE Check If Default Type"), 0u);
}

TEST_F(UserPrefsProgram, ItsDesktopEntryStartsItFromWhereItIs) {
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    const std::string entry = folder + "/" + CUserPrefsApp::DesktopEntryName();
    EXPECT_EQ(CUserPrefsApp::DesktopEntryName(), "quorbis-qrtprefs_tests.desktop");
    // Left by the program where it stood before it moved.
    std::filesystem::create_directories(folder);
    qrt::test::WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Quorbis 2007 User Preferences\n"
                                "Exec=\"/moved/away/qrtprefs\"\nTerminal=false\nCategories=Settings;\n");
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("User Preferences"),
                         [](ModalWindow& w) { w.Press(IDCANCEL); });
    app.InitInstance();
    char program[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileName(nullptr, program, sizeof program), 0u);
    EXPECT_EQ(qrt::test::ReadFile(entry), "[Desktop Entry]\nType=Application\nName=Quorbis 2007 User "
                                          "Preferences\nExec=\"" +
                                              std::string(program) +
                                              "\"\nTerminal=false\nCategories=Settings;\n");
}

} // namespace
