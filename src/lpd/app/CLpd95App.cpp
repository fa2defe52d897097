// The LPD server program; see CLpd95App.h.
#include "lpd/app/CLpd95App.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lpd/CLpdAutomationServer.h"
#include "lpd/CLpdDocDispatch.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "lpd/app/CConfigSheet.h"
#include "lpd/app/LpdResources.h"
#include "platform/EventLog.h"
#include "platform/Module.h"
#include "platform/RegisteredNames.h"
#include "platform/Resources.h"
#include "platform/Sockets.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ShellNotifyIcon.h"
#include "platform/ui/TerminationRequest.h"
#include "utils/CAboutDlg.h"
#include "utils/Policy.h"

namespace qrt::lpd {
namespace {

constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kAnimationMs = 250;
constexpr UINT kIconId = 1;
constexpr int kLpdComponent = 4;
// The printers (and CUPS's jobs for requests the server gave up on) are looked at every 10 s; jobs their
// printer could not take are tried again every 30 s.
constexpr unsigned kPrinterCheckTicks = 40;
constexpr unsigned kRetryTicks = 120;

const UINT g_iconMouseEvent = RegisterWindowMessage("WM_ICONMOUSEEVENT");
const UINT g_threadMessage = RegisterWindowMessage("WM_THREADMSG");

CString Text(UINT id) {
    return LoadResourceString(nullptr, id);
}

// A tip in the icon's record, cut (never inside a character) to what the record holds.
void SetTip(NOTIFYICONDATA& data, const CString& tip) {
    size_t length = std::min(tip.size(), sizeof data.szTip - 1);
    while (length > 0 && length < tip.size() && (static_cast<unsigned char>(tip[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(data.szTip, tip.data(), length);
    data.szTip[length] = 0;
}

// The notification icon: a printer, 32 x 32 pixels; frames 130 to 133 show a sheet coming out (busy),
// 129 the printer at rest. Drawn here, as the program has no icon files.
HICON PrinterIcon(UINT number) {
    constexpr int kSize = 32;
    std::vector<DWORD> pixels(kSize * kSize, 0); // 0xAARRGGBB, transparent
    auto fill = [&](int left, int top, int right, int bottom, DWORD colour) {
        for (int y = std::max(top, 0); y < std::min(bottom, kSize); ++y)
            for (int x = std::max(left, 0); x < std::min(right, kSize); ++x)
                pixels[static_cast<size_t>(y * kSize + x)] = colour;
    };
    int sheet = number > 129 ? static_cast<int>(number - 129) * 3 : 0;
    fill(9, 2, 23, 12, 0xFFFFFFFF);                               // paper waiting at the back
    fill(3, 10, 29, 24, 0xFF4A5560);                              // body
    fill(4, 11, 28, 14, 0xFF6B7885);                              // top edge
    fill(24, 16, 27, 18, number > 129 ? 0xFF2ECC40 : 0xFF9AA5B1); // light: green while busy
    fill(8, 22 + sheet / 3, 24, 31, 0xFFFFFFFF);                  // sheet coming out
    for (int y = 24; y < 31; y += 2)
        fill(10, y + sheet / 3, 22, y + 1 + sheet / 3, 0xFF8A949E); // printed lines
    HBITMAP colour = CreateBitmap(kSize, kSize, 1, 32, pixels.data());
    // The mask marks the transparent pixels (1), eight to a byte, the leftmost in the high bit.
    std::vector<BYTE> maskBits(kSize * kSize / 8, 0);
    for (int i = 0; i < kSize * kSize; ++i)
        if (pixels[static_cast<size_t>(i)] == 0)
            maskBits[static_cast<size_t>(i / 8)] |= static_cast<BYTE>(0x80 >> (i % 8));
    HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, maskBits.data());
    ICONINFO info;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

} // namespace

CLpd95App* LpdApp() {
    return static_cast<CLpd95App*>(AfxGetApp());
}

// Main window.

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_ENDSESSION()
ON_COMMAND(ID_START_LISTENING, OnStartListening)
ON_COMMAND(ID_ASK_ABOUT_STRAY_FILES, OnAskAboutStrayFiles)
ON_COMMAND(ID_CONFIGURE, OnConfigure)
ON_COMMAND(ID_PRINTER_FONT, OnPrinterFont)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_EXIT, OnExit)
ON_REGISTERED_MESSAGE(g_iconMouseEvent, OnIconMouseEvent)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    RemoveIcon();
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    ShowWindow(SW_HIDE);
    RECT client{};
    GetClientRect(&client);
    m_view = new CLpd95View;
    if (m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST)) {
        SetActiveView(m_view);
    } else {
        delete m_view;
        m_view = nullptr;
    }
    AddIcon();
    m_timer = SetTimer(kAnimationTimer, kAnimationMs);
    PostMessage(WM_COMMAND, ID_START_LISTENING, 0);
    return 0;
}

void CMainFrame::ActivateFrame(int) {
    // The window is never shown: the notification icon is the program's face.
    ShowWindow(SW_HIDE);
}

void CMainFrame::AddIcon() {
    NOTIFYICONDATA data;
    data.hWnd = m_hWnd;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = g_iconMouseEvent;
    data.hIcon = PrinterIcon(m_icon);
    m_tip = CurrentTip(&m_tipText);
    SetTip(data, m_tipText);
    m_iconShown = Shell_NotifyIcon(NIM_ADD, &data) != FALSE;
    DestroyIcon(data.hIcon);
}

UINT CMainFrame::CurrentTip(CString* text) const {
    CLpd95Doc* document = LpdApp()->Document();
    const bool busy = document && (document->HasReceivers() || document->IsPrinting());
    // A server that listens nowhere is never "idle": the tip says why, until it listens.
    UINT tip = !m_listen ? (m_listenError.empty() ? IDS_TIP_STARTING : IDS_TIP_NOT_LISTENING)
               : busy    ? IDS_TIP_BUSY
               // At rest, jobs that a printer could not take are not "idle": they wait for it.
               : document && document->HasHeldJobs() ? IDS_TIP_HELD
                                                     : IDS_TIP_IDLE;
    *text = Text(tip);
    const size_t at = text->find("%1");
    if (at != CString::npos)
        text->replace(at, 2, m_listenError);
    return tip;
}

void CMainFrame::UpdateIcon(bool force) {
    CLpd95Doc* document = LpdApp()->Document();
    bool busy = document && (document->HasReceivers() || document->IsPrinting());
    UINT icon = busy ? (m_icon >= 129 && m_icon < 133 ? m_icon + 1 : 129) : 129;
    CString text;
    UINT tip = CurrentTip(&text);
    if (!force && icon == m_icon && tip == m_tip && text == m_tipText)
        return;
    m_icon = icon;
    m_tip = tip;
    m_tipText = text;
    NOTIFYICONDATA data;
    data.hWnd = m_hWnd;
    data.uID = kIconId;
    data.uFlags = NIF_TIP | NIF_ICON;
    data.hIcon = PrinterIcon(m_icon);
    SetTip(data, m_tipText);
    Shell_NotifyIcon(NIM_MODIFY, &data);
    DestroyIcon(data.hIcon);
}

void CMainFrame::RemoveIcon() {
    if (!m_iconShown)
        return;
    NOTIFYICONDATA data;
    data.hWnd = m_hWnd;
    data.uID = kIconId;
    Shell_NotifyIcon(NIM_DELETE, &data);
    m_iconShown = false;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id != kAnimationTimer)
        return;
    UpdateIcon(false);
    // Printers added or removed on the machine get or lose their queues (the desktop sends no
    // setting-change broadcast for them here).
    ++m_ticks;
    CLpd95Doc* document = LpdApp()->Document();
    if (!document)
        return;
    // While the sheet is open it is told, as the system's setting-change broadcast would tell it: it
    // shows the queues again.
    // Nothing here waits for CUPS: the document's print-system watch asks it, and its looks are taken when
    // they come.
    if (m_ticks % kPrinterCheckTicks == 0) {
        document->LookAtPrinters();
        document->CancelWithdrawnRequests();
    }
    if (document->TakePrinters() && m_sheet)
        m_sheet->SendMessage(WM_SETTINGCHANGE, 0, 0);
    if (m_ticks % kRetryTicks == 0)
        document->RetryFailedJobs();
}

void CMainFrame::OnStartListening() {
    CLpd95Doc* document = LpdApp()->Document();
    if (!document)
        return;
    NetworkSettings settings = ReadNetworkSettings();
    m_listen = std::make_unique<CLPDListenSocket>(*document);
    CString error;
    if (!m_listen->Start(settings, &error)) {
        m_listen.reset();
        m_listenError = error;
        UpdateIcon(true);
        TraceLog(2, "%s\r\n", error.c_str());
        AfxMessageBox(CString("Error initializing comms\n\n") + error, MB_OK);
        return;
    }
    m_listenError.clear();
    UpdateIcon(true);
    m_listening = settings;
    TraceLog(2, "Listening on %s port %d\r\n", settings.listenAddress.c_str(), m_listen->Port());
}

void CMainFrame::OnAskAboutStrayFiles() {
    LpdApp()->AskAboutStrayFiles();
}

LRESULT CMainFrame::OnIconMouseEvent(WPARAM, LPARAM mouse) {
    if (mouse == WM_LBUTTONDBLCLK) {
        OnConfigure();
    } else if (mouse == WM_RBUTTONDOWN) {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, ID_CONFIGURE, "&Configure...");
        menu.AppendMenu(MF_STRING, ID_PRINTER_FONT, "Printer &Font...");
        menu.AppendMenu(MF_STRING | (m_aboutOpen ? MF_GRAYED : 0), ID_ABOUT, "&About...");
        menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
        menu.AppendMenu(MF_STRING, ID_EXIT, "E&xit");
        menu.SetDefaultItem(0, TRUE);
        POINT at{};
        GetCursorPos(&at);
        UINT command = menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, this);
        if (command)
            SendMessage(WM_COMMAND, command, 0);
    }
    return 0;
}

