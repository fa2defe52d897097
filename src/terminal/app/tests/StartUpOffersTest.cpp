// Start-up with an empty command line: the offer to become the desktop's Telnet handler and the offer to
// start the session wizard, and what each answer does; the close request of host-support programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/Automation.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/options/OptionsResources.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        // The system's mimeapps.list files are the test's own.
        const std::string home = getenv("HOME");
        setenv("XDG_CONFIG_DIRS", (home + "/system-config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home + "/system-data").c_str(), 1);
        std::filesystem::create_directories(home + "/system-config");
        m_previous = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            m_launched.push_back(request.argv);
            return kLaunchStarted;
        });
        // The installation registers the session wizard; each test chooses.
        RegisterWizard(false);
    }
    void TearDown() override {
        Stop();
        SetProcessLauncher(m_previous);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
        std::remove((std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list").c_str());
        std::remove((std::string(getenv("HOME")) + "/system-config/mimeapps.list").c_str());
        const DWORD zero = 0;
        for (const char* name : {"Disable TE Check If Default Type", "Wizard Question Off"})
            SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", name, REG_DWORD, &zero, sizeof zero, 1);
        UsePersonalFolder("");
    }
    // The personal folder, where the session wizard saves sessions ("" for the default).
    static void UsePersonalFolder(const CString& folder) {
        SetRegValue(HKEY_CURRENT_USER, "Common", "Personal Folder", REG_SZ + REG_CSTRING, &folder, 0, 1);
    }
    void Stop() {
        if (!m_app)
            return;
        if (CZnltermDoc* document = m_app->GetActiveSessionDocument())
            document->SetModifiedFlag(FALSE);
        if (m_app->m_pMainWnd && m_app->m_pMainWnd->GetSafeHwnd())
            m_app->m_pMainWnd->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        m_app->ExitInstance();
        m_app.reset();
    }
    BOOL Start() {
        m_app = std::make_unique<CZnltermApp>();
        return m_app->InitInstance();
    }
    static void SetTelnetHandler(const std::string& handler) {
        std::ofstream(std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list", std::ios::trunc)
            << "[Default Applications]\nx-scheme-handler/telnet=" << handler << "\n";
    }
    static void RegisterWizard(bool installed) {
        const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QRTTWIZ.EXE";
        if (installed) {
            HKEY opened = nullptr;
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
            RegCloseKey(opened);
        } else {
            RegDeleteKey(HKEY_LOCAL_MACHINE, key);
        }
    }

    std::unique_ptr<CZnltermApp> m_app;
    std::vector<CStringArray> m_launched;
    ProcessLauncher m_previous;
};

TEST_F(StartUpTest, TelnetOfferRegistersADesktopEntryThatKeepsTheUrlOneArgument) {
    SetTelnetHandler("other-telnet.desktop");
    qrt::ui::ExpectDialog(IDD_ASK_REGISTER_TE, [](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_ASK_REGISTER_ALWAYS), 1);
        w.Press(IDOK);
    });
    ASSERT_TRUE(Start());
    const std::string entry =
        qrt::test::ReadFile(std::string(getenv("XDG_DATA_HOME")) + "/applications/quorbis-qrtterm.desktop");
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/telnet;"), std::string::npos);
    const std::size_t exec = entry.find("Exec=\"");
    ASSERT_NE(exec, std::string::npos) << entry;
    EXPECT_NE(entry.find("\" %u\n", exec), std::string::npos) << entry;
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0],
              (CStringArray{"xdg-mime", "default", "quorbis-qrtterm.desktop", "x-scheme-handler/telnet"}));
}

