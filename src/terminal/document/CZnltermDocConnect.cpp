// Connecting and disconnecting, the reader thread's start and end, and the received-data routine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/ITeComms.h"
#include "engine/IThinClientSession.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/CommPorts.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/Transport.h"
#include "platform/Variant.h"
#include "platform/WriteBehind.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CConnectProgress.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/rules/CScreenRules.h"
#include "terminal/scripts/CScriptEngine.h"
#include "utils/CHelpDialog.h"
#include "utils/CLoginDlg.h"
#include "utils/ErrorValue.h"
#include "utils/HostAccessList.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term;

namespace {

// A reader that has not ended this long after its connection closed is left to end by itself.
constexpr DWORD kReaderEndWaitMs = 1000;
// How often the end of the host's work is looked for while a reader that has not ended still reads.
constexpr DWORD kDrainSliceMs = 20;
// The host at the program's end. A program a stopped transfer left running there (sz, rz, kermit) takes
// what comes until it has seen the cancel and ended, and may throw it away as it goes: the closure
// sequence waits until the host has been quiet this long, at most the limit. After the sequence the host
// needs the connection until it has acted on it (a host that loses the connection hangs up its shell
// before the shell reads the line): until it has answered and then been quiet, or ended the connection;
// its echo of the sequence is no answer. A host that sends nothing at all is given the shorter time. The
// program still ends within seconds.
constexpr DWORD kStopSettleQuietMs = 300;
constexpr DWORD kStopSettleLimitMs = 1500;
constexpr DWORD kStopAnswerQuietMs = 300;
constexpr DWORD kStopNoAnswerMs = 1000;
constexpr DWORD kStopAnswerLimitMs = 2000;
// The views send a thin client what changed (a view hint).
constexpr LPARAM kHintFlushThinClient = 20;
// What a thin client is told when the connection cannot be made.
constexpr const char* kThinClientErrorTitle = "Server Error";
constexpr const char* kThinClientConnectFailed = "Failed to connect to remote system";
// A serial port that another session or program has open.
constexpr const char* kPortInUse =
    "The port is in use by another session or program. End that connection, or choose another port "
    "(Connection Properties, Configure).";
// After the refusal of a port whose lock file names a running process, which names both: the number may
// have gone to another program since the lock's own ended.
constexpr const char* kLiveLock =
    "If that program does not use the port, the lock was left by one that ended: remove the lock file. Or "
    "end that program, or choose another port (Connection Properties, Configure).";
// After the refusal of a port whose lock file holds no number while a running program has it open, which
// names both: that program is taking the port, the lock is its own.
constexpr const char* kLockBeingWritten =
    "That program is taking the port: end it, or choose another port (Connection Properties, Configure).";
// After the refusal of a port whose stale lock file this user may not remove, which names it.
constexpr const char* kRemoveStaleLock =
    "Have its owner or the administrator remove it, or choose another port (Connection Properties, "
    "Configure).";
// After the device's refusal of a serial port's character format, which says what the device keeps.
constexpr const char* kChooseKeptFormat =
    "Choose settings it keeps for the port (Connection Properties, Configure, Properties).";

struct ErrorText {
    DWORD first; // codes first..last show the string; a string step of 1 walks a range in order
    DWORD last;
    UINT string;
    int step;
};

// Sorted by code.
const ErrorText kConnectErrors[] = {
    {0x20000004, 0x20000004, IDS_TRANSPORT_ERROR, 0},
    {0x20000005, 0x20000005, IDS_CONNECTION_REFUSED, 0},
    {0x20000006, 0x20000006, IDS_CONNECTION_TIMED_OUT, 0},
    {0x20000008, 0x20000008, IDS_HOST_NOT_FOUND, 0},
    {0x20000011, 0x20000011, 25003, 0},
    {0x20000013, 0x20000013, IDS_PROTOCOL_DLL_MISSING, 0},
    {0x20000014, 0x20000014, IDS_PROTOCOL_INIT_FAILED, 0},
    {0x20000017, 0x20000017, IDS_REGISTRY_READ_FAILED, 0},
    {0x20000019, 0x2000001B, 25011, 1},
    {0x20000101, 0x20000102, 25009, 1},
    {0x20000103, 0x20000103, 25026, 0},
    {0x20000104, 0x20000104, 1536, 0},
    {0x20000105, 0x2000010C, 25025, -1},
    {0x2000010D, 0x2000010D, 1526, 0},
    {0x2000010E, 0x2000010E, 1527, 0},
    {0x2000010F, 0x2000010F, 1525, 0},
    {0x20000110, 0x20000110, 1524, 0},
    {0x20000111, 0x20000112, 25029, 1},
    {0x20000113, 0x20000113, 25028, 0},
    {0x20000114, 0x20000114, 25027, 0},
    {0x20000115, 0x20000115, 25006, 0},
    {0x20000116, 0x20000116, 25005, 0},
    {0x2000012A, 0x2000012A, 25008, 0},
    {0x2000012B, 0x2000012B, 25007, 0},
    {0x20000201, 0x20000201, 25002, 0},
    {0x20000202, 0x20000203, 1516, 1},
    {0x20000204, 0x20000204, 25004, 0},
    {0x20000205, 0x20000206, 1519, 1},
    {0x20000211, 0x20000211, 25001, 0},
    {0x20000213, 0x20000213, IDS_HSS_MAX_CONNECTIONS, 0},
    {0x20000510, 0x20000510, IDS_SSH_BAD_PACKET, 0},
    {0x20000511, 0x20000513, 1552, 1},
    {0x20000514, 0x20000515, IDS_SSH_CRYPT_ERROR, 0},
    {0x20000516, 0x20000518, IDS_SSH_BAD_PACKET, 0},
    {0x20000519, 0x20000519, 25003, 0},
    {0x2000051A, 0x20000529, 1555, 1},
};

} // namespace

