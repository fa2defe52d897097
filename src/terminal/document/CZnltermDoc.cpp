// The session document's life: construction, new and opened sessions, the objects a session is built
// from, and the views' updates.
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/document/ISessionFrameHost.h"

#include <cstring>
#include <utility>

#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTerminal.h"
#include "engine/CTEPrinter.h"
#include "engine/CTeData.h"
#include "engine/TeDefs.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/HostNames.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/WriteBehind.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Icons.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TerminationRequest.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/rules/CRulesEditorLink.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/IScriptSession.h"
#include "utils/CMenuCustomData.h"
#include "utils/DataFolders.h"
#include "utils/IconFromFile.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term;

IMPLEMENT_DYNCREATE(CZnltermDoc, CDocument)

BEGIN_MESSAGE_MAP(CZnltermDoc, CDocument)
ON_COMMAND(CZnltermDoc::kCommandResetTerminal, OnResetTerminal)
ON_COMMAND(CZnltermDoc::kCommandComponents, OnComponents)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandResetTerminal, OnUpdateResetTerminal)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandStartHostSupport, OnUpdateStartHostSupport)
ON_COMMAND(CZnltermDoc::kCommandStartCapture, OnStartCapture)
ON_COMMAND(CZnltermDoc::kCommandStopCapture, OnStopCapture)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandStartCapture, OnUpdateStartCapture)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandStopCapture, OnUpdateStopCapture)
ON_COMMAND(CZnltermDoc::kCommandSendBreak, OnSendBreak)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandSendBreak, OnUpdateSendBreak)
ON_COMMAND(CZnltermDoc::kCommandRemoteApplicationHelp, OnRemoteApplicationHelp)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandRemoteApplicationHelp, OnUpdateConnected)
ON_COMMAND_RANGE(CZnltermDoc::kCommandSendUserName, CZnltermDoc::kCommandSendTerminalType, OnSendLearnValue)
ON_COMMAND_RANGE(CZnltermDoc::kCommandSendReturn, CZnltermDoc::kCommandSendReturn, OnSendLearnValue)
ON_UPDATE_COMMAND_UI_RANGE(CZnltermDoc::kCommandSendUserName, CZnltermDoc::kCommandSendTerminalType,
                           OnUpdateSendLearnValue)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandSendReturn, OnUpdateSendLearnValue)
ON_COMMAND(CZnltermDoc::kCommandResetCommunications, OnResetCommunications)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandResetCommunications, OnUpdateResetCommunications)
ON_COMMAND(CZnltermDoc::kCommandEditScriptFile, OnEditScriptFile)
ON_COMMAND(CZnltermDoc::kCommandStartup, OnStartupCommand)
ON_COMMAND(CZnltermDoc::kCommandRulesEditor, OnRulesEditor)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandRulesEditor, OnUpdateRulesEditor)
ON_COMMAND(CZnltermDoc::kCommandRuleMarkup, ToggleRuleMarkup)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandRuleMarkup, OnUpdateRuleMarkup)
ON_COMMAND(CZnltermDoc::kCommandRuleMarkupBar, ToggleRuleMarkup)
ON_COMMAND(CZnltermDoc::kCommandRuleSwitches, ToggleSwitches)
ON_COMMAND(CZnltermDoc::kCommandDefaultAppearances, OnConfigureDefaultAppearances)
ON_COMMAND(CZnltermDoc::kCommandLearnScript, OnLearnScript)
ON_COMMAND(CZnltermDoc::kCommandStopLearning, OnStopLearning)
ON_COMMAND(CZnltermDoc::kCommandPlayScript, OnPlayScriptFile)
ON_COMMAND(CZnltermDoc::kCommandStopPlayingScript, OnStopPlayingScript)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandLearnScript, OnUpdateLearnScript)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandStopLearning, OnUpdateStopLearning)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandPlayScript, OnUpdateLearnScript)
ON_UPDATE_COMMAND_UI(CZnltermDoc::kCommandStopPlayingScript, OnUpdateStopPlayingScript)
END_MESSAGE_MAP()

namespace {

constexpr int kPopupMenuFirstCommand = 33000;
constexpr int kToolbarFirstCommand = 34050;
constexpr int kMenuCommandCount = 1000;

std::unique_ptr<CMenuCustomData> NewMenu(int kind, int firstCommand) {
    auto menu = std::make_unique<CMenuCustomData>();
    menu->SetKind(kind);
    menu->SetBaseCommandID(firstCommand);
    menu->SetEntryLimit(kMenuCommandCount);
    return menu;
}

} // namespace

