// The terminal program's main window.
#include "terminal/app/CMainFrame.h"

#include "engine/CTeData.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/appearance/CAppearanceOptionsSheet.h"
#include "terminal/appearance/CContextConfigurePage.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsCommands.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/toolbars/CToolbarRulesEditor.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

// Hosts the terminal program's frame window. It creates, docks and restores the main toolbar, the
// status bar, the learn, capture and rules bars, the colour intensity bar and two bars created on
// the heap. It routes View, connect, options and appearance commands to the active CZnltermDoc
// through GetSessionDocument. A per-user level read from the registry picks the button set and the
// menu: bit 1 restricts them, and bit 2 greys the capture bar item. Full-screen mode keeps what it
// removed in one process-wide record. OnClose works through the document's holds, the question
// about unsaved work and the closure sequence before it lets the base class close.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
ON_MESSAGE(WM_WINDOWPOSCHANGED, OnWindowPosChangedMessage)
ON_COMMAND_RANGE(ID_BAR_MAIN, ID_BAR_STATUS, OnToggleBar)
ON_UPDATE_COMMAND_UI_RANGE(ID_BAR_MAIN, ID_BAR_STATUS, OnUpdateToggleBar)
ON_COMMAND_RANGE(ID_VIEW_COLOUR_INTENSITY_BAR, ID_VIEW_CHARACTER_PROPERTIES_BAR, OnToggleOptionalBar)
ON_COMMAND_RANGE(ID_VIEW_CAPTURE_BAR, ID_VIEW_CAPTURE_BAR, OnToggleOptionalBar)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_COLOUR_INTENSITY_BAR, ID_VIEW_CHARACTER_PROPERTIES_BAR,
                           OnUpdateOptionalBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_CAPTURE_BAR, OnUpdateOptionalBar)
ON_COMMAND(ID_FULL_SCREEN, OnFullScreen)
ON_UPDATE_COMMAND_UI(ID_FULL_SCREEN, OnUpdateFullScreen)
ON_COMMAND(ID_VIEW_WINDOW_TITLE, OnShowWindowTitle)
ON_UPDATE_COMMAND_UI(ID_VIEW_WINDOW_TITLE, OnUpdateShowWindowTitle)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_TERMINAL, OnUpdateTerminalPane)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateFileNew)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateFileOpen)
ON_UPDATE_COMMAND_UI(ID_APP_EXIT, OnUpdateFileOpen)
ON_COMMAND(CZnltermDoc::kCommandStartup, OnStartupCommand)
ON_COMMAND(ID_CONNECT, OnConnect)
ON_UPDATE_COMMAND_UI(ID_CONNECT, OnUpdateConnect)
ON_COMMAND(ID_DISCONNECT, OnDisconnect)
ON_UPDATE_COMMAND_UI(ID_DISCONNECT, OnUpdateDisconnect)
ON_COMMAND_RANGE(ID_CONNECTION_PROPERTIES, ID_TERMINAL_PROPERTIES, OnOptionsCommand)
ON_UPDATE_COMMAND_UI(ID_KEYBOARD_PROPERTIES, OnUpdateKeyboardProperties)
ON_COMMAND_RANGE(ID_APPLICATION_PROPERTIES, ID_APPLICATION_PROPERTIES, OnOptionsCommand)
ON_COMMAND_RANGE(ID_CAPTURE_PROPERTIES, ID_CAPTURE_PROPERTIES, OnOptionsCommand)
ON_COMMAND_RANGE(ID_ATTRIBUTE_MAPPING, ID_ATTRIBUTE_MAPPING, OnAppearanceCommand)
ON_COMMAND_RANGE(qrt::term::appearance::ID_APPEARANCE, qrt::term::appearance::ID_APPEARANCE,
                 OnAppearanceCommand)
ON_COMMAND_RANGE(qrt::term::appearance::ID_BRIGHTNESS_BUTTON, qrt::term::appearance::ID_BRIGHTNESS_BUTTON,
                 OnAppearanceCommand)
ON_COMMAND_RANGE(qrt::term::appearance::ID_FACE_LIFTING_WIZARD, qrt::term::appearance::ID_FACE_LIFTING_WIZARD,
                 OnAppearanceCommand)
ON_UPDATE_COMMAND_UI(qrt::term::appearance::ID_FACE_LIFTING_WIZARD, OnUpdateFaceLiftingWizard)
ON_COMMAND_RANGE(qrt::term::options::ID_CONFIGURE_APPLICATION, qrt::term::options::ID_CONFIGURE_APPLICATION,
                 OnOptionsCommand)
