// The terminal program's application object: start-up, exit, close requests, message boxes and help.
#include "terminal/app/CZnltermApp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/EngineResources.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/Clock.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/MessageBroadcast.h"
#include "platform/MessageQueue.h"
#include "platform/Module.h"
#include "platform/ProcessLaunch.h"
#include "platform/Resources.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Help.h"
#include "platform/ui/OleInPlaceServer.h"
#include "platform/ui/OleObjects.h"
#include "platform/ui/ShellDrop.h"
#include "platform/ui/TerminationRequest.h"
#include "rules/CSoundAction.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/automation/CZnltermDocDispatch.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/options/CRemoteDlg.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/CAboutDlg.h"
#include "utils/DataFolders.h"
#include "utils/HostNames.h"
#include "utils/HostSupport.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

IMPLEMENT_DYNAMIC(CZnltermApp, CWinApp)

BEGIN_MESSAGE_MAP(CZnltermApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_FILE_UPDATE, OnFileUpdate)
ON_COMMAND(ID_FILE_SAVE_COPY_AS, OnFileSaveCopyAs)
ON_UPDATE_COMMAND_UI(ID_FILE_UPDATE, OnUpdateEmbeddedSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_COPY_AS, OnUpdateEmbeddedSave)
END_MESSAGE_MAP()

namespace {

constexpr const char* kEmulatorsKey = "Common\\Emulators\\";
constexpr const char* kDesktopEntryName = "quorbis-qrtterm.desktop";
constexpr const char* kTelnetScheme = "x-scheme-handler/telnet";

DWORD ReadEmulatorsDword(const char* name) {
    DWORD value = 0;
    if (GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, name, REG_DWORD, &value, sizeof value, 1) == 0)
        value = 0;
    return value;
}

CString ConfigHome() {
    return GetUserConfigHome();
}

CString DataHome() {
    return GetUserDataHome();
}

// The folders of a colon-separated XDG list, or the fall-back when the variable is unset or empty.
std::vector<CString> XdgDirs(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::stringstream list(value && *value ? value : fallback);
    std::vector<CString> dirs;
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && dir[0] == '/')
            dirs.push_back(dir);
    return dirs;
}

// The mimeapps.list files in the order the desktop consults them: the user's, then the system's.
std::vector<CString> MimeAppsFiles() {
    std::vector<CString> files{ConfigHome() + "/mimeapps.list"};
    for (const CString& dir : XdgDirs("XDG_CONFIG_DIRS", "/etc/xdg"))
        files.push_back(dir + "/mimeapps.list");
    files.push_back(DataHome() + "/applications/mimeapps.list");
    for (const CString& dir : XdgDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        files.push_back(dir + "/applications/mimeapps.list");
    return files;
}

// The scheme's default application in one mimeapps.list; false when the file names none.
bool ReadDefaultApplication(const CString& path, CString& handler) {
    std::ifstream file(path);
    std::string line;
    bool defaults = false;
    const std::string key = std::string(kTelnetScheme) + "=";
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '[') {
            defaults = line.rfind("[Default Applications]", 0) == 0;
            continue;
        }
        if (defaults && line.rfind(key, 0) == 0) {
            handler = line.substr(key.size());
            return true;
        }
    }
    return false;
}

// The desktop's handler of telnet URLs (the first default of the scheme in the user's and then the
// system's mimeapps.list files); false when there is none to read.
bool ReadTelnetHandler(CString& handler) {
    for (const CString& path : MimeAppsFiles())
        if (ReadDefaultApplication(path, handler))
            return true;
    return false;
}

// Makes the entry the scheme's default in the user's mimeapps.list, as xdg-mime does, for desktops
// without it: the line is replaced or added to the default applications, the rest kept.
bool WriteTelnetDefault() {
    const CString path = ConfigHome() + "/mimeapps.list";
    CreateDirectoryPath(ConfigHome());
    std::vector<std::string> lines;
    {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
    }
    const std::string key = std::string(kTelnetScheme) + "=";
    const std::string entry = key + kDesktopEntryName;
    bool defaults = false;
    bool done = false;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            if (defaults && !done) {
                out.push_back(entry);
                done = true;
            }
            defaults = line.rfind("[Default Applications]", 0) == 0;
        } else if (defaults && line.rfind(key, 0) == 0) {
            if (!done)
                out.push_back(entry);
            done = true;
            continue;
        }
        out.push_back(line);
    }
    if (!done) {
        if (!defaults)
            out.push_back("[Default Applications]");
        out.push_back(entry);
    }
    std::string text;
    for (const std::string& line : out)
        text += line + "\n";
    return WriteFileReplacing(path.c_str(), text) != FALSE;
}