// Where the desktop names no Telnet handler at all, nothing is offered; a handler that only the system's
// files name is the desktop's handler as much as the user's own.
TEST_F(StartUpTest, TelnetOfferFollowsTheUsersAndTheSystemsHandler) {
    ASSERT_TRUE(Start());
    Stop();
    std::ofstream(std::string(getenv("HOME")) + "/system-config/mimeapps.list")
        << "[Added Associations]\nx-scheme-handler/telnet=ignored.desktop\n"
        << "[Default Applications]\nx-scheme-handler/telnet=putty.desktop\n";
    qrt::ui::ExpectDialog(IDD_ASK_REGISTER_TE, [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    SetTelnetHandler("quorbis-qrtterm.desktop");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_launched.empty());
}

// Without xdg-mime the user's mimeapps.list is written as xdg-mime would: the scheme's line replaced in
// the default applications, everything else kept, and the next start makes no offer.
TEST_F(StartUpTest, TelnetHandlerIsRegisteredWithoutXdgMime) {
    SetProcessLauncher([this](const ProcessLaunchRequest& request) {
        m_launched.push_back(request.argv);
        return static_cast<int>(SE_ERR_FNF);
    });
    const std::string list = std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
    std::ofstream(list, std::ios::trunc) << "[Default Applications]\ntext/plain=vim.desktop\n"
                                         << "x-scheme-handler/telnet=other.desktop\n"
                                         << "[Added Associations]\nimage/png=viewer.desktop\n";
    qrt::ui::ExpectDialog(IDD_ASK_REGISTER_TE, [](qrt::ui::ModalWindow& w) { w.Press(IDOK); });
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_EQ(qrt::test::ReadFile(list), "[Default Applications]\ntext/plain=vim.desktop\n"
                                         "x-scheme-handler/telnet=quorbis-qrtterm.desktop\n"
                                         "[Added Associations]\nimage/png=viewer.desktop\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}

TEST_F(StartUpTest, TelnetOfferIsNotMadeWhenSwitchedOffOrAlreadyTheHandler) {
    SetTelnetHandler("Quorbis-QRTTERM.desktop");
    ASSERT_TRUE(Start());
    Stop();
    SetTelnetHandler("other.desktop");
    const DWORD off = 1;
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "Disable TE Check If Default Type", REG_DWORD, &off,
                sizeof off, 1);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_launched.empty());
}

TEST_F(StartUpTest, UncheckingTheTelnetCheckIsRemembered) {
    SetTelnetHandler("other.desktop");
    qrt::ui::ExpectDialog(IDD_ASK_REGISTER_TE, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_ASK_REGISTER_ALWAYS, 0);
        w.Press(IDCANCEL);
    });
    ASSERT_TRUE(Start());
    DWORD off = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "Disable TE Check If Default Type", REG_DWORD, &off,
                sizeof off, 1);
    EXPECT_EQ(off, 1u);
    EXPECT_TRUE(m_launched.empty());
}

TEST_F(StartUpTest, WizardOfferStartsTheWizardOrEndsOnCancel) {
    RegisterWizard(true);
    qrt::ui::ExpectDialog(IDD_ASK_WIZARD, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_WIZARD_WIZARD, 1);
        w.Press(IDOK);
    });
    EXPECT_FALSE(Start());
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_NE(m_launched[0].at(0).find("twiz"), CString::npos);
    m_app.reset();

    qrt::ui::ExpectDialog(IDD_ASK_WIZARD, [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_launched.size(), 1u);
    m_app.reset();

    qrt::ui::ExpectDialog(IDD_ASK_WIZARD, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_WIZARD_ALWAYS, 0);
        w.Press(IDOK);
    });
    EXPECT_TRUE(Start());
    DWORD off = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "Wizard Question Off", REG_DWORD, &off, sizeof off,
                1);
    EXPECT_EQ(off, 1u);
    RegisterWizard(false);
}

TEST_F(StartUpTest, WizardThatCannotBeStartedLeavesTheNewSession) {
    RegisterWizard(true);
    SetProcessLauncher([this](const ProcessLaunchRequest& request) {
        m_launched.push_back(request.argv);
        return static_cast<int>(SE_ERR_FNF);
    });
    qrt::ui::ExpectDialog(IDD_ASK_WIZARD, [](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_WIZARD_WIZARD, 1);
        w.Press(IDOK);
    });
    EXPECT_TRUE(Start());
    EXPECT_EQ(m_launched.size(), 1u);
    EXPECT_NE(m_app->m_pMainWnd, nullptr);
    EXPECT_NE(m_app->GetActiveSessionDocument(), nullptr);
    RegisterWizard(false);
}