ON_COMMAND_RANGE(qrt::term::options::ID_CONFIGURE_SESSION, qrt::term::options::ID_CONFIGURE_TERMINAL,
                 OnOptionsCommand)
ON_REGISTERED_MESSAGE(TerminalMessages::IconStatus, OnIconStatus)
ON_REGISTERED_MESSAGE(TerminalMessages::ParseDetails, OnParseDetails)
ON_REGISTERED_MESSAGE(TerminalMessages::IconDragDrop, OnIconDragDrop)
ON_REGISTERED_MESSAGE(TerminalMessages::RulesAgentParent, OnRulesAgentParent)
ON_COMMAND(ID_VIEW_CONFIGURABLE_BAR, OnToggleConfigToolBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_CONFIGURABLE_BAR, OnUpdateConfigToolBar)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpFinder)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
ON_COMMAND(ID_HELP_USING, OnHelpUsing)
END_MESSAGE_MAP()

namespace {

// This is the registry key under HKEY_CURRENT_USER from which both "user level" and "Enable
// Logging" are read.
constexpr const char* kEmulatorsKey = "Common\\Emulators\\";
// The same section is passed to LoadBarState in OnCreate and to SaveBarState in OnClose, and both
// calls are skipped for an embedded instance.
constexpr const char* kBarSection = "ToolBar";

// One frame per process: what full-screen mode took away.
struct FullScreenState {
    BOOL on = FALSE;
    BOOL wasMaximised = FALSE;
    BOOL statusBarWasShown = FALSE;
};
// OnFullScreen writes this record, and OnSize and IsFullScreen read it.
FullScreenState g_fullScreen;

// Used when bit 1 of the user level is set; each ID_SEPARATOR becomes a gap, and the count is
// taken from the array size.
const UINT kRestrictedButtons[] = {ID_FILE_NEW,    ID_FILE_OPEN, ID_SEPARATOR,     ID_EDIT_COPY,
                                   ID_EDIT_PASTE,  ID_SEPARATOR, ID_INCREASE_FONT, ID_DECREASE_FONT,
                                   ID_SEPARATOR,   ID_CONNECT,   ID_DISCONNECT,    ID_SEPARATOR,
                                   ID_STOP_PLAYING};
// Used when bit 1 of the user level is clear, together with the IDR_MAINFRAME bitmap.
const UINT kFullButtons[] = {ID_FILE_NEW,
                             ID_FILE_OPEN,
                             ID_FILE_SAVE,
                             ID_SEPARATOR,
                             ID_EDIT_COPY,
                             ID_EDIT_PASTE,
                             ID_SEPARATOR,
                             ID_CONNECTION_PROPERTIES,
                             ID_TERMINAL_PROPERTIES,
                             ID_KEYBOARD_PROPERTIES,
                             ID_APPLICATION_PROPERTIES,
                             ID_ATTRIBUTE_MAPPING,
                             ID_RULES_AGENT_EDITOR,
                             ID_SEPARATOR,
                             ID_INCREASE_FONT,
                             ID_DECREASE_FONT,
                             ID_SEPARATOR,
                             ID_CONNECT,
                             ID_DISCONNECT,
                             ID_SEPARATOR,
                             ID_STOP_PLAYING};
// The first pane is the message pane, and the second is filled by OnUpdateTerminalPane. OnCreate
// passes the count 2, which must match this array.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_TERMINAL};

// Only the bits of the result are used elsewhere. A zero return from GetRegValue forces level 0,
// so bit 1 is clear and the full button set is chosen.
DWORD ReadUserLevel() {
    DWORD level = 0;
    if (GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "user level", REG_DWORD, &level, sizeof level, 1) == 0)
        level = 0;
    return level;
}

} // namespace

// The level is read once here; ReloadToolBarAndMenu later merges it with the application's level.
CMainFrame::CMainFrame() : m_dwUserLevel(ReadUserLevel()) {
    TerminalMessages::Register();
}

CMainFrame::~CMainFrame() = default;

// Keeps a centred window with a margin that depends on the screen width. For 1280 x 1024 the
// factor is 0.19, top = int(97.28) = 97 and left = int(121.6) = 121. Bottom = 97 + 1024 - 194 =
// 927 and right = 121 + 1280 - 243 = 1158. A width of exactly 1000 falls to 0.13, and anything
// narrower than 800 falls to 0.08.
RECT CMainFrame::InitialRect(int screenWidth, int screenHeight) {
    const double factor = screenWidth > 1000 ? 0.19 : screenWidth >= 800 ? 0.13 : 0.08;
    RECT r;
    r.top = static_cast<int>(factor * screenHeight * 0.5);
    r.left = static_cast<int>(factor * screenWidth * 0.5);
    r.bottom = r.top + screenHeight - static_cast<int>(factor * screenHeight);
    r.right = r.left + screenWidth - static_cast<int>(factor * screenWidth);
    return r;
}