CString ProgramPath() {
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? CString(path, static_cast<std::size_t>(length)) : CString("qrtterm");
}

// Writes the desktop entry that starts the terminal on a telnet URL and makes it the scheme's handler.
// The URL reaches the program as one argument (%u), which the command line keeps one plain word.
bool RegisterTelnetHandler() {
    const CString folder = DataHome() + "/applications";
    CreateDirectoryPath(folder);
    const CString quoted = qrt::DesktopExecArgument(ProgramPath());
    const CString entry =
        "[Desktop Entry]\nType=Application\nName=Quorbis 2007 Terminal Emulator\nExec=" + quoted +
        " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + kTelnetScheme + ";\n";
    if (!WriteFileReplacing((folder + "/" + kDesktopEntryName).c_str(), entry))
        return false;
    if (LaunchProgram(CStringArray{"xdg-mime", "default", kDesktopEntryName, kTelnetScheme}) > 32)
        return true;
    return WriteTelnetDefault();
}

// "Always perform this check" and the offer to become the telnet handler.
class CAskRegisterTE : public CDialog {
public:
    CAskRegisterTE() : CDialog(IDD_ASK_REGISTER_TE) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CheckDlgButton(IDC_ASK_REGISTER_ALWAYS, 1);
        CString name;
        if (GetProductDisplayName(&name) && !name.empty()) {
            const CString title = name + " " + LoadResourceString(nullptr, IDS_TERMINAL_EMULATOR);
            SetWindowText(title);
            CString text = LoadResourceString(nullptr, IDS_ASK_REGISTER_TEXT);
            CString always = LoadResourceString(nullptr, IDS_ASK_REGISTER_ALWAYS);
            for (CString* s : {&text, &always}) {
                const std::size_t at = s->find("%1");
                if (at != CString::npos)
                    s->replace(at, 2, title);
            }
            SetDlgItemText(IDC_ASK_REGISTER_TEXT, text);
            SetDlgItemText(IDC_ASK_REGISTER_ALWAYS, always);
        }
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_ASK_REGISTER_ALWAYS) {
            const DWORD off = IsDlgButtonChecked(IDC_ASK_REGISTER_ALWAYS) ? 0 : 1;
            SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "Disable TE Check If Default Type", REG_DWORD, &off,
                        sizeof off, 1);
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override {
        RegisterTelnetHandler();
        EndDialog(IDYES);
    }
    void OnCancel() override { EndDialog(IDNO); }
};

// Default settings or the session wizard for a new session.
class CAskWizard : public CDialog {
public:
    CAskWizard() : CDialog(IDD_ASK_WIZARD) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CheckRadioButton(IDC_WIZARD_DEFAULTS, IDC_WIZARD_WIZARD, IDC_WIZARD_DEFAULTS);
        CheckDlgButton(IDC_WIZARD_ALWAYS, 1);
        return TRUE;
    }
    void OnOK() override {
        if (!IsDlgButtonChecked(IDC_WIZARD_ALWAYS)) {
            const DWORD off = 1;
            SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "Wizard Question Off", REG_DWORD, &off, sizeof off,
                        1);
        }
        EndDialog(IsDlgButtonChecked(IDC_WIZARD_WIZARD) ? IDYES : IDNO);
    }
};

} // namespace

CZnltermApp* GetTerminalApp() {
    return dynamic_cast<CZnltermApp*>(AfxGetApp());
}

CZnltermApp::CZnltermApp() : CWinApp("qrtterm") {
    m_CommandLine.m_stealthForbidden = [] {
        return IsOptionDisabled(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Emulators",
                                "NoStealthMode") != FALSE;
    };
    m_CommandLine.m_askForHost = [](CString& host) {
        qrt::term::options::CRemoteDlg dialog;
        if (dialog.DoModal() != IDOK)
            return false;
        host = dialog.m_strRemoteSystem;
        return true;
    };
    m_startProgram = [](const CString& program) { return LaunchProgram(CStringArray{program}) > 32; };
}

