// The keyboard mapping program's start-up, document handling and key routing.
#include "kmap/CKeyMapApp.h"

#include "kmap/CChildFrame.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/CMainFrame.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/FileSystem.h"
#include "platform/KeyState.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ShellDrop.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "utils/CAboutDlg.h"
#include "utils/DataFolders.h"
#include "utils/Policy.h"

namespace {

BOOL g_toggles[3] = {FALSE, FALSE, FALSE};

BOOL* ToggleSlot(int virtualKey) {
    switch (virtualKey) {
    case VK_NUMLOCK:
        return &g_toggles[0];
    case VK_CAPITAL:
        return &g_toggles[1];
    case VK_SCROLL:
        return &g_toggles[2];
    default:
        return nullptr;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CKeyMapApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnKeyMapNew)
ON_COMMAND(ID_FILE_OPEN, OnKeyMapOpen)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateNewOrOpen)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateNewOrOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CKeyMapApp::CKeyMapApp() : CWinApp(nullptr) {}

bool CKeyMapApp::IsFrameAccelerator(const MSG& msg) {
    const HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME), RT_ACCELERATOR);
    const auto* entries = resource ? static_cast<const ACCEL*>(LockResource(resource)) : nullptr;
    if (!entries)
        return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    for (DWORD i = 0; i < SizeofResource(nullptr, resource) / sizeof(ACCEL); ++i) {
        const ACCEL& entry = entries[i];
        if ((entry.fVirt & FVIRTKEY) && entry.key == static_cast<WORD>(msg.wParam) &&
            static_cast<bool>(entry.fVirt & FSHIFT) == shift &&
            static_cast<bool>(entry.fVirt & FCONTROL) == control &&
            static_cast<bool>(entry.fVirt & FALT) == alt)
            return true;
    }
    return false;
}

CKeyMapApp* KeyMapApp() {
    return dynamic_cast<CKeyMapApp*>(AfxGetApp());
}

BOOL CKeyMapApp::FromTerminal() {
    const CKeyMapApp* app = KeyMapApp();
    return app && app->m_bFromTerminal;
}

void CKeyMapApp::SetInDialog(BOOL inDialog) {
    if (CKeyMapApp* app = KeyMapApp())
        app->m_bInDialog = inDialog;
}

BOOL CKeyMapApp::ToggleState(int virtualKey) {
    const BOOL* slot = ToggleSlot(virtualKey);
    return slot ? *slot : FALSE;
}

void CKeyMapApp::SetToggleState(int virtualKey, BOOL on) {
    if (BOOL* slot = ToggleSlot(virtualKey))
        *slot = on ? TRUE : FALSE;
}

CString CKeyMapApp::ParseTerminalCommandLine(const CStringArray& arguments) {
    CString whole;
    for (const CString& argument : arguments)
        whole += (whole.empty() ? "" : " ") + argument;
    if (arguments.size() < 2 || arguments.back() != "te")
        return whole;
    // The file is one argument of its own, so a path with blanks arrives whole.
    const bool lockOn = arguments.size() >= 3 && arguments[arguments.size() - 2] == "LockOn";
    SetToggleState(VK_NUMLOCK, lockOn);
    m_bFromTerminal = TRUE;
    return arguments.front();
}

BOOL CKeyMapApp::InitInstance() {
    CString product;
    const CString title = GetProductDisplayName(&product) && !product.empty()
                              ? product + " " + KeyMapProgramString(IDR_MAINFRAME)
                              : KeyMapProgramString(IDS_DEFAULT_TITLE);
    SetAppName(title);
    if (IsComponentDisabled(QRT_COMPONENT_KEYMAPED, 1) == 1)
        return FALSE;
    CStringArray arguments;
    for (const CString& argument : m_arguments)
        arguments.push_back(argument);
    // A file named on the command line is where the user was, not in the folder the program works in.
    CString file;
    if (!arguments.empty())
        file = FullPathName(ParseTerminalCommandLine(arguments), CurrentDirectory());
    if (InitPersonalFolder(&m_strPersonalFolder) == 1)
        SetCurrentDirectory(m_strPersonalFolder.c_str());

    // A stop from outside (the end of the desktop session, `kill`) closes the window as the user would:
    // unsaved key maps are asked about, and kept where nobody can be asked.
    qrt::ui::CloseMainWindowOnTerminate();
    m_pStopKeeper = std::make_unique<qrt::ui::StopKeeper>([this] {
        for (int i = 0; i < GetDocTemplateCount(); ++i) {
            CDocTemplate* docTemplate = GetDocTemplate(i);
            POSITION position = docTemplate->GetFirstDocPosition();
            while (position)
                if (auto* document = dynamic_cast<CKeyMapDoc*>(docTemplate->GetNextDoc(position)))
                    document->KeepChangesAtStop();
        }
    });
    SetRegistryKey("Corvane\\Quorbis 2007");
    if (!m_bFromTerminal)
        LoadStdProfileSettings(4);
    AddDocTemplate(new CMultiDocTemplate(m_bFromTerminal ? IDR_KEYMAPTYPE_TERM : IDR_KEYMAPTYPE,
                                         RUNTIME_CLASS(CKeyMapDoc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CPCKeyboardView)));
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_VISIBLE | WS_CAPTION | WS_SYSMENU)) {
        if (!frame->m_hWnd)
            delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    EnableShellOpen();
    RegisterShellFileTypes();
    // The hand-off edits the terminal's one file: another file dropped there would replace it.
    if (!m_bFromTerminal)
        DragAcceptFiles(frame->m_hWnd, TRUE);
    if (!file.empty()) {
        frame->ShowWindow(m_nCmdShow);
        OpenDocumentFile(file.c_str());
    }
    frame->m_wndMapBar.ShowCloseButton(m_bFromTerminal);
    return TRUE;
}

