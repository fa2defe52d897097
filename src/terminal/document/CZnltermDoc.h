// The session document of the terminal program: it owns every object of a session (terminal data,
// connection settings, key map, closure options, terminal settings record, rules, menus, capture),
// reads and writes the session file (".zzt"), connects and disconnects, runs the reader thread whose
// blocks it feeds to the emulation, sends keystrokes and text to the host, chooses the emulation and
// captures. The views show what the engine reports through UpdateAllViews hints.
//
// Usage rules:
// - Everything runs on the user-interface thread except the reader thread, which touches only its own
//   shared block (CReadThread.h) and never the document.
// - Received blocks reach the document through its own reader window (GetReaderWindow); a view that
//   receives "WM_READTHREAD" itself passes it on with OnReadThreadMessage.
// - Opening a file reads it completely before anything of the open session changes: a damaged file
//   leaves the session as it was.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ITeMainWindow.h"
#include "engine/ITeViewUpdates.h"
#include "platform/ui/CDocument.h"
#include "rules/RuleTokens.h"
#include "terminal/document/CaptureDeliveries.h"
#include "terminal/document/SessionKeyMap.h"
#include "terminal/rules/IRulesSession.h"

class CClosureInfo;
class CZnltermCntrItem;
class CKeyMapInfo;
class CConnectInfo;
class CMenuCustomData;
class CParseDetails;
class CParsedURL;
namespace qrt::term {
class CRulesEditorLink;
class CScreenRules;
} // namespace qrt::term
namespace qrt::term {
class CReadThread;
}
class CTEPrinter;
class CTeData;
class IThinClientSession;
class CMessageBoxAction;
class CScriptEngine;
class IScriptSession;
class CTerminalSettings;
class CFile;
class FileStream;
class WriteBehind;
class CFont;
class CZnltermDoc;
class ITeComms;
class IConfigToolbarHost;

// What automation and the DDE server follow of a running session (the automation library provides it;
// a document has at most one). Every call comes on the user-interface thread.
class ISessionWatcher {
public:
    virtual ~ISessionWatcher() = default;
    // Before the views see the hint.
    virtual void OnSessionHint(int hint, const RECT* cells) = 0;
    // A received block, after the emulation has drawn it.
    virtual void OnSessionReceived(const char* data, UINT length) = 0;
    virtual void OnSessionConnected() = 0;
    // An open connection is about to close.
    virtual void OnSessionDisconnecting() = 0;
    // The screen may have changed since the DDE clients last heard (the program went idle).
    virtual void OnScreenChangedWhenIdle() {}
    // The "Link" clipboard data naming copied screen cells (right and bottom exclusive); "" for none.
    virtual CString LinkFormatData(const RECT& cells, BOOL block) = 0;
    // A controlling application (organiser) is attached through the control interface.
    virtual BOOL HasOrganiser() const { return FALSE; }
    // A client holds the session's automation object of a program nobody is at (started for automation,
    // or hidden by the client): the session is driven from elsewhere.
    virtual BOOL HasSessionObject() const { return FALSE; }
    // A client that asked for the program's window hidden is still connected: the window stays hidden
    // for it, whoever else lets the window go.
    virtual BOOL ClientKeepsWindowHidden() const { return FALSE; }
    // Hands a text and its URL to the organiser's hot list or briefcase.
    virtual void AddToOrganiser(BOOL briefcase, const CString& text, const CString& url) {
        (void)briefcase, (void)text, (void)url;
    }
};
using SessionWatcherFactory = std::function<std::unique_ptr<ISessionWatcher>(CZnltermDoc& document)>;

// The hint object of TE_HINT_REPAINT_CELLS (and of the document's own cell hints): the cells' rectangle.
class CCellRectHint : public CObject {
public:
    RECT cells{};
};

// The hint object of kHintReceivedBlock: a block the reader received (CReadThread's), before the session
// handles it; a view may take bytes out of it.
class CReceivedBlockHint : public CObject {
public:
    LPARAM block = 0;
};

class CZnltermDoc : public CDocument, public ITeViewUpdates, public ITeMainWindow {
    DECLARE_DYNCREATE(CZnltermDoc)
public:
    static constexpr DWORD kFileVersion = 60100;
    static constexpr DWORD kDefaultReadBufferSize = 2000;
    // Initial application window (session field "initial window").
    enum : DWORD {
        kWindowLastSaved = 2524,
        kWindowNormal = 2525,
        kWindowMinimized = 2526,
        kWindowMaximized = 2527
    };
    enum : DWORD { kStartupNone = 0, kStartupAutoConnect = 1, kStartupAutoReplay = 2 };
    // Capture output: file, printer, ask when capture stops.
    enum : DWORD { kCaptureToFile = 1, kCaptureToPrinter = 2, kCapturePrompt = 3 };
    // Learn kinds of SendToHost.
    enum : int {
        kLearnPlain = 0,
        kLearnUserName = 1,
        kLearnPassword = 2,
        kLearnTerminalType = 3,
        kLearnCommand = 4
    };
    // Commands posted or handled by the document.
    enum : UINT {
        kCommandStartup = 106,
        kCommandResetTerminal = 32815,
        kCommandStartHostSupport = 35076,
        kCommandLearnScript = 32785,
        kCommandStopLearning = 32786,
        kCommandPlayScript = 32787,
        kCommandStopPlayingScript = 32794,
        kCommandPrintDirect = 57608,
        kCommandRulesEditor = 34010,
        kCommandRuleMarkup = 35055,
        kCommandRuleMarkupBar = 35071,
        kCommandDefaultAppearances = 35066,
        kCommandRuleSwitches = 2479,
        kCommandRemoteApplicationHelp = 32784,
        kCommandSendUserName = 32790,
        kCommandSendPassword = 32791,
        kCommandSendRemoteCommand = 32792,
        kCommandSendTerminalType = 32793,
        kCommandSendReturn = 32801,
        kCommandStartCapture = 32802,
        kCommandStopCapture = 32803,
        kCommandSendBreak = 32808,
        kCommandResetCommunications = 35081,
        kCommandEditScriptFile = 35082,
        kCommandComponents = 34027
    };