UINT qrt::term::ConnectErrorString(DWORD code) {
    for (const ErrorText& entry : kConnectErrors)
        if (code >= entry.first && code <= entry.last)
            return static_cast<UINT>(static_cast<int>(entry.string) +
                                     entry.step * static_cast<int>(code - entry.first));
    return 0;
}

namespace {

// The framework's flag, which the automation session object clears; prompts also need a window to own them.
bool UserHasControl() {
    return AfxOleGetUserCtrl() && AfxGetMainWnd() != nullptr;
}

// Copies the text cut to the log-in field's length, never inside a UTF-8 sequence.
void CopyCut(char (&field)[CLoginDlg::kMaxField + 1], const CString& text) {
    std::size_t length = std::min<std::size_t>(text.size(), CLoginDlg::kMaxField);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

} // namespace

void CZnltermDoc::SetComms(ITeComms* comms) {
    m_pComms = comms;
    if (m_pTeData)
        m_pTeData->SetComms(comms);
}

BOOL CZnltermDoc::IsConnected() const {
    return m_pTeData && m_pTeData->GetConnection() != 0;
}

BOOL CZnltermDoc::PromptForLogin() {
    const CString host = m_pConnectInfo->GetHostName() ? m_pConnectInfo->GetHostName() : "";
    char user[CLoginDlg::kMaxField + 1] = "";
    char password[CLoginDlg::kMaxField + 1] = "";
    if (m_pConnectInfo->GetUserNameOption() && m_pConnectInfo->GetUserNameA()) {
        std::snprintf(user, sizeof user, "%s", m_pConnectInfo->GetUserNameA());
    } else if (!host.empty()) {
        // The user who logged in to this host last.
        DWORD size = 0;
        GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host.c_str(), nullptr, &size, TRUE);
        if (size > 0) {
            std::vector<char> users(size + 1, '\0');
            if (GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host.c_str(), users.data(), &size, TRUE) ==
                0)
                std::snprintf(user, sizeof user, "%s", users.data());
        }
    }
    int ok = 0;
    if (IThinClientSession* session = m_pTeData->m_pThinClient) {
        // The client types the log-in at its end.
        CComVariant clientUser, clientPassword;
        LONG answered = 0;
        session->GetUsernamePassword(&clientUser, &clientPassword, &answered);
        CString typedUser = clientUser.vt == VT_BSTR ? BstrToText(clientUser.bstrVal) : CString();
        CString typedPassword = clientPassword.vt == VT_BSTR ? BstrToText(clientPassword.bstrVal) : CString();
        CopyCut(user, typedUser);
        CopyCut(password, typedPassword);
        std::fill(typedPassword.begin(), typedPassword.end(), '\0');
        if (clientPassword.vt == VT_BSTR && clientPassword.bstrVal)
            std::fill_n(clientPassword.bstrVal, SysStringLen(clientPassword.bstrVal), u'\0');
        ok = answered != 0;
    } else {
        CString title = DocumentText(host.empty() ? IDS_LOGIN : IDS_LOGIN_TO);
        if (const auto mark = title.find("%1"); mark != CString::npos)
            title.replace(mark, 2, host);
        CWnd* main = AfxGetMainWnd();
        ok = LoginDialogWnd(title.c_str(), user, password, main ? main->m_hWnd : nullptr);
    }
    if (ok) {
        if (user[0] && !host.empty())
            AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host.c_str(), user, kRemoteSystemMRULimit,
                            FALSE);
        m_pConnectInfo->SetUserName(user);
        m_pConnectInfo->SetPassword(password);
    }
    // The typed password lives on only inside the connection settings.
    std::memset(password, 0, sizeof password);
    return ok;
}