CZnltermApp::~CZnltermApp() = default;

CString CZnltermApp::GetProgramPrefix() {
    static const CString prefix = [] {
        CString name = ProgramPath();
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, 3);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return name;
    }();
    return prefix;
}

int CZnltermApp::ParseTerminalCommandLine(const CString& text) {
    const int result = m_CommandLine.Parse(text, (m_dwUserLevel & 1) ? TRUE : FALSE);
    // The program works in the personal folder: a file named on the command line is where it started.
    m_CommandLine.m_strWizardFile = FullPathName(m_CommandLine.m_strWizardFile, m_strStartFolder);
    return result;
}

BOOL CZnltermApp::InitInstance() {
    m_nCloseTerminalMessage = RegisterWindowMessage(TerminalMessages::kCloseTerminalName);
    if (m_nCloseTerminalMessage == 0) {
        AfxMessageBox(LoadResourceString(nullptr, IDS_REGISTER_CLOSE_FAILED).c_str(), MB_OK);
        return FALSE;
    }
    TerminalMessages::Register();
    // A stop from outside (SIGTERM, as the end of the desktop session sends it) ends the session as closing
    // its window does: unsaved changes are asked about and the host is told, instead of both being lost.
    qrt::ui::CloseMainWindowOnTerminate();
    m_pStopKeeper = std::make_unique<qrt::ui::StopKeeper>([this] { EndSessionWithNobodyToAsk(); });
    // The rules editor announces its window from its own process; without the endpoint the session
    // still works, only a second Rules Editor command cannot bring the editor up.
    qrt::JoinMessageBroadcasts();
    m_strCmdLine = m_strCommandText;
    m_bEmbedded = TakeFrameworkSwitches(m_strCmdLine);
    CString displayName;
    if (GetProductDisplayName(&displayName) && !displayName.empty()) {
        m_strSplashText = displayName + " " + LoadResourceString(nullptr, IDS_TERMINAL_EMULATOR);
        SetAppName(m_strSplashText);
    }
    GetProgramPrefix();
    if (IsComponentDisabled(QRT_COMPONENT_TE, 1) == 1)
        return FALSE;
    m_strStartFolder = CurrentDirectory();
    if (InitPersonalFolder(&m_strPersonalFolder) == 1 && !m_strPersonalFolder.empty()) {
        if (::chdir(m_strPersonalFolder.c_str()) != 0)
            m_strPersonalFolder.clear();
    }
    InitApplicationData(&m_strApplicationData);
    SetRegistryKey("Corvane\\Quorbis 2007");
    LoadStdProfileSettings(4);
    UpgradeUserLevel();
    m_dwUserLevel = ReadEmulatorsDword("user level");
    CZnltermDoc::SetApplicationUserLevel(m_dwUserLevel);
    m_dwWizardQuestionOff = ReadEmulatorsDword("Wizard Question Off");
    m_dwTelnetCheckOff = ReadEmulatorsDword("Disable TE Check If Default Type");
    m_nTemplateResource = (m_dwUserLevel & 1) ? IDR_RESTRICTED : IDR_MAINFRAME;
    // The DDE server runs unless a container embeds the program; the documents get their automation.
    if (!m_bEmbedded)
        qrt::term::CDdeServer::Initialize();
    qrt::term::CZnltermDocDispatch::SetRunningEmbedded(m_bEmbedded);
    CZnltermDoc::SetProgramEmbedded(m_bEmbedded);
    CZnltermDoc::SetFaceLiftingRunner([](CZnltermDoc* document) {
        qrt::term::appearance::OfferFaceLiftingWizard(document, AfxGetMainWnd());
    });
    qrt::term::CZnltermDocDispatch::SetThinClientCreatedHandler([this] { RefreshUserLevel(); });
    qrt::term::CSessionAutomation::Install();
    // What the host's requests could not do shows on the status bar, where it takes no keys.
    SetHostNoticeHandler([](const CString& text) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); frame && frame->GetSafeHwnd())
            frame->SetMessageText(text.c_str());
    });
    m_pAutomationServer = std::make_unique<qrt::term::CAutomationServer>();
    m_pAutomationServer->Start();
    AddDocTemplate(new CSingleDocTemplate(m_nTemplateResource, RUNTIME_CLASS(CZnltermDoc),
                                          RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CZnltermView)));
    if (!m_bEmbedded)
        AddBitmapFonts();
    // The session as a server other containers can insert, as an installer registers it; a user who may
    // not write the classes keeps what is there.
    if (IsRegistryWriteable(HKEY_CLASSES_ROOT))
        qrt::ui::RegisterInsertableServer(
            qrt::ui::InsertableServer{"{9D42B724-BD33-11CE-857E-00608CBA09AE}", "QRTterm.Document",
                                      "Quorbis 2007 Terminal Session", "qrtterm", ".zzt"});

    m_bCommandLineEmpty = m_strCmdLine.empty();
    if (m_bCommandLineEmpty && m_dwTelnetCheckOff == 0 && !m_bEmbedded)
        OfferTelnetHandler();
    if (m_bCommandLineEmpty && !m_bEmbedded && !(m_dwUserLevel & 1) && m_dwWizardQuestionOff == 0 &&
        IsComponentDisabled(QRT_COMPONENT_TEWIZARD, 0) != 1 &&
        IsAppRegistered(GetProgramPrefix() + "TWIZ.EXE") == 1) {
        const int answer = OfferSessionWizard();
        if (answer == IDYES) {
            // The program the installation registered under that name, else its name in the program
            // folder.
            CString wizard;
            GetRegValue(HKEY_LOCAL_MACHINE,
                        ("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + GetProgramPrefix() +
                         "TWIZ.EXE")
                            .c_str(),
                        "", REG_SZ + REG_CSTRING, &wizard, 0, 0);
            if (wizard.empty()) {
                GetInstallationDirectory(&wizard);
                if (!wizard.empty() && wizard.back() != '/' && wizard.back() != '\\')
                    wizard += '/';
                CString program = GetProgramPrefix() + "twiz";
                std::transform(program.begin(), program.end(), program.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                wizard += program;
            }
            // The wizard takes over; a wizard that cannot be started leaves the user the new session
            // with default settings rather than no window at all.
            if (m_startProgram(wizard))
                return FALSE;
        } else if (answer != IDNO) {
            return FALSE;
        }
    }

    // Started for automation: the client asks for a document when it wants one. A container that embeds
    // the session names its channel and the object's file.
    if (m_bEmbedded) {
        if (!m_strEmbeddingChannel.empty())
            return StartEmbedded();
        // Nobody is at a program started for automation until a client shows its window: its questions
        // are answered without a box meanwhile.
        AfxOleSetUserCtrl(FALSE);
        return TRUE;
    }

    m_CommandLine.m_bShowSplash = TRUE;
    ParseTerminalCommandLine(m_strCmdLine);
    if (!m_CommandLine.m_strUnknownSwitch.empty())
        AfxMessageBox(
            (m_CommandLine.m_strUnknownSwitch +
             "\n\rThis is no switch of the terminal program; it and what follows it were not used.\n\r\n\r" +
             TerminalCommandLineUsage())
                .c_str(),
            MB_OK | MB_ICONSTOP);
    qrt::term::CDdeServer::SetStartupSilent(m_CommandLine.m_bSilent);
    CZnltermDoc::GetQuietStart() = {m_CommandLine.m_bSilent, m_CommandLine.m_bStealth};
    // The splash window stays while the session opens (the user's "NoSplashScreen" leaves it out).
    HWND splash = nullptr;
    if (m_CommandLine.m_bShowSplash) {
        const CString splashText =
            m_strSplashText.empty() ? LoadResourceString(nullptr, IDS_PRODUCT_TITLE) : m_strSplashText;
        if (CWnd* shown = InitialDialog(nullptr, splashText.c_str(), ProgramPath().c_str(), 0, 0))
            splash = shown->GetSafeHwnd();
    }

    OnFileNew();
    CZnltermDoc* document = GetActiveSessionDocument();
    // The session file opened takes the host named beside it.
    if (document && !m_CommandLine.m_strSessionFile.empty())
        document->SetCommandLineHost(m_CommandLine.m_strHostName);
    if (!m_bCommandLineEmpty) {
        if (!m_CommandLine.m_strSessionFile.empty()) {
            // A session file named where the user was; the word may also be a host or a URL.
            const CString named = FullPathName(m_CommandLine.m_strSessionFile, m_strStartFolder);
            OpenDocumentFile(GetFileAttributes(named.c_str()) != INVALID_FILE_ATTRIBUTES
                                 ? named.c_str()
                                 : m_CommandLine.m_strSessionFile.c_str());
        } else if (m_CommandLine.m_bWizardMode && document) {
            OpenWizardFile();
        } else if (!m_CommandLine.m_strHostName.empty() && document) {
            document->SetHostAndRemember(m_CommandLine.m_strHostName);
        }
        if (document && !m_CommandLine.m_strDialNumber.empty())
            document->SetDialNumber(m_CommandLine.m_strDialNumber.c_str());
    }
    // Gone before the main window shows, so that the main window is the one that takes the focus.
    if (splash && ::IsWindow(splash))
        ::DestroyWindow(splash);
    if (m_pMainWnd && m_nCmdShow != -1 && !m_CommandLine.m_bStealth && !m_CommandLine.m_bSilent) {
        m_pMainWnd->ShowWindow(m_nCmdShow);
        m_pMainWnd->UpdateWindow();
    }
    ApplySessionColourIntensity();
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
        ::DragAcceptFiles(m_pMainWnd->GetSafeHwnd(), TRUE);
    if (!m_bCommandLineEmpty && m_CommandLine.m_strSessionFile.empty() && m_CommandLine.m_bWizardMode &&
        document) {
        if (!m_CommandLine.m_strWizardFile.empty())
            document->SetPathName(m_CommandLine.m_strWizardFile.c_str());
        if (m_pMainWnd)
            ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_COMMAND,
                          m_CommandLine.m_bLearnMode ? CZnltermDoc::kCommandLearnScript
                                                     : CZnltermDoc::kCommandStartup,
                          0);
    }
    return TRUE;
}

