// The rules editor's start-up, File Open in session-rules mode, the recent-file rule and help.
#include "ruled/CRulesEditorApp.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/CException.h"
#include "platform/FileSystem.h"
#include "platform/IpcSocket.h"
#include "platform/MessageBroadcast.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/OleItemFile.h"
#include "platform/ui/OleObjects.h"
#include "platform/ui/TerminationRequest.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/CRulesEditorSrvrItem.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/CdlgUpgradeRules.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CSoundAction.h"
#include "utils/CAboutDlg.h"
#include "utils/DataFolders.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

BEGIN_MESSAGE_MAP(CRulesEditorApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_HELP_FINDER, OnHelpTopics)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_UPDATE_COMMAND_UI(ID_TOOLS_BUILD_SYSTEM_WIDE, OnUpdateBuildDefaultSystemWide)
END_MESSAGE_MAP()

// The editor's help is HTML help: the framework's own help requests (F1 in its window, in a menu) go
// there, past its WinHelp entry, which shows nothing.
CRulesEditorApp::CRulesEditorApp() : CWinApp(nullptr) {
    EnableHtmlHelp();
}

CRulesEditorApp::~CRulesEditorApp() = default;

CRulesEditorApp* RulesEditorApp() {
    return dynamic_cast<CRulesEditorApp*>(AfxGetApp());
}

namespace {

bool FileIsEmpty(const CString& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

} // namespace

BOOL CRulesEditorApp::InitInstance() {
    CString product;
    if (GetProductDisplayName(&product) && !product.empty())
        SetAppName(product + " " + RulesEditorString(IDS_RULES_EDITOR));
    if (IsComponentDisabled(QRT_COMPONENT_RULED, 1) == 1)
        return FALSE;
    // A file named on the command line is where the user was, not in the folder the program works in.
    const CString startFolder = CurrentDirectory();
    if (InitPersonalFolder(&m_strPersonalFolder) == 1)
        SetCurrentDirectory(m_strPersonalFolder.c_str());
    InitApplicationData(&m_strAppDataFolder);
    // Its window announcement has to reach the terminal that started it, another process.
    qrt::JoinMessageBroadcasts();
    // The terminal that started it ends it when its session ends: unsaved rules are asked about then.
    qrt::ui::CloseMainWindowOnTerminate();

    SetRegistryKey("Corvane\\Quorbis 2007");
    LoadStdProfileSettings(4);
    if (m_templates.empty())
        AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CRulesEditorDoc),
                                              RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CRulesEditorView)));
    // The desktop opens rules files in the editor.
    EnableShellOpen();
    RegisterShellFileTypes(FALSE);

    // The command line: a rules file to open (one argument, so a path with blanks stays whole) and the
    // "/SETUP" switch in any letter case.
    CString file;
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const CString& argument = m_arguments[i];
        if (argument == qrt::ui::kEmbeddingSwitch && i + 1 < m_arguments.size()) {
            m_strEmbedding = m_arguments[++i];
            continue;
        }
        CString upper = argument;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        if (upper == "/SETUP" || upper == "-SETUP")
            m_bSetupRun = TRUE;
        else if (file.empty() && !argument.empty())
            file = FullPathName(argument, startFolder);
    }
    m_bAddToRecentList = !m_bSessionRules;

    // The rules files' type and the editor as a server whose rules objects containers insert, as an
    // installer registers them; a user who may not write the classes keeps what is there.
    if (IsRegistryWriteable(HKEY_CLASSES_ROOT)) {
        SetRegValue(HKEY_CLASSES_ROOT, ".zzr", "", REG_SZ, "QRTrules.Document", 0, 0);
        qrt::ui::RegisterInsertableServer(
            qrt::ui::InsertableServer{"{273C2D44-F87D-11D0-80A6-00608CEC144A}", "QRTrules.Document",
                                      "Quorbis 2007 Active Rules File", "qrtruled", ".zzr"});
    }

    m_bStartingUp = TRUE;
    // A container that inserts a new rules object hands an empty file: a new document is saved into it.
    const bool newObject = !m_strEmbedding.empty() && !file.empty() && FileIsEmpty(file);
    CDocument* document = file.empty() || newObject ? m_templates.front()->OpenDocumentFile(nullptr)
                                                    : m_templates.front()->OpenDocumentFile(file.c_str());
    if (document && newObject)
        document->SetPathName(file.c_str(), FALSE);
    if (!document || !m_pMainWnd) {
        m_bStartingUp = FALSE;
        return FALSE;
    }
    if (m_bSessionRules)
        m_strHandOff = m_strFirstDocument;
    m_pKeeper = std::make_unique<qrt::ui::StopKeeper>([this] { KeepUnsavedWork(); });
    // Handed a session's rules, the editor tells the session which window is its editor.
    if (m_bSessionRules)
        CRulesEditorSrvrItem(dynamic_cast<CRulesEditorDoc*>(document))
            .OnDoVerb(CRulesEditorSrvrItem::kVerbOpen);

    DWORD oldSettings = static_cast<DWORD>(-1);
    GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "http://", REG_DWORD, &oldSettings,
                sizeof oldSettings, 1);
    if (oldSettings != static_cast<DWORD>(-1)) {
        CdlgUpgradeRules upgrade(m_pMainWnd);
        upgrade.m_bSaveAfterUpgrade = m_bSetupRun;
        upgrade.DoModal();
        if (m_bSetupRun) {
            m_pMainWnd->DestroyWindow();
            m_pMainWnd = nullptr;
            m_bStartingUp = FALSE;
            return TRUE;
        }
    }
    m_bStartingUp = FALSE;
    // Asked to edit in place, the frame waits for the container's site; it shows itself only when the
    // container cannot be reached.
    if (!m_strEmbedding.empty()) {
        if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
            frame->ShowEmbeddedObjectMenu();
        m_pInPlace = std::make_unique<CRulesEditorInPlace>();
        // An object's editor ends with the container that holds the object; a session's editor goes on in
        // its own window, with the rules as its own to save.
        if (IsEmbeddedObject())
            m_pInPlace->SetContainerGoneHandler([this] {
                if (m_pMainWnd && m_pMainWnd->m_hWnd)
                    m_pMainWnd->PostMessage(WM_CLOSE);
            });
        else
            m_pInPlace->SetContainerGoneHandler([this] { OnSessionGone(); });
        if (m_pInPlace->Start(m_strEmbedding, dynamic_cast<CMainFrame*>(m_pMainWnd)))
            return TRUE;
        m_pInPlace.reset();
    }
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
        frame->ActivateFrame(m_nCmdShow);
        frame->UpdateWindow();
    }
    return TRUE;
}

