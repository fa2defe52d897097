// The session wizard driven as a person would, headless: each path through its pages, the defaults
// file that presets and hides pages, the session description file it writes and the terminal start it
// asks for (seen through the layer's launcher stand-in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowTypes.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "utils/MRUList.h"
#include "utils/PasswordScrambler.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"
#include "utils/tests/RegistryFixture.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardPictures.h"
#include "wizard/WizardResources.h"

namespace {

using qrt::ui::ModalWindow;

CString Profile(const CString& file, LPCSTR section, LPCSTR key) {
    char buffer[512] = {};
    GetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, file.c_str());
    return buffer;
}

// Lists the key names of one section in file order. With a null key, GetPrivateProfileString fills
// the buffer with names, each ended by a NUL, with one more NUL after the last, and the loop walks
// them. Tests compare whole lists, so they check both which keys are written and their order.
// Names beyond the 2048-byte buffer are lost.
CStringArray Keys(const CString& file, LPCSTR section) {
    char buffer[2048] = {};
    GetPrivateProfileString(section, nullptr, "", buffer, sizeof buffer, file.c_str());
    CStringArray keys;
    for (const char* key = buffer; *key; key += std::strlen(key) + 1)
        keys.push_back(key);
    return keys;
}

// Offers a connection type. Type 1 puts it in the list: the offered-types test shows that Type 0,
// or no Type at all, keeps a type out. Required Data holds the REQUIRED_ flags the wizard reads
// for the type.
void SetProtocol(const char* name, DWORD requiredData) {
    const CString key = CString("Common\\protocols\\") + name;
    const DWORD type = 1;
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Type", REG_DWORD, &type, sizeof type, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Required Data", REG_DWORD, &requiredData,
                sizeof requiredData, 1);
}

// Points the wizard at a defaults file. A path with no file behind it leaves the wizard with no
// defaults, as DefaultsValuesAndMarkers checks.
void SetDefaultsFileName(const CString& path) {
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "Wizard Defaults File", REG_SZ + REG_CSTRING, &path,
                0, 1);
}

// Names the active page by its caption, which the page templates set. A caption not listed yields
// 0, so an unexpected page fails the comparison instead of matching one.
int ActiveDialog(const ModalWindow& w) {
    const CString caption = w.PageCaption(w.ActivePage());
    struct Page {
        const char* caption;
        int id;
    } pages[] = {
        {"Terminal Session Wizard - Overview", IDD_INTRO},
        {"The Connection - Step 1 of 10", IDD_CONNECTION_TYPE},
        {"The Connection - Step 2 of 10", IDD_REMOTE_SYSTEM},
        {"The Connection - Step 3 of 10", IDD_TERMINAL_TYPE},
        {"The Connection - Step 4 of 10", IDD_RULES_AGENT},
        {"Start Up - Step 5 of 10", IDD_LEARN_SCRIPT},
        {"Start Up - Step 7 of 10", IDD_REMOTE_COMMAND},
        {"Shortcut - Step 8 of 10", IDD_SAVE_AS},
        {"Shortcut - Step 9 of 10", IDD_SHORTCUT},
        {"Finish - Step 10 of 10", IDD_FINISH},
    };
    for (const auto& page : pages)
        if (caption == page.caption)
            return page.id;
    // The two user pages share their caption: their user lists tell them apart.
    if (caption == "Start Up - Step 6 of 10")
        return w.Item(IDC_USER_ONLY_LIST) ? IDD_USER_ONLY : IDD_USER_PASSWORD;
    return 0;
}