// When the product name is unavailable, the title is the text of the IDR_MAINFRAME string before
// its first newline. With no newline, find returns npos and the whole string is kept.
CString CMainFrame::GetDefaultTitle() {
    CString name;
    if (GetProductDisplayName(&name) && !name.empty())
        return name + LoadResourceString(nullptr, IDS_TERMINAL_EMULATOR_SUFFIX);
    CString title = LoadResourceString(nullptr, IDR_MAINFRAME);
    return title.substr(0, title.find('\n'));
}

CZnltermDoc* CMainFrame::GetSessionDocument() {
    return dynamic_cast<CZnltermDoc*>(GetActiveDocument());
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    const RECT r = InitialRect(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.right - r.left;
    cs.cy = r.bottom - r.top;
    // Removes the sunken edge around the client area.
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    // The class keeps the framework's attributes under a name of its own, which other programs look for.
    WNDCLASS windowClass;
    // Only the first frame of a process copies and registers the class; later frames find it
    // already registered and use it as it is.
    if (!GetClassInfo(nullptr, "ZNTerminalFrame", &windowClass)) {
        if (!GetClassInfo(nullptr, cs.lpszClass ? cs.lpszClass : "AfxFrameOrView", &windowClass))
            return FALSE;
        windowClass.lpszClassName = "ZNTerminalFrame";
        if (!RegisterClass(&windowClass))
            return FALSE;
    }
    cs.lpszClass = "ZNTerminalFrame";
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    CZnltermApp* app = GetTerminalApp();
    // WS_VISIBLE is removed before the base class creates the window, so a silent, stealth or
    // embedded start never shows it.
    if (app && (app->m_CommandLine.m_bSilent || app->m_CommandLine.m_bStealth || app->m_bStartingEmbedded))
        ModifyStyle(WS_VISIBLE, 0);
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    InstallAppearanceHooks();
    EnableDocking(CBRS_ALIGN_ANY);
    if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                             ID_BAR_MAIN))
        return -1;
    SetMainToolBarButtons();
    m_wndToolBar.SetWindowText("Main");
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_BAR_STATUS) ||
        !m_wndStatusBar.SetIndicators(kIndicators, 2))
        return -1;
    // The optional bars get no WS_VISIBLE and are also hidden explicitly below, whatever their
    // resources contain.
    const DWORD barStyle = WS_CHILD | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY;
    if (!m_wndLearnBar.Create(this, barStyle, ID_BAR_LEARN) || !m_wndLearnBar.LoadToolBar(IDR_LEARNBAR))
        return -1;
    m_wndLearnBar.SetWindowText("Log");
    if (!m_wndCaptureBar.Create(this, barStyle, ID_BAR_CAPTURE) ||
        !m_wndCaptureBar.LoadToolBar(IDR_CAPTUREBAR))
        return -1;
    m_wndCaptureBar.SetWindowText("Capture");
    if (!m_wndRulesMarkupBar.Create(this, barStyle, ID_BAR_RULES_MARKUP) ||
        !m_wndRulesMarkupBar.LoadToolBar(IDR_RULESMARKUPBAR))
        return -1;
    m_wndRulesMarkupBar.SetWindowText(LoadResourceString(nullptr, IDS_RULES_MARKUP).c_str());
    if (!m_wndBrightnessBar.Create(this))
        return -1;
    // The colour intensity bar is not in this list; it stays where its own Create placed it.
    for (CControlBar* bar :
         {static_cast<CControlBar*>(&m_wndToolBar), static_cast<CControlBar*>(&m_wndLearnBar),
          static_cast<CControlBar*>(&m_wndCaptureBar), static_cast<CControlBar*>(&m_wndRulesMarkupBar)}) {
        bar->EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(bar);
    }
    ShowControlBar(&m_wndLearnBar, FALSE, FALSE);
    ShowControlBar(&m_wndCaptureBar, FALSE, FALSE);
    ShowControlBar(&m_wndRulesMarkupBar, FALSE, FALSE);
    if (CreateConfigToolBar() == -1)
        return -1;
    m_pCellPropertiesBar = std::make_unique<CToolbarCellProperties>();
    if (!m_pCellPropertiesBar->Create(this))
        return -1;
    m_pCellPropertiesBar->SetBarStyle(m_pCellPropertiesBar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY |
                                      CBRS_SIZE_FIXED);
    m_pCellPropertiesBar->EnableDocking(CBRS_ALIGN_ANY);
    // A row of its own at the top: beside the other bars it would be squeezed out.
    DockControlBar(m_pCellPropertiesBar.get(), AFX_IDW_DOCKBAR_TOP);
    ShowControlBar(m_pCellPropertiesBar.get(), FALSE, FALSE);
    m_pRulesEditorBar = std::make_unique<CToolbarRulesEditor>();
    if (!m_pRulesEditorBar->Create(this))
        return -1;
    m_pRulesEditorBar->SetBarStyle(m_pRulesEditorBar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC);
    m_pRulesEditorBar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    DockControlBar(m_pRulesEditorBar.get(), AFX_IDW_DOCKBAR_TOP);
    if (!(app && app->m_bEmbedded)) {
        // This runs after every bar has been created and docked, because the stored state is
        // applied to bars by their IDs.
        LoadBarState(kBarSection);
        // Comes after LoadBarState so that the rules mark-up bar starts hidden even if the stored
        // layout showed it.
        ShowControlBar(&m_wndRulesMarkupBar, FALSE, FALSE);
    }
    ShowControlBar(m_pRulesEditorBar.get(), FALSE, FALSE);
    CString logging;
    // Read after the stored layout, so a non-empty value decides the capture bar. For example, "1"
    // shows the bar, and "0" or non-numeric text hides it.
    GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "Enable Logging", REG_SZ + REG_CSTRING, &logging, 0, 1);
    if (!logging.empty())
        ShowControlBar(&m_wndCaptureBar, std::atoi(logging.c_str()) > 0, FALSE);
    // The application's main window is set only once every bar has been created without error.
    if (AfxGetApp())
        AfxGetApp()->m_pMainWnd = this;
    return 0;
}