TEST_F(StartUpTest, EmbeddingStartMakesNoWindowAndNoOffer) {
    SetTelnetHandler("other.desktop");
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = "-Embedding";
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_TRUE(m_app->m_bEmbedded);
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    EXPECT_EQ(m_app->GetActiveSessionDocument(), nullptr);
    EXPECT_FALSE(AfxOleGetUserCtrl()) << "nobody is at a program started for automation";
    AfxOleSetUserCtrl(TRUE);
}

// A host on the command line that no host can have is refused with its reason, as it is where it is
// typed, and never joins the recent hosts.
TEST_F(StartUpTest, AHostNameNoHostCanHaveIsRefusedFromTheCommandLine) {
    std::vector<std::pair<std::string, std::string>> names = {
        {"far.example:23", "ends in a port (\":23\")"},
        {"[::1]:23", "ends in a port (\":23\")"},
        {"-1", "begins with \"-\""},
        {"telnet://127.0.0.1:0", "is a URL"},
        {"bell\x07host", "control character"},
        {"my host", "holds \" \""},
        {"good.example \x1b]0;X\x07", "control character"},
    };
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
        names.emplace_back(name, reason);
    // Named by the host switch, and as the one word the desktop hands over.
    for (const auto& [name, reason] : names)
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"-name=" + name}, std::vector<std::string>{name}}) {
            if (arguments.front() == name && (name.front() == '-' || name.starts_with("telnet:")))
                continue; // a switch or a URL as a word of its own
            SCOPED_TRACE(arguments.front());
            CString told;
            qrt::ui::ExpectMessageBox(IDOK, &told);
            m_app = std::make_unique<CZnltermApp>();
            m_app->m_strCommandText = CommandTextFromArguments(arguments);
            ASSERT_TRUE(m_app->InitInstance());
            EXPECT_NE(told.find(reason), CString::npos) << name << ": " << told;
            ASSERT_NE(m_app->GetActiveSessionDocument(), nullptr);
            const char* host = m_app->GetActiveSessionDocument()->GetConnectInfo()->GetHostName();
            EXPECT_TRUE(!host || !*host) << "the session took " << host;
            for (const CString& entry :
                 ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList))
                EXPECT_NE(entry, name) << "joined the recent hosts";
            Stop();
        }
}

// A session file's name reaches the program as one argument whatever it holds, a tab, a double quote or a
// framework switch between blanks, and that file opens: nothing of it splits off, changes or starts the
// program for a container.
TEST_F(StartUpTest, ASessionFileNamedOnTheCommandLineOpensWhateverItsNameHolds) {
    for (const std::string name :
         {"t\tab.zzt", "say \"hi\".zzt", "a\"\" b.zzt", "x -Embedding y.zzt", "line\nbreak.zzt"}) {
        SCOPED_TRACE(name);
        const std::string session = qrt::test::TestHome() + "/" + name;
        {
            CZnltermDoc written;
            ASSERT_TRUE(written.OnNewDocument());
            written.GetConnectInfo()->SetHostName("named.example");
            ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
        }
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments({"-s", session});
        ASSERT_TRUE(m_app->InitInstance());
        CZnltermDoc* document = m_app->GetActiveSessionDocument();
        ASSERT_NE(document, nullptr) << "started as for a container";
        EXPECT_EQ(document->GetPathName(), session);
        EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "named.example");
        Stop();
    }
}