namespace {
SessionWatcherFactory& WatcherFactory() {
    static SessionWatcherFactory factory;
    return factory;
}
} // namespace

SessionWatcherFactory CZnltermDoc::SetSessionWatcherFactory(SessionWatcherFactory factory) {
    return std::exchange(WatcherFactory(), std::move(factory));
}

CZnltermDoc::CZnltermDoc()
    : m_pTerminalSettings(std::make_unique<CTerminalSettings>()),
      m_pSessionRules(std::make_unique<CParseDetails>()), m_pSystemRules(std::make_unique<CParseDetails>()),
      m_pPopupMenu(NewMenu(CMenuCustomData::kindPopupMenu, kPopupMenuFirstCommand)),
      m_pToolbar(NewMenu(CMenuCustomData::kindToolbar, kToolbarFirstCommand)),
      m_pCapturePrinter(std::make_unique<CTEPrinter>()) {
    WINDOWPLACEMENT placement;
    std::memcpy(m_Session.placement.data(), &placement, sizeof placement);
    m_pSystemRules->ReadSystemWideFile();
    ResetSessionRules();
    ReadGlobalColours(m_Session);
    m_pRulesSession = std::make_unique<RulesSession>(*this);
    m_pScreenRules = std::make_unique<qrt::term::CScreenRules>(*m_pRulesSession);
    // Received blocks come to this window when no view takes them itself.
    m_hReaderWindow = qrt::NewWindowHandle();
    qrt::RegisterMessageTarget(m_hReaderWindow, GetCurrentThreadId(),
                               [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                   if (message == GetReadThreadMessage()) {
                                       // A block held back comes here again when it is let go.
                                       if (wParam == 1 && lParam && !IsReaderHeld()) {
                                           CReceivedBlockHint received;
                                           received.block = lParam;
                                           UpdateAllViews(nullptr, kHintReceivedBlock, &received);
                                       }
                                       return OnReadThreadMessage(wParam, lParam);
                                   }
                                   if (message == GetCaptureNoticeMessage())
                                       ShowCaptureNotice();
                                   return 0;
                               });
    if (const SessionWatcherFactory& factory = WatcherFactory())
        m_pSessionWatcher = factory(*this);
    ReadXClientDefaults(m_Session.xClientPrefix, m_Session.xClientSuffix);
    m_bKeyMapProgramAvailable =
        IsComponentDisabled(QRT_COMPONENT_KEYMAPED, 0) != 1 && IsAppRegistered("QRTKMAP.EXE");
    m_bRulesEditorAvailable =
        IsComponentDisabled(QRT_COMPONENT_RULED, 0) != 1 && IsAppRegistered("qrtruled.exe");
}

CZnltermDoc::~CZnltermDoc() {
    m_pSessionWatcher.reset();
    // A script lives no longer than the session it reads.
    m_pScriptEngine.reset();
    if (m_heldBlock)
        CReadThread::FreeBlock(m_heldBlock);
    // The connection closes first, so a reader inside a read is let go at once.
    if (m_pTeData && m_pTeData->GetConnection())
        m_pTeData->CloseConnection();
    EndReadThread();
    // Blocks still queued for the reader window are freed, not dropped.
    MSG msg;
    const UINT message = GetReadThreadMessage();
    while (PeekMessage(&msg, m_hReaderWindow, message, message, PM_REMOVE)) {
        // A filtered peek still takes the program's quit request: it goes back for the message loop.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.wParam == 1 && msg.lParam)
            CReadThread::FreeBlock(msg.lParam);
    }
    qrt::UnregisterMessageTarget(m_hReaderWindow);
    m_pCaptureBehind.reset();
    if (m_pCaptureFile)
        m_pCaptureFile->Close();
}

void CZnltermDoc::EndScriptAtStop() {
    if (!m_pScriptEngine)
        return;
    // Before the host hears of the end: a recording would take the closure sequence in, and a script
    // would go on answering the host.
    if (m_pScriptEngine->IsLearning())
        m_pScriptEngine->KeepRecordingAtStop();
    else
        m_pScriptEngine->StopPlaying();
    DeleteScriptEngine();
}

