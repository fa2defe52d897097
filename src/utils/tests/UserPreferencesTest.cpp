// The user preferences sheet driven headless: pages taken away by policy, the refusals, the Advanced
// page's switches and what OK writes, and the Audio page with and without a speech engine.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Clock.h"
#include "platform/Handles.h"
#include "platform/Sound.h"
#include "platform/Synchronization.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/KeyCodes.h"
#include "utils/CAdvancedOptions.h"
#include "utils/CpsUserPreferences.h"
#include "utils/LibraryStartup.h"

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "WindowPictures.h"
#include "support/TestSupport.h"

namespace {

using qrt::ui::ModalWindow;

const std::string kPolicy = "Software\\Corvane\\Quorbis 2007\\Common\\Preferences";
constexpr int IDC_TREE = 22511;

class UserPreferences : public UtilsUiTest {
protected:
    void TearDown() override {
        for (const char* key : {"Common\\Preferences", "Common\\Emulators", "File Transfer", "Hints"})
            qrt::test::DeleteTree(HKEY_CURRENT_USER, Root() + key);
        qrt::test::DeleteTree(HKEY_CURRENT_USER, kPolicy);
        UtilsUiTest::TearDown();
    }
    static std::string Root() { return GetRegistryRoot(); }
    static std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
    static void DisablePages(std::initializer_list<const char*> names) {
        for (const char* name : names)
            qrt::test::PutDword(HKEY_CURRENT_USER, kPolicy, name, 1);
    }
    // The switches of the Advanced tree in order, ticked or not.
    static std::vector<int> Switches(ModalWindow& w) {
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(IDC_TREE)));
        std::vector<int> ticked;
        for (HTREEITEM section = tree->GetRootItem(); section; section = tree->GetNextSiblingItem(section))
            for (HTREEITEM item = tree->GetChildItem(section); item; item = tree->GetNextSiblingItem(item)) {
                int image = -1, selected = -1;
                tree->GetItemImage(item, image, selected);
                ticked.push_back(image == CAdvancedOptionsEngine::imageTicked ? 1 : 0);
            }
        return ticked;
    }
    static void Toggle(ModalWindow& w, int index) {
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(IDC_TREE)));
        int at = 0;
        for (HTREEITEM section = tree->GetRootItem(); section; section = tree->GetNextSiblingItem(section))
            for (HTREEITEM item = tree->GetChildItem(section); item; item = tree->GetNextSiblingItem(item))
                if (at++ == index) {
                    RECT rect;
                    ASSERT_TRUE(tree->GetItemRect(item, &rect, TRUE));
                    w.Click(IDC_TREE, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
                }
    }
    CWinApp app{"Preferences"};
};

TEST_F(UserPreferences, PolicyTakesPagesAwayAndRefusesAnEmptySheet) {
    DisablePages({"DisableAudio", "DisableAdvanced"});
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("User Preferences"), [](ModalWindow& w) {
        ASSERT_EQ(w.PageCount(), 1);
        EXPECT_EQ(w.PageCaption(0), "Remote System Name");
        const CWnd* sheet = CWnd::FromHandle(w.Handle());
        EXPECT_NE(sheet->GetIcon(TRUE), nullptr);
        EXPECT_EQ(sheet->GetIcon(TRUE), sheet->GetIcon(FALSE));
        w.Press(IDCANCEL);
    });
    ConfigureUserPreferences(nullptr);

    DisablePages({"DisableRemoteSystemName"});
    CString text;
    UINT type = 0;
    qrt::ui::ExpectMessageBox(IDOK, &text, &type);
    ConfigureUserPreferences(nullptr);
    EXPECT_EQ(text,
              "You are not permitted to configure any user preferences for Quorbis 2007.\n\nPlease contact "
              "your system administrator.");
    EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(UserPreferences, OnlyOneSheetIsOpenAtATime) {
    HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        HANDLE mutex = CreateMutex(nullptr, TRUE, "QRT_PREFS_INSTANCE_MUTEX_NAME");
        SetEvent(taken);
        WaitForSingleObject(done, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    WaitForSingleObject(taken, INFINITE);
    CString text;
    qrt::ui::ExpectMessageBox(IDOK, &text);
    ConfigureUserPreferences(nullptr);
    EXPECT_EQ(text, "Quorbis 2007, User Preference application is already open.");
    SetEvent(done);
    other.join();
    CloseHandle(taken);
    CloseHandle(done);
}

TEST_F(UserPreferences, AdvancedSwitchesAreStoredAsTheirInverse) {
    DisablePages({"DisableAudio", "DisableRemoteSystemName"});
    qrt::test::PutText(HKEY_LOCAL_MACHINE, Root() + "Install\\General", "DisplayName", "Quorbis 2007");
    qrt::test::PutDword(HKEY_CURRENT_USER, Root() + "Common\\Emulators", "Disable TE Check If Default Type",
                        1);
    qrt::test::PutDword(HKEY_CURRENT_USER, Root() + "Hints", "22400", 1);
    qrt::test::PutDword(HKEY_CURRENT_USER, Root() + "Hints", "22401", 1);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(0), "Advanced");
        // Reset hints, file-transfer check, terminal check, wizard question, dither screen.
        EXPECT_EQ(Switches(w), (std::vector<int>{0, 1, 0, 1, 1}));
        EXPECT_TRUE(w.SaveImage(WindowPicture("preferences-advanced")));
        Toggle(w, 4);
        Toggle(w, 0);
        EXPECT_EQ(Switches(w), (std::vector<int>{1, 1, 0, 1, 0}));
        // Space toggles the selected switch, twice back; on a section it does nothing.
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(IDC_TREE)));
        HTREEITEM terminal = tree->GetNextSiblingItem(tree->GetNextSiblingItem(tree->GetRootItem()));
        tree->SelectItem(tree->GetChildItem(terminal));
        w.SendToItem(IDC_TREE, WM_KEYDOWN, VK_SPACE);
        EXPECT_EQ(Switches(w), (std::vector<int>{1, 1, 1, 1, 0}));
        w.SendToItem(IDC_TREE, WM_KEYDOWN, VK_SPACE);
        w.SendToItem(IDC_TREE, WM_KEYDOWN, VK_SPACE);
        tree->SelectItem(terminal);
        w.SendToItem(IDC_TREE, WM_KEYDOWN, VK_SPACE);
        EXPECT_EQ(Switches(w), (std::vector<int>{1, 1, 1, 1, 0}));
        w.Press(IDOK);
    });
    ConfigureUserPreferences(nullptr);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Common\\Emulators",
                                    "Disable TE Check If Default Type"),
              Dword(0));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Common\\Emulators", "Wizard Question Off"),
              Dword(0));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "File Transfer",
                                    "Disable XFER Check If Default Type"),
              Dword(0));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Common\\Preferences\\TerminalPerformance",
                                    "DisableDitherScreenWhenNotConnected"),
              Dword(1));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Hints", "22400"), "<none>");
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Hints", "22401"), "<none>");

    // The reset switch is never stored; Restore Defaults ticks all five.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_EQ(Switches(w), (std::vector<int>{0, 1, 1, 1, 0}));
        w.Press(22512);
        EXPECT_EQ(Switches(w), (std::vector<int>{1, 1, 1, 1, 1}));
        w.Press(IDCANCEL);
    });
    ConfigureUserPreferences(nullptr);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Common\\Emulators",
                                    "Disable TE Check If Default Type"),
              Dword(0))
        << "Cancel stores nothing";
    qrt::test::DeleteTree(HKEY_LOCAL_MACHINE, Root() + "Install");
}