// A switch the program does not know is refused with the switches it knows; neither it nor what follows it
// is opened as a session or a host.
TEST_F(StartUpTest, AnUnknownSwitchIsRefusedAndNothingItNamesIsOpened) {
    const std::string session = qrt::test::TestHome() + "/after-unknown.zzt";
    {
        CZnltermDoc written;
        ASSERT_TRUE(written.OnNewDocument());
        written.GetConnectInfo()->SetHostName("saturn");
        ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
    }
    const struct {
        std::vector<std::string> arguments;
        const char* named; // the switch as the message names it
    } cases[] = {
        {{"-zzz"}, "-zzz"},   {{"-zzz", session}, "-zzz"}, {{"/Stealth"}, "/Stealth"},
        {{"-name"}, "-name"}, {{"-DIAL=5"}, "-DIAL=5"},    {{"--help"}, "--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments(c.arguments);
        ASSERT_TRUE(m_app->InitInstance());
        EXPECT_EQ(told.find(std::string(c.named) + "\n\rThis is no switch of the terminal program"), 0u)
            << told;
        EXPECT_NE(told.find("-name=HOST"), CString::npos) << "the switches known are listed: " << told;
        CZnltermDoc* document = m_app->GetActiveSessionDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetPathName(), "");
        const char* host = document->GetConnectInfo()->GetHostName();
        EXPECT_TRUE(!host || !*host) << "the session took " << host;
        EXPECT_FALSE(document->IsConnected());
        Stop();
    }
}

TEST_F(StartUpTest, EmptyHostSwitchAsksForTheHost) {
    qrt::ui::ExpectDialog(IDD_REMOTE_SYSTEM, [](qrt::ui::ModalWindow& w) {
        w.SetText(qrt::term::options::IDC_REMOTE_SYSTEM, "asked.example");
        w.Press(IDOK);
    });
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = "-name=";
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_FALSE(m_app->m_CommandLine.m_bShowSplash);
    ASSERT_NE(m_app->GetActiveSessionDocument(), nullptr);
    EXPECT_STREQ(m_app->GetActiveSessionDocument()->GetConnectInfo()->GetHostName(), "asked.example");
}

// Started from a shell in the folder that holds them: a session file named alone opens, a script named
// alone goes to the text editor; the program itself works in the personal folder.
TEST_F(StartUpTest, FilesNamedOnTheCommandLineAreFoundWhereTheProgramWasStarted) {
    const std::string folder = qrt::test::TestHome() + "/started here";
    std::filesystem::create_directories(folder);
    {
        CZnltermDoc session;
        session.OnNewDocument();
        session.GetConnectInfo()->SetHostName("pluto");
        session.m_Session.startupOption = 0;
        ASSERT_TRUE(session.OnSaveDocument((folder + "/pluto.zzt").c_str()));
    }
    qrt::test::WriteFile(folder + "/logon.zzs", "\n");
    const std::string saved = std::filesystem::current_path().string();
    for (const char* word : {"pluto.zzt", "logon.zzs"}) {
        std::filesystem::current_path(folder); // the program moves on to the personal folder
        m_launched.clear();
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = word;
        EXPECT_TRUE(m_app->InitInstance()) << word;
        CZnltermDoc* document = m_app->GetActiveSessionDocument();
        ASSERT_NE(document, nullptr);
        if (std::string(word) == "pluto.zzt") {
            EXPECT_EQ(document->GetPathName(), folder + "/pluto.zzt");
            EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "pluto");
        } else {
            EXPECT_EQ(m_launched, (std::vector<CStringArray>{{"notepad.exe", folder + "/logon.zzs"}}));
        }
        Stop();
    }
    std::filesystem::current_path(saved);
}

// A description named after -w by a relative path is found where the program was started too: a whole one
// becomes the session, and a bad one is refused with its own reason.
TEST_F(StartUpTest, ADescriptionNamedRelativelyIsFoundWhereTheProgramWasStarted) {
    const std::string folder = qrt::test::TestHome() + "/started with w";
    const std::string description = folder + "/files/ok.ini";
    std::filesystem::create_directories(folder + "/files/folder.ini");
    std::filesystem::create_directories(folder + "/sessions");
    UsePersonalFolder(folder + "/sessions");
    WritePrivateProfileString("Connection", "Host", "triton", description.c_str());
    WritePrivateProfileString("Shortcut", "Filename", (folder + "/sessions/triton").c_str(),
                              description.c_str());
    qrt::test::WriteFile(folder + "/files/empty.ini", "");
    std::filesystem::remove(folder + "/files/pipe.ini");
    ASSERT_EQ(mkfifo((folder + "/files/pipe.ini").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* reason; // none: the description is taken
    } cases[] = {
        {"files/ok.ini", nullptr},
        {"files/empty.ini", "it is empty"},
        {"files/folder.ini", "it is a folder"},
        {"files/pipe.ini", "it is not a regular file"},
    };
    const std::string saved = std::filesystem::current_path().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::current_path(folder); // the program moves on to the personal folder
        CString told;
        if (c.reason)
            qrt::ui::ExpectMessageBox(IDOK, &told);
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments({"-w", c.file});
        EXPECT_TRUE(m_app->InitInstance());
        CZnltermDoc* document = m_app->GetActiveSessionDocument();
        ASSERT_NE(document, nullptr);
        if (c.reason) {
            EXPECT_NE(told.find(std::string("cannot be read: ") + c.reason + "."), CString::npos) << told;
        } else {
            EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "triton");
            EXPECT_EQ(document->GetPathName(), folder + "/sessions/triton.zzt");
        }
        Stop();
    }
    std::filesystem::current_path(saved);
}

