// The keyboard settings page in an options sheet, driven as a person would, and the hand-off to the
// keyboard mapping program through a stand-in launcher that plays the program's part.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "KeyMapTestSupport.h"
#include "keymap/CKeyboardSettingsPage.h"
#include "keymap/KeyMapResources.h"
#include "platform/FileSystem.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/TempFiles.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "utils/CHelpDialog.h"
#include "utils/tests/RegistryFixture.h"

namespace qrt::test {
namespace {

using qrt::ui::ModalWindow;

class KeyboardPage : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(session.OpenDefaults("qrtvt100.dll", "VT100"));
        m_launcher = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            launched.push_back(request.argv);
            return program ? program(request) : SE_ERR_FNF;
        });
    }
    void TearDown() override {
        SetProcessLauncher(m_launcher);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }

    // Runs the options sheet as the session document does: a working copy, the page added by the
    // session's map, the sheet, and the result taken back.
    INT_PTR RunSheet(CString terminalType, const std::function<void(ModalWindow&)>& script) {
        CKeyMapInfo workingCopy;
        workingCopy.LoadContents(session);
        workingCopy.SetIfFileEmbedded(session.GetIfFileEmbedded());
        const BOOL embeddedBefore = session.GetIfFileEmbedded();
        CHelpPropertySheet sheet("Options");
        EXPECT_TRUE(session.BeginConfig(&sheet, &workingCopy, &terminalType));
        EXPECT_FALSE(session.BeginConfig(&sheet, &workingCopy, &terminalType)) << "one page at a time";
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Options"), [&](ModalWindow& w) { script(w); });
        const INT_PTR result = sheet.DoModal();
        EXPECT_TRUE(session.EndConfig(&sheet, &workingCopy, result == IDOK));
        if (result != IDOK)
            session.SetIfFileEmbedded(embeddedBefore);
        EXPECT_EQ(session.GetSettingsPage(), nullptr);
        return result;
    }

    CKeyMapInfo session;
    std::vector<CStringArray> launched;
    std::function<int(const ProcessLaunchRequest&)> program;
    CWinApp app{"Keyboard Page"};

private:
    ProcessLauncher m_launcher;
};

// Runs the user-interface thread's events until the sheet is enabled again (the hand-off's end).
bool WaitUntilEnabled(HWND window) {
    const auto deadline = qrt::test::Deadline(20000);
    while (!IsWindowEnabled(window)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        qrt::ui::ProcessPendingEvents();
        std::this_thread::yield();
    }
    return true;
}

TEST_F(KeyboardPage, ChoosesKeyboardTypesAndTheAltKey) {
    CString picture = TestHome() + "/keyboard-page.png";
    if (const char* keep = std::getenv("QRT_KEEP_SCREENSHOTS"))
        picture = CString(keep) + "/keyboard-page.png";
    RunSheet("VT100", [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(0), "Keyboard");
        ASSERT_EQ(w.ItemCount(IDC_KEYBOARD_TYPE), 2);
        EXPECT_EQ(w.ItemText(IDC_KEYBOARD_TYPE, 0), "VT100");
        EXPECT_EQ(w.ItemText(IDC_KEYBOARD_TYPE, 1), "VT420 PC");
        EXPECT_EQ(w.Selection(IDC_KEYBOARD_TYPE), 0);
        EXPECT_TRUE(w.IsEnabled(IDC_KEYBOARD_TYPE));
        EXPECT_TRUE(w.IsVisible(IDC_KEYBOARD_ALT_KEY));
        EXPECT_TRUE(w.IsVisible(IDC_KEYBOARD_TYPE_LABEL));
        EXPECT_TRUE(w.IsEnabled(IDC_KEYBOARD_CONFIGURE));
        EXPECT_TRUE(w.SaveImage(picture));

        // The same type again loads nothing: the Alt key set before survives.
        w.SetCheck(IDC_KEYBOARD_ALT_KEY, 1);
        w.Select(IDC_KEYBOARD_TYPE, 0);
        EXPECT_EQ(w.GetCheck(IDC_KEYBOARD_ALT_KEY), 1);
        // Another type loads its defaults at once, replacing the map and the Alt key.
        w.Select(IDC_KEYBOARD_TYPE, 1);
        EXPECT_EQ(w.GetCheck(IDC_KEYBOARD_ALT_KEY), 0);
        w.Press(IDOK);
    });
    EXPECT_EQ(session.GetTermKeyboardTypeName(), "VT420 PC");
    EXPECT_TRUE(session.GetIfFileEmbedded());
    EXPECT_EQ(Sends(session, 0x153), "\x1b[3~"); // Delete is Remove on the VT420 PC keyboard
    EXPECT_EQ(session.IsPCKeyboardStyle(), 1);
    EXPECT_EQ(std::string(qrt::test::ReadFile(picture)).substr(1, 3), "PNG");
}

TEST_F(KeyboardPage, OneSupportedKeyboardShowsADisabledBox) {
    PutText(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quorbis 2007\\Common\\Emulators\\Solo",
            "supported keyboards", " VT100 ,, ");
    RunSheet("Solo", [&](ModalWindow& w) {
        ASSERT_EQ(w.ItemCount(IDC_KEYBOARD_TYPE), 1);
        EXPECT_EQ(w.ItemText(IDC_KEYBOARD_TYPE, 0), "VT100");
        EXPECT_FALSE(w.IsEnabled(IDC_KEYBOARD_TYPE));
        w.Press(IDCANCEL);
    });
}