void CMainFrame::OnConfigure() {
    if (m_sheet) {
        m_sheet->SetForegroundWindow();
        return;
    }
    CLpd95Doc* document = LpdApp()->Document();
    if (!document)
        return;
    CConfigSheet sheet(*document);
    m_sheet = &sheet;
    if (sheet.DoModal() == IDOK) {
        sheet.Save();
        // OK applies the stored values, whoever stored them (the sheet, or an administrator in the
        // registry). Open connections end with the old socket; the new values apply from here on.
        if (!m_listen || !SameStoredSettings(ReadNetworkSettings(), m_listening)) {
            m_listen.reset();
            OnStartListening();
        }
    }
    m_sheet = nullptr;
    m_cancelPressed = false;
    if (m_closeAfterConfiguration) {
        m_closeAfterConfiguration = false;
        PostMessage(WM_CLOSE, 0, 0);
    }
}

void CMainFrame::OnPrinterFont() {
    CLpd95Doc* document = LpdApp()->Document();
    if (!document)
        return;
    std::optional<LOGFONTA> current = document->GetDefaultPrinterFont();
    LOGFONTA initial = current ? *current : LOGFONTA();
    CFontDialog dialog(current ? &initial : nullptr, CF_SCREENFONTS | (current ? CF_INITTOLOGFONTSTRUCT : 0));
    if (dialog.DoModal() != IDOK)
        return;
    LOGFONTA font;
    dialog.GetCurrentFont(&font);
    document->SetDefaultPrinterFont(&font);
}