void CRulesEditorApp::OnSessionGone() {
    m_strEndedLink = m_strEmbedding;
    m_strEmbedding.clear();
    RemoveEndedLink();
    if (EndIfLeftUnasked())
        return;
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!frame || !frame->m_hWnd)
        return;
    if (m_pInPlace)
        m_pInPlace->GoToOwnWindow();
    if (CRulesEditorDoc* document = frame->GetRulesDocument())
        document->LeaveSession();
    frame->ShowOwnMenu();
    // The user is told once the channel's news has been taken, over any box that is up.
    frame->PostMessage(WM_SESSION_ENDED);
}

void CRulesEditorApp::RemoveEndedLink() {
    // A terminal that was killed, or that ended without closing the link, leaves its socket behind.
    if (!m_strEndedLink.empty())
        qrt::IpcListener::RemoveAbandoned(m_strEndedLink);
}

bool CRulesEditorApp::EndIfLeftUnasked() {
    if (m_strHandOff.empty() || ::access((m_strHandOff + qrt::ui::kEndedUnaskedEnding).c_str(), F_OK) != 0)
        return false;
    qrt::ui::EndWithNobodyToAsk();
    return true;
}

void CRulesEditorApp::RemoveLeftUnaskedFile() {
    if (!m_strHandOff.empty())
        ::unlink((m_strHandOff + qrt::ui::kEndedUnaskedEnding).c_str());
}