void CMainFrame::SetMainToolBarButtons() {
    if (m_dwUserLevel & 1)
        m_wndToolBar.SetButtons(kRestrictedButtons, sizeof kRestrictedButtons / sizeof kRestrictedButtons[0]);
    else
        m_wndToolBar.SetButtons(kFullButtons, sizeof kFullButtons / sizeof kFullButtons[0]);
    // The bitmap is chosen by the same bit as the button list, so the two always change together.
    m_wndToolBar.LoadBitmap((m_dwUserLevel & 1) ? IDR_RESTRICTED : IDR_MAINFRAME);
}

void CMainFrame::ActivateFrame(int showCommand) {
    CZnltermApp* app = GetTerminalApp();
    // Uses the same test as OnCreate, so a later activation does not show a frame that started
    // hidden.
    if (app && (app->m_CommandLine.m_bSilent || app->m_CommandLine.m_bStealth || app->m_bStartingEmbedded))
        showCommand = SW_HIDE;
    CFrameWnd::ActivateFrame(showCommand);
}

// Builds the title from the custom caption or the default title. For example, with the default
// title "T", document title "Host" and both FWS_ADDTOTITLE and FWS_PREFIXTITLE set, the result is
// "Host - T". Without the prefix flag it is "T - Host", and an empty document title leaves "T".
void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    CZnltermDoc* document = GetSessionDocument();
    CString title = document ? document->m_Session.customCaption : CString();
    if (title.empty())
        title = GetDefaultTitle();
    if (document && (document->m_Session.titleOptions & FWS_ADDTOTITLE) && addToTitle) {
        const CString name = document->GetTitle();
        if (!name.empty())
            title = (document->m_Session.titleOptions & FWS_PREFIXTITLE) ? name + " - " + title
                                                                         : title + " - " + name;
    }
    SetWindowText(title);
}

void CMainFrame::ShowLearnBar() {
    // The check lets this be called before the bar is created or after it is destroyed.
    if (m_wndLearnBar.GetSafeHwnd())
        ShowControlBar(&m_wndLearnBar, TRUE, FALSE);
}

void CMainFrame::HideLearnBar() {
    if (m_wndLearnBar.GetSafeHwnd())
        ShowControlBar(&m_wndLearnBar, FALSE, FALSE);
}

void CMainFrame::ShowStandardBars() {
    CZnltermDoc* document = GetSessionDocument();
    if (!document)
        return;
    // The session's flags decide these two bars; with no document nothing changes.
    ShowControlBar(&m_wndStatusBar, document->m_Session.statusBarShown != 0, FALSE);
    ShowControlBar(&m_wndToolBar, document->m_Session.toolbarShown != 0, FALSE);
}