    // Every value the session file holds besides its component objects; a new session's defaults.
    struct SessionValues {
        DWORD initialWindow = kWindowLastSaved;
        std::array<BYTE, 44> placement{}; // WINDOWPLACEMENT as stored
        DWORD startupOption = kStartupNone;
        DWORD ddeReportWhenIdle = 0;
        DWORD ddeSuspendUpdates = 0;
        DWORD readBufferSize = kDefaultReadBufferSize;
        DWORD immediateUpdate = 0;
        DWORD suspendWhenInactive = 0;
        CString remoteCommand;
        CString startupScript; // absolute in memory
        DWORD statusBarShown = 1;
        DWORD toolbarShown = 1;
        DWORD runAsXClient = 0;
        CString xClientPrefix;
        CString xClientSuffix;
        double brightness = 0.5;
        double contrast = 0.8;
        DWORD colourRestricted = 1;
        std::array<DWORD, 2> fontFitting{0, 0};
        CString captureFileName;
        DWORD captureOutput = kCapturePrompt;
        DWORD captureToNamedFile = 0;
        DWORD capturePrinterNoDialog = 0;
        CString capturePrinterName;
        DWORD capturePrinterRaw = 0;
        bool captureFontSet = false;
        std::array<BYTE, 60> captureFont{};
        std::array<DWORD, 3> capturePrinterOptions{1, 1, 1};
        DWORD configToolbarShown = 0;
        DWORD configToolbarDocked = 1;
        RECT configToolbarRect{0, 0, 1, 1};
        POINT configToolbarFloat{0, 0};
        DWORD configToolbarDockBar = 59419;
        DWORD configToolbarReserved = 0;
        DWORD imageSupport = 1;
        DWORD showWindowTitle = 1;
        DWORD titleOptions = 0xC000;
        CString iconFile; // absolute in memory
        CString customCaption;
        DWORD mergeBorders = 0;
        // What the host may ask of the PC without the user's word: URLs of these schemes (";"-separated)
        // and this PC's address. Stored after the framework's part of the file, where older readers stop.
        CString hostUrlSchemes;
        DWORD hostMayAskAddress = 0;
    };

    CZnltermDoc();
    ~CZnltermDoc() override;

    // ---- Lifecycle ----
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    // Refused while the rules editor works on this session's rules: they would be saved or lost behind
    // its back.
    BOOL OnSaveDocument(LPCSTR path) override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;
    // What keeps the window's close from ending the session at once. The one judge of it: a client's
    // close (Quit, DDE ABORT) and the window's own close ask it. An object active in place brings in its
    // changes first, as the close does, so that they count.
    enum class CloseHold {
        None,
        RulesEditor,    // the editor works on the session's rules: the close is refused
        UnsavedChanges, // the person at the window is asked about them first
        HostTransfer,   // a THEOS host transfer runs: the close is refused with a word
    };
    CloseHold GetCloseHold();
    BOOL IsCloseHeld() { return GetCloseHold() != CloseHold::None; }
    BOOL IsHostTransferRunning() const;
    // An object active in place saves on its way out, so that the session knows of its change.
    void BringInActiveItem();
    // A client's close that a hold left to the person: the window's close asks first and sends the host
    // nothing unless the person lets the close go on.
    enum class ClientClose { None, Quit, Abort };
    void SetClientCloseToAsk(ClientClose close) { m_clientCloseToAsk = close; }
    ClientClose TakeClientCloseToAsk() { return std::exchange(m_clientCloseToAsk, ClientClose::None); }
    // Asks to save only when the closure options say so.
    BOOL SaveModified() override;
    // ---- The program's end with nobody left to ask (a stop from outside, the display gone) ----
    // The session's unsaved changes, when the closure options would ask about them, as a copy
    // "NAME (1).zzt" in the documents folder (the next free number; never over a file), standard error
    // saying where; the session's own file stays as it was.
    void KeepChangedSessionCopy();
    // A script being learned is kept as its save box would have offered it; one being played stops.
    void EndScriptAtStop();
    // The host hears of the end as the closure options say and is given time to act on it: the sequence
    // goes once a program that a stopped transfer left on the host has finished, and the connection stays
    // until the host has answered and gone quiet, or has ended it, within a few seconds. Then the
    // connection closes. A sequence the window's close sent already is not sent again.
    void EndConnectionAtStop();
    // The closure sequence to the host, once per connection; whether it went now.
    BOOL SendClosureSequence();
    void DeleteContents() override;
    // A host named on the command line: the first session opened takes it (and the list of remote
    // systems remembers it).
    void SetCommandLineHost(const CString& host) { m_strCommandLineHost = host; }
    // New keeps the title the session had, for when the session stays (the new session is refused).
    void SaveTitleForNew() { m_strSavedTitle = GetTitle(); }
    // The session's border picture named by a file that is not where it says: the same name beside the
    // session file, then in the installation; the plain border (and a message) when neither exists.
    void ResolveBorderPicture(const CString& sessionPath);
    // The program runs embedded or for automation: a session it opens connects when its view is first
    // activated or automation asks, not at once.
    static void SetProgramEmbedded(BOOL embedded);
    static BOOL IsProgramEmbedded();
    // The command line asked for no window (silent, stealth): an opened session does not place it.
    struct QuietStart {
        BOOL silent = FALSE;
        BOOL stealth = FALSE;
    };
    static QuietStart& GetQuietStart();
    // The start-up command waits for the view: TRUE once, and the mark is cleared.
    BOOL TakeStartupPending();
    void Serialize(CArchive& ar) override;
    void StoreSession(CArchive& ar);
    // The main window's place: the stored one, or the window's own when the session opens where it
    // was last saved.
    void StoreWindowPlacement(CArchive& ar) const;
    // Into the values being loaded; they replace the session's only when the whole file was read.
    static void LoadWindowPlacement(CArchive& ar, SessionValues& values);
    // Reads the whole session into the document; on an archive exception nothing has changed.
    void LoadSession(CArchive& ar);
    void CreateSessionObjects();
    void RefreshTitleAndIcon(BOOL titleSet);
    BOOL IsReadOnlySession() const;
    // Driven from elsewhere: a client holds the session's automation object while the user has no control,
    // or the program serves a thin client. Nobody may be watching this screen then.
    BOOL IsRemoteControlled() const;
    BOOL IsHostSupportLibraryPresent() const;
    // The terminal data's new-line modes from the connection's protocol type.
    void SetProtocolFamilyValues();
    // Hands the host-request settings of the session to the terminal data.
    void ApplyHostRequestSettings();