void CZnltermApp::ApplySessionColourIntensity() {
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!frame || !document)
        return;
    frame->ShowSessionColours(*document);
}

void CZnltermApp::OpenWizardFile() {
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!document)
        return;
    CZnltermDoc::WizardStart start;
    start.learnMode = m_CommandLine.m_bLearnMode;
    start.faceLiftOffer = m_CommandLine.m_bFaceLiftOffer;
    start.personalFolder = m_strPersonalFolder;
    const CString file = m_CommandLine.m_strWizardFile;
    document->ReadWizardFile(file.c_str(), start);
    m_CommandLine.m_bLearnMode = start.learnMode;
    m_CommandLine.m_bFaceLiftOffer = start.faceLiftOffer;
    m_strPersonalFolder = start.personalFolder;
    m_CommandLine.m_strWizardFile = start.savedPath;
    // A refused file starts nothing: the new session waits for the user.
    if (start.refused)
        m_CommandLine.m_bWizardMode = FALSE;
    document->SetLearningFromWizard(start.learnMode);
    document->SetFaceLiftOffer(start.faceLiftOffer);
}

void CZnltermApp::OfferTelnetHandler() {
    CString handler;
    if (!ReadTelnetHandler(handler))
        return;
    CString upper = handler;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (upper.find("QUORBIS-QRTTERM") != CString::npos)
        return;
    CAskRegisterTE dialog;
    dialog.DoModal();
}