void CMainFrame::HideMainToolBar() {
    if (m_wndToolBar.GetSafeHwnd())
        ShowControlBar(&m_wndToolBar, FALSE, FALSE);
}

void CMainFrame::SetTitleBarShown(BOOL shown) {
    // Only records the flag; ApplyTitleBarStyle has to be called to change the frame.
    m_bTitleBarShown = shown;
}

void CMainFrame::ApplyTitleBarStyle() {
    // SWP_FRAMECHANGED makes the window recalculate its non-client area, so the caption appears or
    // goes at once.
    if (m_bTitleBarShown)
        ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
    else
        ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
}

void CMainFrame::ReloadToolBarAndMenu() {
    // The user's setting with the application's additions: a read-only or remote-controlled session is
    // restricted.
    m_dwUserLevel = ReadUserLevel() | CZnltermDoc::GetApplicationUserLevel();
    SetMainToolBarButtons();
    // The frame's menu (its own or one loaded here) makes way, or the new one could not be attached.
    m_menu.DestroyMenu();
    const CZnltermApp* app = GetTerminalApp();
    // An instance serving a container takes the embedded menu whatever its level; otherwise bit 1
    // picks the restricted menu.
    m_menu.LoadMenu(app && app->IsServingContainer() ? IDR_SRVR_EMBEDDED
                    : (m_dwUserLevel & 1)            ? IDR_RESTRICTED
                                                     : IDR_MAINFRAME);
    SetMenu(&m_menu);
    m_bOwnMenu = TRUE;
    // The toolbar's button set and the menu may both have changed size, so the bars are laid out
    // again.
    RecalcLayout();
}

BOOL CMainFrame::IsFullScreen() const {
    return g_fullScreen.on;
}

void CMainFrame::OnClose() {
    // (A close that comes while a box, a menu or a wait is up never gets here: the window system ends the
    // program as a stop from outside does, or, for the person's own close, carries it out once they have
    // returned.)
    // A terminate request (the desktop session ending, a stop from outside) ends the session now rather
    // than after the host: a person at the window is still asked about unsaved work and may keep it.
    const bool terminating = qrt::ui::TakeTerminateRequest();
    // Nothing holds a terminate request up where nobody is at the window to answer.
    const bool mayHold = !terminating || (IsWindowVisible() && AfxOleGetUserCtrl());
    CZnltermDoc* document = GetSessionDocument();
    // A client's close that was left to the person (CZnltermDoc::GetCloseHold).
    const CZnltermDoc::ClientClose asked =
        document ? document->TakeClientCloseToAsk() : CZnltermDoc::ClientClose::None;
    // A terminate request is not refused by the rules editor working on the session's rules: the editor
    // ends first and what it saves comes into the session.
    if (terminating && document && !document->GetRulesEditorFile().empty())
        document->EndRulesEditor();
    // What holds the close (an object active in place saves on its way out first, so that the question
    // to save the session knows of its change).
    const CZnltermDoc::CloseHold hold = document ? document->GetCloseHold() : CZnltermDoc::CloseHold::None;
    if (!terminating && hold == CZnltermDoc::CloseHold::RulesEditor) {
        document->CanCloseFrame(this); // the person is told to close the editor first
        return;
    }
    // A terminate request ends the transfer with the connection.
    if (!terminating && hold == CZnltermDoc::CloseHold::HostTransfer) {
        AfxMessageBox(LoadResourceString(nullptr, IDS_RESET_CONNECTION).c_str(), MB_OK);
        return;
    }
    // The question about unsaved work, which the closure options otherwise leave until the host has gone.
    // A client's close asks it before anything reaches the host: a close the person refuses sends nothing.
    const bool askFirst = terminating ? mayHold : asked != CZnltermDoc::ClientClose::None;
    // Once the person agrees, the modified flag is cleared so the same question is not asked again
    // later in the close.
    if (askFirst && document) {
        if (!document->CanCloseFrame(this))
            return;
        // The user's answer stands: nothing of the changes is kept unasked at the end.
        document->SetModifiedFlag(FALSE);
        if (asked == CZnltermDoc::ClientClose::Quit)
            document->SetQuitByAutomation(TRUE);
    }
    CZnltermApp* app = GetTerminalApp();
    if (app) {
        app->m_bClosing = TRUE;
        // For a terminate request that nobody can answer, this is FALSE.
        app->m_bMayAskAtClose = mayHold ? TRUE : FALSE;
    }
    // The learn bar is hidden before SaveBarState, so the stored layout never has it shown.
    HideLearnBar();
    if (!(app && app->m_bEmbedded)) {
        SaveConfigToolBarPlacement();
        SaveBarState(kBarSection);
        HideConfigToolBarInStoredLayout();
    }
    if (document) {
        // mayHold is passed so the capture stop knows whether someone can be asked.
        document->StopCaptureIfActive(mayHold);
        if (terminating) {
            if (app)
                app->CloseSessionForTermination();
            // A terminate request destroys the window directly and never reaches the closure
            // sequence or CFrameWnd::OnClose.
            DestroyWindow();
            return;
        }
        // The host is expected to end the connection; the closure options then close the window. A close
        // after the host was sent the sequence and has not ended goes on without it.
        CClosureInfo* closure = document->GetClosureInfo();
        // When the sequence is sent, the close stops here and the window stays open until the host
        // reacts.
        if (closure && closure->GetSendSequence() && AfxOleGetUserCtrl() && !document->IsQuitByAutomation() &&
            document->SendClosureSequence())
            return;
    }
    CFrameWnd::OnClose();
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
    CFrameWnd::OnSize(type, cx, cy);
    // Type 0 is SIZE_RESTORED. Since the title-bar item is enabled only while maximised, restoring
    // a window whose title bar was hidden toggles it back on.
    if (type == 0 && !m_bTitleBarShown && !g_fullScreen.on)
        OnShowWindowTitle();
}