    // ---- The session's objects ----
    CTeData* GetTeData() const { return m_pTeData.get(); }
    CConnectInfo* GetConnectInfo() const { return m_pConnectInfo.get(); }
    ISessionKeyMap* GetKeyMap() const { return m_pKeyMap.get(); }
    // The key-map library's object of the session (for the keyboard page), or NULL.
    CKeyMapInfo* GetKeyMapInfo() const { return m_pKeyMap ? m_pKeyMap->GetKeyMapInfo() : nullptr; }
    CClosureInfo* GetClosureInfo() const { return m_pClosureInfo.get(); }
    // Replaces the closure options with a copy of the edited ones.
    void SetClosureInfo(const CClosureInfo* edited);
    void GetTerminalSettings(CTerminalSettings& out) const;
    CTerminalSettings& GetTerminalSettingsRecord() { return *m_pTerminalSettings; }
    CParseDetails& GetSessionRules() { return *m_pSessionRules; }
    CParseDetails& GetSystemRules() { return *m_pSystemRules; }
    CMenuCustomData& GetPopupMenu() { return *m_pPopupMenu; }
    CMenuCustomData& GetConfigToolbar() { return *m_pToolbar; }
    // What the frame and the view show now: the session's own popup menu and toolbar, or those the
    // active rule page names (the built-in popup menu, one read from a file, or none). NULL for none.
    CMenuCustomData* GetCurrentPopupMenu();
    // A hot spot's own popup menu stands in for the current one while it is shown; NULL ends that.
    void SetPopupMenuStandIn(CMenuCustomData* menu) { m_pPopupStandIn = menu; }
    CMenuCustomData* GetCurrentToolbar();
    // Applies the popup menu and toolbar of a rule page that became active; TRUE when the toolbar
    // changed (the main frame has then rebuilt it).
    BOOL ApplyRulePageMenus(const CActiveRulePage& page);
    // Makes the active rule page (the switched page, else the first) the shown one: its menus, sound
    // and message box, unless it was the last applied; TRUE when it showed a message box.
    BOOL ApplyRulePageMenus();
    // Back to the session's own popup menu and toolbar (a new session or file).
    void ResetRulePageMenus();
    CTEPrinter& GetCapturePrinter() { return *m_pCapturePrinter; }
    CString GetHelpSequence() const { return m_strHelpSequence; }
    void SetHelpSequence(LPCSTR readable) { m_strHelpSequence = readable ? readable : ""; }
    DWORD GetFileVersion() const { return m_dwFileVersion; }
    SessionValues m_Session;
    // The session values under the names the option sheets, automation and start-up use.
    DWORD GetStartupOption() const { return m_Session.startupOption; }
    void SetStartupOption(DWORD option) { m_Session.startupOption = option; }
    const CString& GetStartupScript() const { return m_Session.startupScript; }
    void SetStartupScript(const CString& script) { m_Session.startupScript = script; }
    BOOL GetReportChangesWhenIdle() const { return m_Session.ddeReportWhenIdle ? TRUE : FALSE; }
    void SetReportChangesWhenIdle(BOOL on) { m_Session.ddeReportWhenIdle = on ? 1 : 0; }
    BOOL GetSuspendDdeUpdates() const { return m_Session.ddeSuspendUpdates ? TRUE : FALSE; }
    void SetSuspendDdeUpdates(BOOL on) { m_Session.ddeSuspendUpdates = on ? 1 : 0; }
    DWORD GetImageSupportSpeed() const { return m_Session.imageSupport; }
    void SetImageSupportSpeed(DWORD speed) { m_Session.imageSupport = speed ? 1 : 0; }
    BOOL GetMergeVerticalBorders() const { return m_Session.mergeBorders ? TRUE : FALSE; }
    void SetMergeVerticalBorders(BOOL on) { m_Session.mergeBorders = on ? 1 : 0; }
    const CString& GetRemoteCommand() const { return m_Session.remoteCommand; }
    void SetRemoteCommand(const CString& command) { m_Session.remoteCommand = command; }
    BOOL GetRunAsXClient() const { return m_Session.runAsXClient ? TRUE : FALSE; }
    void SetRunAsXClient(BOOL on) { m_Session.runAsXClient = on ? 1 : 0; }
    const CString& GetXClientPrefix() const { return m_Session.xClientPrefix; }
    void SetXClientPrefix(const CString& prefix) { m_Session.xClientPrefix = prefix; }
    const CString& GetXClientSuffix() const { return m_Session.xClientSuffix; }
    // The installation's X client prefix and suffix (empty without an X server installed); missing ones
    // get their defaults, which are written to the installation's settings.
    static void ReadXClientDefaults(CString& prefix, CString& suffix);
    void SetXClientSuffix(const CString& suffix) { m_Session.xClientSuffix = suffix; }
    // Tells the DDE server that the screen changed, when the session reports changes when idle and its
    // DDE updates are not suspended.
    void NotifyDdeIdle();

    // ---- Connecting (the comms library unless a test gives another) ----
    void SetComms(ITeComms* comms);
    BOOL IsConnected() const;
    int OpenConnection();
    // The connect of commands, start-up, scripts and automation: one at a time in the process (a call
    // while another runs answers FALSE at once).
    BOOL ConnectSession();
    // The connection settings sheet; TRUE when the user pressed OK (the session is then modified).
    BOOL OpenConnectionProperties();
    void CloseConnection(BOOL fromDocument);
    BOOL Disconnect();
    // The Disconnect command (also the host-support programs' close request): with the closure options'
    // sequence, only that is sent and the host ends the connection; otherwise the line is dropped.
    // Offered while connected, except with a closure sequence that is empty.
    void OnDisconnectCommand();
    BOOL CanDisconnect() const;
    BOOL SendsClosureSequence() const;
    BOOL ConfirmTerminateSession();
    // Asks for the user name (the last one used on the host offered) and password; TRUE when given.
    BOOL PromptForLogin();
    BOOL StartHostSupport();
    // A modem number from the command line, used for the next attempts.
    void SetDialNumber(LPCSTR number) { m_strDialNumber = number ? number : ""; }

    // Update hints of the connection's start and end: the views start and stop their connection timers.
    enum : int { kHintConnectionStarted = 1001, kHintConnectionEnded = 1002 };
    // The session's terminal data was made anew: views take its explicit colours.
    enum : int { kHintSessionColours = 1003 };
    // The views' palettes take the terminal data's explicit foreground and background colours.
    void UpdateViewPalette();
    // A rule page switched the configurable toolbar: a thin client gets the new one.
    enum : int { kHintToolbarSwitched = 1004 };
    // The rules' sweep is done: rows held back for it may show.
    enum : int { kHintRowsReleased = 1005 };
    // A received block is about to be handled (the hint object a CReceivedBlockHint): the views may take
    // a transfer's start out of it.
    enum : int { kHintReceivedBlock = 1006 };

