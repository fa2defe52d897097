// The application object, the layer's start-up and the user-interface thread's message loop.
#include "platform/ui/CWinApp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#if defined(QRT_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include "platform/Clock.h"
#include "platform/InnerLoop.h"
#include "platform/MessageQueue.h"
#include "platform/Module.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/RegistryTransaction.h"
#include "platform/Resources.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpTopics.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

// Whether an X client can connect to the display of that name.
bool DisplayOpens(const char* name) {
#if defined(QRT_HAVE_XCB)
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const bool opens = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return opens;
#else
    (void)name;
    return true;
#endif
}

CWinApp* g_app = nullptr;
HINSTANCE g_resourceHandle = nullptr;
BOOL g_userControl = TRUE;
// The application's Run loop; WM_QUIT from the thread's queue ends it.
QEventLoop* g_runLoop = nullptr;
bool g_quitRequested = false;
int g_quitCode = 0;

// QApplication keeps references to these for its lifetime.
int g_argc = 1;
char g_defaultName[] = "quorbis";
char* g_defaultArgv[] = {g_defaultName, nullptr};
char** g_argv = g_defaultArgv;

// Idle processing: after the loop has woken up and handled what was waiting, and before it sleeps,
// OnIdle runs with counts 0, 1, 2 ... until it returns FALSE.
struct IdleState {
    bool pending = true;
    bool continuing = false;
    LONG count = 0;
};
IdleState g_idle;
// Set while KeepWindowsDrawn waits: its caller is in the middle of a command.
bool g_keepingDrawn = false;

void StartIdleHooks() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, []() {
        if (g_idle.continuing) {
            g_idle.continuing = false;
            return;
        }
        g_idle.pending = true;
        g_idle.count = 0;
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, []() {
        CWinApp* app = AfxGetApp();
        if (!g_runLoop || !app || !g_idle.pending || g_idle.continuing || g_keepingDrawn)
            return;
        if (app->OnIdle(g_idle.count++)) {
            g_idle.continuing = true;
            QTimer::singleShot(0, []() {});
        } else {
            g_idle.pending = false;
        }
    });
}

CString ProgramPath() {
    return GetModuleFilePath(nullptr);
}

// How long the event loop's turn at the thread's queue may last. Input comes through the toolkit's own
// events, which wait meanwhile: a host that keeps the reader posting blocks would otherwise keep the
// queue busy for as long as it sends, and the user's keys would wait for the end of its output.
constexpr std::chrono::milliseconds kQueueTurn{20};

// Takes the messages waiting in the thread's queue and dispatches them, as the message loop of the
// platform the suite was written for does; WM_QUIT ends the application's Run loop. With a turn, it
// stops once the turn is over and leaves the queue woken, so that the loop takes its other events
// first and then comes back for the rest.
void DrainMessageQueue(std::optional<std::chrono::milliseconds> turn = std::nullopt) {
    const auto start = std::chrono::steady_clock::now();
    MSG msg;
    while (qrt::PeekMessageForOwnLoop(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            g_quitCode = static_cast<int>(msg.wParam);
            if (g_runLoop)
                g_runLoop->exit(g_quitCode);
            else
                g_quitRequested = true;
            continue;
        }
        if (!PreTranslateInput(&msg)) {
            ::TranslateMessage(&msg);
            qrt::DispatchMessageForOwnLoop(&msg);
        }
        if (turn && std::chrono::steady_clock::now() - start >= *turn) {
            if (qrt::PeekMessageForOwnLoop(&msg, nullptr, 0, 0, PM_NOREMOVE))
                ::PostThreadMessage(::GetCurrentThreadId(), WM_NULL, 0, 0); // wakes the loop again
            return;
        }
    }
}

// Joins the thread's message queue to Qt's event loop: the queue's wake descriptor makes every loop
// of the thread (Run, modal dialogs, menus) take the queue's messages and due timers.
void JoinMessageQueue() {
    int fd = qrt::GetMessageQueueWakeFd();
    if (fd < 0) {
        std::fprintf(stderr, "windowing: the thread's message queue cannot wake the event loop\n");
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, []() {
        qrt::AcknowledgeMessageQueueWake();
        DrainMessageQueue(kQueueTurn);
    });
}

} // namespace