void CMainFrame::OnToggleBar(UINT id) {
    CZnltermDoc* document = GetSessionDocument();
    CControlBar* bar = GetControlBar(id);
    if (!bar)
        return;
    // Without a document, the bar's own visibility is inverted.
    BOOL show = !bar->IsVisible();
    if (document) {
        // Every ID in the range other than ID_BAR_MAIN uses the status-bar flag. The session flag
        // is toggled and decides visibility, so it stays the value saved with the session.
        DWORD& flag =
            id == ID_BAR_MAIN ? document->m_Session.toolbarShown : document->m_Session.statusBarShown;
        flag = !flag;
        show = flag != 0;
    }
    ShowControlBar(bar, show, FALSE);
}

void CMainFrame::OnUpdateToggleBar(CCmdUI* ui) {
    CControlBar* bar = GetControlBar(ui->m_nID);
    const BOOL visible = bar && bar->IsVisible();
    if (CZnltermDoc* document = GetSessionDocument()) {
        DWORD& flag =
            ui->m_nID == ID_BAR_MAIN ? document->m_Session.toolbarShown : document->m_Session.statusBarShown;
        // The flag is brought in line with the bar's real visibility each time the item's state is
        // updated.
        if ((flag != 0) != (visible != 0))
            flag = visible;
    }
    ui->SetCheck(visible);
}