// Each test runs the wizard against the registry and the test home, records every terminal start
// the wizard asks for, and fails if a scripted expectation went unmet.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        // What tests leave behind (policies, the user level, offered protocols, remembered systems, a
        // defaults file) is each test's own.
        qrt::test::DeleteTree(HKEY_CURRENT_USER, kPolicyKey);
        // The user level set by RestrictedUserIsRefused would otherwise refuse the wizard in every
        // later test.
        DeleteRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "user level", 1);
        // Removes every protocol a test may add, including the three added again below, so each
        // test starts from the same offered list.
        for (const char* protocol : {"hidden", "untyped", "broken", "needsconfig", "userpass", "useronly"})
            DeleteRegKey(HKEY_LOCAL_MACHINE, (CString("Common\\protocols\\") + protocol).c_str(), 1);
        qrt::test::DeleteTree(HKEY_CURRENT_USER, kRemoteSystemMRUKey);
        // A defaults file left behind by WriteDefaults would preset and hide pages in later tests.
        std::filesystem::remove(qrt::test::TestHome() + "/defaults.zzd");
        // Every start request is recorded by its argv and answered with m_launchResult. The
        // launcher in place before is kept so TearDown can put it back.
        m_previous = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            m_launched.push_back(request.argv);
            return m_launchResult;
        });
        // Three types any test can pick: userpass needs a user, a password and an application;
        // useronly needs a user; needsconfig needs its settings configured before Next.
        SetProtocol("userpass", REQUIRED_USER_PASSWORD | REQUIRED_APPLICATION);
        SetProtocol("useronly", REQUIRED_USER);
        SetProtocol("needsconfig", REQUIRED_CONFIGURATION);
    }
    void TearDown() override {
        // Restores the launcher first, so it is back even when the check below fails. The streamed
        // message is evaluated only when the expectation fails, so front() is called only on a
        // non-empty list.
        SetProcessLauncher(m_previous);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty()) << qrt::ui::AutomationFailures().front();
        qrt::ui::ResetAutomation();
    }

    // Runs the wizard with the script answering its sheet.
    void Run(qrt::ui::ModalScript script) {
        // A fresh application for each run, so page objects and their fields do not carry over
        // between runs. InitInstance answers false even after Finish has handed the session on, so
        // no message loop follows. The personal folder is read before ExitInstance.
        CQrtWizTEApp app;
        // The sheet is matched by its caption, the library's IDS_SHEET_CAPTION; the script answers
        // it while InitInstance shows it.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Session Wizard"), std::move(script));
        EXPECT_FALSE(app.InitInstance());
        m_personalFolder = app.m_strPersonalFolder;
        app.ExitInstance();
    }
    // The description file of the one terminal start.
    CString DescriptionFile() {
        // Exactly one start is expected: qrtterm from the program's own folder, with "-w" and the
        // description file. Anything else fails and yields an empty path, so the caller's profile
        // reads find nothing.
        EXPECT_EQ(m_launched.size(), 1u);
        if (m_launched.size() != 1 || m_launched[0].size() != 3)
            return {};
        EXPECT_EQ(m_launched[0][0], GetModuleDirectory() + "qrtterm");
        EXPECT_EQ(m_launched[0][1], "-w");
        return m_launched[0][2];
    }
    // Writes the given lines under a [Wizard] section in the test home, where SetUp removes them
    // again, and names that file in the registry.
    void WriteDefaults(const std::string& text) {
        const std::string path = qrt::test::TestHome() + "/defaults.zzd";
        qrt::test::WriteFile(path, "[Wizard]\n" + text);
        SetDefaultsFileName(path);
    }

    // Argument lists of the starts requested during the test, in order.
    std::vector<CStringArray> m_launched;
    // What every start request answers; a test sets a failure code before Run to drive the
    // wizard's error path.
    int m_launchResult = kLaunchStarted;
    ProcessLauncher m_previous;
    CString m_personalFolder;
};

// Next on each page until the given one is active; false when the wizard stops elsewhere.
bool NextUntil(const ModalWindow& w, int dialogId) {
    // Twelve steps is the page count of the full sheet, so the loop ends even when Next never
    // reaches the page. A Press that fails stops it at once.
    for (int step = 0; step < 12 && ActiveDialog(w) != dialogId; ++step)
        if (!w.Press(ID_WIZNEXT))
            return false;
    return ActiveDialog(w) == dialogId;
}