BOOL CZnltermDoc::CheckCanReplaceSession() {
    if (m_pRulesEditor) {
        // The editor still works on this session's rules.
        TellRulesEditorOpen();
        return FALSE;
    }
    if (!IsConnected())
        return TRUE;
    if (m_pClosureInfo && m_pClosureInfo->GetSendSequence()) {
        AfxMessageBox(DocumentText(IDS_DISCONNECT_FIRST), MB_OK);
        return FALSE;
    }
    const bool yes = AfxMessageBox(DocumentText(IDS_CONFIRM_CLOSE_CONNECTION), MB_YESNO) == IDYES;
    // A box that the program's end closed gives its default, Yes, with nobody's word: the session stays.
    return yes && !qrt::ui::IsProgramEnding();
}

BOOL CZnltermDoc::OnNewDocument() {
    const CString previousPath = m_strPathName;
    m_strPathName.clear();
    if (!CheckCanReplaceSession()) {
        // The session stays: its name and title come back in place of the new session's.
        m_strPathName = previousPath;
        if (!m_strSavedTitle.empty())
            SetTitle(m_strSavedTitle.c_str());
        return FALSE;
    }
    if (!CDocument::OnNewDocument())
        return FALSE;
    ResetSessionValues();
    m_pClosureInfo.reset();
    m_dwFileVersion = kFileVersion;
    CTeData::SetDocumentVersion(kFileVersion);
    m_pTerminalSettings = std::make_unique<CTerminalSettings>();
    CreateSessionObjects();
    ApplyNewSessionValues();
    m_bReadOnly = FALSE;
    RefreshTitleAndIcon(TRUE);
    if (auto* host = GetConfigToolbarHost())
        host->RecreateConfigToolBar(this, FALSE);
    return TRUE;
}

void CZnltermDoc::ResetSessionValues() {
    // A new session starts from every stored value's default, not from those of the session it replaces:
    // its start-up script, its window, its capture and what its host may ask of this computer would
    // otherwise be saved into the new session's file. The window's bars and title stay as they are shown;
    // the X client defaults and the global colours were read when the document was emptied.
    SessionValues fresh;
    fresh.statusBarShown = m_Session.statusBarShown;
    fresh.toolbarShown = m_Session.toolbarShown;
    fresh.showWindowTitle = m_Session.showWindowTitle;
    fresh.xClientPrefix = m_Session.xClientPrefix;
    fresh.xClientSuffix = m_Session.xClientSuffix;
    fresh.brightness = m_Session.brightness;
    fresh.contrast = m_Session.contrast;
    fresh.colourRestricted = m_Session.colourRestricted;
    m_Session = fresh;
    m_pCapturePrinter->m_strPrinterName.clear();
    m_pCapturePrinter->m_bRawMode = 0;
    m_pCapturePrinter->SetFontBlock(nullptr);
}

void CZnltermDoc::ApplyNewSessionValues() {
    m_Session.imageSupport = 1;
    m_Session.immediateUpdate = 0;
    m_Session.readBufferSize = kDefaultReadBufferSize;
    m_Session.suspendWhenInactive = 0;
    m_Session.remoteCommand.clear();
    m_strHelpSequence.clear();
    m_pTerminalSettings->SetIfFileEmbedded(TRUE);
    m_pTerminalSettings->SetFileName("");
    m_Session.mergeBorders = 0;
    m_bReceiving = FALSE;
    m_Session.configToolbarShown = 0;
    m_Session.configToolbarReserved = 0;
    m_Session.titleOptions = 0xC000;
    m_Session.iconFile.clear();
    m_Session.customCaption.clear();
}

namespace {

BOOL g_programEmbedded = FALSE;

} // namespace

void CZnltermDoc::SetProgramEmbedded(BOOL embedded) {
    g_programEmbedded = embedded;
}

BOOL CZnltermDoc::IsProgramEmbedded() {
    return g_programEmbedded;
}

CZnltermDoc::QuietStart& CZnltermDoc::GetQuietStart() {
    static QuietStart quiet;
    return quiet;
}

BOOL CZnltermDoc::TakeStartupPending() {
    const BOOL pending = m_bStartupPending;
    m_bStartupPending = FALSE;
    return pending;
}