void CMainFrame::OnToggleOptionalBar(UINT id) {
    // If the cell-properties bar was never created, its command does nothing here, and its item is
    // greyed in OnUpdateOptionalBar.
    if (id == ID_VIEW_CHARACTER_PROPERTIES_BAR && m_pCellPropertiesBar) {
        ShowControlBar(m_pCellPropertiesBar.get(), !m_pCellPropertiesBar->IsVisible(), FALSE);
        return;
    }
    if (id == ID_VIEW_COLOUR_INTENSITY_BAR) {
        ShowControlBar(&m_wndBrightnessBar, !m_wndBrightnessBar.IsVisible(), FALSE);
        return;
    }
    if (id != ID_VIEW_CAPTURE_BAR)
        return;
    ShowControlBar(&m_wndCaptureBar, !m_wndCaptureBar.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateOptionalBar(CCmdUI* ui) {
    if (ui->m_nID == ID_VIEW_CHARACTER_PROPERTIES_BAR && m_pCellPropertiesBar) {
        ui->SetCheck(m_pCellPropertiesBar->IsVisible());
        return;
    }
    if (ui->m_nID == ID_VIEW_COLOUR_INTENSITY_BAR) {
        ui->SetCheck(m_wndBrightnessBar.IsVisible());
        return;
    }
    if (ui->m_nID != ID_VIEW_CAPTURE_BAR) {
        ui->Enable(FALSE);
        return;
    }
    // Bit 2 of the user level greys the capture bar item but does not hide a capture bar that is
    // already shown.
    if (m_dwUserLevel & 2) {
        ui->Enable(FALSE);
        return;
    }
    ui->SetCheck(m_wndCaptureBar.IsVisible());
}

void CMainFrame::OnFullScreen() {
    // The window is hidden while the menu, the caption and the bars change, and is shown again by
    // the final ShowWindow of either branch.
    ShowWindow(SW_HIDE);
    CZnltermDoc* document = GetSessionDocument();
    if (!g_fullScreen.on) {
        g_fullScreen.on = TRUE;
        g_fullScreen.wasMaximised = IsZoomed();
        SetMenu(nullptr);
        ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
        g_fullScreen.statusBarWasShown = m_wndStatusBar.IsVisible();
        if (g_fullScreen.statusBarWasShown) {
            // The session's flag is cleared too, so OnUpdateToggleBar and ShowStandardBars agree
            // with the hidden bar.
            if (document)
                document->m_Session.statusBarShown = 0;
            ShowControlBar(&m_wndStatusBar, FALSE, FALSE);
        }
        ShowControlBar(&m_wndToolBar, FALSE, FALSE);
        ShowWindow(SW_MAXIMIZE);
    } else {
        g_fullScreen.on = FALSE;
        ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
        SetMenu(&m_menu);
        if (g_fullScreen.statusBarWasShown) {
            if (document)
                document->m_Session.statusBarShown = 1;
            ShowControlBar(&m_wndStatusBar, TRUE, FALSE);
        }
        // The toolbar is shown on leaving in every case, even if it was hidden before full screen
        // began. The status bar comes back only if it was shown.
        ShowControlBar(&m_wndToolBar, TRUE, FALSE);
        // Restoring first and then maximising brings back a window that was maximised before full
        // screen.
        ShowWindow(SW_RESTORE);
        if (g_fullScreen.wasMaximised)
            ShowWindow(SW_MAXIMIZE);
        RecalcLayout();
    }
}

void CMainFrame::OnUpdateFullScreen(CCmdUI* ui) {
    ui->SetCheck(g_fullScreen.on);
}

void CMainFrame::OnShowWindowTitle() {
    m_bTitleBarShown = !m_bTitleBarShown;
    // The choice is stored in the session as well as in the frame.
    if (CZnltermDoc* document = GetSessionDocument())
        document->m_Session.showWindowTitle = m_bTitleBarShown;
    ApplyTitleBarStyle();
}

void CMainFrame::OnUpdateShowWindowTitle(CCmdUI* ui) {
    // The title bar can be hidden only while maximised; OnSize brings it back on restore.
    ui->Enable(IsZoomed());
    ui->SetCheck(m_bTitleBarShown);
}

void CMainFrame::OnUpdateTerminalPane(CCmdUI* ui) {
    CString emulator;
    if (CZnltermDoc* document = GetSessionDocument()) {
        CTerminalSettings settings;
        document->GetTerminalSettings(settings);
        emulator = settings.GetEmulatorName();
    }
    // With no document or no emulator name, the pane is greyed and keeps its old text.
    ui->Enable(!emulator.empty());
    if (!emulator.empty())
        ui->SetText(emulator.c_str());
}

// Returns TRUE only while connected with closure options that ask for a sequence to be sent but
// have an empty real sequence.
BOOL CMainFrame::ClosureBlocksFileCommands() {
    CZnltermDoc* document = GetSessionDocument();
    if (!document || !document->IsConnected())
        return FALSE;
    CClosureInfo* closure = document->GetClosureInfo();
    return closure && closure->GetSendSequence() && closure->GetRealSequence().empty();
}

void CMainFrame::OnUpdateFileNew(CCmdUI* ui) {
    // New is also unavailable at the restricted level; Open and Exit share OnUpdateFileOpen and
    // are blocked only by the closure test.
    ui->Enable(!(m_dwUserLevel & 1) && !ClosureBlocksFileCommands());
}

void CMainFrame::OnUpdateFileOpen(CCmdUI* ui) {
    ui->Enable(!ClosureBlocksFileCommands());
}

LRESULT CMainFrame::OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam) {
    // Help is the popup at position 6 of the full menu; the restricted menu has no such popup.
    CMenu* bar = GetMenu();
    CMenu* help = bar && bar->GetMenuItemCount() > 6 ? bar->GetSubMenu(6) : nullptr;
    if (help && help->GetSafeHmenu() == reinterpret_cast<HMENU>(wParam)) {
        CZnltermDoc* document = GetSessionDocument();
        const bool wanted = document && !document->GetHelpSequence().empty();
        // GetMenuState returns -1 for an item that is not in the menu.
        const bool present =
            help->GetMenuState(ID_REMOTE_APPLICATION_HELP, MF_BYCOMMAND) != static_cast<UINT>(-1);
        if (wanted && !present) {
            help->InsertMenu(3, MF_BYPOSITION | MF_STRING, ID_REMOTE_APPLICATION_HELP,
                             LoadResourceString(nullptr, IDS_REMOTE_APPLICATION_HELP).c_str());
            // The separator goes below the inserted item. That is why removal takes position 4
            // before 3: removing 3 first would shift the separator up.
            help->InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR);
        } else if (!wanted && present) {
            help->RemoveMenu(4, MF_BYPOSITION);
            help->RemoveMenu(3, MF_BYPOSITION);
        }
    }
    return CFrameWnd::OnInitMenuPopupMessage(wParam, lParam);
}