TEST_F(WizardTest, ShortestPathWritesTheConnectionAndStartsTheTerminalOnIt) {
    Run([](ModalWindow& w) {
        // Every page is in the sheet when no defaults file hides any, and Back is off on the first
        // page.
        EXPECT_EQ(w.PageCount(), 12);
        EXPECT_FALSE(w.IsEnabled(ID_WIZBACK));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_CONNECTION_TYPE);
        EXPECT_EQ(w.GetText(IDC_PROTOCOL), "telnet"); // nothing chosen before: the built-in default
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        // An empty remote system holds Next back.
        w.SetText(IDC_HOST, "");
        EXPECT_FALSE(w.IsEnabled(ID_WIZNEXT));
        w.SetText(IDC_HOST, "pluto");
        // Passes the terminal type and rules agent pages with their defaults, which the
        // description shows as VT100, vt100 and ActiveURL 1.
        ASSERT_TRUE(NextUntil(w, IDD_LEARN_SCRIPT));
        // No user, no command needed and no learning: straight to the file name, and Back returns.
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SAVE_AS);
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), "pluto");
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_LEARN_SCRIPT);
        ASSERT_TRUE(NextUntil(w, IDD_FINISH));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Profile(file, "Connection", "Transport"), "telnet");
    EXPECT_EQ(Profile(file, "Connection", "Host"), "pluto");
    EXPECT_EQ(Profile(file, "Connection", "Emulator"), "VT100");
    EXPECT_EQ(Profile(file, "Connection", "Terminal"), "vt100");
    EXPECT_EQ(Profile(file, "Connection", "ActiveURL"), "1");
    // No TransportDetails keys, because telnet here carries no configured settings;
    // ProtocolSettingsAreRequiredWhereAskedAndTravelInTheFile shows them added.
    EXPECT_EQ(Keys(file, "Connection"),
              (CStringArray{"Transport", "Host", "Emulator", "Terminal", "ActiveURL"}));
    EXPECT_EQ(Keys(file, "Start-Up"), (CStringArray{"Learn"}));
    EXPECT_EQ(Profile(file, "Start-Up", "Learn"), "0");
    EXPECT_EQ(Keys(file, "Shortcut"), (CStringArray{"Filename"}));
    // Filename is the personal folder joined with the typed name; the description adds no
    // extension.
    EXPECT_EQ(Profile(file, "Shortcut", "Filename"), m_personalFolder + "pluto");
    // Private: only the user may read what may hold a password.
    EXPECT_EQ(std::filesystem::status(file.c_str()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(WizardTest, LearningWithUserPasswordAndCommandWritesThemAll) {
    const DWORD limit = 20;
    // Two MRU entries: under the host mercury the user bob, and mercury itself in the remote
    // system list. Together they preset the host and its first user.
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "mercury", "bob", limit, TRUE);
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, "mercury", limit, TRUE);
    CString dump;
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "userpass"));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(w.GetText(IDC_HOST), "mercury"); // the last remote system
        ASSERT_TRUE(NextUntil(w, IDD_LEARN_SCRIPT));
        w.SetCheck(IDC_LEARN_LOGIN, 1);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_USER_PASSWORD);
        EXPECT_EQ(w.GetText(IDC_USER_LIST), "bob"); // the host's first user
        w.SetText(IDC_PASSWORD, "s3cret pw");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_REMOTE_COMMAND);
        // The connection type needs an application: the switch is on and fixed, a command required.
        EXPECT_EQ(w.GetCheck(IDC_REMOTE_COMMAND), 1);
        EXPECT_FALSE(w.IsEnabled(IDC_REMOTE_COMMAND));
        CString text;
        // The message box opens inside Press, so its answer must be queued before the press; text
        // receives what the box said.
        qrt::ui::ExpectMessageBox(IDOK, &text);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(text, "The selected protocol requires an application to be specified.");
        EXPECT_EQ(ActiveDialog(w), IDD_REMOTE_COMMAND);
        w.SetText(IDC_COMMAND, "top -d 1");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SAVE_AS);
        // Back from the file name returns to the command page, the page that led there.
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_REMOTE_COMMAND);
        ASSERT_TRUE(NextUntil(w, IDD_SHORTCUT));
        // The switch on with an empty name holds Next back.
        w.SetCheck(IDC_CREATE_SHORTCUT, 1);
        w.SetText(IDC_SHORTCUT_NAME, "");
        EXPECT_FALSE(w.IsEnabled(ID_WIZNEXT));
        EXPECT_TRUE(w.IsVisible(IDC_SHORTCUT_ICON));
        w.SetText(IDC_SHORTCUT_NAME, "Mercury top");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    EXPECT_EQ(Profile(file, "Connection", "Transport"), "userpass");
    // The Start-Up keys follow the learn switch and the type's needs: the user, the password, the
    // required application, and the X client flag written as 0.
    EXPECT_EQ(Keys(file, "Start-Up"), (CStringArray{"Learn", "User", "Password", "Application", "XServer"}));
    EXPECT_EQ(Profile(file, "Start-Up", "Learn"), "1");
    EXPECT_EQ(Profile(file, "Start-Up", "User"), "bob");
    EXPECT_EQ(Profile(file, "Start-Up", "Application"), "top -d 1");
    EXPECT_EQ(Profile(file, "Start-Up", "XServer"), "0");
    EXPECT_EQ(Profile(file, "Shortcut", "DesktopShortcut"), "Mercury top");
    // The password as the terminal reads it back: hex digits of the scrambled bytes, never the text.
    const CString hex = Profile(file, "Start-Up", "Password");
    // Nine characters scramble to nine bytes, written as two hex digits each: 18.
    ASSERT_EQ(hex.size(), 18u);
    EXPECT_EQ(hex.find("s3cret"), CString::npos);
    // One byte per hex pair plus a NUL, so the result compares as a C string.
    std::vector<char> bytes(hex.size() / 2 + 1, '\0');
    ZnlDouble2SingleByte(hex.c_str(), bytes.data(), static_cast<unsigned>(hex.size()));
    // The test expects ZnlEncrypt, run on the scrambled bytes, to give back the typed text.
    ZnlEncrypt(bytes.data(), static_cast<unsigned>(hex.size() / 2));
    EXPECT_STREQ(bytes.data(), "s3cret pw");
}

TEST_F(WizardTest, UserOnlyPageNeedsANameAndBackReturnsToTheLearnPage) {
    Run([](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "useronly"));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        w.SetText(IDC_HOST, "venus");
        ASSERT_TRUE(NextUntil(w, IDD_LEARN_SCRIPT));
        // With useronly, Next from the learn page leads to the user page even with learning left
        // off.
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_USER_ONLY);
        // No stored users for the host: the login name of this user is offered.
        EXPECT_FALSE(w.GetText(IDC_USER_ONLY_LIST).empty());
        w.SetText(IDC_USER_ONLY_LIST, "");
        EXPECT_FALSE(w.IsEnabled(ID_WIZNEXT));
        w.SetText(IDC_USER_ONLY_LIST, "carol");
        EXPECT_TRUE(w.IsEnabled(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_LEARN_SCRIPT);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SAVE_AS);
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_USER_ONLY);
        ASSERT_TRUE(NextUntil(w, IDD_FINISH));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    // Only Learn and User: the user-only page writes no password.
    EXPECT_EQ(Keys(file, "Start-Up"), (CStringArray{"Learn", "User"}));
    EXPECT_EQ(Profile(file, "Start-Up", "User"), "carol");
}