void CMainFrame::OnAbout() {
    if (m_aboutOpen)
        return;
    const CString& prefix = LpdApp()->Prefix();
    const CString title = (prefix == "QRT"   ? Text(IDS_PRODUCT)
                           : prefix == "ZNL" ? Text(IDS_HARLOW)
                                             : CString()) +
                          Text(IDS_REMOTE_PRINT_SERVER);
    // The utility library's about box, with the program's file for its version.
    char program[MAX_PATH] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    m_aboutOpen = true;
    AboutBox(m_hWnd, title.c_str(), 0, 0, program, 0, 0);
    m_aboutOpen = false;
}

void CMainFrame::OnEndSession(BOOL ending) {
    // The session (or the machine) ends: nothing is asked. Jobs being printed stay recorded and print at
    // the next start; the receivers end (a job whose files were all acknowledged is kept).
    if (!ending)
        return;
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    m_listen.reset();
    if (CLpd95Doc* document = LpdApp()->Document())
        document->CancelAllWorkers();
    RemoveIcon();
    AfxPostQuitMessage(0);
}

void CMainFrame::OnExit() {
    if (m_sheet) {
        if (!m_cancelPressed) {
            m_cancelPressed = true;
            m_sheet->PressButton(PSBTN_CANCEL);
        }
        m_closeAfterConfiguration = true;
        return;
    }
    PostMessage(WM_CLOSE, 0, 0);
}