namespace {

// The sheet of the session's connection settings; the settings add their own pages to it.
class CConnectInfoSheet : public CHelpPropertySheet {
public:
    CConnectInfoSheet(CWnd* parent, UINT selectPage)
        : CHelpPropertySheet(DocumentText(IDS_CONNECTION_PROPERTIES).c_str(), parent, selectPage) {}
};

} // namespace

BOOL CZnltermDoc::ShowConnectionProperties(BOOL& accepted) {
    accepted = FALSE;
    if (!m_pConnectInfo)
        return FALSE;
    CConnectInfoSheet sheet(AfxGetMainWnd(), 0);
    if (!m_pConnectInfo->BeginConfig(&sheet))
        return FALSE;
    accepted = sheet.DoModal() == IDOK;
    m_pConnectInfo->EndConfig(&sheet, accepted);
    // The settings take the sheet's values only on OK: a cancelled sheet changed nothing, whatever its
    // pages had filled in (the last host offered in an empty host field) or the user typed.
    if (accepted && AfxOleGetUserCtrl())
        SetModifiedFlag(TRUE);
    return accepted;
}

BOOL CZnltermDoc::OpenConnectionProperties() {
    BOOL accepted = FALSE;
    return ShowConnectionProperties(accepted);
}

BOOL CZnltermDoc::PromptMissingDetails() {
    BOOL accepted = FALSE;
    ShowConnectionProperties(accepted);
    return accepted;
}

void CZnltermDoc::ReportConnectError(int code) {
    const DWORD value = static_cast<DWORD>(code);
    if (value == TRANSPORT_ERROR_CANCELLED)
        return;
    if (UINT string = ConnectErrorString(value)) {
        AfxMessageBox(DocumentText(string), MB_OK);
        return;
    }
    const CString protocol = m_pConnectInfo->GetProtocolName() ? m_pConnectInfo->GetProtocolName() : "";
    // The plug-ins report the system's own error codes, worded as the system words them.
    const CString systemText = SystemErrorText(value);
    if (systemText.empty()) {
        char text[256];
        std::snprintf(text, sizeof text, DocumentText(IDS_UNEXPECTED_ERROR).c_str(),
                      static_cast<unsigned long>(value));
        AfxMessageBox(text, MB_OK);
        return;
    }
    CString message;
    if (protocol == "RS232") {
        CString device;
        const str_protocol_data* data = m_pConnectInfo->GetProtocolData();
        constexpr DWORD kPortNameOffset = 60;
        if (data && data->length > kPortNameOffset) {
            const char* port = reinterpret_cast<const char*>(data) + kPortNameOffset;
            device.assign(port, strnlen(port, data->length - kPortNameOffset));
        } else {
            GetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ + REG_CSTRING, &device, 0, 1);
            if (device.empty())
                device = "COM1";
        }
        // A port that another session or program holds is in use, not forbidden.
        message = DocumentText(IDS_DEVICE_ERROR_NAMED) + device + "\n\n";
        if (const CString refusal = qrt::CommOpenRefusal(); value == ERROR_ACCESS_DENIED && !refusal.empty())
            message += refusal + " " + kRemoveStaleLock;
        else if (value == ERROR_SHARING_VIOLATION && !refusal.empty())
            message +=
                refusal + " " + (qrt::CommOpenRefusedForALockBeingWritten() ? kLockBeingWritten : kLiveLock);
        else
            message += value == ERROR_SHARING_VIOLATION ? CString(kPortInUse) : systemText;
        // A character format the device does not take: which, and what it keeps instead.
        if (const CString refusal = qrt::CommStateRefusal(); value == ERROR_NOT_SUPPORTED && !refusal.empty())
            message += " " + refusal + " " + kChooseKeptFormat;
    } else {
        message = DocumentText(IDS_DEVICE_ERROR) + "\n\n" + systemText;
    }
    AfxMessageBox(message, MB_OK);
}