// Three connection types: useronly has no configuration library, broken names one that cannot be
// loaded, and needsconfig names one that loads and must be used before Next.
TEST_F(WizardTest, ProtocolSettingsAreRequiredWhereAskedAndTravelInTheFile) {
    // A connection type configured by the Telnet plug-in's own dialog that cannot go without settings.
    const CString library = "qrttlnet.dll";
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\protocols\\needsconfig", "Configuration DLL",
                REG_SZ + REG_CSTRING, &library, 0, 1);
    SetProtocol("broken", 0);
    const CString missingLibrary = "qrtnosuch.dll";
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\protocols\\broken", "Configuration DLL", REG_SZ + REG_CSTRING,
                &missingLibrary, 0, 1);
    Run([](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "useronly"));
        EXPECT_FALSE(w.IsEnabled(IDC_CONFIGURE)); // no configuration library
        // A configuration library that is not there is said so.
        ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "broken"));
        CString missing;
        // The box opens inside the Configure press, so its answer is queued first.
        qrt::ui::ExpectMessageBox(IDOK, &missing);
        ASSERT_TRUE(w.Press(IDC_CONFIGURE));
        EXPECT_EQ(missing,
                  "The settings of this connection type cannot be configured: qrtnosuch.dll could not be "
                  "loaded.");
        ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "needsconfig"));
        EXPECT_TRUE(w.IsEnabled(IDC_CONFIGURE));
        CString text;
        qrt::ui::ExpectMessageBox(IDOK, &text);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(text,
                  "The selected protocol type requires for additional information to be configured. Click "
                  "the Configure button.");
        EXPECT_EQ(ActiveDialog(w), IDD_CONNECTION_TYPE);
        // Settings made, then dropped by another type, then made again.
        for (int round = 0; round < 2; ++round) {
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::Dialog),
                                 [](ModalWindow& d) { d.Press(IDOK); });
            ASSERT_TRUE(w.Press(IDC_CONFIGURE));
            // OK in the configuration dialog leaves a data block with the first connection page.
            EXPECT_NE(GetWizardApp()->m_pConnection1->m_pProtocolData, nullptr);
            if (round == 0) {
                ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "telnet"));
                ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, "needsconfig"));
                // Switching to another type and back drops the block, so the settings must be made
                // again.
                EXPECT_EQ(GetWizardApp()->m_pConnection1->m_pProtocolData, nullptr);
            }
        }
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_FINISH));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    // The configured block adds its size and its bytes right after Transport.
    EXPECT_EQ(Keys(file, "Connection"), (CStringArray{"Transport", "TransportDetailsSize", "TransportDetails",
                                                      "Host", "Emulator", "Terminal", "ActiveURL"}));
    const int size = std::atoi(Profile(file, "Connection", "TransportDetailsSize").c_str());
    ASSERT_GE(size, 8);
    std::vector<BYTE> block(static_cast<size_t>(size));
    // GetPrivateProfileStruct reads back a block written as a struct and succeeds only when the
    // given size matches it.
    ASSERT_TRUE(GetPrivateProfileStruct("Connection", "TransportDetails", block.data(), size, file.c_str()));
    // Bytes 4 and 5 read as a little-endian 16-bit length, since << binds tighter than |. A
    // 300-byte block holds 44 and 1 there, and 44 | 1 << 8 is 300.
    EXPECT_EQ(block[4] | block[5] << 8, size); // the block's own length
}

TEST_F(WizardTest, DefaultsFileHidesPagesAndBackSkipsThem) {
    const DWORD limit = 20;
    // Users erin, then dave: the later entry comes first, so dave is the host's first user.
    for (const char* user : {"erin", "dave"})
        AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "mercury", user, limit, TRUE);
    // The /skip marker is matched in any case, with or without spaces before it, and the value
    // before it is trimmed. "User= /SKIP" has no value, so the user comes from the host's list.
    // CustomIcon's value starts with "/" yet is taken as a value, not a marker.
    WriteDefaults(
        "Transport=userpass /skip\nHost=mercury   /SKIP\nEmulator=WY60 /Skip\nUseActiveURL=no /SKIP\n"
        "LearnLogin=yes/SKIP\nUser= /SKIP\nCreateShortcut=YES /SKIP\nCustomIcon=/no/such.ico\n"
        "RemoteCommand=/SKIP\n");
    Run([](ModalWindow& w) {
        // Overview, save-as and finish only.
        EXPECT_EQ(w.PageCount(), 3);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SAVE_AS);
        // The file name is proposed from the preset host.
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), "mercury");
        // No start-up page led here: Back returns to the page shown before.
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_INTRO);
        ASSERT_TRUE(NextUntil(w, IDD_FINISH));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    EXPECT_EQ(Profile(file, "Connection", "Transport"), "userpass");
    EXPECT_EQ(Profile(file, "Connection", "Host"), "mercury");
    EXPECT_EQ(Profile(file, "Connection", "Emulator"), "WY60");
    // The terminal type follows the emulator in lower case: WY60 gives wy60.
    EXPECT_EQ(Profile(file, "Connection", "Terminal"), "wy60");
    EXPECT_EQ(Profile(file, "Connection", "ActiveURL"), "0");
    EXPECT_EQ(Profile(file, "Start-Up", "Learn"), "1");
    // The user pages hidden: the host's first user, and no password.
    EXPECT_EQ(Keys(file, "Start-Up"), (CStringArray{"Learn", "User"}));
    EXPECT_EQ(Profile(file, "Start-Up", "User"), "dave");
    // A hidden shortcut page writes no shortcut, but the icon still comes from the defaults.
    EXPECT_EQ(Keys(file, "Shortcut"), (CStringArray{"Filename", "CustomIcon"}));
    EXPECT_EQ(Profile(file, "Shortcut", "CustomIcon"), "/no/such.ico");
}