int CZnltermApp::OfferSessionWizard() {
    CAskWizard dialog;
    return static_cast<int>(dialog.DoModal());
}

int CZnltermApp::ExitInstance() {
    // A stop request that found a window up ended the loop at once: the host still hears of the end, and
    // what nobody could be asked about is kept.
    const bool stopped = qrt::ui::TakeTerminateRequest() || qrt::ui::IsProgramEnding();
    if (stopped)
        qrt::ui::KeepWorkNow();
    // At a person's Quit, a box says where what a slow reader did not take went.
    CZnltermDoc::FinishCaptureDeliveries(!stopped && m_bMayAskAtClose);
    m_pStopKeeper.reset();
    m_pInPlace.reset();
    if (m_pAutomationServer)
        m_pAutomationServer->Stop();
    m_pAutomationServer.reset();
    qrt::term::CDdeServer::Uninitialize();
    SetHostNoticeHandler(nullptr);
    qrt::term::CZnltermDocDispatch::SetThinClientCreatedHandler(nullptr);
    CZnltermDoc::SetSessionWatcherFactory(nullptr);
    CZnltermDoc::DeleteThinClientSession();
    qrt::LeaveMessageBroadcasts();
    // A rule's sound still playing and the speech engine end with the program.
    TerminateSoundActions();
    RemoveBitmapFonts();
    return CWinApp::ExitInstance();
}