void CZnltermDoc::PostStartupCommand() {
    if (GetKeyState(VK_SHIFT) < 0)
        return;
    // A container or client decides when the session shows; until then it does not connect.
    if (g_programEmbedded && !m_bOpenedByAutomation) {
        m_bStartupPending = TRUE;
        return;
    }
    if (CWnd* main = AfxGetMainWnd())
        if (main->m_hWnd)
            PostMessage(main->m_hWnd, WM_COMMAND, kCommandStartup, 0);
}

namespace {
DWORD g_applicationUserLevel = 0;
} // namespace

DWORD CZnltermDoc::GetApplicationUserLevel() {
    return g_applicationUserLevel;
}

void CZnltermDoc::SetApplicationUserLevel(DWORD level) {
    g_applicationUserLevel = level;
}

void CZnltermDoc::ReadXClientDefaults(CString& prefix, CString& suffix) {
    prefix.clear();
    suffix.clear();
    if (!IsXInstalled())
        return;
    // The installation's defaults, written there the first time so that an administrator can change them.
    constexpr const char* kKey = "Common\\Emulators";
    if (!GetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Prefix", REG_SZ + REG_CSTRING, &prefix, 0, 1) ||
        prefix.empty()) {
        prefix = "(nohup";
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Prefix", REG_SZ + REG_CSTRING, &prefix, 0, 1);
    }
    if (!GetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Suffix", REG_SZ + REG_CSTRING, &suffix, 0, 1) ||
        suffix.empty()) {
        CString address = "put ip address here";
        char name[256] = {};
        HostNameEntry entry;
        if (gethostname(name, sizeof name) == 0 && LookUpHostName(name, &entry) && !entry.addresses.empty())
            address = entry.addresses.front();
        suffix = "-display " + address + ":0 &);sleep 5;exit";
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Suffix", REG_SZ + REG_CSTRING, &suffix, 0, 1);
    }
}

void CZnltermDoc::DeleteContents() {
    CloseRulesEditor();
    // The session's capture ends with it: the captured data is delivered, not left behind.
    StopCaptureIfActive();
    m_embeddedItems.clear();
    m_pScriptEngine.reset();
    if (m_pTeData) {
        CloseConnection(TRUE);
        m_pTerminalSettings->SetTeData(nullptr);
        m_pTeData.reset();
    }
    m_pLoadedSettings.reset();
    m_pConnectInfo.reset();
    m_pClosureInfo.reset();
    m_pKeyMap.reset();
    m_pPopupMenu = NewMenu(CMenuCustomData::kindPopupMenu, kPopupMenuFirstCommand);
    m_pToolbar = NewMenu(CMenuCustomData::kindToolbar, kToolbarFirstCommand);
    ResetRulePageMenus();
    // The next session starts from no rules of its own: the old session's, or its rules file, must not
    // become the new session's.
    ResetSessionRules();
    m_Session.runAsXClient = 0;
    ReadXClientDefaults(m_Session.xClientPrefix, m_Session.xClientSuffix);
    ReadGlobalColours(m_Session);
    ShowSessionColours();
    CDocument::DeleteContents();
}

std::unique_ptr<CParseDetails> CZnltermDoc::NewSessionRules() {
    auto rules = std::make_unique<CParseDetails>();
    rules->ClearRules();
    rules->SetToSystemWide(FALSE);
    rules->SetIfFilename(FALSE);
    rules->SetFilename("");
    rules->SetIfActiveChecking(TRUE);
    rules->SetIfAddSystemAdvanced(TRUE);
    return rules;
}

void CZnltermDoc::ResetSessionRules() {
    m_pLastAppliedPage = nullptr;
    m_pSessionRules = NewSessionRules();
    m_pSessionRules->CombineSystemWideRules(m_pSystemRules.get());
    if (m_pScreenRules)
        m_pScreenRules->Restart();
}

void CZnltermDoc::ReadGlobalColours(SessionValues& values) {
    // The user's "Save as Global" values of the Color Intensity page, in per cent.
    constexpr const char* kKey = "Common\\Emulators";
    const auto read = [&](const char* name, DWORD fallback) {
        DWORD value = fallback;
        if (!GetRegValue(HKEY_CURRENT_USER, kKey, name, REG_DWORD, &value, sizeof value, 1))
            value = fallback;
        return value;
    };
    values.brightness = read("Global Color Brightness", 50) / 100.0;
    values.contrast = read("Global Color Contrast", 80) / 100.0;
    values.colourRestricted = read("Global Color Restricted", 1);
}