int CZnltermDoc::OpenConnection() {
    if (!m_pTeData || !m_pConnectInfo)
        return 0;
    // A host-support session logs in through a script: only a script may open it.
    if (m_pConnectInfo->IsHostSupportEnabled() && !m_pScriptEngine) {
        AfxMessageBox(DocumentText(IDS_HSS_NEEDS_SCRIPT),
                      MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
        return 0;
    }
    m_pTeData->m_bForegroundChanged = 0;
    m_pTeData->m_bBackgroundChanged = 0;
    m_pTeData->SetForegroundColour(m_pTeData->m_dwDefaultForeground);
    m_pTeData->SetBackgroundColour(m_pTeData->m_dwDefaultBackground);
    if (IsConnected())
        return 1;

    const bool userControl = UserHasControl();
    auto missing = [](const char* text) { return !text || !*text; };
    if (missing(m_pConnectInfo->GetProtocolName()) || missing(m_pConnectInfo->GetHostName()))
        if (!userControl || !PromptMissingDetails())
            return 0;
    // Nothing to connect through, whatever the sheet answered.
    if (missing(m_pConnectInfo->GetProtocolName()))
        return 0;
    // The host may come from a session or connection file edited by hand, setup defaults, or a client
    // that set it before it changed the protocol: none of it reaches a look-up or a title unjudged.
    if (const CString refusal =
            HostNameRefusal(m_pConnectInfo->GetHostName() ? m_pConnectInfo->GetHostName() : "",
                            m_pConnectInfo->GetProtocolName());
        !refusal.empty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SetProtocolFamilyValues();
    if (m_pConnectInfo->GetUserNameOption() == 2) {
        const char* login = getenv("USER");
        CString name = login ? CString(login).substr(0, 128) : CString();
        m_pConnectInfo->SetUserName(name.c_str());
    }
    // Only a session that automation opened and nobody watches goes on without asking.
    if (!m_pConnectInfo->IsHostSupportEnabled() && m_pConnectInfo->IsPasswordRequired() &&
        (!m_bOpenedByAutomation || userControl || m_pTeData->m_pThinClient))
        if (!PromptForLogin())
            return 0;
    // A recording script starts with the connection.
    if (m_pScriptEngine && m_pScriptEngine->IsLearning() && !m_pScriptEngine->RecordConnect()) {
        m_pScriptEngine->StopLearning(TRUE);
        m_pScriptEngine.reset();
    }
    // A serial or modem session may go on without a host name (the sheet's OK accepts it empty).
    const char* host = m_pConnectInfo->GetHostName();
    const CString url = CString("telnet://") + (host ? host : "");
    if (!NNValidateURL(url.c_str(), TRUE))
        return 0;

    const CString protocol = m_pConnectInfo->GetProtocolName() ? m_pConnectInfo->GetProtocolName() : "";
    int result = 0;
    for (;;) {
        std::unique_ptr<CConnectProgress> progress;
        CWnd* main = AfxGetMainWnd();
        if (userControl && protocol != "RS232" && protocol != "modem" && protocol != "nvt2") {
            main->EnableWindow(FALSE);
            progress = std::make_unique<CConnectProgress>(this, main);
            progress->Create();
        }
        CString command = m_Session.remoteCommand;
        if (m_Session.runAsXClient && (protocol == "rexec" || protocol == "rsh"))
            command = m_Session.xClientPrefix + " " + m_Session.remoteCommand + " " + m_Session.xClientSuffix;
        // A dial number from the command line stands in for the session's own for this attempt.
        constexpr int kModemPhoneItem = 1;
        constexpr int kModemSavedItem = 3;
        const bool dial = protocol == "modem" && !m_strDialNumber.empty();
        char savedPhone[257] = "";
        if (dial) {
            m_pConnectInfo->GetProtocolSpecific(kModemSavedItem, savedPhone);
            savedPhone[sizeof savedPhone - 1] = '\0';
            m_pConnectInfo->SetProtocolSpecific(kModemPhoneItem, m_strDialNumber.data());
        }
        result = m_pTeData->OpenConnection(m_pConnectInfo->GetConnectionInfo(),
                                           m_pTeData->GetTerminalType().c_str(), m_bBlockingConnection,
                                           command.c_str());
        if (dial)
            m_pConnectInfo->SetProtocolSpecific(kModemPhoneItem, savedPhone);
        if (progress) {
            progress->EndDialog(IDOK);
            progress->DestroyWindow();
            progress.reset();
            main->EnableWindow(TRUE);
        }
        if (result)
            break;
        const int code = qrtGetErrorValue(0);
        const DWORD value = static_cast<DWORD>(code);
        if (value == TRANSPORT_ERROR_BAD_PROTOCOL_DATA || value == TRANSPORT_ERROR_NO_HOST) {
            if (userControl && PromptMissingDetails() &&
                (m_pConnectInfo->IsHostSupportEnabled() || !m_pConnectInfo->IsPasswordRequired() ||
                 PromptForLogin()))
                continue;
            return 0;
        }
        if (value == TRANSPORT_ERROR_NO_USER) {
            if (PromptForLogin())
                continue;
            return 0;
        }
        // A thin client that waits for the session learns first, and its session ends.
        if (IThinClientSession* session = m_pTeData->m_pThinClient) {
            session->SendMessageBox(kThinClientErrorTitle, kThinClientConnectFailed, MB_ICONHAND, 0);
            session->ServerExit();
        }
        ReportConnectError(code);
        return 0;
    }

    // Two connections, perhaps to two hosts, are never read as one stream.
    if (m_pTeData->m_pEmulator)
        m_pTeData->m_pEmulator->ForgetUnfinishedOutput(m_pTeData.get());
    NoteProtocolExtras();
    if (!m_bStreamMode)
        StartReadThread();
    GreyWindowCloseWhileConnected(TRUE);
    m_bClosureSent = FALSE;
    if (m_pSessionWatcher)
        m_pSessionWatcher->OnSessionConnected();
    return result;
}

void CZnltermDoc::GreyWindowCloseWhileConnected(BOOL connected) {
    // Closing the window sends the closure sequence to end the host application; an empty one would end
    // nothing, so the window's Close is not offered while the connection lasts.
    if (!m_pClosureInfo || !m_pClosureInfo->GetSendSequence() ||
        !m_pClosureInfo->GetReadableSequence().empty())
        return;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        if (CMenu* system = main->GetSystemMenu(FALSE))
            system->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (connected ? MF_GRAYED : MF_ENABLED));
}

void CZnltermDoc::CloseConnection(BOOL fromDocument) {
    if (!IsConnected())
        return;
    if (m_pSessionWatcher)
        m_pSessionWatcher->OnSessionDisconnecting();
    // A connection the library fails to close is still given up: the session must not stay half open.
    if (!m_pTeData->CloseConnection())
        m_pTeData->m_dwConnection = 0;
    EndReadThread();
    // Capture stays on across the gap: what the next connection receives goes on at the file's end. A
    // file removed meanwhile stays open: its data goes with its last descriptor, and the stop reads it back.
    // A pipe, terminal or device whose reader has yet to take what the host sent stays open for it.
    if (m_bCapturing && m_pCaptureFile && m_pCaptureFile->IsAtItsPath() &&
        !(m_pCaptureBehind && m_pCaptureBehind->Held() > 0)) {
        m_pCaptureBehind.reset();
        m_pCaptureFile->Close();
        m_pCaptureFile.reset();
    }
    m_nProtocolExtras = 0;
    // A lost connection does not leave the user learning, nor a reconnect record a second connect; a
    // script that plays ends with its connection, giving back the window it hid.
    if (IsLearning())
        OnStopLearning();
    else
        OnStopPlayingScript();
    GreyWindowCloseWhileConnected(FALSE);
    m_pTeData->m_nEmulatorFlag = 0; // a keyboard the host locked is free again
    m_bHostSupportStarted = FALSE;
    if (IThinClientSession* session = m_pTeData->m_pThinClient)
        session->ServerExit();
    if (!fromDocument && UserHasControl() && m_pClosureInfo && m_pClosureInfo->GetCloseOnDisconnect()) {
        m_bClosedByDisconnect = TRUE;
        // Inside a box's loop (a transfer's progress box, which goes with the connection) the program ends
        // as at a stop: a close posted now would come after the box and leave a question for nobody.
        if (!qrt::ui::EndAsStopIfInsideLoop(AfxGetMainWnd()->m_hWnd))
            PostMessage(AfxGetMainWnd()->m_hWnd, WM_CLOSE, 0, 0);
    }
    UpdateAllViews(nullptr, kHintConnectionEnded, nullptr);
    UpdateAllViews(nullptr, 0, nullptr);
}

void CZnltermDoc::EndConnectionAtStop() {
    if (!IsConnected())
        return;
    CClosureInfo* closure = GetClosureInfo();
    if (closure && closure->GetSendSequence() && !IsQuitByAutomation() && !m_bClosureSent &&
        m_pTeData->GetCommunicationMode() != 1) {
        // From here this thread reads the connection itself: nothing of the program's loop runs any more.
        // A reader still inside a read that does not let it go keeps the connection until that read
        // returns: until then what it reads is the host's answer, and this thread reads nothing.
        std::unique_ptr<CReadThread> reader = std::move(m_pReadThread);
        if (reader) {
            reader->RequestClose();
            if (reader->WaitFinished(kReaderEndWaitMs))
                reader.reset();
        }
        if (DrainHost(kStopSettleQuietMs, FALSE, 0, kStopSettleLimitMs, reader.get())) {
            SendClosureSequence();
            if (IsConnected())
                DrainHost(kStopAnswerQuietMs, TRUE, kStopNoAnswerMs, kStopAnswerLimitMs, reader.get(),
                          closure->GetRealSequence());
        }
    }
    CloseConnection(TRUE);
}

BOOL CZnltermDoc::SendClosureSequence() {
    CClosureInfo* closure = GetClosureInfo();
    if (!closure || m_bClosureSent || !IsConnected())
        return FALSE;
    m_bClosureSent = TRUE;
    const CString sequence = closure->GetRealSequence();
    SendToHost(sequence.c_str(), static_cast<UINT>(sequence.size()), kLearnPlain, TRUE, FALSE);
    return TRUE;
}

BOOL CZnltermDoc::DrainHost(DWORD quietMs, BOOL answerFirst, DWORD noAnswerMs, DWORD limitMs,
                            const CReadThread* stillReading, const CString& sent) {
    const ULONGLONG start = GetTickCount64();
    ULONGLONG lastData = start;
    bool answered = false;
    // The echo a host's terminal gives as the bytes arrive (line ends as it turns them) comes whether or not
    // its shell ever reads the line: a hang-up soon after it would end that shell first.
    CString echo;
    for (const char c : sent)
        if (c != '\r' && c != '\n')
            echo += c;
    std::size_t echoed = 0;
    bool echoing = !echo.empty();
    std::vector<char> buffer(4096);
    unsigned long long readBefore = stillReading ? stillReading->BytesRead() : 0;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now - start >= limitMs)
            return TRUE;
        if (!answerFirst || answered) {
            if (now - lastData >= quietMs)
                return TRUE;
        } else if (echoed == 0 && now - start >= noAnswerMs) {
            return TRUE;
        }
        unsigned long count = 0;
        const bool fromReader = stillReading && !stillReading->IsFinished();
        if (fromReader) {
            // Waits a slice for the reader's end; its reads meanwhile are the host's data.
            stillReading->WaitFinished(kDrainSliceMs);
            const unsigned long long readNow = stillReading->BytesRead();
            count = static_cast<unsigned long>(std::min<unsigned long long>(readNow - readBefore, 1));
            readBefore = readNow;
        } else if (!m_pTeData || !m_pTeData->GetConnection() ||
                   !m_pTeData->ReadConnection(buffer.data(), static_cast<unsigned long>(buffer.size()),
                                              &count)) {
            // A read on this thread waits briefly for data (a few tens of milliseconds).
            return FALSE;
        }
        if (count > 0) {
            // Only this thread's reads are seen: a reader's are an answer as they come.
            bool answer = !echoing || fromReader;
            for (unsigned long i = 0; i < count && !answer; ++i) {
                const char c = buffer[i];
                if (c == '\r' || c == '\n')
                    continue;
                if (echoed < echo.size() && c == echo[echoed])
                    ++echoed;
                else
                    answer = true;
            }
            if (answer) {
                echoing = false;
                answered = true;
            }
            lastData = GetTickCount64();
        }
    }
}