TEST_F(UserPreferences, AudioPageWithAnEngineShowsAndStoresTheSpeechSettings) {
    SetWaveOutCapture((qrt::test::TestHome() + "/preferences.wav").c_str());
    DisablePages({"DisableRemoteSystemName", "DisableAdvanced"});
    qrt::test::PutDword(HKEY_CURRENT_USER, Root() + "Common\\Preferences\\Audio", "Speech Volume", 40);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(0), "Audio");
        EXPECT_FALSE(w.IsVisible(22357)) << "an engine is there";
        EXPECT_GT(w.ItemCount(22336), 0);
        EXPECT_EQ(w.Selection(22336), 0);
        EXPECT_EQ(w.GetText(22346), "40");
        EXPECT_EQ(w.GetText(22350), "100");
        EXPECT_EQ(w.GetText(22352), "0");
        EXPECT_EQ(w.GetText(22354), "Welcome to Quorbis 2007");
        EXPECT_TRUE(w.IsEnabled(22344));
        EXPECT_TRUE(w.SaveImage(WindowPicture("preferences-audio")));
        w.Press(22355); // Default: the volume back to 100
        EXPECT_EQ(w.GetText(22346), "100");
        // Another mode waits its moment before its ranges are shown.
        ASSERT_GT(w.ItemCount(22336), 1);
        qrt::ManualClock clock(GetTickCount64());
        qrt::Clock* previous = qrt::SetClock(&clock);
        const ULONGLONG start = clock.Now();
        w.Select(22336, 1);
        qrt::SetClock(previous);
        EXPECT_GE(clock.Now() - start, 1000u);
        w.SetCheck(22334, 1);
        EXPECT_FALSE(w.IsEnabled(22344));
        EXPECT_TRUE(w.IsEnabled(22334));
        w.Press(IDOK);
    });
    ConfigureUserPreferences(nullptr);
    const std::string audio = Root() + "Common\\Preferences\\Audio";
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, audio, "Disabled"), Dword(1));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, audio, "Speech Volume"), Dword(100));
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, audio, "Speech Mode").size(), 16u);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, audio, "Lock Speech"), "<none>") << "never written";

    // Locked speech: only the Disable Audio box stays usable.
    qrt::test::PutDword(HKEY_CURRENT_USER, audio, "Disabled", 0);
    qrt::test::PutDword(HKEY_CURRENT_USER, audio, "Lock Speech", 1);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_TRUE(w.IsEnabled(22334));
        for (int id : {22336, 22338, 22341, 22344, 22354, 22355, 22356})
            EXPECT_FALSE(w.IsEnabled(id)) << id;
        w.Press(IDCANCEL);
    });
    ConfigureUserPreferences(nullptr);
    SetWaveOutCapture(nullptr);
}

TEST_F(UserPreferences, AudioPageWithoutAnEngineShowsTheNotice) {
    DisablePages({"DisableRemoteSystemName", "DisableAdvanced"});
    // A stored voice that is not installed leaves no speaker.
    const BYTE unknown[16] = {9, 9, 9};
    qrt::test::PutValue(HKEY_CURRENT_USER, Root() + "Common\\Preferences\\Audio", "Speech Mode", REG_BINARY,
                        std::string(reinterpret_cast<const char*>(unknown), 16));
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        EXPECT_TRUE(w.IsVisible(22357));
        EXPECT_TRUE(w.IsVisible(22334));
        for (int id : {22336, 22338, 22341, 22344, 22356, 22358})
            EXPECT_FALSE(w.IsVisible(id)) << id;
        w.Press(IDOK);
    });
    ConfigureUserPreferences(nullptr);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, Root() + "Common\\Preferences\\Audio", "Speech Pitch"),
              Dword(0))
        << "the sliders' resting place is stored without an engine";
}

} // namespace