TEST_F(WizardTest, OnlyOfferedAndPermittedConnectionTypesAreListed) {
    const DWORD off = 0, on = 1;
    // hidden has Type 0 and untyped has no Type at all; neither is listed.
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\protocols\\hidden", "Type", REG_DWORD, &off, sizeof off, 1);
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\protocols\\untyped", "Required Data", REG_DWORD, &off,
                sizeof off, 1);
    // The administrator forbids Telnet, the default type.
    HKEY policy = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Policy\\Corvane\\Quorbis 2007\\Protocols", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &policy, nullptr),
              ERROR_SUCCESS);
    // The policy value name is in upper case, yet it keeps out the type listed as telnet.
    RegSetValueEx(policy, "TELNET", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegCloseKey(policy);
    Run([](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        CStringArray listed;
        for (int i = 0; i < w.ItemCount(IDC_PROTOCOL); ++i)
            listed.push_back(w.ItemText(IDC_PROTOCOL, i));
        // Sorted without regard to case: RS232 stands between needsconfig and ssh.
        EXPECT_EQ(listed, (CStringArray{"modem", "needsconfig", "RS232", "ssh", "useronly", "userpass"}));
        // The default is not offered: the first of the sorted list is chosen.
        EXPECT_EQ(w.GetText(IDC_PROTOCOL), "modem");
        w.Press(IDCANCEL);
    });
}

TEST_F(WizardTest, BackFromAUserPageSkipsAHiddenLearnPage) {
    WriteDefaults("LearnLogin=/SKIP\n");
    Run([](ModalWindow& w) {
        // With the learn page hidden, eleven pages are left. Back from the user-and-password page
        // cannot return to the learn page, so it returns to the rules agent page shown before.
        EXPECT_EQ(w.PageCount(), 11);
        ASSERT_TRUE(NextUntil(w, IDD_REMOTE_SYSTEM));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_RULES_AGENT));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_USER_PASSWORD);
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(ActiveDialog(w), IDD_RULES_AGENT);
        w.Press(IDCANCEL);
    });
}

// Reads the defaults through the application directly, without showing the sheet.
TEST_F(WizardTest, DefaultsValuesAndMarkers) {
    WriteDefaults("Emulator=VT100   /skip\nTerminal=/SKIP\nUseActiveURL=Yes\nLearnLogin=yes\nXClient=no\n"
                  "RemoteCommand=ls -l\nPersonalFolder=/tmp/sessions\n");
    CQrtWizTEApp app;
    app.LoadDefaultsFileName();
    CString value;
    EXPECT_TRUE(app.GetWizardDefault("Emulator", value));
    EXPECT_EQ(value, "VT100");
    EXPECT_TRUE(app.IsPageSkipped("Emulator"));
    EXPECT_FALSE(app.GetWizardDefault("Terminal", value)); // the marker alone: the built-in default
    EXPECT_TRUE(app.IsPageSkipped("Terminal"));
    // Terminal has only its marker, so the terminal type falls back to the named emulator in lower
    // case.
    EXPECT_EQ(app.GetDefaultTerminalType("SCOANSI"), "scoansi");
    EXPECT_TRUE(app.GetDefaultUseActiveURL());
    EXPECT_TRUE(app.GetDefaultLearnLogin());
    EXPECT_FALSE(app.GetDefaultXClient());
    EXPECT_TRUE(app.HasDefaultRemoteCommand());
    EXPECT_EQ(app.GetDefaultRemoteCommand(), "ls -l");
    // Host is not in the file: it is not skipped, and its default is empty.
    EXPECT_FALSE(app.IsPageSkipped("Host"));
    EXPECT_EQ(app.GetDefaultHost(), "");

    // Without a defaults file every field takes its fallback.
    SetDefaultsFileName("/no/such/file.zzd");
    app.LoadDefaultsFileName();
    // A defaults path with no file behind it clears the remembered file name, and every default
    // below takes its fallback.
    EXPECT_TRUE(app.m_strDefaultsFile.empty());
    EXPECT_TRUE(app.GetDefaultUseActiveURL());
    EXPECT_FALSE(app.GetDefaultLearnLogin());
    EXPECT_EQ(app.GetDefaultTransport(), "telnet");
    EXPECT_EQ(app.GetDefaultEmulator(), "VT100");
    EXPECT_EQ(app.GetDefaultTerminalType("WY60"), "wy60");
}