namespace {
const char* const kBitmapFontFiles[2] = {"%s/QRTBF%02X.FON", "%s/QRTBFN%02X.FON"};

CString BitmapFontFile(int family, int number) {
    char name[4096];
    std::snprintf(name, sizeof name, kBitmapFontFiles[family], GetFontsFolder().c_str(), number);
    return name;
}
} // namespace

void CZnltermApp::AddBitmapFonts() {
    for (int family = 0; family < 2; ++family) {
        if (AddFontResource(BitmapFontFile(family, 0).c_str()) == 0)
            continue;
        m_bBitmapFontsAdded[family] = TRUE;
        for (int number = 1; number <= 0xFF; ++number)
            AddFontResource(BitmapFontFile(family, number).c_str());
    }
    if (m_bBitmapFontsAdded[0] || m_bBitmapFontsAdded[1])
        ::PostMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void CZnltermApp::RemoveBitmapFonts() {
    for (int family = 0; family < 2; ++family) {
        if (!m_bBitmapFontsAdded[family])
            continue;
        for (int number = 0; number <= 0xFF; ++number)
            RemoveFontResource(BitmapFontFile(family, number).c_str());
    }
    if (m_bBitmapFontsAdded[0] || m_bBitmapFontsAdded[1])
        ::PostMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    m_bBitmapFontsAdded[0] = m_bBitmapFontsAdded[1] = FALSE;
}

CZnltermDoc* CZnltermApp::GetActiveSessionDocument() const {
    for (int i = 0; i < GetDocTemplateCount(); ++i) {
        CDocTemplate* docTemplate = GetDocTemplate(i);
        POSITION position = docTemplate->GetFirstDocPosition();
        while (position) {
            if (auto* document = dynamic_cast<CZnltermDoc*>(docTemplate->GetNextDoc(position)))
                return document;
        }
    }
    return nullptr;
}

CDocument* CZnltermApp::OpenDocumentFile(LPCSTR path) {
    const CString name = path ? path : "";
    const std::size_t dot = name.find_last_of('.');
    const CString extension = dot == CString::npos ? CString() : name.substr(dot + 1);
    for (int i = 0; i < GetDocTemplateCount(); ++i) {
        CString filter;
        GetDocTemplate(i)->GetDocString(filter, CDocTemplate::filterExt);
        if (!filter.empty() && filter[0] == '.')
            filter.erase(0, 1);
        if (!filter.empty() && extension.size() >= filter.size() &&
            strncasecmp(extension.c_str(), filter.c_str(), filter.size()) == 0) {
            // The session itself has the frame follow it (bars, title bar, colours, user level).
            return CWinApp::OpenDocumentFile(path);
        }
    }
    if (!extension.empty() &&
        strcasecmp(extension.c_str(), LoadResourceString(nullptr, IDS_SCRIPT_EXTENSION).c_str()) == 0) {
        // A script is a text file for the platform's text editor.
        if (LaunchProgram(CStringArray{"notepad.exe", name}) <= 32) {
            CString text = qrt::term::DocumentText(qrt::term::IDS_NO_TEXT_EDITOR);
            text.replace(text.find("%s"), 2, name);
            AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        }
        return nullptr;
    }
    // Anything else is a component file, a host or a telnet URL (the desktop's Telnet handler) for the
    // active session. A name from outside reaches the session only when it is plainly one of these.
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!document)
        return nullptr;
    const bool componentFile = !extension.empty() && (strcasecmp(extension.c_str(), "zzc") == 0 ||
                                                      strcasecmp(extension.c_str(), "zzk") == 0 ||
                                                      strcasecmp(extension.c_str(), "zze") == 0);
    CString host;
    WORD port = 0;
    CString reason;
    const char* protocol =
        document->GetConnectInfo() ? document->GetConnectInfo()->GetProtocolName() : nullptr;
    if (componentFile || ParseHostOrTelnetUrl(name, protocol ? protocol : "", host, port, &reason))
        document->OpenURL(name.c_str());
    else
        AfxMessageBox((name + "\n\rThis is no host name, telnet URL or session component file." +
                       (reason.empty() ? CString() : "\n\r" + reason))
                          .c_str(),
                      MB_OK | MB_ICONSTOP);
    return nullptr;
}