LRESULT CMainFrame::OnWindowPosChangedMessage(WPARAM, LPARAM) {
    // The default handling runs first, so the views get their hint after the window has moved.
    const LRESULT result = Default();
    if (CZnltermDoc* document = GetSessionDocument())
        document->UpdateAllViews(nullptr, CZnltermView::kHintFrameClosing, nullptr);
    return result;
}

LRESULT CMainFrame::OnSettingChange(WPARAM, LPARAM) {
    // The default handling runs before the user level is refreshed.
    Default();
    if (CZnltermApp* app = GetTerminalApp())
        app->RefreshUserLevel();
    return 0;
}

// The session's connect commands, for as long as the document does not take them itself (command
// routing offers them to the document first).
void CMainFrame::OnStartupCommand() {
    CZnltermDoc* document = GetSessionDocument();
    if (document && document->GetStartupOption() == CZnltermDoc::kStartupAutoConnect)
        OnConnect();
}

void CMainFrame::OnConnect() {
    CZnltermDoc* document = GetSessionDocument();
    // Returns silently when there is no session, when it is already connected, or when
    // ConnectSession fails.
    if (!document || document->IsConnected() || !document->ConnectSession())
        return;
    // Only a successful connect notifies the views and moves focus to the active view.
    document->UpdateAllViews(nullptr, CZnltermView::kHintSettingsChanged, nullptr);
    if (CView* view = GetActiveView())
        view->SetFocus();
}

void CMainFrame::OnUpdateConnect(CCmdUI* ui) {
    CZnltermDoc* document = GetSessionDocument();
    ui->Enable(document && !document->IsConnected());
}

void CMainFrame::OnDisconnect() {
    if (CZnltermDoc* document = GetSessionDocument())
        document->OnDisconnectCommand();
}

void CMainFrame::OnOptionsCommand(UINT id) {
    // The application pages are installed before each options command runs.
    qrt::term::appearance::InstallApplicationPages();
    qrt::term::options::RunOptionsCommand(GetSessionDocument(), this, id);
}

void CMainFrame::OnAppearanceCommand(UINT id) {
    qrt::term::appearance::RunAppearanceCommand(GetSessionDocument(), this, id);
}

void CMainFrame::OnUpdateFaceLiftingWizard(CCmdUI* ui) {
    // The wizard's rules would fight a rule mark-up in progress.
    CZnltermDoc* document = GetSessionDocument();
    ui->Enable(document && document->GetScreenRules().GetMarkupState() == 0);
}

void CMainFrame::OnUpdateKeyboardProperties(CCmdUI* ui) {
    CZnltermDoc* document = GetSessionDocument();
    ui->Enable(document && document->IsKeyMapProgramAvailable());
}

void CMainFrame::OnUpdateDisconnect(CCmdUI* ui) {
    CZnltermDoc* document = GetSessionDocument();
    ui->Enable(document && document->CanDisconnect());
}

// This message is accepted and answered with 0 without any other effect.
LRESULT CMainFrame::OnIconStatus(WPARAM, LPARAM) {
    return 0;
}

// Always answers 1.
LRESULT CMainFrame::OnParseDetails(WPARAM, LPARAM) {
    return 1;
}

LRESULT CMainFrame::OnIconDragDrop(WPARAM wParam, LPARAM) {
    // The frame stops accepting dropped files after kDragEntered and accepts them again after
    // kDragLeft; any other wParam changes nothing.
    if (wParam == TerminalMessages::kDragEntered)
        DragAcceptFiles(FALSE);
    else if (wParam == TerminalMessages::kDragLeft)
        DragAcceptFiles(TRUE);
    return 0;
}

LRESULT CMainFrame::OnRulesAgentParent(WPARAM, LPARAM lParam) {
    // The rules-editor link of the session records the editor's window; without one nothing changes.
    if (CZnltermDoc* document = GetSessionDocument())
        document->OnRulesEditorWindow(reinterpret_cast<HWND>(lParam));
    return 0;
}