// Configure is offered only where the keyboard mapping program may run: policy allows it and the
// installation registered it.
TEST_F(KeyboardPage, ConfigureNeedsTheProgramRegisteredAndAllowed) {
    const char* appPath = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QRTKMAP.EXE";
    const struct {
        const char* what;
        bool registered;
        DWORD policy;
        bool enabled;
    } cases[] = {
        {"registered and allowed", true, 0, true},
        {"not registered", false, 0, false},
        {"disabled by policy", true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.registered)
            PutText(HKEY_LOCAL_MACHINE, appPath, "", "qrtkmap");
        else
            RegDeleteKey(HKEY_LOCAL_MACHINE, appPath);
        PutDword(HKEY_CURRENT_USER, "Policy\\Corvane\\Quorbis 2007", "KEYMAPED", c.policy);
        RunSheet("VT100", [&](ModalWindow& w) {
            EXPECT_EQ(w.IsEnabled(IDC_KEYBOARD_CONFIGURE), c.enabled);
            w.Press(IDCANCEL);
        });
    }
    PutDword(HKEY_CURRENT_USER, "Policy\\Corvane\\Quorbis 2007", "KEYMAPED", 0);
    PutText(HKEY_LOCAL_MACHINE, appPath, "", "qrtkmap");
}

TEST_F(KeyboardPage, HandOffEditsAPrivateCopyAndReadsItBack) {
    CString handOffFile;
    HANDLE ended = nullptr;
    program = [&](const ProcessLaunchRequest& request) {
        // The program: rewrites the file it was given with one record and the Alt key on, then ends.
        handOffFile = request.argv.at(1);
        qrt::keymap::KeyMapArchiveWriter edited;
        edited.U32(3);
        edited.String("VT100");
        edited.U32(1);
        edited.U32(1);
        edited.String("qrtvt100.dll");
        edited.String("qrtkeyuk.dll");
        edited.U32(1);
        edited.Record({{Key(63, 0x74)}, {Item("PF1", "\\EOP")}});
        std::ofstream(handOffFile, std::ios::binary | std::ios::trunc) << edited.Bytes();
        ended = request.ended;
        SetEvent(request.ended);
        return kLaunchStarted;
    };
    RunSheet("VT100", [&](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_KEYBOARD_ALT_KEY), 0);
        ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
        ASSERT_TRUE(WaitUntilEnabled(w.Handle()));
        EXPECT_EQ(w.GetCheck(IDC_KEYBOARD_ALT_KEY), 1);
        w.Press(IDOK);
    });
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (CStringArray{"qrtkmap", handOffFile, "te"}));
    // A new private file, not a fixed name, and gone afterwards.
    char folder[MAX_PATH] = {};
    GetTempPath(sizeof folder, folder);
    EXPECT_EQ(handOffFile.rfind(folder, 0), 0u);
    EXPECT_EQ(handOffFile.find("tempfile.zzk"), CString::npos);
    EXPECT_FALSE(IsRegularFile(handOffFile.c_str()));
    // The session took the edited map.
    EXPECT_EQ(session.GetNumberOfMapItems(), 1);
    EXPECT_EQ(Sends(session, 63), "\x1bOP");
    EXPECT_TRUE(session.GetProcessTerminalAltKey());
}

TEST_F(KeyboardPage, CancellingAfterAHandOffLeavesTheSessionUnchanged) {
    program = [&](const ProcessLaunchRequest& request) {
        std::ofstream(request.argv.at(1), std::ios::binary | std::ios::trunc) << "";
        SetEvent(request.ended);
        return kLaunchStarted;
    };
    const int records = session.GetNumberOfMapItems();
    CString message;
    RunSheet("VT100", [&](ModalWindow& w) {
        // The damaged file the program leaves is reported.
        qrt::ui::ExpectMessageBox(IDOK, &message);
        ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
        ASSERT_TRUE(WaitUntilEnabled(w.Handle()));
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(message.rfind("Failed to load ", 0), 0u);
    // The session's map is as it was.
    EXPECT_EQ(session.GetNumberOfMapItems(), records);
    EXPECT_EQ(session.GetTermKeyboardTypeName(), "VT100");
    EXPECT_NE(session.GetTermKeyboardDLLInstance(), nullptr);
}

TEST_F(KeyboardPage, AMissingProgramIsToldAndLeavesNoFile) {
    CString message;
    RunSheet("VT100", [&](ModalWindow& w) {
        qrt::ui::ExpectMessageBox(IDOK, &message);
        ASSERT_TRUE(w.Press(IDC_KEYBOARD_CONFIGURE));
        EXPECT_TRUE(IsWindowEnabled(w.Handle()));
        w.Press(IDCANCEL);
    });
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_FALSE(IsRegularFile(launched[0].at(1).c_str()));
    EXPECT_NE(message.find("not installed"), CString::npos);
}

TEST(KeyboardHandOff, CommandLineCarriesNumLock) {
    EXPECT_EQ(CKeyMapInfo::BuildConfigureCommandLine("/run/k.tmp", TRUE),
              (CStringArray{"qrtkmap", "/run/k.tmp", "LockOn", "te"}));
    EXPECT_EQ(CKeyMapInfo::BuildConfigureCommandLine("/run/k.tmp", FALSE),
              (CStringArray{"qrtkmap", "/run/k.tmp", "te"}));
}

} // namespace
} // namespace qrt::test