namespace qrt::ui {

void MakeToolkitApplication(int& argc, char** argv) {
    // Before the display is opened and the toolkit reads its paths.
    UseOnlyRootsOwnEnvironment();
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The toolkit aborts a program whose X display does not open (a core dump for a server that is gone
    // or a name mistyped): it is said plainly instead, and the program ends as any that cannot start.
    // Only where X is the sole choice: a platform list or a Wayland session may still do without it.
    const auto option = [&](const char* name) -> const char* {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], name) == 0 || (argv[i][0] == '-' && std::strcmp(argv[i] + 1, name) == 0))
                return argv[i + 1];
        return nullptr;
    };
    const char* platform = option("-platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    const bool onlyX = platform && *platform
                           ? std::strcmp(platform, "xcb") == 0 || std::strncmp(platform, "xcb:", 4) == 0
                           : !std::getenv("WAYLAND_DISPLAY");
    if (onlyX) {
        const char* display = option("-display");
        if (!display)
            display = std::getenv("DISPLAY");
        if (!DisplayOpens(display ? display : "")) {
            std::fprintf(stderr, "%s: cannot open the display \"%s\"\n", program_invocation_short_name,
                         display ? display : "");
            std::exit(1);
        }
    }
    new QApplication(argc, argv);
}

void EnsureApplication() {
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!QApplication::instance())
        MakeToolkitApplication(g_argc, g_argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Headless, the platform reports every window-manager request it cannot serve; those
        // reports say nothing about the program.
        static QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
                    return;
                if (previous)
                    previous(type, context, message);
            });
    }
    RegisterStandardControls();
    RegisterCommonControls();
    RegisterDialogClasses();
    InstallMessageBoxHandler();
    JoinMessageQueue();
    // A program that ends with its display ends at once, rather than through static destructors that
    // meet a display and threads of the program in whatever state the end found them.
    WatchForDisplayLoss();
}

void DispatchQueuedMessages() {
    qrt::AcknowledgeMessageQueueWake();
    DrainMessageQueue();
}

bool PreTranslateInput(MSG* msg) {
    // The window and its parents first (so a dialog can take its keys), then the thread. A window that
    // passes the message on to another window (by changing its window) ends the step: the message goes
    // there as it is.
    const HWND target = msg->hwnd;
    for (HWND h = target; h; h = ::GetParent(h)) {
        if (CWnd* object = CWnd::FromHandlePermanent(h))
            if (object->PreTranslateMessage(msg))
                return true;
        if (msg->hwnd != target)
            return false;
        WindowRecord* r = FindRecord(h);
        if (!r || !r->parent)
            break;
    }
    CWinThread* thread = AfxGetThread();
    return thread && thread->PreTranslateMessage(msg);
}

} // namespace qrt::ui

void KeepWindowsDrawn(DWORD milliseconds) {
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    // Time comes from the replaceable clock, so a test's manual clock runs through the wait at once.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    const bool outer = !g_keepingDrawn;
    g_keepingDrawn = true;
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers);
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        // Short steps: a window uncovered meanwhile is drawn again within a few milliseconds.
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, 5)));
    }
    if (outer)
        g_keepingDrawn = false;
}

void KeepWindowsLive(DWORD milliseconds) {
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    const ULONGLONG end = GetTickCount64() + milliseconds;
    const bool outer = !g_keepingDrawn;
    g_keepingDrawn = true;
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        qrt::AcknowledgeMessageQueueWake();
        DrainMessageQueue(kQueueTurn);
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, 5)));
    }
    if (outer)
        g_keepingDrawn = false;
}

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) {
    g_app = this;
    m_bAutoDelete = FALSE;
    qrt::SetCurrentWinThread(this);
    if (appName)
        SetAppName(appName);
}

int CWinApp::Run() {
    EnsureApplication();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        StartIdleHooks();
    }
    DispatchQueuedMessages();
    int code = g_quitCode;
    if (!g_quitRequested) {
        QEventLoop loop;
        QEventLoop* outer = g_runLoop;
        g_runLoop = &loop;
        const qrt::InnerLoop application(qrt::InnerLoop::Kind::Application);
        code = loop.exec();
        g_runLoop = outer;
    }
    g_quitRequested = false;
    m_msgCur.message = WM_QUIT;
    m_msgCur.wParam = static_cast<WPARAM>(code);
    return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    return CWinThread::PreTranslateMessage(msg);
}

CWnd* CWinApp::GetMainWnd() {
    return m_pMainWnd;
}