TEST_F(StartUpTest, CloseRequestDisconnectsOrWaitsForTheModalDialog) {
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = "-s";
    ASSERT_TRUE(m_app->InitInstance());
    CWnd* main = m_app->m_pMainWnd;
    ASSERT_NE(main, nullptr);
    main->EnableWindow(FALSE);
    MSG request{};
    request.message = m_app->m_nCloseTerminalMessage;
    EXPECT_TRUE(m_app->PreTranslateMessage(&request));
    EXPECT_TRUE(m_app->IsCloseRequestPending());
    main->EnableWindow(TRUE);
    EXPECT_EQ(m_app->OnCloseTerminalRequest(0, 0), 0);
    MSG posted{};
    EXPECT_TRUE(PeekMessage(&posted, main->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(posted.wParam, ID_DISCONNECT);
}

// Started by the session wizard: the description file becomes the session, saved under its name, and the
// start-up command (or, when learning, the learn command) follows; the file is gone.
TEST_F(StartUpTest, WizardDescriptionFileBecomesTheSavedSession) {
    const std::string folder = qrt::test::TestHome() + "/wizard-start";
    std::filesystem::create_directories(folder);
    UsePersonalFolder(folder);
    struct Case {
        const char* learn;
        UINT command;
    };
    for (const Case& c :
         {Case{"0", CZnltermDoc::kCommandStartup}, Case{"1", CZnltermDoc::kCommandLearnScript}}) {
        SCOPED_TRACE(c.learn);
        const std::string file = GetPrivateTempFolder() + "/WIZ" + c.learn + ".TMP";
        WritePrivateProfileString("Connection", "Host", "neptune", file.c_str());
        WritePrivateProfileString("Start-Up", "Learn", c.learn, file.c_str());
        WritePrivateProfileString("Shortcut", "Filename", (folder + "/neptune").c_str(), file.c_str());
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments({"-w", file});
        ASSERT_TRUE(m_app->InitInstance());
        EXPECT_FALSE(std::filesystem::exists(file));
        CZnltermDoc* document = m_app->GetActiveSessionDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "neptune");
        EXPECT_EQ(document->GetPathName(), folder + "/neptune.zzt");
        EXPECT_EQ(m_app->m_strPersonalFolder, folder);
        MSG posted{};
        ASSERT_TRUE(
            PeekMessage(&posted, m_app->m_pMainWnd->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(posted.wParam, c.command);
        Stop();
    }
}

// A file named after -w that is no description, a session file here, is refused naming it and left as it
// was; the new session starts nothing.
TEST_F(StartUpTest, AFileThatIsNoDescriptionIsRefusedAndLeftAlone) {
    const std::string session = qrt::test::TestHome() + "/precious.zzt";
    {
        CZnltermDoc written;
        ASSERT_TRUE(written.OnNewDocument());
        written.GetConnectInfo()->SetHostName("saturn");
        ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
    }
    const std::string before = qrt::test::ReadFile(session);
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = CommandTextFromArguments({"-w", session});
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_NE(told.find(session), CString::npos) << told;
    EXPECT_NE(told.find("cannot be read"), CString::npos) << told;
    EXPECT_EQ(qrt::test::ReadFile(session), before);
    MSG posted{};
    EXPECT_FALSE(PeekMessage(&posted, m_app->m_pMainWnd->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
        << "nothing starts: " << posted.wParam;
    Stop();
}

// A session the session wizard made is offered the face-lifting wizard once its start-up has run.
TEST_F(StartUpTest, AWizardSessionIsOfferedTheFaceLiftingWizardAfterItsStartUp) {
    const std::string folder = qrt::test::TestHome() + "/wizard-facelift";
    std::filesystem::create_directories(folder);
    UsePersonalFolder(folder);
    const std::string file = GetPrivateTempFolder() + "/WIZA.TMP";
    WritePrivateProfileString("Connection", "Host", "neptune", file.c_str());
    WritePrivateProfileString("Shortcut", "Filename", (folder + "/neptune").c_str(), file.c_str());
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = CommandTextFromArguments({"-w", file});
    ASSERT_TRUE(m_app->InitInstance());
    CZnltermDoc* document = m_app->GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    qrt::term::testing::MemoryComms comms;
    document->SetComms(&comms);
    MSG posted{};
    ASSERT_TRUE(PeekMessage(&posted, m_app->m_pMainWnd->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    ASSERT_EQ(posted.wParam, CZnltermDoc::kCommandStartup);
    CString asked;
    qrt::ui::ExpectMessageBox(IDNO, &asked);
    AfxOleSetUserCtrl(FALSE);
    m_app->m_pMainWnd->SendMessage(WM_COMMAND, posted.wParam, 0);
    AfxOleSetUserCtrl(TRUE);
    EXPECT_EQ(asked, "Would you like to start the Quorbis Face-Lifting Wizard?");
    document->CloseConnection(TRUE);
}

// A host named beside a session file is the host of that session, and joins the remote systems list.
TEST_F(StartUpTest, AHostNamedBesideASessionFileIsTheSessionsHost) {
    const std::string session = qrt::test::TestHome() + "/named-host.zzt";
    {
        CZnltermDoc written;
        ASSERT_TRUE(written.OnNewDocument());
        written.GetConnectInfo()->SetHostName("saturn");
        ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
    }
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = CommandTextFromArguments({"-name=neptune.example", session});
    ASSERT_TRUE(m_app->InitInstance());
    CZnltermDoc* document = m_app->GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPathName(), session);
    EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "neptune.example");
    char list[1024] = {};
    DWORD size = sizeof list;
    ASSERT_EQ(GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, list, &size, TRUE),
              0u);
    EXPECT_NE(std::string(list, size).find("neptune.example"), std::string::npos);
}

// Every command a user level offers is on its menus: the restricted menu keeps the recent files, the
// selection and the transfers; the full one reaches Reset Terminal, rule mark-up and the learning commands.
TEST_F(StartUpTest, EachUserLevelsMenusOfferItsCommands) {
    const auto onMenu = [](CMenu* menu, UINT id) {
        std::vector<CMenu*> open{menu};
        while (!open.empty()) {
            CMenu* current = open.back();
            open.pop_back();
            for (int i = 0; current && i < current->GetMenuItemCount(); ++i) {
                if (current->GetMenuItemID(i) == id)
                    return true;
                if (CMenu* sub = current->GetSubMenu(i))
                    open.push_back(sub);
            }
        }
        return false;
    };
    const struct {
        DWORD level;
        std::vector<UINT> commands;
    } levels[] = {
        {0,
         {ID_FILE_MRU_FILE1, 32815, 35055, ID_STOP_LEARNING, ID_SEND_USER_NAME, ID_SEND_PASSWORD,
          ID_SEND_REMOTE_COMMAND, ID_SEND_TERMINAL_TYPE, ID_SEND_RETURN, ID_START_HOST_SUPPORT}},
        {1,
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_MRU_FILE1, ID_APP_EXIT,
          ID_EDIT_COPY, ID_EDIT_PASTE, 35053, 35054, 34022, 34023, 34006, 34005, 34018, 34009, ID_HELP_FINDER,
          ID_APP_ABOUT}},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.level);
        SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "user level", REG_DWORD, &level.level,
                    sizeof level.level, 1);
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = "-s";
        ASSERT_TRUE(m_app->InitInstance());
        CMenu* bar = m_app->m_pMainWnd->GetMenu();
        ASSERT_NE(bar, nullptr);
        for (UINT id : level.commands)
            EXPECT_TRUE(onMenu(bar, id)) << id;
        Stop();
    }
    const DWORD zero = 0;
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "user level", REG_DWORD, &zero, sizeof zero, 1);
}