bool CMainFrame::CanClose() {
    CLpd95Doc* document = LpdApp()->Document();
    if (!document)
        return true;
    if ((document->HasReceivers() || document->IsPrinting()) &&
        AfxMessageBox("You are currently receiving or printing jobs. Do you really want to close?",
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (m_sheet) {
        PostMessage(WM_COMMAND, ID_EXIT, 0);
        return false;
    }
    return true;
}

void CMainFrame::OnClose() {
    if (!CanClose())
        return;
    if (m_timer)
        KillTimer(m_timer);
    m_listen.reset();
    if (CLpd95Doc* document = LpdApp()->Document())
        document->CancelAllWorkers();
    RemoveIcon();
    CFrameWnd::OnClose();
}

// Application.

CLpd95App::CLpd95App() : CWinApp("qrtlpd") {}

int CLpd95App::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
    if (!qrt::ui::CanAskUser()) {
        // Nobody sees the box (no display): what it says goes to standard error and the trace, and it
        // answers with its default button, as a box that nobody answers does.
        const int answer = DefaultMessageBoxAnswer(type);
        std::fprintf(stderr, "qrtlpd: %s\n", prompt);
        TraceLog(2, "%s\r\n", prompt);
        return answer;
    }
    // A box given without an icon gets the exclamation mark when it asks or informs.
    UINT buttons = type & 0x0F;
    if ((type & 0xF0) == 0 &&
        (buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNO || buttons == MB_YESNOCANCEL))
        type |= MB_ICONEXCLAMATION;
    return ::MessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, prompt, Text(IDS_CAPTION).c_str(), type);
}

void CLpd95App::AskAboutStrayFiles() {
    // Asked once the server listens: the question waits for a person, the server does not. Only the
    // files found at start are in question; jobs received meanwhile are not.
    std::vector<CString> strays = std::move(m_strayFiles);
    m_strayFiles.clear();
    if (strays.empty() || m_spoolFolder.empty())
        return;
    CString question = Text(IDS_SPOOL_NOT_EMPTY);
    question.replace(question.find("%1"), 2, m_spoolFolder);
    if (!qrt::ui::CanAskUser()) {
        // Nobody can answer (no display): the files stay until someone is asked.
        std::fprintf(stderr, "qrtlpd: %s\nNobody to ask: %d files kept\n", question.c_str(),
                     static_cast<int>(strays.size()));
        TraceLog(2, "Spool Directory, \"%s\", was not empty : NONE deleted (nobody to ask)\r\n",
                 m_spoolFolder.c_str());
        return;
    }
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        TraceLog(2, "Spool Directory, \"%s\", was not empty : NONE deleted\r\n", m_spoolFolder.c_str());
        return;
    }
    int deleted = CLpd95Doc::DeleteStraySpoolFiles(m_spoolFolder, strays);
    if (deleted > 0)
        TraceLog(2, "Spool Directory, \"%s\", was not empty : %d files deleted\r\n", m_spoolFolder.c_str(),
                 deleted);
}