CWinApp::~CWinApp() {
    for (CDocTemplate* t : m_templates)
        delete t;
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::SetAppName(const CString& name) {
    m_appName = name;
    m_pszAppName = m_appName.c_str();
}

void CWinApp::SetHelpFilePath(const CString& path) {
    m_helpFilePath = path;
    m_pszHelpFilePath = m_helpFilePath.c_str();
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
    CWnd* owner = CWnd::GetSafeOwner(nullptr);
    // A program that names itself nowhere but in its main frame's title has its boxes titled with that,
    // not with its file name.
    CString caption = AfxGetAppName();
    if (caption == m_exeName)
        if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && !frame->GetTitle().empty())
            caption = frame->GetTitle();
    return ::MessageBox(owner ? owner->m_hWnd : nullptr, prompt, caption.c_str(), type);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
    CWnd* main = AfxGetMainWnd();
    ::WinHelp(main ? main->m_hWnd : nullptr, m_pszHelpFilePath, command, data);
}

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
    CWnd* main = AfxGetMainWnd();
    ::HtmlHelp(main ? main->m_hWnd : nullptr, m_pszHelpFilePath, command, data);
}

void CWinApp::WinHelpInternal(DWORD_PTR data, UINT command) {
    if (m_htmlHelp)
        HtmlHelp(data, command == HELP_CONTEXT ? HH_HELP_CONTEXT : command);
    else
        WinHelp(data, command);
}

namespace {

CStringArray ReadRecentFileList(CWinApp& app, UINT maximum) {
    CStringArray files;
    for (UINT i = 0; i < maximum; ++i) {
        CString file = app.GetProfileString("Recent File List", ("File" + std::to_string(i + 1)).c_str(), "");
        if (!file.empty())
            files.push_back(file);
    }
    return files;
}

// Other programs of the suite change the stored list too: a change applies to the list as stored now,
// read and written back in one transaction, so that what another program added meanwhile stays. The
// program's own list becomes the stored one.
void ChangeRecentFileList(CWinApp& app, CStringArray& list, UINT maximum, bool loaded,
                          const std::function<void(CStringArray&)>& change) {
    CStringArray stored;
    const auto update = [&]() -> LONG {
        stored = ReadRecentFileList(app, maximum);
        change(stored);
        if (stored.size() > maximum)
            stored.resize(maximum);
        for (UINT i = 0; i < maximum; ++i) {
            const CString entry = "File" + std::to_string(i + 1);
            app.WriteProfileString("Recent File List", entry.c_str(),
                                   i < stored.size() ? stored[i].c_str() : nullptr);
        }
        return ERROR_SUCCESS;
    };
    if (loaded && (app.m_pszRegistryKey ? RegTransaction(update) : update()) == ERROR_SUCCESS) {
        list = std::move(stored);
        return;
    }
    // Not read from the profile, or the profile cannot be written: this program's list still changes.
    change(list);
    if (list.size() > maximum)
        list.resize(maximum);
}

} // namespace

void CWinApp::AddToRecentFileList(LPCSTR path) {
    if (!path || !*path || m_maxRecentFiles == 0)
        return;
    std::error_code error;
    CString full = std::filesystem::absolute(path, error).lexically_normal().string();
    if (error)
        full = path;
    ChangeRecentFileList(*this, m_recentFiles, m_maxRecentFiles, m_recentLoaded,
                         [&full](CStringArray& files) {
                             files.erase(std::remove(files.begin(), files.end(), full), files.end());
                             files.insert(files.begin(), full);
                         });
}

void CWinApp::LoadStdProfileSettings(UINT maximum) {
    // The list holds at most 16 entries (the framework's command range for it).
    m_maxRecentFiles = std::min<UINT>(maximum, 16);
    m_recentFiles = ReadRecentFileList(*this, m_maxRecentFiles);
    m_recentLoaded = true;
}

void CWinApp::RereadRecentFileList() {
    if (m_recentLoaded)
        m_recentFiles = ReadRecentFileList(*this, m_maxRecentFiles);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, void* extra) {
    return CCmdTarget::OnCmdMsg(id, code, extra);
}

BOOL CWinApp::OnIdle(LONG count) {
    if (count == 0) {
        if (m_pMainWnd && m_pMainWnd->m_hWnd && m_pMainWnd->IsWindowVisible())
            UpdateCommandUi(m_pMainWnd->m_hWnd);
        return TRUE;
    }
    return FALSE;
}

int CWinApp::ExitInstance() {
    return CWinThread::ExitInstance();
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->GetMainWnd() : nullptr;
}

LPCSTR AfxGetAppName() {
    if (g_app && g_app->m_pszAppName)
        return g_app->m_pszAppName;
    static CString name;
    if (name.empty()) {
        bool ok = false;
        name = LoadResourceString(nullptr, AFX_IDS_APP_TITLE, &ok);
        if (!ok)
            name = std::filesystem::path(ProgramPath()).stem().string();
    }
    return name.c_str();
}