// Closing would send an empty closure sequence, which ends nothing: the window's Close, Exit, New and
// Open are greyed while connected and offered again on disconnect.
TEST_F(StartUpTest, CloseIsGreyedWhileConnectedWithAnEmptyClosureSequence) {
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = "-s";
    ASSERT_TRUE(m_app->InitInstance());
    CZnltermDoc* document = m_app->GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    qrt::term::testing::MemoryComms comms;
    document->SetComms(&comms);
    document->GetConnectInfo()->SetProtocolName("telnet");
    document->GetConnectInfo()->SetHostName("neptune");
    const CClosureInfo closure(FALSE, TRUE, "", TRUE);
    document->SetClosureInfo(&closure);
    CMenu* system = m_app->m_pMainWnd->GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(document->ConnectSession());
    AfxOleSetUserCtrl(TRUE);
    const auto enabled = [&](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_app->m_pMainWnd, TRUE);
        return ui.m_bEnabled != FALSE;
    };
    EXPECT_TRUE(system->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    for (UINT id : {ID_APP_EXIT, ID_FILE_NEW, ID_FILE_OPEN})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(document->Disconnect());
    EXPECT_FALSE(system->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    for (UINT id : {ID_APP_EXIT, ID_FILE_NEW, ID_FILE_OPEN})
        EXPECT_TRUE(enabled(id)) << id;
}

// The splash window stands while the session named on the command line opens; silent starts have none.
TEST_F(StartUpTest, TheSplashWindowStandsWhileTheSessionOpensUnlessSilent) {
    const std::string missing = qrt::test::TestHome() + "/no-such-session.zzt";
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        CString splashName;
        bool splashShown = false;
        // The session cannot be read: its message comes while the start-up is under way.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow& box) {
            if (HWND splash = ::FindWindow("#32770", "")) {
                splashShown = ::IsWindowVisible(splash) != FALSE;
                splashName = qrt::ui::ModalWindow(qrt::ui::ModalKind::Dialog, splash, 20112).GetText(20103);
            }
            box.Press(IDOK);
        });
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments(silent ? std::vector<std::string>{"-s", missing}
                                                                  : std::vector<std::string>{missing});
        ASSERT_TRUE(m_app->InitInstance());
        EXPECT_EQ(splashShown, !silent);
        EXPECT_EQ(splashName, silent ? "" : "Quorbis 2007 Terminal Emulator");
        EXPECT_EQ(::FindWindow("#32770", ""), nullptr) << "the splash window is gone once the program runs";
        Stop();
    }
}