void CZnltermDoc::EndReadThread() {
    if (!m_pReadThread)
        return;
    // The reader is woken from every wait; a reader still inside the comms library keeps its own share of
    // the state and ends by itself once the closed connection lets it go.
    m_pReadThread->RequestClose();
    m_pReadThread->WaitFinished(kReaderEndWaitMs);
    m_pReadThread.reset();
}

BOOL CZnltermDoc::Disconnect() {
    if (!IsConnected())
        return FALSE;
    CloseConnection(FALSE);
    return TRUE;
}

BOOL CZnltermDoc::ConfirmTerminateSession() {
    if (!IsConnected())
        return TRUE;
    if (AfxMessageBox(DocumentText(IDS_CONFIRM_TERMINATE), MB_YESNO | MB_SETFOREGROUND) != IDYES)
        return FALSE;
    CloseConnection(TRUE);
    return TRUE;
}

BOOL CZnltermDoc::StartHostSupport() {
    // Without the host-support library there is nothing to start.
    return TRUE;
}

UINT CZnltermDoc::GetReadThreadMessage() {
    static const UINT message = RegisterWindowMessage("WM_READTHREAD");
    return message;
}

void CZnltermDoc::StartReadThread() {
    if (!IsConnected())
        return;
    HWND eventWindow = m_hReaderWindow;
    POSITION position = GetFirstViewPosition();
    if (CView* view = GetNextView(position))
        if (view->m_hWnd)
            eventWindow = view->m_hWnd;
    ++m_nConnectionCounter;
    ITeComms* comms = m_pComms ? m_pComms : GetProcessTeComms();
    m_pReadThread = std::make_unique<CReadThread>(comms, m_pTeData->GetConnection(), m_hReaderWindow,
                                                  GetReadThreadMessage(), m_Session.readBufferSize,
                                                  eventWindow, m_nConnectionCounter);
    UpdateAllViews(nullptr, kHintConnectionStarted, nullptr);
}