BOOL CRulesEditorApp::OnIdle(LONG count) {
    if (count == 0 && m_pInPlace)
        m_pInPlace->UpdateStates();
    // What the servers of embedded objects saved, and their end.
    if (count == 0)
        if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
            if (CRulesEditorDoc* document = frame->GetRulesDocument())
                document->CheckEmbeddedItems();
    return CWinApp::OnIdle(count);
}

void CRulesEditorApp::KeepUnsavedWork() {
    RemoveLeftUnaskedFile();
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && frame->m_hWnd)
        if (CRulesEditorDoc* document = frame->GetRulesDocument())
            document->KeepUnsavedRules(!m_bExiting);
}

int CRulesEditorApp::ExitInstance() {
    // A stop from outside that found a box up ended the loops: nobody is left to ask about unsaved rules.
    if (qrt::ui::IsProgramEnding()) {
        m_bExiting = true;
        qrt::ui::KeepWorkNow();
    }
    m_pKeeper.reset();
    RemoveLeftUnaskedFile();
    m_pInPlace.reset();
    TerminateSoundActions();
    qrt::LeaveMessageBroadcasts();
    return CWinApp::ExitInstance();
}

CDocument* CRulesEditorApp::OpenDocumentFile(LPCSTR path) {
    if (!m_bSessionRules || m_templates.empty())
        return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(path);
    // The session's rules become a reference to the chosen file; the session file stays the document.
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr;
    if (!document || !path)
        return nullptr;
    // A file that does not read as rules is refused and the session keeps its rules; a missing one
    // starts the session's new file empty.
    try {
        CParseDetails trial;
        trial.SetIfFilename(TRUE);
        trial.SetFilename(path);
        trial.ReferenceFileOverride = path;
        trial.ArchiveFromFile(m_strFirstDocument.c_str());
    } catch (const CException& e) {
        document->ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    CParseDetails& rules = document->m_rules;
    rules.SetIfFilename(TRUE);
    rules.SetFilename(path);
    rules.ReferenceFileOverride = path;
    try {
        rules.ArchiveFromFile(m_strFirstDocument.c_str());
    } catch (const CException&) {
        // A damaged file leaves the rules empty, as a missing one does.
        rules.ClearRules();
    }
    rules.ReferenceFileOverride.clear();
    document->UpdateAllViews(nullptr, HINT_RELOAD);
    rules.SetIfFilename(TRUE);
    rules.SetFilename(path);
    if (CString(path) != m_strFirstDocument)
        m_bAddToRecentList = TRUE;
    AddToRecentFileList(path);
    document->SetModifiedFlag(TRUE);
    return nullptr;
}

void CRulesEditorApp::AddToRecentFileList(LPCSTR path) {
    if (!m_bSessionRules || m_bAddToRecentList)
        CWinApp::AddToRecentFileList(path);
}

void CRulesEditorApp::WinHelp(DWORD_PTR data, UINT command) {
    // Non-client areas have no help topics.
    if (data >= 0x40000 && data <= 0x4FFFF)
        return;
    if (m_pMainWnd)
        m_pMainWnd->WinHelp(data, command == HELP_CONTEXT ? HELP_CONTEXTPOPUP : command);
}

void CRulesEditorApp::OnAppAbout() {
    CString product;
    const CString title = GetProductDisplayName(&product) && !product.empty()
                              ? product + " " + RulesEditorString(IDS_RULES_EDITOR)
                              : RulesEditorString(IDS_EDITOR_TITLE);
    char module[MAX_PATH] = {};
    GetModuleFileName(nullptr, module, sizeof module);
    AboutBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, title.c_str(), 0, 0, module, 0, 0);
}

// The editor's help is HTML help (its WinHelp entry shows nothing): the topics open the help page.
void CRulesEditorApp::OnHelpTopics() {
    HtmlHelp(0, 0x0000);
}

void CRulesEditorApp::OnUpdateBuildDefaultSystemWide(CCmdUI* ui) {
    ui->Enable(!m_bSessionRules);
}