    // ---- Reader thread and received data ----
    void StartReadThread();
    void SetReadBufferSize(DWORD size);
    // Stream mode: automation reads the connection itself, so the reader pauses (at its safe point, as
    // for a transfer) until stream mode ends; ending it lets the reader go on, or starts one.
    void SetStreamMode();
    void ResetStreamMode();
    BOOL IsStreamMode() const { return m_bStreamMode; }
    // The registered "WM_READTHREAD" message.
    static UINT GetReadThreadMessage();
    HWND GetReaderWindow() const { return m_hReaderWindow; }
    // wParam 1: lParam is a received block (freed here, and the reader may post the next); wParam 2: the
    // connection ended.
    LRESULT OnReadThreadMessage(WPARAM wParam, LPARAM lParam);
    // The connection ended on its own (the reader's end notice).
    void OnConnectionEnded();
    int ProcessReceivedData(const char* data, UINT length);
    // The reader as it runs (tests watch its state); NULL when none.
    qrt::term::CReadThread* GetReadThread() const { return m_pReadThread.get(); }
    // While held (a script's message box, a box opened by received data, a transfer taking the connection)
    // the reader's next block waits here, and the reader waits for it; releasing hands it on in order.
    void HoldReader();
    void ReleaseReader();
    BOOL IsReaderHeld() const { return m_nReaderHeld > 0; }
    // The block that waits while the reader is held, now the caller's (to free with
    // CReadThread::FreeBlock); 0 when none waits. A transfer takes it before the reader's next.
    LPARAM TakeHeldBlock() { return std::exchange(m_heldBlock, 0); }

    // ---- Screen rules (CZnltermDocRules.cpp) ----
    // One pass of the rules over the current page; TRUE when more passes are wanted.
    BOOL RulesPass(BOOL idle);
    BOOL ApplyRulesToLine(int row);
    BOOL GetCellParsedURL(int row, int column, CParsedURL& out);
    BOOL RulesWanted();
    // A reader's block waits in the queue, or the connection holds unread bytes.
    BOOL IsInputPending();
    // The rules or the whole screen changed: face-lift every line again from the top.
    void RestartRules();
    // Rows held back from the screen until the rules have run over them (see CScreenRules).
    void NoteChangedRow(int row);
    int GetHeldRow();
    qrt::term::CScreenRules& GetScreenRules() { return *m_pScreenRules; }
    void StartSmartCursor(int column, int row);
    // The appearance of the rule that painted the cell, in its character-effects page; TRUE on OK.
    BOOL EditCellRuleEffects(int column, int row);
    BOOL CanMoveRule(int column, int row, int direction);
    // Swaps the cell's rule with its neighbour and marks the session modified.
    void MoveRule(int column, int row, int direction);
    void SmartCursorStep(int step);
    // "Rules Editor...": hands the rules over in a private temporary rules file.
    void OnRulesEditor();
    // A cursor-move navigation holds the display: the views draw nothing new until it ends.
    BOOL IsDisplayHeldForNavigation() const;
    // The screen changed and the active rules have not yet swept it.
    BOOL IsRulesSweepPending() const;
    // The default appearances of the session's non-conditional rules, shown in the terminal's font.
    void OnConfigureDefaultAppearances();
    // Disabled in rule mark-up mode, and when the rules editor is not installed or the policy disables it.
    void OnUpdateRulesEditor(CCmdUI* command);
    // Whether the keyboard mapping program and the rules editor may be offered: installed, and not
    // disabled by the administrator's policy (read when the document is built).
    BOOL IsKeyMapProgramAvailable() const { return m_bKeyMapProgramAvailable; }
    // The application's user level as the application keeps it: bit 0 the restricted configuration,
    // bit 1 no clipboard and no mail of screen text.
    static DWORD GetApplicationUserLevel();
    static void SetApplicationUserLevel(DWORD level);
    BOOL IsRulesEditorAvailable() const { return m_bRulesEditorAvailable; }
    // Reads the rules back from a rules file; changed gives out whether the file reference changed.
    BOOL ReloadRules(LPCSTR file, BOOL* changed);
    // Idle time: reads the hand-off file back when the editor saved it. TRUE when it did.
    BOOL CheckRulesEditorFile();
    // The hand-off file while the rules editor is linked, else "".
    CString GetRulesEditorFile() const;
    // Ends the link: the editor is asked to end (it asks its own user about unsaved rules; the file is
    // out of its reach meanwhile, as the session reads nothing more), and a file it may still save into
    // stays when it has not ended in time. askToEnd FALSE: it was asked already.
    void CloseRulesEditor(BOOL askToEnd = TRUE);
    // The session is to close while the editor holds its rules (a terminate request): the editor is asked
    // to end first and what it saves on its way out comes into the session before the link goes, so that
    // the question about the session's changes knows of it. Meanwhile the session's window lives and says
    // what it waits for. A further request or the window's close while the editor asks ends both at once,
    // and an editor that no longer answers (stopped, or hung) is let go (LetRulesEditorGo).
    void EndRulesEditor();
    // The session ends without the editor's answer: its file is put out of the editor's reach and the
    // editor asked to end, which ends it with its box unanswered, and it keeps its rules where its user
    // finds them. Nothing of the editor comes into the session any more; the rest of the link stays until
    // the editor has ended or FinishRulesEditorAtStop gives up on it. answering FALSE: the editor answers
    // nothing (it is stopped or hung), and nobody waits for it. A terminal that ends with nobody left to
    // ask tells the editor so, which then asks nobody either.
    void LetRulesEditorGo(BOOL answering = TRUE);
    // After the stop has kept the session's work: waits a few seconds for an editor let go to end (one
    // that answers, on a display that stays), then ends the rest of its link.
    void FinishRulesEditorAtStop();
    // Says that the rules editor holds the session (message 267) and brings the editor into sight, so that
    // the user can close it: one left out of sight in the session's window opens in a window of its own.
    void TellRulesEditorOpen();
    // The rules editor's main window once the editor has announced it; a second Rules Editor command
    // brings it to the front instead of starting another editor.
    LRESULT OnRulesEditorWindow(HWND window) {
        m_hRulesEditorWindow = m_pRulesEditor ? window : nullptr;
        return 0;
    }
    HWND GetRulesEditorWindow() const { return m_hRulesEditorWindow; }
    // The item that shows the rules editor in place in the view, while the editor edits there (or was
    // asked into its own window from there); null when the editor runs in a window of its own only.
    CZnltermCntrItem* GetRulesEditorItem() const { return m_pRulesEditorItem.get(); }
    // The view changed size: an editor in place follows.
    void OnViewSized();
    // The objects embedded in the session (CZnltermDocItems.cpp): saved in the session file, drawn in
    // the view, activated in place one at a time.
    const std::vector<std::unique_ptr<CZnltermCntrItem>>& GetEmbeddedItems() const { return m_embeddedItems; }
    // Inserts a new object of a registered server into the session and activates it in place in the
    // view; FALSE (message 102, no item kept) when it cannot be created.
    BOOL InsertObject(const CString& progId, const CString& typeName, CView* view);
    CZnltermCntrItem* AddEmbeddedItem(std::unique_ptr<CZnltermCntrItem> item);
    // Runs an embedded object and activates it in place; any other item active in place leaves first.
    BOOL ActivateItem(CZnltermCntrItem* item);
    // The item whose menus the frame shows (the rules editor's or an embedded object's), if any.
    CZnltermCntrItem* GetActiveItem() const;
    // The embedded object whose picture is under a point of the view.
    CZnltermCntrItem* HitTestItems(POINT point) const;
    // Idle time: the servers' saves reach the objects and mark the session modified.
    BOOL CheckEmbeddedItems();
    // Rule mark-up (CZnltermDocRules.cpp). Selections are cells: columns left .. right - 1 of rows
    // top .. bottom - 1. The page is the rules bar's choice ("" for the global section).
    void ToggleRuleMarkup();
    // "Rule Markup": shut while the rules editor has the session's rules, checked while mark-up is on.
    void OnUpdateRuleMarkup(CCmdUI* command);
    // Shows (emptied) or hides the main frame's rules bar while the user has control; the rules pass
    // starts again at the first line.
    void ShowRulesBar(BOOL show);
    void ToggleSwitches();
    void SetRulesBarPage(LPCSTR page) { m_strRulesBarPage = page ? page : ""; }
    // The page chosen on the main frame's rules bar while it is shown, else the one set above.
    CString GetRulesBarPage();
    // In mark-up mode: gives the rules bar the titles of the rule pages active on the screen.
    void FillRulesBarFromScreen();
    BOOL AddNonConditionalRule(const RECT& selection, UINT command, LPCSTR selectedText);
    BOOL FindNonConditionalRule(const RECT& selection, int* index);
    void DeleteNonConditionalRule(const RECT& selection);
    BOOL CreateRulePage(const RECT& selection, LPCSTR selectedText);