CKeyMapApp::~CKeyMapApp() = default;

int CKeyMapApp::ExitInstance() {
    // A stop that found a box up ended the loops: nobody is left to ask about unsaved key maps.
    if (qrt::ui::TakeTerminateRequest() || qrt::ui::IsProgramEnding())
        qrt::ui::KeepWorkNow();
    m_pStopKeeper.reset();
    return CWinApp::ExitInstance();
}

void CKeyMapApp::OnKeyMapNew() {
    // The terminal's key map is the one document of a hand-off: its keys (Ctrl+N, Ctrl+O) make no other,
    // which would have no file to go back to and keep the program, and the waiting terminal, from ending.
    if (!m_bFromTerminal)
        OnFileNew();
}

void CKeyMapApp::OnKeyMapOpen() {
    if (!m_bFromTerminal)
        OnFileOpen();
}

void CKeyMapApp::OnUpdateNewOrOpen(CCmdUI* ui) {
    ui->Enable(!m_bFromTerminal);
}

void CKeyMapApp::AddToRecentFileList(LPCSTR path) {
    // The hand-off file is the terminal's private file: no file to offer again.
    if (!m_bFromTerminal)
        CWinApp::AddToRecentFileList(path);
}

BOOL CKeyMapApp::PreTranslateMessage(MSG* msg) {
    const bool keyUp = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    // A modifier held by a real key lets go when the key goes up, wherever that happens (a box opened by
    // Ctrl+S takes the Ctrl's release).
    if (keyUp && frame) {
        if (CKeyMapDoc* document = frame->GetKeyMapDocument()) {
            const auto scanCode = static_cast<DWORD>((msg->lParam >> 16) & 0x1FF);
            // The right Alt key holds Ctrl and AltGr.
            if (scanCode == 0x138) {
                document->ProcessKeyUp(29);
                document->ProcessKeyUp(kKeyAltGr);
            } else {
                document->ProcessKeyUp(scanCode);
            }
        }
    }
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN) {
        if (frame && frame->m_wndMapBar.ListHasFocus())
            return FALSE;
        const int key = static_cast<int>(msg->wParam);
        if (frame && msg->message != WM_KEYUP && (key == VK_CAPITAL || key == VK_SCROLL))
            SetToggleState(key, !ToggleState(key));
        if (frame && (key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL))
            frame->NotifyKeyState(key == VK_NUMLOCK);
        // Keys typed in a window in front of the frame (a popup menu, a file chooser, a box) belong to
        // that window: the Return that chooses a menu item or the Escape that closes a box is no key of
        // the picture. F1 asks for help and the frame's accelerators are commands: neither is mapped.
        const bool inFrame = frame && (msg->hwnd == frame->m_hWnd || ::IsChild(frame->m_hWnd, msg->hwnd));
        const bool command = msg->message != WM_KEYUP && (key == VK_F1 || IsFrameAccelerator(*msg));
        if (inFrame && !m_bInDialog && !command) {
            CKeyMapDoc* document = frame->GetKeyMapDocument();
            // Without the terminal's Alt key, Alt combinations belong to the menu bar, not the picture.
            if (document && msg->message == WM_SYSKEYDOWN && !document->m_bProcessTermAlt)
                document = nullptr;
            // The PC picture of the active window takes the key: a key map shown in several windows gets
            // each key once. The key is the picture's alone: a window of the frame with no use for it (the
            // terminal picture after a click) would leave it to its parent, which offers it here again and
            // lets go of the key just pressed.
            if (CPCKeyboardView* pc = document ? frame->GetActivePCView() : nullptr) {
                pc->HandleKeyMessage(msg->message, msg->wParam, msg->lParam);
                return TRUE;
            }
        }
    }
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CKeyMapApp::OnIdle(LONG count) {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && frame->IsWindowVisible()) {
        frame->NotifyKeyState(FALSE);
        // A modifier whose release went to no window of the program lets go here.
        CKeyMapDoc* document = frame->GetKeyMapDocument();
        if (document && document->m_nKeyHeldModifiers && document->m_nMode != 1)
            document->ReleaseLiftedModifiers();
    }
    return CWinApp::OnIdle(count);
}

void CKeyMapApp::OnAppAbout() {
    char module[MAX_PATH] = {};
    GetModuleFileName(nullptr, module, sizeof module);
    AboutBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, KeyMapProgramString(IDS_ABOUT_TITLE).c_str(), 0, 0,
             module, 0, 0);
}