HINSTANCE AfxGetInstanceHandle() {
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandle(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    return g_resourceHandle;
}

void AfxSetResourceHandle(HINSTANCE module) {
    g_resourceHandle = module;
}

BOOL AfxOleGetUserCtrl() {
    return g_userControl;
}

void AfxOleSetUserCtrl(BOOL userControl) {
    g_userControl = userControl;
}

void AfxPostQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

int AfxWinMain(int argc, char** argv) {
    UseOnlyRootsOwnEnvironment();
    if (argc > 0 && argv) {
        g_argc = argc;
        g_argv = argv;
    }
    EnsureApplication();
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    qrt::SetCurrentWinThread(app);
    CString program = ProgramPath();
    std::filesystem::path path(program);
    app->m_exeName = path.stem().string();
    app->m_pszExeName = app->m_exeName.c_str();
    if (!app->m_pszAppName) {
        bool ok = false;
        CString title = LoadResourceString(nullptr, AFX_IDS_APP_TITLE, &ok);
        app->SetAppName(ok ? title : app->m_exeName);
    }
    if (!app->m_pszHelpFilePath)
        app->SetHelpFilePath((path.parent_path() / (path.stem().string() + ".hlp")).string());
    app->m_hInstance = GetModuleHandle(nullptr);
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            app->m_strCmdLine += ' ';
        app->m_strCmdLine += argv[i];
    }
    // Asked for the pictures of its dialogs (the developer's gallery): show them and end unstarted.
    if (const char* gallery = std::getenv(qrt::ui::kGalleryVariable); gallery && *gallery)
        return qrt::ui::RunProgramGallery(gallery);
    // Asked for the help topics of its windows (the help pages' maker): list them and end unstarted.
    if (const char* topics = std::getenv(qrt::ui::kHelpTopicsVariable); topics && *topics)
        return qrt::ui::WriteHelpTopics(topics);
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

// ---------------------------------------------------------------- documents, recent files, profile

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
    if (docTemplate)
        m_templates.push_back(docTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const {
    return index >= 0 && index < GetDocTemplateCount() ? m_templates[static_cast<std::size_t>(index)]
                                                       : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR path) {
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestConfidence = CDocTemplate::noAttempt;
    for (CDocTemplate* candidate : m_templates) {
        CDocument* open = nullptr;
        CDocTemplate::Confidence confidence = candidate->MatchDocType(path, open);
        if (confidence == CDocTemplate::yesAlreadyOpen && open) {
            POSITION position = open->GetFirstViewPosition();
            if (CView* view = open->GetNextView(position))
                if (CFrameWnd* frame = view->GetParentFrame())
                    frame->ActivateFrame();
            return open;
        }
        if (confidence > bestConfidence) {
            best = candidate;
            bestConfidence = confidence;
        }
    }
    return best ? best->OpenDocumentFile(path) : nullptr;
}

BOOL CWinApp::SaveAllModified() {
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
    for (CDocTemplate* t : m_templates)
        t->CloseAllDocuments(endSession);
}

BOOL CWinApp::DoPromptFileName(CString& name, UINT titleId, DWORD flags, BOOL open,
                               CDocTemplate* onlyTemplate) {
    // The filters of the templates (or the one asked for), then all files.
    CString filter;
    CString defaultExtension;
    for (CDocTemplate* t : m_templates) {
        if (onlyTemplate && t != onlyTemplate)
            continue;
        CString description;
        CString extension;
        if (t->GetDocString(description, CDocTemplate::filterName) &&
            t->GetDocString(extension, CDocTemplate::filterExt)) {
            CString patterns;
            for (std::size_t start = 0; start <= extension.size();) {
                std::size_t end = extension.find(';', start);
                CString one = extension.substr(start, end == CString::npos ? CString::npos : end - start);
                if (!one.empty())
                    patterns += (patterns.empty() ? "*" : ";*") + one;
                if (end == CString::npos)
                    break;
                start = end + 1;
            }
            filter += description + "|" + patterns + "|";
            if (defaultExtension.empty() && extension.size() > 1)
                defaultExtension = extension.substr(
                    1, extension.find(';') == CString::npos ? CString::npos : extension.find(';') - 1);
        }
    }
    filter += LoadResourceString(nullptr, AFX_IDS_ALLFILTER) + "|*||";
    CFileDialog dialog(open, defaultExtension.empty() ? nullptr : defaultExtension.c_str(), name.c_str(),
                       flags | OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT),
                       filter.c_str(), m_pMainWnd);
    CString title = LoadResourceString(nullptr, titleId);
    dialog.m_ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    if (dialog.DoModal() != IDOK)
        return FALSE;
    name = dialog.GetPathName();
    return TRUE;
}

void CWinApp::OnFileNew() {
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    CString name;
    if (DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST, TRUE, nullptr))
        OpenDocumentFile(name.c_str());
}