BOOL TakeFrameworkSwitches(CString& commandText) {
    BOOL found = FALSE;
    for (const char* name : {"Embedding", "Automation"}) {
        for (const char lead : {'-', '/'}) {
            const CString word = CString(1, lead) + name;
            for (std::size_t at = 0; (at = commandText.find(word, at)) != CString::npos;) {
                const std::size_t end = at + word.size();
                const bool whole = (at == 0 || commandText[at - 1] == ' ') &&
                                   (end == commandText.size() || commandText[end] == ' ');
                // Inside double quotes it is part of one argument (a file name that holds it), no switch.
                const bool quoted = std::count(commandText.begin(), commandText.begin() + at, '"') % 2 != 0;
                if (!whole || quoted) {
                    at = end;
                    continue;
                }
                commandText.erase(at, end - at + (end < commandText.size() ? 1 : 0));
                found = TRUE;
            }
        }
    }
    while (!commandText.empty() && commandText.back() == ' ')
        commandText.pop_back();
    return found;
}

BOOL ParseHostOrTelnetUrl(const CString& text, const CString& protocol, CString& host, WORD& port,
                          CString* reason) {
    // A host name or an address: nothing else from outside reaches the connection settings. A word that is
    // no URL is judged whole: a name holding a blank is refused, not cut at it.
    if (text.size() < 7 || strncasecmp(text.c_str(), "telnet:", 7) != 0) {
        // A user and a port come with the host in a telnet URL, which the command line takes.
        constexpr const char* kUrlForm = "telnet://user@host:port";
        const bool lookedUp = IsHostNameLookedUp(protocol);
        CString refusal =
            lookedUp ? HostNameRefusalFor(
                           text, (CString("give the host with its port as a URL, ") + kUrlForm).c_str())
                     : HostNameRefusal(text, protocol);
        if (!refusal.empty()) {
            if (lookedUp && text.find('@') != CString::npos && refusal.find(kUrlForm) == CString::npos)
                refusal += CString(" A user is given with the host as a URL, ") + kUrlForm + ".";
            if (reason)
                *reason = refusal;
            return FALSE;
        }
    }
    const CZnltermDoc::UrlParts parts = CZnltermDoc::ParseURL(text, protocol);
    if (!parts.refusal.empty() || parts.host.empty()) {
        if (reason)
            *reason = parts.refusal;
        return FALSE;
    }
    host = parts.host;
    port = parts.port;
    return TRUE;
}