void CZnltermDoc::SetReadBufferSize(DWORD size) {
    m_Session.readBufferSize = size;
    if (m_pReadThread)
        m_pReadThread->SetBufferSize(size);
}

void CZnltermDoc::SetBlockingConnection(BOOL on) {
    m_bBlockingConnection = on;
    if (IsConnected())
        m_pTeData->SetConnectionState(on);
}

void CZnltermDoc::SetStreamMode() {
    m_bStreamMode = TRUE;
    if (m_pReadThread)
        m_pReadThread->Hold();
}

void CZnltermDoc::ResetStreamMode() {
    m_bStreamMode = FALSE;
    if (m_pReadThread)
        m_pReadThread->Resume();
    else
        StartReadThread();
}

LRESULT CZnltermDoc::OnReadThreadMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == 1 && lParam && m_nReaderHeld > 0 && !m_heldBlock) {
        // A script's message box is open: the block waits, and so does the reader.
        m_heldBlock = lParam;
        return 1;
    }
    if (wParam == 1 && lParam) {
        // The block is the document's now: the reader may read and post the next one while this one is
        // worked on, so the user-interface thread never waits for the reader between blocks; still no
        // more than one block waits in the queue.
        if (m_pReadThread)
            m_pReadThread->Restart();
        UINT length = 0;
        char* data = CReadThread::BlockData(lParam, &length);
        ProcessReceivedBlock(reinterpret_cast<BYTE*>(data), length);
        CReadThread::FreeBlock(lParam);
        // A thin client gets the block's changes at once.
        if (m_pTeData && m_pTeData->m_pThinClient)
            UpdateAllViews(nullptr, kHintFlushThinClient, nullptr);
        return 1;
    }
    if (wParam == 2 && m_nReaderHeld > 0) {
        m_bReaderEndHeld = TRUE; // the end, too, waits until the script's box is closed
        // A script ends with its connection: it does not wait on in a box for a host that has gone.
        if (m_pScriptEngine && m_pScriptEngine->IsInCall())
            m_pScriptEngine->OnConnectionEnded();
        return 1;
    }
    if (wParam == 2)
        OnConnectionEnded();
    return 1;
}