    // ---- Keystrokes and sending ----
    BOOL ProcessKey(UINT key, UINT keyData, UINT message);
    int SendToHost(const char* data, UINT length, int learnKind, BOOL translate, BOOL bulk,
                   const int* byteFlags = nullptr);
    // Where the piece of text that starts at `from` ends (exclusive) as SendToHost writes it: after a
    // carriage return (with a line feed that follows it unless bulk), at most 40 bytes on; the
    // pieces go out 50 ms apart (kSendPieceGapMs).
    static std::size_t SendPieceEnd(const CString& text, std::size_t from, BOOL bulk);
    static constexpr DWORD kSendPieceGapMs = 50;
    // Text from elsewhere (a client, the clipboard, a drop, a thin client) as the keyboard types it: a
    // character of the system's code page (Latin-1) as its byte through the emulator's translation (so
    // control characters go as themselves, with the session's language conversion), any other as the
    // emulation's own byte for it (CGenTerminal::TypedCharacterKey). A character the emulation has no
    // byte for is left out; the translation beeps for those of the code page, `leftOut` counts the rest.
    struct TypedText {
        CString bytes;
        std::vector<int> translate; // per byte, SendToHost's byte flags: 1 through the translation
        std::size_t leftOut = 0;
    };
    TypedText TextAsTyped(std::u16string_view text) const;
    // Sends the text as typed (TextAsTyped), beeping for each character left out; SendToHost's result.
    // The learn kind tells a script being learned what the text is (SendToHost).
    int TypeText(std::u16string_view text, BOOL bulk, int learnKind = kLearnPlain);
    const char* SendReadableSequence(const char* readable);
    // A sequence in readable notation with screen text (UTF-8) put into it: the screen text goes as typed
    // (TextAsTyped, with a beep for each character left out), the notation as SendReadableSequence sends
    // it. Screen text inside a key token (<KEY(...)>, <PCKEY(...)>) names the key.
    void SendReadableSequence(const FilledText& parts);

    // ---- Thin client (CZnltermDocThinClient.cpp) ----
    // The application's thin-client session: one per process, NULL when none.
    static IThinClientSession* GetThinClientSession();
    // Creates the application's session object by its ProgID (told application version 4) and attaches
    // this session to it; NULL when it cannot be created.
    IThinClientSession* CreateThinClientSession();
    // Ends the application's session object (program exit); the terminal data of open sessions must
    // have let it go.
    static void DeleteThinClientSession();
    // The terminal data follows the application's session (the screen, printing and the display), and
    // the views tell it their window and the toolbar (hint 21).
    void AttachThinClient();
    // The client ends the session: the session object exits, then the connection is closed.
    void OnRemoteDisconnect();
    // A rule's message box: to the thin client while the session is remote-controlled (never shown here
    // then), else shown here.
    void ShowRuleMessageBox(const CMessageBoxAction& box);

    // ---- Emulation ----
    void LoadEmulator(LPCSTR typeName, LPCSTR terminalType);
    void ChooseDefaultEmulator();
    static CString GetEmulatorDllName(LPCSTR typeName);
    void ApplyTerminalSettings(CTerminalSettings* edited);

    // ---- Opening a URL, host or component file ----
    struct UrlParts {
        CString host;
        CString user;
        CString password;
        bool telnet = false;
        WORD port = 0;   // a telnet URL's port, 0 for the protocol's own
        CString refusal; // why the text names no host that can be used ("" when it does); host is then ""
    };
    // A "telnet://[user[:password]@]host[:port]" URL (the slashes may be left out; an IPv6 host in
    // brackets), or a host name (the text up to its first blank) of a connection of the protocol: a
    // modem's number or a serial line's label is taken as the user wrote it.
    static UrlParts ParseURL(const CString& text, const CString& protocol);
    // Loads a ".zzc" or ".zze" file (nonzero when one was loaded), else connects to the host named.
    int OpenURL(const char* text);
    // Makes the host the session's and the first of the recent hosts; a name no host can have is refused
    // with a message, and FALSE.
    BOOL SetHostAndRemember(const CString& host);
    // Plays a script that answers the host's log-in (and password) prompt with the session's values.
    BOOL StartLoginScript(BOOL withPassword);