TEST_F(WizardTest, ExistingSessionFilesGetANumberedNameAndReplacingAsks) {
    // This first run only learns the personal folder. The wizard is cancelled, so nothing starts.
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        w.Press(IDCANCEL);
    });
    for (const char* name : {"saturn.ZZT", "saturn2.ZZT"})
        qrt::test::WriteFile(m_personalFolder + name, "x");
    Run([](ModalWindow& w) {
        // Next to the connection type page, then to the remote system.
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        w.SetText(IDC_HOST, "saturn");
        ASSERT_TRUE(NextUntil(w, IDD_SAVE_AS));
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), "saturn3");
        w.SetText(IDC_FILE_NAME, "");
        EXPECT_FALSE(w.IsEnabled(ID_WIZNEXT));
        w.SetText(IDC_FILE_NAME, "saturn");
        CString text;
        // No keeps the page so another name can be typed; Yes, below, takes the existing file and
        // moves on.
        qrt::ui::ExpectMessageBox(IDNO, &text);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_NE(text.find("This file already exists."), CString::npos);
        EXPECT_EQ(ActiveDialog(w), IDD_SAVE_AS);
        qrt::ui::ExpectMessageBox(IDYES);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(ActiveDialog(w), IDD_SHORTCUT);
        w.Press(IDCANCEL);
    });
    // A host that ends in a digit keeps its number apart; sessions saved in lower case count too.
    for (const char* name : {"10.0.0.1.zzt", "10.0.0.1 (2).zzt"})
        qrt::test::WriteFile(m_personalFolder + name, "x");
    Run([](ModalWindow& w) {
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        w.SetText(IDC_HOST, "10.0.0.1");
        ASSERT_TRUE(NextUntil(w, IDD_SAVE_AS));
        // The host ends in a digit, so the number goes in parentheses after a space. The
        // lower-case .zzt files count, so (3) follows (2).
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), "10.0.0.1 (3)");
        w.Press(IDCANCEL);
    });
    // Every run was cancelled, so no terminal start was asked for.
    EXPECT_TRUE(m_launched.empty());
}

// A session or shortcut name that would not stay one file in its folder ("../escape/x" led out of the
// session folder, and only the terminal refused it, after the wizard had closed) is refused on its
// step, which stays; a plain name, non-ASCII too, goes on.
// The remote system gets the judgement every host name gets, for a connection that looks it up: a form no
// connection can use is refused on its step with its reason; a serial line's name is its own label.
TEST_F(WizardTest, AHostNoConnectionCanLookUpIsRefusedOnTheStep) {
    // telnet looks its host up. RS232 takes the name as a label, so there every name goes on to
    // the terminal type page, and Back returns to try the next one.
    for (const char* protocol : {"telnet", "RS232"}) {
        SCOPED_TRACE(protocol);
        m_launched.clear();
        const bool looked = std::string(protocol) == "telnet";
        Run([&](ModalWindow& w) {
            ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
            ASSERT_TRUE(w.SelectText(IDC_PROTOCOL, protocol));
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            ASSERT_EQ(ActiveDialog(w), IDD_REMOTE_SYSTEM);
            // Three forms with a word expected in their reason, then the shared list, whose
            // control-character names are left out for the serial line.
            std::vector<std::pair<const char*, const char*>> refused = {
                {"[::1]:23", "ends in a port"}, {"-1", "begins with \"-\""}, {"lab bench", "holds \" \""}};
            for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
                if (looked || std::string(reason) != "control character")
                    refused.emplace_back(name, reason);
            for (const auto& [typed, reason] : refused) {
                w.SetText(IDC_HOST, typed);
                CString text;
                // Only a looked-up host is refused with a message box, so only then is an answer
                // queued.
                if (looked)
                    qrt::ui::ExpectMessageBox(IDOK, &text);
                ASSERT_TRUE(w.Press(ID_WIZNEXT));
                if (!looked) {
                    EXPECT_EQ(ActiveDialog(w), IDD_TERMINAL_TYPE) << typed;
                    ASSERT_TRUE(w.Press(ID_WIZBACK));
                    continue;
                }
                // The message names the reason, and the page stays.
                EXPECT_NE(text.find(reason), CString::npos) << text;
                EXPECT_EQ(ActiveDialog(w), IDD_REMOTE_SYSTEM) << typed;
            }
            // A bare IPv6 address is accepted for telnet, where the bracketed form with a port was
            // refused. The serial line takes a name with a space.
            w.SetText(IDC_HOST, looked ? "::1" : "lab bench");
            ASSERT_TRUE(NextUntil(w, IDD_FINISH));
            EXPECT_TRUE(w.Press(ID_WIZFINISH));
        });
        EXPECT_EQ(Profile(DescriptionFile(), "Connection", "Host"), looked ? "::1" : "lab bench");
    }
}

TEST_F(WizardTest, NamesThatLeaveTheirFolderAreRefusedOnTheStep) {
    const char* const bad[] = {"../escape/x", "a/b", "back\\slash", "..", ".", "tab\there"};
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_REMOTE_SYSTEM));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_SAVE_AS));
        for (const char* name : bad) {
            w.SetText(IDC_FILE_NAME, name);
            CString text;
            qrt::ui::ExpectMessageBox(IDOK, &text);
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            // The message starts with the refused name itself (find returns 0), followed by the
            // reason.
            EXPECT_EQ(text.find(std::string(name) + "\nThis cannot be the name of a session file"), 0u)
                << text;
            EXPECT_EQ(ActiveDialog(w), IDD_SAVE_AS) << name;
        }
        // A name with non-ASCII characters is accepted.
        w.SetText(IDC_FILE_NAME, "Plüto €");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SHORTCUT);
        w.SetCheck(IDC_CREATE_SHORTCUT, 1);
        for (const char* name : bad) {
            w.SetText(IDC_SHORTCUT_NAME, name);
            CString text;
            qrt::ui::ExpectMessageBox(IDOK, &text);
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            EXPECT_EQ(text.find(std::string(name) + "\nThis cannot be the name of a desktop shortcut"), 0u)
                << text;
            EXPECT_EQ(ActiveDialog(w), IDD_SHORTCUT) << name;
        }
        w.SetText(IDC_SHORTCUT_NAME, "Plüto");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    const CString file = DescriptionFile();
    EXPECT_EQ(Profile(file, "Shortcut", "Filename"), m_personalFolder + "Plüto €");
    EXPECT_EQ(Profile(file, "Shortcut", "DesktopShortcut"), "Plüto");
}