BOOL CLpd95App::InitInstance() {
    // Before any setting is read: root takes none that another user could have written.
    if (const CString why = UntrustedSettings(); !why.empty()) {
        const CString text = "Remote Print Server not started: run as root, it takes only settings that root "
                             "owns, and " +
                             why +
                             ". Make that folder root's alone (no other user may write to it), or name one "
                             "that is in QRT_HOME.";
        std::fprintf(stderr, "qrtlpd: %s\n", text.c_str());
        if (HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007")) {
            LPCSTR strings[] = {text.c_str()};
            ReportEvent(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
            DeregisterEventSource(source);
        }
        m_refused = true;
        return FALSE;
    }
    char path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, sizeof path);
    CString name = path;
    name = name.substr(name.find_last_of('/') + 1);
    m_prefix = name.substr(0, 3);
    for (char& c : m_prefix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    SetTraceSettings(static_cast<int>(ReadDword("Trace", 0)), ReadString("TraceFile", DefaultTraceFile()));
    // Said on standard error too: a server without a display (a service) has nobody to see the box.
    SetTraceFailureReporter([](const CString& file, const CString& why) {
        std::fprintf(stderr, "qrtlpd: the trace is not written to %s: %s\n", file.c_str(), why.c_str());
        if (qrt::ui::CanAskUser())
            ::MessageBox(nullptr, ("Log File Could not be openned\n\n" + file + "\n" + why).c_str(),
                         Text(IDS_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION);
    });
    if (IsComponentDisabled(kLpdComponent, 1))
        return FALSE;
    // One server per user: the mutex is held for the program's life.
    m_instanceMutex = CreateMutex(nullptr, FALSE, "Global\\ZNLPDPrevInst");
    if (m_instanceMutex && WaitForSingleObject(m_instanceMutex, 0) != WAIT_OBJECT_0) {
        m_alreadyRunning = true;
        return FALSE;
    }
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) {
        AfxMessageBox(Text(IDS_SOCKETS_FAILED), MB_OK);
        return FALSE;
    }
    m_started = true;
    CString spool = ReadString("SpoolDirectory", "");
    TraceLog(2, "QRTLPD Started\r\n");
    if (!spool.empty()) {
        m_spoolFolder = spool;
        m_strayFiles = CLpd95Doc::StraySpoolFiles(spool);
    }

    m_document = std::make_unique<CLpd95Doc>();
    // The server listens at once, whatever CUPS does: the queues follow CUPS's printers once it answers.
    m_document->OnNewDocument(0);
    // The automation class "QrtLpd.Document" serves this document, also to the user's other programs.
    CLpdDocDispatch::SetDocument(m_document.get());
    m_automation = std::make_unique<CLpdAutomationServer>();
    if (!m_automation->Start()) {
        TraceLog(2, "No automation socket (error %lu)\r\n", static_cast<unsigned long>(GetLastError()));
        m_automation.reset();
    }

    auto* frame = new CMainFrame;
    RECT rect{200, 200, 700, 500};
    if (!frame->Create(nullptr, Text(IDS_CAPTION).c_str(), WS_OVERLAPPEDWINDOW, rect)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    // A stop of the session or the service (SIGTERM; SIGHUP as the session goes; SIGINT) ends the server as
    // the end of a session does.
    qrt::ui::EndSessionOnTerminate();
    // After the listening socket is made (posted at the frame's creation).
    if (!m_strayFiles.empty())
        frame->PostMessage(WM_COMMAND, ID_ASK_ABOUT_STRAY_FILES, 0);
    if (ReadDword("RunMinimized", 1) == 0 || spool.empty())
        frame->PostMessage(WM_COMMAND, ID_CONFIGURE, 0);
    return TRUE;
}

int CLpd95App::ExitInstance() {
    if (m_alreadyRunning) {
        TraceLog(2, "QRTLPD already running, Closed\r\n");
        if (HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007")) {
            LPCSTR text[] = {"Remote Print Server Already Running"};
            ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, text, nullptr);
            DeregisterEventSource(source);
        }
        // Said on standard error too: a service manager or a script has nobody to see the box.
        std::fprintf(stderr, "qrtlpd: Remote Print Server Already Running\n");
        if (qrt::ui::CanAskUser())
            ::MessageBox(nullptr, "Remote Print Server Already Running", Text(IDS_CAPTION).c_str(),
                         MB_OK | MB_ICONEXCLAMATION);
    } else if (m_started) {
        TraceLog(2, "QRTLPD Closed\r\n");
    }
    m_automation.reset();
    CLpdDocDispatch::SetDocument(nullptr);
    m_document.reset();
    if (m_instanceMutex) {
        if (!m_alreadyRunning)
            ReleaseMutex(m_instanceMutex);
        CloseHandle(m_instanceMutex);
    }
    if (m_started)
        WSACleanup();
    const int code = CWinApp::ExitInstance();
    // A service manager or a script sees a refused start, or one that found a server running, as the
    // failure it is.
    return m_refused || m_alreadyRunning ? 1 : code;
}

} // namespace qrt::lpd