    // ---- The session wizard's description file (CZnltermDocWizard.cpp) ----
    // What the description file changes of the program besides the session.
    struct WizardStart {
        BOOL learnMode = FALSE;
        BOOL faceLiftOffer = FALSE; // cleared for a host-support session
        CString personalFolder;
        // Out: the session file saved from the description, "" when it named none.
        CString savedPath;
        // Out: the file was no description (the user was told why); the session is as it was.
        BOOL refused = FALSE;
    };
    // Fills the session from the wizard's description file, saves it as a session file, makes the
    // desktop shortcut it asks for and deletes the file when the wizard made it. A file that is not a
    // whole description is refused and left as it is.
    void ReadWizardFile(LPCSTR fileName, WizardStart& start);

    // ---- Commands on the connection ----
    BOOL IsLearning() const;
    // Asks the open connection whether its protocol can send a break (the Send Break command).
    void NoteProtocolExtras();
    // The remote command as sent: with the X client prefix and suffix when it runs as an X client.
    CString RemoteApplicationText() const;
    afx_msg void OnStartCapture();
    afx_msg void OnStopCapture();
    afx_msg void OnUpdateStartCapture(CCmdUI* ui);
    afx_msg void OnUpdateStopCapture(CCmdUI* ui);
    afx_msg void OnSendBreak();
    afx_msg void OnUpdateSendBreak(CCmdUI* ui);
    afx_msg void OnRemoteApplicationHelp();
    afx_msg void OnUpdateConnected(CCmdUI* ui);
    afx_msg void OnSendLearnValue(UINT id);
    afx_msg void OnUpdateSendLearnValue(CCmdUI* ui);
    afx_msg void OnResetCommunications();
    afx_msg void OnUpdateResetCommunications(CCmdUI* ui);
    afx_msg void OnEditScriptFile();
    // "&Components...": the session's parts in their files or in the session file.
    afx_msg void OnComponents();

    // ---- Capture ----
    // The questions Stop Capture asks: where the data goes (IDOK with 1 file or 2 printer in *choice, or
    // IDCANCEL; printing offered or not) and, for printing without a chosen printer, which printer (IDOK
    // with the printer's name, raw flag and font set on the given printer). Unset: plain boxes.
    struct CaptureQuestions {
        std::function<int(BOOL printingAllowed, int* choice)> askOutput;
        std::function<int(CTEPrinter& printer, BOOL useDefaultFont)> askPrinter;
    };
    static void SetCaptureQuestions(CaptureQuestions questions);
    void StartCapture();
    // mayAsk FALSE: where the data goes is not asked (nobody is there to answer); what would need an
    // answer is kept in the user's documents, and standard error says where.
    void StopCapture(BOOL mayAsk = TRUE);
    void StopCaptureIfActive(BOOL mayAsk = TRUE);
    // Capture on without an open file (the connection closed meanwhile): the file is opened again, the
    // new data going to its end. FALSE, with the reason, when it cannot be.
    BOOL ReopenCaptureFile(CString* reason = nullptr);
    BOOL IsCapturing() const { return m_bCapturing; }
    // Shows what a capture file that stopped taking writes meant for the captured data (posted to the
    // document's reader window by the received-data path, which must not wait on a box).
    void ShowCaptureNotice();
    // The program's end: readers still taking stopped captures get a few seconds more, and what they have
    // not taken then is kept in the documents; a box says where (standard error where nobody may be
    // asked: a stop signal, the display gone).
    static void FinishCaptureDeliveries(BOOL mayAsk = FALSE);
    static UINT GetCaptureNoticeMessage();
    // The file the running capture writes; empty while capture is off.
    const CString& GetCaptureBufferFile() const { return m_strCaptureBuffer; }

    // ---- Connection scripts ----
    // The script being played or learned; NULL when none.
    CScriptEngine* GetScriptEngine() const { return m_pScriptEngine.get(); }
    // Plays a named script (menu and toolbar entries, rules): refused while a script runs.
    BOOL PlayScriptByName(LPCSTR name);
    // Start-up: connects (auto connect) or plays the session's start-up script (auto replay).
    afx_msg void OnStartupCommand();
    afx_msg void OnLearnScript();
    afx_msg void OnStopLearning();
    afx_msg void OnPlayScriptFile();
    afx_msg void OnStopPlayingScript();
    afx_msg void OnUpdateLearnScript(CCmdUI* command);
    afx_msg void OnUpdateStopLearning(CCmdUI* command);
    afx_msg void OnUpdateStopPlayingScript(CCmdUI* command);
    // The session was started from the wizard's description file in learn mode.
    void SetLearningFromWizard(BOOL on) { m_bLearnFromWizard = on; }
    // A session the session wizard made is offered the face-lifting wizard after its start-up command or
    // its learned script; opening a session file withdraws the offer. The runner asks and runs the wizard.
    void SetFaceLiftOffer(BOOL on) { m_bFaceLiftOffer = on; }
    BOOL GetFaceLiftOffer() const { return m_bFaceLiftOffer; }
    static void SetFaceLiftingRunner(std::function<void(CZnltermDoc*)> runner);
    const CString& GetPrintCommand() const { return m_strPrintCommand; }
    BOOL IsInvokedThruHse() const { return m_bInvokedThruHse; }

    // ---- Automation ----
    // The window that shows the configurable toolbar: the in-place frame while the session is active in
    // a container (it registers itself), else the program's main window when it is one.
    IConfigToolbarHost* GetConfigToolbarHost() const;
    void SetConfigToolbarHost(IConfigToolbarHost* host) { m_pConfigToolbarHost = host; }
    // Documents made while a factory is set get a watcher from it; returns the previous factory.
    static SessionWatcherFactory SetSessionWatcherFactory(SessionWatcherFactory factory);
    ISessionWatcher* GetSessionWatcher() const { return m_pSessionWatcher.get(); }
    // Automation opened or connected the session: the connect procedure asks nothing it can skip.
    void SetDrivenByAutomation(BOOL on) { m_bOpenedByAutomation = on; }
    BOOL GetBlockingConnection() const { return m_bBlockingConnection; }
    // Also passed on to an open connection.
    void SetBlockingConnection(BOOL on);
    void SetQuitByAutomation(BOOL on) { m_bQuitByAutomation = on; }
    BOOL IsQuitByAutomation() const { return m_bQuitByAutomation; }

    // ---- Views (ITeViewUpdates) ----
    void OnTeUpdate(int hint, const RECT* cells) override;
    // ---- The program's window as the terminal data's display modes ask (ITeMainWindow) ----
    void ShowMainWindow(ShowCommand command) override;