void CZnltermDoc::ShowSessionColours() {
    if (auto* host = dynamic_cast<ISessionFrameHost*>(AfxGetMainWnd()))
        host->ShowSessionColours(*this);
}

void CZnltermDoc::ApplyHostRequestSettings() {
    if (!m_pTeData)
        return;
    m_pTeData->m_strHostURLSchemes = m_Session.hostUrlSchemes;
    m_pTeData->m_bHostMayAskAddress = m_Session.hostMayAskAddress ? 1 : 0;
}

void CZnltermDoc::CreateSessionObjects() {
    const SessionKeyMapFactory& keyMaps = GetSessionKeyMapFactory();
    if (!m_pKeyMap && keyMaps.create) {
        m_pKeyMap = keyMaps.create();
        m_bNewKeyMap = TRUE;
    }
    CTeData::SetDocumentVersion(m_dwFileVersion);
    m_pTeData =
        std::make_unique<CTeData>(static_cast<ITeViewUpdates*>(this),
                                  m_pKeyMap ? m_pKeyMap->GetTeKeyMap() : nullptr, m_dwFileVersion, TRUE);
    m_pTeData->SetComms(m_pComms);
    m_pTeData->SetMainWindow(this);
    ChooseDefaultEmulator();

    m_bHostSupportStarted = FALSE;
    if (!m_pConnectInfo)
        m_pConnectInfo = std::make_unique<CConnectInfo>(1, IsHostSupportLibraryPresent());
    if (!m_pClosureInfo)
        m_pClosureInfo = std::make_unique<CClosureInfo>();
    m_bCapturing = FALSE;

    if (m_pLoadedSettings && m_pLoadedSettings->GetReadData()) {
        // The file does not keep these: the values the emulation just set up stay (an AT386 session
        // opened again wraps its cursor as a new one does).
        const int cursorWrap = m_pTeData->m_bCursorWrap;
        const auto shape = m_pTeData->m_nEmulatorShape;
        m_pTeData->CopySettings(m_pLoadedSettings->GetReadData());
        m_pTeData->m_bCursorWrap = cursorWrap;
        m_pTeData->m_nEmulatorShape = shape;
        if (CGenTerminal* emulator = m_pTeData->GetEmulator())
            emulator->UpdateCharacterSetInfo(m_pTeData.get());
        if (m_pTeData->NumberOfPages() > 1)
            m_pTeData->UpdateAllPageSettings();
    }
    m_pLoadedSettings.reset();
    m_pTerminalSettings->SetTeData(m_pTeData.get());
    AttachThinClient();
    ApplyHostRequestSettings();
    // The engine consults them when the host clears characters and lines.
    m_pTeData->StickyFaceLifting = m_pSessionRules->StickyFaceLifting;
    m_pTeData->EngineFaceLiftOption = m_pSessionRules->EngineFaceLiftOption;

    if (m_bNewKeyMap && m_pKeyMap) {
        CString keyboard = m_pKeyMap->GetTermKeyboardTypeName();
        if (keyboard.empty()) {
            CString supported;
            const CString key = "Common\\Emulators\\" + m_pTerminalSettings->GetEmulatorName();
            GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "supported keyboards", REG_SZ + REG_CSTRING,
                        &supported, 0, 1);
            keyboard = supported.substr(0, supported.find(','));
            const auto first = keyboard.find_first_not_of(" \t");
            const auto last = keyboard.find_last_not_of(" \t");
            keyboard = first == CString::npos ? CString() : keyboard.substr(first, last - first + 1);
        }
        m_pKeyMap->OpenDefaults(GetEmulatorDllName(m_pTerminalSettings->GetEmulatorName().c_str()).c_str(),
                                keyboard.c_str());
        m_bNewKeyMap = FALSE;
    }
    UpdateViewPalette();
    SetProtocolFamilyValues();
    // The session's first rule page shows its menus from the start: a rules set that never switches
    // pages would otherwise never show them.
    m_pPopupMenu->SetBaseCommandID(kPopupMenuFirstCommand);
    m_pPopupMenu->SetEntryLimit(kMenuCommandCount);
    m_pToolbar->SetBaseCommandID(kToolbarFirstCommand);
    m_pToolbar->SetEntryLimit(kMenuCommandCount);
    m_pSessionRules->InactivatePages(ACTIVE_STATUS_INACTIVE, -1);
    ApplyRulePageMenus();
}