void CWinApp::OnOpenRecentFile(UINT id) {
    std::size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= m_recentFiles.size())
        return;
    CString path = m_recentFiles[index];
    // A file that is gone leaves the list; one the user chose not to open after all (Cancel when asked
    // to save the session that is open) stays in it.
    std::error_code error;
    if (!OpenDocumentFile(path.c_str()) && !std::filesystem::exists(path, error))
        ChangeRecentFileList(*this, m_recentFiles, m_maxRecentFiles, m_recentLoaded,
                             [&path](CStringArray& files) {
                                 files.erase(std::remove(files.begin(), files.end(), path), files.end());
                             });
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        qrt::ui::CloseAsThePersonAsks(m_pMainWnd->m_hWnd);
}

void CWinApp::OnHelp() {
    WinHelp(0, HELP_CONTENTS);
}

void CWinApp::OnHelpFinder() {
    WinHelp(0, HELP_FINDER);
}

void CWinApp::SetRegistryKey(LPCSTR key) {
    m_registryKey = key ? key : "";
    m_pszRegistryKey = m_registryKey.empty() ? nullptr : m_registryKey.c_str();
}

namespace {

HKEY OpenSectionKey(const CWinApp& app, LPCSTR section, bool create) {
    CString path = CString("Software\\") + app.m_pszRegistryKey + "\\" + AfxGetAppName() + "\\" + section;
    HKEY key = nullptr;
    LONG status = create ? RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr)
                         : RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

CString ProfileFileOf(const CWinApp& app) {
    if (app.m_pszProfileName)
        return app.m_pszProfileName;
    return CString(AfxGetAppName()) + ".ini";
}

} // namespace

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, false);
        if (!key)
            return static_cast<UINT>(defaultValue);
        DWORD value = 0;
        DWORD type = 0;
        DWORD size = sizeof value;
        LONG status = RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
    }
    return GetPrivateProfileInt(section, entry, defaultValue, ProfileFileOf(*this).c_str());
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    CString fallback = defaultValue ? defaultValue : "";
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, false);
        if (!key)
            return fallback;
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
            RegCloseKey(key);
            return fallback;
        }
        CString text(size, '\0');
        RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
        RegCloseKey(key);
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    char buffer[4096];
    GetPrivateProfileString(section, entry, fallback.c_str(), buffer, sizeof buffer,
                            ProfileFileOf(*this).c_str());
    return buffer;
}

BOOL CWinApp::GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data) {
    data.clear();
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, false);
        if (!key)
            return FALSE;
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_BINARY) {
            RegCloseKey(key);
            return FALSE;
        }
        data.resize(size);
        RegQueryValueEx(key, entry, nullptr, &type, data.data(), &size);
        RegCloseKey(key);
        return TRUE;
    }
    // INI files keep binary values as hexadecimal text.
    CString hex = GetProfileString(section, entry, "");
    if (hex.empty() || hex.size() % 2)
        return FALSE;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        data.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return TRUE;
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, true);
        if (!key)
            return FALSE;
        DWORD data = static_cast<DWORD>(value);
        LONG status =
            RegSetValueEx(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    return WritePrivateProfileString(section, entry, std::to_string(value).c_str(),
                                     ProfileFileOf(*this).c_str());
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, true);
        if (!key)
            return FALSE;
        LONG status = ERROR_SUCCESS;
        if (!entry)
            status = ERROR_SUCCESS; // removing a section is done through the registry calls when needed
        else if (!value)
            status = RegDeleteValue(key, entry);
        else
            status = RegSetValueEx(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    return WritePrivateProfileString(section, entry, value, ProfileFileOf(*this).c_str());
}

BOOL CWinApp::WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size) {
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(*this, section, true);
        if (!key)
            return FALSE;
        LONG status = RegSetValueEx(key, entry, 0, REG_BINARY, data, size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    static const char digits[] = "0123456789ABCDEF";
    CString hex;
    for (UINT i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0xF];
    }
    return WriteProfileString(section, entry, hex.c_str());
}

void CWinApp::SaveStdProfileSettings() {
    // Each change of the recent-file list was stored as it was made: nothing is left to write.
}