// A folder where the session file or the shortcut would go is refused on its step: taken ("This file
// already exists", Yes), the terminal could not save the session and the session was lost.
TEST_F(WizardTest, AFolderWhereTheFileWouldGoIsRefusedOnTheStep) {
    // The first run only learns the personal folder.
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_CONNECTION_TYPE));
        w.Press(IDCANCEL);
    });
    CString desktop;
    ASSERT_TRUE(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, &desktop));
    // Folders where the files would go: session names with lower- and upper-case extensions, and a
    // desktop entry, with non-ASCII characters in the names.
    for (const CString& folder :
         {m_personalFolder + "dir.zzt", m_personalFolder + "Üb €.ZZT", desktop + "/Desk 中.desktop"})
        std::filesystem::create_directories(folder.c_str());
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_REMOTE_SYSTEM));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_SAVE_AS));
        for (const char* name : {"dir", "Üb €"}) {
            w.SetText(IDC_FILE_NAME, name);
            CString text;
            qrt::ui::ExpectMessageBox(IDOK, &text);
            ASSERT_TRUE(w.Press(ID_WIZNEXT));
            EXPECT_NE(text.find("This is a folder, so the session cannot be saved"), CString::npos) << text;
            EXPECT_EQ(ActiveDialog(w), IDD_SAVE_AS) << name;
        }
        w.SetText(IDC_FILE_NAME, "dir2");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_EQ(ActiveDialog(w), IDD_SHORTCUT);
        w.SetCheck(IDC_CREATE_SHORTCUT, 1);
        w.SetText(IDC_SHORTCUT_NAME, "Desk 中");
        CString text;
        qrt::ui::ExpectMessageBox(IDOK, &text);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        // The folder message names the full desktop path with its .desktop ending. The
        // existing-shortcut message in ShortcutAsksBeforeReplacingAndTakesAChosenIcon names only
        // the typed name.
        EXPECT_EQ(text, desktop +
                            "/Desk 中.desktop\nThis is a folder, so the desktop shortcut cannot be made "
                            "under this name. Please type another name.");
        EXPECT_EQ(ActiveDialog(w), IDD_SHORTCUT);
        w.SetText(IDC_SHORTCUT_NAME, "Desk");
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    EXPECT_EQ(Profile(file, "Shortcut", "Filename"), m_personalFolder + "dir2");
    EXPECT_EQ(Profile(file, "Shortcut", "DesktopShortcut"), "Desk");
}

TEST_F(WizardTest, ShortcutAsksBeforeReplacingAndTakesAChosenIcon) {
    CString desktop;
    ASSERT_TRUE(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, &desktop));
    std::filesystem::create_directories(desktop.c_str());
    // An existing Pluto shortcut on the desktop, and an icon file made by MakeIcon. In BGR order,
    // {0, 0, 0xFF} is red.
    qrt::test::WriteFile(desktop + "/Pluto.desktop", "[Desktop Entry]\n");
    const unsigned char colour[3] = {0, 0, 0xFF};
    const std::vector<unsigned char> icon = wizard_pictures::MakeIcon(32, colour, false);
    const std::string iconFile = qrt::test::TestHome() + "/red.ico";
    qrt::test::WriteFile(iconFile, std::string(icon.begin(), icon.end()));
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_REMOTE_SYSTEM));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_SHORTCUT));
        w.SetCheck(IDC_CREATE_SHORTCUT, 1);
        w.SetText(IDC_SHORTCUT_NAME, "Pluto");
        // The file dialog that Change Icon opens is answered with the icon file.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& d) { d.ChooseFiles({iconFile}); });
        ASSERT_TRUE(w.Press(IDC_CHANGE_ICON));
        CString text;
        qrt::ui::ExpectMessageBox(IDNO, &text);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(text, "Pluto\nThis desktop shortcut already exists.\n\nDo you wish to continue?");
        EXPECT_EQ(ActiveDialog(w), IDD_SHORTCUT);
        // Turned off, Next goes on and the icon hides.
        w.SetCheck(IDC_CREATE_SHORTCUT, 0);
        EXPECT_FALSE(w.IsVisible(IDC_SHORTCUT_ICON));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    const CString file = DescriptionFile();
    // With the switch off there is no DesktopShortcut key, yet the chosen icon is still written.
    EXPECT_EQ(Keys(file, "Shortcut"), (CStringArray{"Filename", "CustomIcon"}));
    EXPECT_EQ(Profile(file, "Shortcut", "CustomIcon"), iconFile);
}

TEST_F(WizardTest, ATerminalThatDoesNotStartIsReportedAndTheWizardStays) {
    // The launcher answers SE_ERR_FNF. The wizard reports the failure, stays on the finish page
    // and removes the description file it had written.
    m_launchResult = SE_ERR_FNF;
    CString text;
    Run([&](ModalWindow& w) {
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_FINISH));
        qrt::ui::ExpectMessageBox(IDOK, &text);
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(ActiveDialog(w), IDD_FINISH);
        w.Press(IDCANCEL);
    });
    EXPECT_NE(text.find("The Terminal Emulator could not be started"), CString::npos);
    ASSERT_EQ(m_launched.size(), 1u);
    // The file that held the session is gone.
    EXPECT_FALSE(std::filesystem::exists(m_launched[0][2].c_str()));
}