void CZnltermDoc::UpdateViewPalette() {
    UpdateAllViews(nullptr, kHintSessionColours, nullptr);
}

void CZnltermDoc::SetProtocolFamilyValues() {
    if (!m_pTeData || !m_pConnectInfo)
        return;
    const DWORD type = m_pConnectInfo->GetProtocolType();
    const DWORD family = type & 0xFFFF0000u;
    int transmit = 1;
    int receive = 6;
    if (family == 0x100000)
        transmit = 2;
    else if (family == 0x200000)
        transmit = 3;
    else if (family == 0x400000)
        receive = 4;
    else if (family == 0x800000)
        receive = 5;
    m_pTeData->m_nTransmitNewLineMode = transmit;
    m_pTeData->m_nReceiveNewLineMode = receive;
}

void CZnltermDoc::RefreshTitleAndIcon(BOOL titleSet) {
    if (!titleSet)
        SetTitle(GetTitle().c_str()); // the frames rebuild their titles
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return;
    // The session's icon, else the program's own (resource 128); the window keeps the one it is given.
    constexpr UINT kProgramIcon = 128;
    HICON icon = m_Session.iconFile.empty() ? nullptr : ReadIconFromFile(m_Session.iconFile.c_str());
    if (!icon)
        icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kProgramIcon));
    if (icon)
        main->SetIcon(icon, TRUE);
}

BOOL CZnltermDoc::IsReadOnlySession() const {
    return m_bReadOnly || IsRemoteControlled();
}

BOOL CZnltermDoc::IsRemoteControlled() const {
    if (m_pSessionWatcher && m_pSessionWatcher->HasSessionObject())
        return TRUE;
    return GetThinClientSession() || (m_pTeData && m_pTeData->m_pThinClient);
}

void CZnltermDoc::NotifyDdeIdle() {
    if (m_pSessionWatcher && !GetSuspendDdeUpdates() && GetReportChangesWhenIdle())
        m_pSessionWatcher->OnScreenChangedWhenIdle();
}

BOOL CZnltermDoc::IsHostSupportLibraryPresent() const {
    // The host-support component is not part of this installation.
    return FALSE;
}

void CZnltermDoc::SetClosureInfo(const CClosureInfo* edited) {
    if (edited)
        m_pClosureInfo = std::make_unique<CClosureInfo>(*edited);
}

void CZnltermDoc::GetTerminalSettings(CTerminalSettings& out) const {
    out.Copy(*m_pTerminalSettings);
}

void CZnltermDoc::OnTeUpdate(int hint, const RECT* cells) {
    if (m_pSessionWatcher)
        m_pSessionWatcher->OnSessionHint(hint, cells);
    if (cells) {
        CCellRectHint rect;
        rect.cells = *cells;
        UpdateAllViews(nullptr, hint, &rect);
        return;
    }
    UpdateAllViews(nullptr, hint, nullptr);
}

void CZnltermDoc::ShowMainWindow(ShowCommand command) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return;
    switch (command) {
    case Hide:
        main->ShowWindow(SW_HIDE);
        break;
    case Minimise:
        main->ShowWindow(SW_MINIMIZE);
        break;
    case ShowNormal:
        // A script gives back the window it hid, but not one a client also asked hidden and still keeps.
        if (!main->IsWindowVisible() && m_pSessionWatcher && m_pSessionWatcher->ClientKeepsWindowHidden())
            return;
        main->ShowWindow(SW_SHOWNORMAL);
        break;
    }
    // A window that is shown again may have a person at it: its questions are theirs again, whoever
    // hid it before.
    if (command != Hide)
        AfxOleSetUserCtrl(TRUE);
}

void CZnltermDoc::OnUpdateResetTerminal(CCmdUI* command) {
    command->Enable(IsConnected() &&
                    !IsOptionDisabled(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Emulators",
                                      "DisableTEReset"));
}

void CZnltermDoc::OnUpdateStartHostSupport(CCmdUI* command) {
    command->Enable(FALSE);
}

void CZnltermDoc::OnResetTerminal() {
    if (!m_pTeData || !m_pTeData->GetEmulator())
        return;
    if (AfxMessageBox(DocumentText(IDS_CONFIRM_RESET), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_pTeData->GetEmulator()->ResetTerminal(m_pTeData.get(), 1);
}