// A session file dropped from the file manager on the main window opens.
TEST_F(StartUpTest, ASessionFileDroppedOnTheMainWindowOpens) {
    const std::string session = qrt::test::TestHome() + "/dropped.zzt";
    {
        CZnltermDoc written;
        ASSERT_TRUE(written.OnNewDocument());
        written.GetConnectInfo()->SetHostName("dropped.example");
        ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
    }
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strCommandText = "-s";
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_TRUE(qrt::ui::DropFiles(m_app->m_pMainWnd->GetSafeHwnd(), POINT{4, 4}, {session}));
    qrt::ui::ProcessPendingEvents();
    CZnltermDoc* document = m_app->GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPathName(), session);
    EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), "dropped.example");
}

// A URL or host handed to the program (the desktop's Telnet handler) opens through the session: the
// telnet URL's user and port are taken; a text that is plainly no host reaches nothing and is reported.
TEST_F(StartUpTest, HandedUrlOpensThroughTheSessionAndANonHostIsRefused) {
    ASSERT_TRUE(Start());
    CZnltermDoc* document = m_app->GetActiveSessionDocument();
    ASSERT_NE(document, nullptr);
    qrt::term::testing::MemoryComms comms;
    document->SetComms(&comms);
    AfxOleSetUserCtrl(FALSE);
    for (const char* refused : {"neptune;rm -rf /", "telnet://-oProxyCommand=x"}) {
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(m_app->OpenDocumentFile(refused), nullptr);
        EXPECT_NE(shown.find("no host name"), CString::npos) << shown;
        EXPECT_NE(shown.find("which no host name has. It was not used."), CString::npos)
            << "and why: " << shown;
        EXPECT_EQ(comms.Opens(), 0) << refused;
    }
    EXPECT_EQ(m_app->OpenDocumentFile("telnet://alice@neptune:2323"), nullptr);
    AfxOleSetUserCtrl(TRUE);
    EXPECT_TRUE(document->IsConnected());
    CConnectInfo* settings = document->GetConnectInfo();
    EXPECT_STREQ(settings->GetHostName(), "neptune");
    EXPECT_STREQ(settings->GetProtocolName(), "telnet");
    EXPECT_STREQ(settings->GetUserNameA(), "alice");
    ASSERT_NE(settings->GetProtocolData(), nullptr);
    // A copy: the stored record is packed, and a check must not bind a reference to its fields.
    EXPECT_EQ(WORD{reinterpret_cast<const str_telnet_data*>(settings->GetProtocolData())->port}, 2323);
    document->CloseConnection(TRUE);
}