TEST_F(WizardTest, OverviewTwinklesOnlyWhileActive) {
    Run([](ModalWindow& w) {
        // Timer ticks are sent straight to the page, 200 of them. Each point lives 20 to 39 ticks,
        // so some are live at the end. Leaving the page stops the twinkling, and coming back
        // starts it again with every point idle.
        Cpage1Intro1* intro = GetWizardApp()->m_pIntro1.get();
        EXPECT_TRUE(intro->IsSparkling());
        for (int tick = 0; tick < 200; ++tick)
            intro->SendMessage(WM_TIMER, Cpage1Intro1::kSparkleTimer, 0);
        EXPECT_GT(intro->ActiveSparkles(), 0);
        ASSERT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_FALSE(intro->IsSparkling());
        ASSERT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_TRUE(intro->IsSparkling());
        EXPECT_EQ(intro->ActiveSparkles(), 0);
        w.Press(IDCANCEL);
    });
}

TEST_F(WizardTest, AdvancedTermValueKeptOnCancelAndReplacedByAnotherType) {
    Run([](ModalWindow& w) {
        ASSERT_TRUE(NextUntil(w, IDD_REMOTE_SYSTEM));
        w.SetText(IDC_HOST, "pluto");
        ASSERT_TRUE(NextUntil(w, IDD_TERMINAL_TYPE));
        ASSERT_TRUE(w.SelectText(IDC_EMULATOR, "VT100"));
        Cpage2Connection3* page = GetWizardApp()->m_pConnection3.get();
        // Choosing an emulator sets the TERM value to its name in lower case. Advanced replaces
        // that value on OK and keeps it on Cancel, and another emulator replaces it again.
        EXPECT_EQ(page->m_strTermType, "vt100");
        qrt::ui::ExpectDialog(IDD_ADVANCED_TERM, [](ModalWindow& d) {
            EXPECT_EQ(d.GetText(IDC_TERM_VALUE), "vt100");
            d.SetText(IDC_TERM_VALUE, "vt100-am");
            d.Press(IDOK);
        });
        ASSERT_TRUE(w.Press(IDC_ADVANCED));
        EXPECT_EQ(page->m_strTermType, "vt100-am");
        qrt::ui::ExpectDialog(IDD_ADVANCED_TERM, [](ModalWindow& d) {
            d.SetText(IDC_TERM_VALUE, "xterm");
            d.Press(IDCANCEL);
        });
        ASSERT_TRUE(w.Press(IDC_ADVANCED));
        EXPECT_EQ(page->m_strTermType, "vt100-am");
        ASSERT_TRUE(w.SelectText(IDC_EMULATOR, "WY60"));
        EXPECT_EQ(page->m_strTermType, "wy60");
        w.Press(IDCANCEL);
    });
}

TEST_F(WizardTest, RestrictedUserIsRefused) {
    // User level 1 is refused before any sheet shows, so the message box answer is queued before
    // InitInstance.
    const DWORD level = 1;
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "user level", REG_DWORD, &level, sizeof level, 1);
    CString text;
    qrt::ui::ExpectMessageBox(IDOK, &text);
    CQrtWizTEApp app;
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_EQ(text, "You are not allowed to use this application.\nSee your system administrator.");
}

TEST_F(WizardTest, TheOverviewReadsAsWritten) {
    CStringArray texts;
    Run([&](ModalWindow& w) {
        ASSERT_EQ(ActiveDialog(w), IDD_INTRO);
        // The overview page is found as the footer's parent; the loop walks its child windows and
        // collects their texts.
        const HWND page = ::GetParent(w.Item(IDC_INTRO_FOOTER));
        for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            char text[512] = {};
            ::GetWindowText(child, text, sizeof text);
            texts.push_back(text);
        }
        w.Press(IDCANCEL);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "The session's advanced details can be modified using the Terminal Emulator application."),
              texts.end());
}

TEST_F(WizardTest, PagesAsAPersonSeesThem) {
    // Saves an image of each page reached, named by dialog id, into an artefacts folder next to
    // the build. The host and the learn switch are set so their pages pass, and the walk stops at
    // the finish page or when Next fails.
    const std::string folder = qrt::test::BinaryDir() + "/../artefacts/wizard";
    std::filesystem::create_directories(folder);
    Run([&](ModalWindow& w) {
        for (int page = 0; page < 12; ++page) {
            const int id = ActiveDialog(w);
            EXPECT_TRUE(w.SaveImage(folder + "/wizard-" + std::to_string(id) + ".png"));
            if (id == IDD_REMOTE_SYSTEM)
                w.SetText(IDC_HOST, "pluto");
            if (id == IDD_LEARN_SCRIPT)
                w.SetCheck(IDC_LEARN_LOGIN, 1);
            if (id == IDD_FINISH || !w.Press(ID_WIZNEXT))
                break;
        }
        w.Press(IDCANCEL);
    });
}

} // namespace