    // ---- Commands ----
    // Reset Terminal: after the user confirms, a hard reset of the emulation.
    afx_msg void OnResetTerminal();
    // Command enabling.
    // Reset Terminal: while connected, unless the policy "DisableTEReset" forbids it.
    afx_msg void OnUpdateResetTerminal(CCmdUI* command);
    // Start HSS: only with the host-support library, which this installation does not have.
    afx_msg void OnUpdateStartHostSupport(CCmdUI* command);

private:
    // The rule samples' font: the terminal's face, 16 pixels high.
    void CreateSampleFont(CFont& font) const;
    struct LoadedSession;
    void ReadSession(CArchive& ar, LoadedSession& loaded);
    // The part after the framework's item count; an older file ends before it.
    // The embedded objects and then this program's own values after them; damaged objects are left out
    // (loaded.itemsDamaged) and the values after them keep their defaults.
    static void ReadSessionExtension(CArchive& ar, LoadedSession& loaded);
    void StoreEmbeddedItems(CArchive& ar);
    // Replaces the embedded objects with those read; damaged ones are told about once the session is in.
    void AdoptEmbeddedItems(std::vector<std::unique_ptr<CZnltermCntrItem>> items, bool damaged);
    void AdoptSession(LoadedSession& loaded);
    // New and Open while connected: the questions that decide whether the connection may go.
    BOOL CheckCanReplaceSession();
    // Every stored value of a new session (File > New): the defaults, the window's bars and the
    // user's global colours.
    void ResetSessionValues();
    void ApplyNewSessionValues();
    // A session's rules before any are read: none of its own, in no file, not the system-wide set,
    // applied and taking the system-wide rules in (combined by the caller).
    static std::unique_ptr<CParseDetails> NewSessionRules();
    void ResetSessionRules();
    // The brightness, contrast and restricted colours the user saved as global: a new session's.
    static void ReadGlobalColours(SessionValues& values);
    // The session's colour values on the main frame's bar and screen, when there is a main frame.
    void ShowSessionColours();
    void GreyWindowCloseWhileConnected(BOOL connected);
    void PostStartupCommand();
    // The stored initial window: placement or show command of the program's main window.
    void ApplyInitialWindow();
    void ReportConnectError(int code);
    // The connection settings sheet: TRUE when OK was pressed (also in `accepted`).
    BOOL ShowConnectionProperties(BOOL& accepted);
    // The sheet for settings the connection lacks: TRUE only when it ended with OK.
    BOOL PromptMissingDetails();
    void EndReadThread();
    // Reads and drops what the host sends until it has been quiet for quietMs (from the first byte on when
    // it must answer first, waiting at most noAnswerMs for that) or the time is up or the host ends the
    // connection; FALSE once the connection has ended. On this thread only once the reader has ended: a
    // reader asked to end that still reads (stillReading) is the one reader until then, its reads the data.
    // An echo of `sent` is no answer (a host's terminal echoes a line before anything there has read it): a
    // host that echoes it is waited for up to the limit.
    BOOL DrainHost(DWORD quietMs, BOOL answerFirst, DWORD noAnswerMs, DWORD limitMs,
                   const qrt::term::CReadThread* stillReading, const CString& sent = CString());
    int WritePieces(const CString& text, BOOL bulk);
    // The received-data routine on a block the document may change (NUL after the bytes).
    int ProcessReceivedBlock(BYTE* data, UINT length);
    void DeliverCapture(const CString& buffer, BOOL keepBuffer, BOOL mayAsk);
    void SendText(const CString& text, int learnKind);
    // A session value (user name, password, terminal type, application command) typed at the host.
    void TypeSessionValue(const CString& value, int learnKind);
    // Scripts (CZnltermDocScripts.cpp).
    class ScriptSession;
    BOOL PlayScript(LPCSTR name);
    void EndScriptEngine();
    void DeleteScriptEngine();
    void DisconnectAfterScript();

    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CTeData> m_pTeData;
    std::unique_ptr<CConnectInfo> m_pConnectInfo;
    std::unique_ptr<ISessionKeyMap> m_pKeyMap;
    BOOL m_bNewKeyMap = FALSE;
    std::unique_ptr<CClosureInfo> m_pClosureInfo;
    std::unique_ptr<CTerminalSettings> m_pTerminalSettings;
    std::unique_ptr<CTerminalSettings> m_pLoadedSettings; // from the file until CreateSessionObjects
    std::unique_ptr<CParseDetails> m_pSessionRules;
    std::unique_ptr<CParseDetails> m_pSystemRules;
    std::unique_ptr<CMenuCustomData> m_pPopupMenu;
    std::unique_ptr<CMenuCustomData> m_pToolbar;
    // Which popup menu and toolbar are current, and the copies a rule page read from its files.
    enum class MenuSource { None, BuiltIn, Session, RulePage };
    MenuSource m_PopupSource = MenuSource::Session;
    MenuSource m_ToolbarSource = MenuSource::Session;
    std::unique_ptr<CMenuCustomData> m_pRulePagePopup;
    std::unique_ptr<CMenuCustomData> m_pRulePageToolbar;
    std::unique_ptr<CMenuCustomData> m_pBuiltInPopup;
    CMenuCustomData* m_pPopupStandIn = nullptr;          // a hot spot's menu while it is shown
    const CActiveRulePage* m_pLastAppliedPage = nullptr; // whose menus, sound and box were applied last
    std::unique_ptr<CTEPrinter> m_pCapturePrinter;
    CString m_strHelpSequence;
    DWORD m_dwFileVersion = kFileVersion;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bAllEmbedded = TRUE;
    CString m_strSessionPath; // the file being read or written, for relative component names
    // A copy kept at the program's end is being written: the session's component files stay as they are.
    BOOL m_bStoringKeptCopy = FALSE;
    // The question to save changes is up, or its answer being carried out.
    BOOL m_bAskingToSave = FALSE;
    CString m_strDialNumber;
    ITeComms* m_pComms = nullptr;

    // Connection state.
    BOOL m_bHostSupportStarted = FALSE;
    int m_nProtocolExtras = 0;
    BOOL m_bClosedByDisconnect = FALSE;
    BOOL m_bStreamMode = FALSE;
    BOOL m_bBlockingConnection = FALSE;
    BOOL m_bOpenedByAutomation = FALSE;
    BOOL m_bStartupPending = FALSE;
    BOOL m_bKeyMapProgramAvailable = FALSE;
    BOOL m_bRulesEditorAvailable = FALSE;
    CString m_strCommandLineHost;
    CString m_strSavedTitle;
    BOOL m_bQuitByAutomation = FALSE;
    ClientClose m_clientCloseToAsk = ClientClose::None;
    BOOL m_bClosureSent = FALSE; // the closure sequence went on this connection
    std::unique_ptr<qrt::term::CReadThread> m_pReadThread;
    HWND m_hReaderWindow = nullptr;
    int m_nConnectionCounter = 0;