// A file dialog runs in the personal folder; the folder the user ends in becomes the personal folder and
// the program's own current folder comes back.
TEST_F(StartUpTest, FileDialogsRunInThePersonalFolderWhichFollowsTheUser) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(qrt::test::TestHome()) / "personal-folders";
    const fs::path start = base / "start", personal = base / "personal", chosen = base / "chosen";
    for (const fs::path& folder : {start, personal, chosen})
        fs::create_directories(folder);
    const fs::path before = fs::current_path();
    fs::current_path(start);
    m_app = std::make_unique<CZnltermApp>();
    m_app->m_strPersonalFolder = personal.string();
    m_app->EnterPersonalFolder();
    EXPECT_EQ(fs::current_path(), fs::canonical(personal));
    fs::current_path(chosen); // where the user's dialog ended
    m_app->LeavePersonalFolder();
    EXPECT_EQ(fs::current_path(), fs::canonical(start));
    EXPECT_EQ(fs::path(m_app->m_strPersonalFolder), fs::canonical(chosen));
    fs::current_path(before);
}

} // namespace

namespace {

// A session that restores its last window placement does so when the program shows its window; a start
// that shows none (silent) leaves the window where it is and hidden, so that nothing flashes up.
TEST_F(StartUpTest, ASilentStartLeavesTheStoredPlacementAlone) {
    const std::string session = qrt::test::TestHome() + "/placed.zzt";
    {
        CZnltermDoc written;
        ASSERT_TRUE(written.OnNewDocument());
        written.m_Session.initialWindow = CZnltermDoc::kWindowLastSaved;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        placement.showCmd = SW_SHOWMINIMIZED;
        placement.rcNormalPosition = RECT{40, 50, 640, 450};
        std::memcpy(written.m_Session.placement.data(), &placement, sizeof placement);
        ASSERT_TRUE(written.OnSaveDocument(session.c_str()));
    }
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        m_app = std::make_unique<CZnltermApp>();
        m_app->m_strCommandText = CommandTextFromArguments(silent ? std::vector<std::string>{"-s", session}
                                                                  : std::vector<std::string>{session});
        ASSERT_TRUE(m_app->InitInstance());
        ASSERT_NE(m_app->m_pMainWnd, nullptr);
        RECT frame{};
        m_app->m_pMainWnd->GetWindowRect(&frame);
        if (silent) {
            EXPECT_FALSE(m_app->m_pMainWnd->IsWindowVisible());
            EXPECT_EQ(m_app->m_nCmdShow, SW_HIDE);
            EXPECT_NE(frame.left, 40);
        } else {
            EXPECT_EQ(m_app->m_nCmdShow, SW_SHOWMINIMIZED);
        }
        Stop();
    }
}

} // namespace