void CZnltermDoc::OnConnectionEnded() {
    // A notice of a reader this document already let go means nothing now.
    if (m_pReadThread && m_pReadThread->IsFinished())
        CloseConnection(FALSE);
}

int CZnltermDoc::ProcessReceivedData(const char* data, UINT length) {
    // The emulator may rewrite 8-bit introducers in place: it gets a copy of its own, ending in a NUL.
    std::vector<BYTE> block(data, data + length);
    block.push_back(0);
    return ProcessReceivedBlock(block.data(), length);
}

int CZnltermDoc::ProcessReceivedBlock(BYTE* data, UINT length) {
    // A box opened while the emulator works on this block (a printer failure, a script's message) runs
    // a message loop: the reader's next block waits for this one to be done, instead of entering the
    // emulator in the middle of a sequence.
    struct ReaderHeldMeanwhile {
        CZnltermDoc& document;
        explicit ReaderHeldMeanwhile(CZnltermDoc& owner) : document(owner) { document.HoldReader(); }
        ~ReaderHeldMeanwhile() { document.ReleaseReader(); }
    } held(*this);
    m_bRulesFoundWork = FALSE;
    m_bReceiving = TRUE;
    m_pScreenRules->SetReceiving(TRUE);
    // The running script sees the host's data first.
    if (m_pScriptEngine && (!m_pScriptEngine->ProcessReceived(reinterpret_cast<const char*>(data), length) ||
                            m_bScriptEndPending))
        EndScriptEngine();
    WriteCapture(data, length);
    if (m_pTeData && length > 0)
        if (CGenTerminal* emulator = m_pTeData->GetEmulator()) {
            emulator->CheckOutput(m_pTeData.get(), data, static_cast<int>(length));
            m_bRulesFoundWork = TRUE;
        }
    if (m_bRulesFoundWork)
        m_pScreenRules->NoteReceived();
    if (m_pSessionWatcher)
        m_pSessionWatcher->OnSessionReceived(reinterpret_cast<const char*>(data), length);
    m_bReceiving = FALSE;
    m_pScreenRules->SetReceiving(FALSE);
    // Otherwise the rules run at idle time. When they must keep up (a navigation, immediate face-lifting)
    // they run here, but only while the connection is quiet, so a fast-scrolling screen is not scanned
    // after every block.
    if (m_pScreenRules->RulesWanted()) {
        BOOL inputWaits = FALSE;
        while (!(inputWaits = IsInputPending()) && RulesPass(FALSE)) {
        }
        if (!inputWaits && m_pScreenRules->IsNavigating())
            m_pScreenRules->ContinueCursorMove();
    }
    return 1;
}

BOOL CZnltermDoc::ConnectSession() {
    // The connect procedure runs the message loop (progress, login): a second connect must not start
    // inside it. A thin client hears of a failure from the procedure itself.
    static bool connecting = false;
    if (connecting)
        return FALSE;
    struct Running {
        Running() { connecting = true; }
        ~Running() { connecting = false; }
    } running;
    return OpenConnection() != 0;
}