BOOL CZnltermApp::PreTranslateMessage(MSG* msg) {
    // The close request of host-support programs is a thread message: no window receives it.
    if (msg->hwnd == nullptr && m_nCloseTerminalMessage != 0 && msg->message == m_nCloseTerminalMessage) {
        OnCloseTerminalRequest(msg->wParam, msg->lParam);
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CZnltermApp::OnIdle(LONG count) {
    BOOL more = CWinApp::OnIdle(count);
    if (count == 0 && m_pInPlace)
        m_pInPlace->UpdateStates();
    // The screen rules face-lift the page a line per idle call, so input is never kept waiting.
    if (CZnltermDoc* document = GetActiveSessionDocument())
        more = document->RulesPass(TRUE) || more;
    qrt::term::CSessionAutomation::OnIdle();
    return more;
}

int CZnltermApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    if (AfxOleGetUserCtrl() || type > 5)
        return CWinApp::DoMessageBox(prompt, type, helpId);
    switch (type) {
    case MB_OK:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDIGNORE;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

void CZnltermApp::WinHelp(DWORD_PTR data, UINT command) {
    if (data >= 0x40000 && data <= 0x4FFFF)
        return;
    if (command == HELP_CONTEXT && data != 0x2006B && data != 0x20075 && data != 0x20850 && data != 0x20851 &&
        data != 0x20853)
        command = HELP_CONTEXTPOPUP;
    CWinApp::WinHelp(data, command);
}

BOOL CZnltermApp::RefreshUserLevel() {
    DWORD level = ReadEmulatorsDword("user level");
    if (CZnltermDoc* document = GetActiveSessionDocument()) {
        if (document->IsReadOnlySession() || document->IsRemoteControlled())
            level |= 1;
    }
    if (level == m_dwUserLevel)
        return FALSE;
    m_dwUserLevel = level;
    CZnltermDoc::SetApplicationUserLevel(level);
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->ReloadToolBarAndMenu();
    return TRUE;
}

void CZnltermApp::HideMainWindow() {
    if (m_pMainWnd)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

void CZnltermApp::CloseSessionForTermination() {
    // Once, whichever way the program ends.
    if (m_pStopKeeper)
        m_pStopKeeper->KeepNow();
    else
        EndSessionWithNobodyToAsk();
}

void CZnltermApp::EndSessionWithNobodyToAsk() {
    // What can be lost is kept before anything is waited for, so that nothing of it waits on another
    // program. The keyboard mapping program started from the keyboard page would edit a map nobody reads
    // back: a map it handed back already is kept, and it is asked to end, keeping its changes itself.
    CKeyMapInfo::EndConfigureAtStop();
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!document)
        return;
    // The rules editor ends with the session, nobody left to answer its box either: the file it would
    // save into is put out of its reach first, so that it keeps unsaved rules where its user finds them.
    document->LetRulesEditorGo();
    // A capture still on goes where the session says without a question: nobody is left to answer one.
    document->StopCaptureIfActive(FALSE);
    document->EndScriptAtStop();
    document->KeepChangedSessionCopy();
    document->FinishRulesEditorAtStop();
    document->EndConnectionAtStop();
}

void CZnltermApp::OnAppAbout() {
    const CString title =
        m_strSplashText.empty() ? LoadResourceString(nullptr, IDS_PRODUCT_TITLE) : m_strSplashText;
    AboutBox(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr, title.c_str(), 0, 0,
             GetModuleFilePath(nullptr).c_str(), 0, 0);
}

void CZnltermApp::OnFileNew() {
    if (CZnltermDoc* document = GetActiveSessionDocument())
        document->SaveTitleForNew();
    CWinApp::OnFileNew();
    RefreshUserLevel();
}

void CZnltermApp::EnterPersonalFolder() {
    char saved[4096] = {};
    m_strSavedFolder = ::getcwd(saved, sizeof saved) ? saved : "";
    if (!m_strPersonalFolder.empty() && ::chdir(m_strPersonalFolder.c_str()) != 0)
        m_strPersonalFolder.clear();
}

void CZnltermApp::LeavePersonalFolder() {
    char now[4096] = {};
    if (::getcwd(now, sizeof now))
        m_strPersonalFolder = now;
    if (!m_strSavedFolder.empty() && ::chdir(m_strSavedFolder.c_str()) != 0)
        m_strPersonalFolder.clear();
    m_strSavedFolder.clear();
}

void CZnltermApp::OnFileOpen() {
    // The open dialog starts in the personal folder, and the folder the user ends in becomes it.
    EnterPersonalFolder();
    CWinApp::OnFileOpen();
    LeavePersonalFolder();
}

LRESULT CZnltermApp::OnCloseTerminalRequest(WPARAM, LPARAM) {
    if (m_pMainWnd && m_pMainWnd->IsWindowEnabled()) {
        if (!PostMessageWithRetry(m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_DISCONNECT, 0))
            AfxMessageBox(LoadResourceString(nullptr, IDS_POST_CLOSE_FAILED).c_str(), MB_OK);
    } else {
        m_bCloseRequestPending = TRUE;
    }
    return 0;
}

BOOL PostMessageWithRetry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD timeout = 0;
    if (!GetPostMessageTimeout(&timeout, sizeof timeout) || timeout == 0)
        timeout = 10000;
    const DWORD start = GetTickCount();
    for (;;) {
        if (::PostMessage(window, message, wParam, lParam))
            return TRUE;
        // Unsigned subtraction allows for the tick count's wrap-around.
        if (GetTickCount() - start > timeout)
            return FALSE;
        Sleep(0);
    }
}