    // Received data and the rules pass.
    BOOL m_bRulesFoundWork = FALSE;
    BOOL m_bReceiving = FALSE;
    // What the screen rules see of this document.
    class RulesSession final : public qrt::term::IRulesSession {
    public:
        explicit RulesSession(CZnltermDoc& document) : m_document(document) {}
        CTeData* GetRulesTeData() override;
        CParseDetails* GetRulesDocument() override;
        void RepaintRuleCells(int column, int row, int width, int height) override;
        void RepaintRuleLine(int row) override;
        BOOL IsRulesInputPending() override;
        void SendRuleSequence(const CString& readable) override;
        BOOL ApplyRulePage(CActiveRulePage* page) override;
        void SetNavigationTimer(BOOL run) override;
        void EnableRulesView(BOOL enable) override;
        void NavigationFinished() override;

    private:
        CZnltermDoc& m_document;
    };
    std::unique_ptr<RulesSession> m_pRulesSession;
    std::unique_ptr<qrt::term::CScreenRules> m_pScreenRules;
    std::unique_ptr<qrt::term::CRulesEditorLink> m_pRulesEditor;
    HANDLE m_hRulesEditorEnded = nullptr; // set when the editor's process ends
    HWND m_hRulesEditorWindow = nullptr;
    std::unique_ptr<CZnltermCntrItem> m_pRulesEditorItem;
    // An editor let go at the stop, until it has ended: its process, the rest of its link (its window
    // may still be in the session's), and the hand-off file put out of its reach.
    struct EndingRulesEditor {
        HANDLE ended = nullptr;
        std::unique_ptr<qrt::term::CRulesEditorLink> link;
        std::unique_ptr<CZnltermCntrItem> item;
        CString aside;
        // The file's name tells the editor that nobody is left to ask.
        bool unasked = false;
        BOOL answering = TRUE;
    };
    std::unique_ptr<EndingRulesEditor> m_pEndingRulesEditor;
    void DropEndingRulesEditor();
    std::vector<std::unique_ptr<CZnltermCntrItem>> m_embeddedItems;
    CString m_strRulesBarPage;
    std::vector<CString> m_RulesBarTitles; // what the rules bar was last given
    BOOL m_bRulesBarFilled = FALSE;

    // Keystrokes.
    BOOL m_bAltGrLatched = FALSE;
    BOOL m_bNumLockEchoPending = FALSE;
    // The status bar says that the host locked the keyboard (keys were dropped); it is put back when
    // keys go out again.
    BOOL m_bToldKeyboardLocked = FALSE;
    void TellKeyboardLocked(BOOL locked);

    // Scripts.
    std::unique_ptr<IScriptSession> m_pScriptSession;
    std::unique_ptr<CScriptEngine> m_pScriptEngine;
    BOOL m_bLearnFromWizard = FALSE;
    BOOL m_bFaceLiftOffer = FALSE;
    void OfferFaceLifting();
    // From the wizard's description file; neither is kept in the session file.
    CString m_strPrintCommand;
    BOOL m_bInvokedThruHse = FALSE;
    BOOL m_bScriptEndPending = FALSE; // the engine goes once its running call returns
    int m_nReaderHeld = 0;
    LPARAM m_heldBlock = 0;
    BOOL m_bReaderEndHeld = FALSE;

    // Capture.
    BOOL m_bCapturing = FALSE;
    std::unique_ptr<CFile> m_pCaptureFile;
    // What a pipe, terminal or device as the capture file has not taken yet, written at its reader's pace.
    std::unique_ptr<WriteBehind> m_pCaptureBehind;
    CString m_strCaptureBuffer;
    BOOL m_bCaptureInNamedFile = FALSE; // the buffer is the named capture file, kept at the stop
    // The named capture file as capture opened it (at the start, or again after the connection closed),
    // until the stop: whether its name still leads to the file the capture wrote, and whether it is a
    // pipe, terminal or device. Null when the capture never went into it.
    std::unique_ptr<FileStream> m_pCaptureNamed;
    // A capture file that stops taking writes hands the capture on to another file (MoveCaptureOn).
    struct CapturePart {
        CString path;
        BOOL named = FALSE; // the user's capture file, which stays where it is
    };
    CString m_strCaptureTarget;              // the named file that the data moved on from, delivered there
    std::vector<CapturePart> m_captureParts; // earlier parts that could not be read back to move on with
    std::string m_captureHeld;               // received bytes that no file has taken yet, up to a bound
    ULONGLONG m_nCaptureLost = 0;            // received bytes past that bound, lost
    ULONGLONG m_nCaptureRetryAt = 0;         // when another file may next be tried for the held bytes
    ULONGLONG m_nCaptureKept = 0;            // how much of the buffer is the capture's
    CString m_strCaptureFault;               // why the buffer took no more
    BOOL m_bCaptureHeldTold = FALSE;
    CString m_strCaptureNotice; // a box posted to the user-interface thread, shown outside the reader's turn
    void WriteCapture(const BYTE* data, UINT length);
    BOOL MoveCaptureOn();
    void PostCaptureNotice(const CString& text);
    // A box, or standard error (in one line, when given) where nobody may be asked or the program's end
    // closed the box.
    static void KeepUndelivered(const CaptureDeliveries::Left& left, BOOL mayAsk);
    // What a capture's background delivery into a pipe calls when its reader goes, and what keeps the
    // rest should the program end unexpectedly.
    std::function<void()> NoticeOfAReaderGone() const;
    static CaptureDeliveries::Keep KeepAtTheEnd();
    static void TellCapture(const CString& text, BOOL mayAsk, const CString& line = {});
    static void TellCaptureKept(const CString& wanted, const CString& kept, BOOL mayAsk, const CString& reason = {});
    // The open capture file when its name no longer leads to it (it or its folder was moved, removed or
    // replaced): what it holds, read back into a new file (a temporary one, else in the documents); ""
    // when nothing could take it.
    CString RescueCaptureFile();

    IConfigToolbarHost* m_pConfigToolbarHost = nullptr;
    // Automation; goes first when the document ends.
    std::unique_ptr<ISessionWatcher> m_pSessionWatcher;
};
