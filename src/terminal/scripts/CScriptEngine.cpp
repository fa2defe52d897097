// The script player: executing a connection script line by line against the host's received data.
#include "terminal/scripts/CScriptEngine.h"

#include <cstdio>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageTargets.h"
#include "platform/SpecialFolders.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "platform/Variant.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/scripts/IScriptSession.h"
#include "terminal/scripts/ScriptDialogs.h"
#include "terminal/scripts/ScriptStrings.h"
#include "utils/Policy.h"

using namespace qrt::term;
using namespace qrt::term::script;

namespace {

// Counts live engines: the constructor adds one and the destructor takes one away, so an engine
// always counts itself while it exists.
int g_engineCount = 0;
// The engine whose wait the script timer measures: only one plays at a time.
CScriptEngine* g_timedEngine = nullptr;

// Measures the output with a first snprintf into no buffer, then writes into a string of exactly
// that length; passing size()+1 lets the terminator land in the string's own trailing slot. The
// format is expected to take two %s arguments, and a negative length (encoding error) yields an
// empty string.
CString Formatted(const CString& format, const CString& first, const CString& second) {
    const int length = std::snprintf(nullptr, 0, format.c_str(), first.c_str(), second.c_str());
    CString text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), first.c_str(), second.c_str());
    return text;
}

// A plain prefix test on text the caller has already trimmed and uppercased, so "RESTORED" also
// passes for "RESTORE".
bool StartsWith(const CString& upperTrimmed, const char* word) {
    return upperTrimmed.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// Only leading whitespace is removed: "  endwaitfor " becomes "ENDWAITFOR ", which StartsWith
// still accepts because trailing text is ignored.
CString TrimmedUpper(const CString& line) {
    std::size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
        ++start;
    return ToUpper(line.substr(start));
}

} // namespace

// The threshold is above one because the engine asking is itself counted: with a single engine
// alive this returns FALSE, and with a second one it returns TRUE.
BOOL IsScriptEngineBusy() {
    return g_engineCount > 1;
}

CScriptEngine::CScriptEngine(IScriptSession* session) : m_pSession(session) {
    ++g_engineCount;
}

// The timer is killed before the private timer window is unregistered, because KillScriptTimer
// still needs that window handle.
CScriptEngine::~CScriptEngine() {
    CloseLearnerFile();
    --g_engineCount;
    m_Labels.clear();
    m_Alternatives.clear();
    CloseMessage();
    if (CTeData* data = m_pSession->GetTeData())
        data->SetDisplayMode(0);
    KillScriptTimer();
    if (m_hOwnTimerWindow)
        qrt::UnregisterMessageTarget(m_hOwnTimerWindow);
    // Blocks held back for an open message box go on to the session.
    if (m_bReaderSuspended)
        m_pSession->ResumeReader();
}

// Returns TRUE only when the script is left waiting for received data; a busy check, a cancelled
// dialog or an unreadable file each give FALSE before anything is played.
BOOL CScriptEngine::PlayScript(LPCSTR fileName) {
    const CallScope scope(*this);
    if (IsScriptEngineBusy())
        return FALSE;
    CString path = fileName ? fileName : "";
    // Without a name the user picks the script in a file dialog that starts in the personal
    // folder.
    if (path.empty()) {
        const CString folder = GetPersonalFolder();
        CFileDialog dialog(TRUE, ScriptMessage(IDS_SCRIPT_FILES_EXTENSION).c_str(), nullptr,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           ScriptMessage(IDS_SCRIPT_FILES_FILTER).c_str(),
                           CWnd::FromHandle(m_pSession->GetMainWindow()));
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
        if (dialog.DoModal() != IDOK)
            return FALSE;
        path = dialog.GetPathName();
    }
    // The script's connection asks for the password, or the script gives it.
    if (CConnectInfo* info = m_pSession->GetConnectInfo())
        info->SetPassword("");

    // The whole file is read at once, and only when its size is within kMaxScriptSize; a short
    // read or any CException counts as a failure to open.
    std::string bytes;
    bool read = false;
    try {
        CFile file;
        // A pipe or device would never end: only a regular file is a script.
        if (IsRegularFile(path.c_str()) && file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite) &&
            file.GetLength() <= kMaxScriptSize) {
            bytes.resize(static_cast<std::size_t>(file.GetLength()));
            read = file.Read(bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size();
        }
    } catch (const CException&) {
        read = false;
    }
    if (!read) {
        // The path replaces the "%1" placeholder of the message text.
        CString text = ScriptMessage(IDS_SCRIPT_CANNOT_OPEN);
        text.replace(text.find("%1"), 2, path);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_strScriptName = path;
    m_Labels.clear();
    // Label offsets are taken from the raw bytes before they are moved into ScriptText, and
    // GotoLabel later jumps to these offsets with SetPosition.
    for (const ScriptLabelPosition& found : ScanLabels(bytes)) {
        auto label = std::make_unique<CScriptLabel>();
        label->m_strName = found.name;
        label->m_dwPosition = static_cast<DWORD>(found.position);
        m_Labels.push_back(std::move(label));
    }
    m_script = ScriptText(std::move(bytes));
    // Must be set before RunScript, because RunScript stops as soon as it finds m_bPlaying cleared
    // after a line.
    m_bPlaying = TRUE;
    return RunScript();
}

// Runs lines one after another until a line starts a wait (TRUE) or the script ends or is stopped
// (FALSE); each wait is resumed by MatchBlock or CheckTimeout calling this again.
BOOL CScriptEngine::RunScript() {
    for (;;) {
        // A wait that ended leaves no timer behind.
        KillScriptTimer();
        m_bTimerArmed = FALSE;
        // A stop of the program ends the script: nothing more of it runs, whatever its boxes returned.
        if (qrt::ui::IsProgramEnding()) {
            m_bPlaying = FALSE;
            return FALSE;
        }
        // DELAY and CONNECT rewrite m_strCurrentLine and set this flag, so the rewritten line runs
        // next instead of a line read from the file.
        if (m_bLineInjected) {
            m_bLineInjected = FALSE;
        } else if (!m_script.ReadLine(m_strCurrentLine)) {
            m_bPlaying = FALSE;
            return FALSE;
        }
        if (m_strCurrentLine.empty())
            continue;
        // A line returns Wait when it has set up text to await, End to stop the script, and Next
        // to go on reading.
        const Step step = ExecuteLine();
        if (!m_bPlaying)
            return FALSE; // stopped while one of the line's boxes was open
        switch (step) {
        case Step::Wait:
            return TRUE;
        case Step::End:
            m_bPlaying = FALSE;
            return FALSE;
        case Step::Next:
            break;
        }
    }
}

// Works on a copy of the line, because DELAY and CONNECT overwrite m_strCurrentLine with the line
// to inject.
CScriptEngine::Step CScriptEngine::ExecuteLine() {
    const CString line = m_strCurrentLine;
    switch (KeywordOf(line)) {
    case Keyword::Send: {
        const std::u16string text = TextToSend(QuotedText(line));
        if (!text.empty())
            m_pSession->SendText(text);
        // The wait clock is restarted after each send.
        m_dwWaitStart = GetTickCount();
        return Step::Next;
    }
    case Keyword::Receive: {
        // The quoted text is converted first, and a whole $-variable is then replaced by its
        // value; empty text makes RECEIVE a no-op.
        const CString text = ReplaceVariable(ConvertText(QuotedText(line)));
        if (text.empty())
            return Step::Next;
        m_strAwaited = text;
        // The time limit is read only from what follows the last quote, so quoted text cannot be
        // taken for a time.
        StartWait(ReadTime(AfterLastQuote(line)));
        return Step::Wait;
    }
    case Keyword::WaitFor:
        return ReadWaitforBlock(line) ? Step::Wait : Step::End;
    case Keyword::Delay: {
        const std::size_t equals = line.find('=');
        if (equals == CString::npos)
            return Step::Next;
        // For "DELAY=5" the injected line is kDelayLine followed by "5"; m_bDelayPending makes
        // CheckTimeout go on with the script when the time runs out, instead of showing the
        // timeout dialog.
        m_strCurrentLine = CString(kDelayLine) + line.substr(equals + 1);
        m_bLineInjected = TRUE;
        m_bDelayPending = TRUE;
        return Step::Next;
    }
    case Keyword::Connect: {
        if (!m_pSession->Connect())
            return Step::End;
        CConnectInfo* info = m_pSession->GetConnectInfo();
        CTeData* data = m_pSession->GetTeData();
        // When host support is available and enabled and GetInvokeHSS() is 0, a jump to kHssLabel
        // is injected as the next line.
        if (m_pSession->IsHostSupportLibraryPresent() && info && info->IsHostSupportEnabled() && data &&
            data->GetInvokeHSS() == 0) {
            m_strCurrentLine = CString("GOTO ") + kHssLabel;
            m_bLineInjected = TRUE;
        }
        return Step::Next;
    }
    case Keyword::StartHss:
        return m_pSession->StartHostSupport() ? Step::Next : Step::End;
    case Keyword::SerialBreak:
        m_pSession->SendBreak();
        return Step::Next;
    case Keyword::Goto: {
        const CString target = GotoTarget(line);
        // An unknown label is ignored and the script goes on with the line after the GOTO.
        if (!target.empty())
            GotoLabel(target);
        return Step::Next;
    }
    case Keyword::Window: {
        bool found = false;
        const CString value = ValueAfterEquals(line, &found);
        // Values map BLANK to 1, RESTORE to 0, HIDE to 2 and MINIMIZE to 4; a missing '=' or any
        // other value leaves the display alone.
        int mode = -1;
        if (StartsWith(value, "BLANK"))
            mode = 1;
        else if (StartsWith(value, "RESTORE"))
            mode = 0;
        else if (StartsWith(value, "HIDE"))
            mode = 2;
        else if (StartsWith(value, "MINIMIZE"))
            mode = 4;
        if (found && mode >= 0)
            if (CTeData* data = m_pSession->GetTeData())
                data->SetDisplayMode(mode);
        return Step::Next;
    }
    case Keyword::Message: {
        bool found = false;
        const CString value = ValueAfterEquals(line, &found);
        // ON takes the following lines up to ENDMESSAGE as the message block; a block without
        // ENDMESSAGE ends the script.
        if (found && StartsWith(value, "ON"))
            return ReadMessageBlock() ? Step::Next : Step::End;
        if (found && StartsWith(value, "OFF"))
            CloseMessage();
        return Step::Next;
    }
    case Keyword::Comment:
    case Keyword::Label:
        return Step::Next;
    case Keyword::Unknown:
        break;
    }
    // An unknown line asks the user: Yes skips it, while No, or a box ended by a program stop,
    // ends the script.
    const CString text = Formatted(ScriptMessage(IDS_SCRIPT_UNKNOWN_COMMAND), m_strScriptName, line);
    return AskMessage(text, MB_YESNO | MB_ICONQUESTION) == IDYES ? Step::Next : Step::End;
}

// Setting m_strAwaited to kWaitforMarker tells MatchBlock to match against the alternatives list
// instead of a single text. The time limit comes from the WAITFOR line itself.
BOOL CScriptEngine::ReadWaitforBlock(const CString& waitforLine) {
    m_Alternatives.clear();
    m_strAwaited = kWaitforMarker;
    const ScriptTime time = ReadTime(waitforLine);
    CString line;
    for (;;) {
        if (!m_script.ReadLine(line)) {
            AskMessage(ScriptMessage(IDS_SCRIPT_NO_ENDWAITFOR), MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        // ENDWAITFOR is tested before the empty-line check, and entries with no text or no label
        // are skipped, so every stored alternative has nonempty text, which MatchBlock relies on.
        if (StartsWith(TrimmedUpper(line), "ENDWAITFOR"))
            break;
        if (line.empty())
            continue;
        const CString text = ReplaceVariable(ConvertText(QuotedText(line)));
        const CString label = AlternativeTarget(line);
        if (text.empty() || label.empty())
            continue;
        auto alternative = std::make_unique<CScriptWaitfor>();
        alternative->m_strText = text;
        alternative->m_strLabel = label;
        m_Alternatives.push_back(std::move(alternative));
    }
    StartWait(time);
    return TRUE;
}

// Only the last TEXT= line of the block counts; the lines are always read up to ENDMESSAGE, even
// when nothing is shown.
BOOL CScriptEngine::ReadMessageBlock() {
    CString text;
    CString line;
    for (;;) {
        if (!m_script.ReadLine(line)) {
            AskMessage(ScriptMessage(IDS_SCRIPT_NO_ENDMESSAGE), MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        const CString upper = TrimmedUpper(line);
        if (StartsWith(upper, "ENDMESSAGE"))
            break;
        if (StartsWith(upper, "TEXT") && line.find('=') != CString::npos)
            text = ReplaceVariable(ConvertText(QuotedText(line)));
    }
    // With a thin client attached the block is consumed but no window is shown.
    if (m_pSession->IsThinClientAttached())
        return TRUE;
    ShowMessage(text.empty() ? ScriptMessage(IDS_SCRIPT_PLEASE_WAIT) : text);
    return TRUE;
}

// The window is made on first use and reused for later texts. If Create fails, nothing is shown
// and m_pMessage stays empty, so the next call tries again.
void CScriptEngine::ShowMessage(const CString& text) {
    if (!m_pMessage) {
        CString caption = m_pSession->GetTitle();
        // The caption falls back from the session title to the product display name and then to a
        // fixed name.
        if (caption.empty() && !GetProductDisplayName(&caption))
            caption = "Quorbis";
        auto window = std::make_unique<CScriptSplash>();
        if (!window->Create(CWnd::FromHandle(m_pSession->GetMainWindow()), caption))
            return;
        m_pMessage = std::move(window);
    }
    m_pMessage->ShowText(text);
}

void CScriptEngine::CloseMessage() {
    if (!m_pMessage)
        return;
    m_pMessage->DestroyWindow();
    m_pMessage.reset();
}

HWND CScriptEngine::GetMessageWindow() const {
    return m_pMessage ? m_pMessage->m_hWnd : nullptr;
}

// An unarmed time starts a wait with no timer: it ends only when the awaited text arrives. For 30
// seconds, m_dwTimeout becomes 30000 ms.
void CScriptEngine::StartWait(const ScriptTime& time) {
    m_bTimerArmed = time.armed ? TRUE : FALSE;
    m_dwTimeout = time.armed ? time.seconds * 1000 : 0;
    m_dwWaitStart = GetTickCount();
    m_strCurrentLine.clear();
    if (m_bTimerArmed)
        ArmTimer();
}

// The timer window is chosen once per engine; a session without a main window gets a registered
// handle whose procedure does nothing.
void CScriptEngine::ArmTimer() {
    if (!m_hTimerWindow) {
        m_hTimerWindow = m_pSession->GetMainWindow();
        if (!m_hTimerWindow) {
            // Without a main window (automation, tests) the engine keeps a window of its own.
            m_hOwnTimerWindow = qrt::NewWindowHandle();
            qrt::RegisterMessageTarget(m_hOwnTimerWindow, GetCurrentThreadId(),
                                       [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
            m_hTimerWindow = m_hOwnTimerWindow;
        }
    }
    // Raising the period to USER_TIMER_MINIMUM keeps a timeout of 0 from giving a zero period.
    const UINT period = std::max<UINT>(m_dwTimeout, USER_TIMER_MINIMUM);
    // The global slot is taken only when SetTimer succeeds, so KillScriptTimer never kills a timer
    // this engine did not set.
    if (SetTimer(m_hTimerWindow, kScriptTimer, period, &CScriptEngine::ScriptTimerProc))
        g_timedEngine = this;
}

// Only the engine that holds g_timedEngine may kill the timer, so one engine cannot cancel
// another's wait.
void CScriptEngine::KillScriptTimer() {
    if (g_timedEngine == this) {
        KillTimer(m_hTimerWindow, kScriptTimer);
        g_timedEngine = nullptr;
    }
}

// A static callback with no object: it reaches the engine only through g_timedEngine and forwards
// the tick to the session.
void CScriptEngine::ScriptTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == kScriptTimer && g_timedEngine)
        g_timedEngine->m_pSession->OnScriptTimer();
}

// The name must already be uppercase, since only the stored names are uppercased here; with
// duplicate labels the first one in the list wins.
BOOL CScriptEngine::GotoLabel(const CString& upperName) {
    for (const auto& label : m_Labels) {
        if (ToUpper(label->m_strName) == upperName) {
            m_script.SetPosition(label->m_dwPosition);
            return TRUE;
        }
    }
    return FALSE;
}

// Only text that is exactly a variable name is replaced: "$LOGIN" is, but "$LOGIN x" goes back
// unchanged. A null value from the settings becomes empty.
CString CScriptEngine::ReplaceVariable(const CString& text) {
    CConnectInfo* info = m_pSession->GetConnectInfo();
    auto value = [](const char* text) { return CString(text ? text : ""); };
    if (text == "$LOGIN")
        return info ? value(info->GetUserNameA()) : CString();
    if (text == "$PASSWORD")
        return info ? value(info->GetPassword()) : CString();
    if (text == "$TERM") {
        CTeData* data = m_pSession->GetTeData();
        return data ? data->GetTerminalType() : CString();
    }
    if (text == "$APPLICATION")
        return m_pSession->GetApplicationCommand();
    if (text == "$PRINTCOMMAND")
        return m_pSession->GetPrintCommand();
    return text;
}

// Replaced variable values are decoded as UTF-8 or Latin-1. Any other text is converted again from
// the raw quoted form by ConvertTypedText.
std::u16string CScriptEngine::TextToSend(const CString& quoted) {
    const CString converted = ConvertText(quoted);
    const CString value = ReplaceVariable(converted);
    // The session's values are text as the settings keep it.
    if (value != converted)
        return Utf8OrLatin1ToUtf16(value);
    return ConvertTypedText(quoted);
}

// m_bReaderSuspended tells CheckTimeout and the destructor that a box holds the reader.
int CScriptEngine::AskMessage(const CString& text, UINT type) {
    // No received block may be worked on while the box's loop runs.
    m_pSession->SuspendReader();
    m_bReaderSuspended = TRUE;
    const int answer = AfxMessageBox(text, type);
    m_bReaderSuspended = FALSE;
    m_pSession->ResumeReader();
    // Nobody answered a box that a stop of the program ended: the script ends with the program.
    if (qrt::ui::IsProgramEnding()) {
        m_bPlaying = FALSE;
        return IDCANCEL;
    }
    return answer;
}

// The offer is made only when every condition holds: connected, the message not hidden, settings
// and terminal data present, host support enabled, its library present and not yet started, and
// GetInvokeHSS() nonzero.
void CScriptEngine::OfferStartHss(UINT messageId) {
    CConnectInfo* info = m_pSession->GetConnectInfo();
    CTeData* data = m_pSession->GetTeData();
    if (!m_pSession->IsConnected() || m_pSession->IsHostSupportMessageHidden() || !info ||
        !info->IsHostSupportEnabled() || !m_pSession->IsHostSupportLibraryPresent() ||
        m_pSession->IsHostSupportStarted() || !data || data->GetInvokeHSS() == 0)
        return;
    if (AskMessage(ScriptMessage(messageId), MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND) ==
        IDYES)
        m_pSession->StartHostSupport();
}

// Returns FALSE so callers can hand its result straight back. Clearing m_strPartial keeps a
// cut-off text from joining the data of a later wait.
BOOL CScriptEngine::EndScript() {
    m_strPartial.clear();
    if (CTeData* data = m_pSession->GetTeData())
        data->SetDisplayMode(0);
    m_bPlaying = FALSE;
    return FALSE;
}

void CScriptEngine::StopPlaying() {
    if (CTeData* data = m_pSession->GetTeData())
        data->SetDisplayMode(0);
    KillScriptTimer();
    m_bTimerArmed = FALSE;
    CloseMessage();
    m_bPlaying = FALSE;
}

// A learning session is not stopped by the connection's end. Ending the open timeout dialog with
// IDCANCEL lets its DoModal in CheckTimeout return and find playing stopped.
void CScriptEngine::OnConnectionEnded() {
    if (m_bLearning)
        return;
    m_bPlaying = FALSE;
    if (m_pTimeoutDialog)
        m_pTimeoutDialog->EndDialog(IDCANCEL);
}

BOOL CScriptEngine::ProcessReceived(const char* data, UINT count) {
    const CallScope scope(*this);
    CString block;
    if (data && count > 0) {
        // A block is matched as the text it starts with: a NUL byte ends it.
        UINT length = 0;
        while (length < count && data[length] != '\0')
            ++length;
        block.assign(data, length);
    }
    if (m_bLearning) {
        LearnReceived(block, count);
        return TRUE;
    }
    // Data that arrives while a step runs (a SEND in local communication mode comes straight back) is
    // not matched: the step is not finished with the wait it would be matched against.
    if (!m_bPlaying || m_nCallDepth > 1)
        return TRUE;
    // An expired wait is handled before the new block is matched; a FALSE from the timeout
    // handling ends the script.
    if (!CheckTimeout())
        return EndScript();
    return MatchBlock(block);
}

BOOL CScriptEngine::CheckTimeout() {
    if (!m_bTimerArmed)
        return TRUE;
    // The timer falls due when the time is over: the wait ends at that tick, not at the next one.
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // now of 5 give 21 ms.
    if (static_cast<DWORD>(now - m_dwWaitStart) < m_dwTimeout)
        return TRUE;
    KillScriptTimer();
    if (m_bReaderSuspended) {
        // One of the player's boxes is open: the wait starts again once data arrives.
        m_dwWaitStart = now;
        return TRUE;
    }
    if (m_bDelayPending) {
        m_bDelayPending = FALSE;
        if (!RunScript()) {
            OfferStartHss(kOfferStartHssMissing);
            return FALSE;
        }
        return TRUE;
    }
    // While the timeout dialog is open the reader is held, so no block is matched mid-decision.
    m_pSession->SuspendReader();
    m_bReaderSuspended = TRUE;
    CScriptingTimeoutDlg dialog(CWnd::FromHandle(m_pSession->GetMainWindow()),
                                m_pSession->IsThinClientAttached());
    m_pTimeoutDialog = &dialog;
    const INT_PTR result = dialog.DoModal();
    m_pTimeoutDialog = nullptr;
    // On a close this returns with the reader still suspended; the destructor resumes it.
    if (m_pSession->IsClosePending() || qrt::ui::IsProgramEnding()) {
        m_bPlaying = FALSE;
        return FALSE; // the program is closing
    }
    m_bReaderSuspended = FALSE;
    m_pSession->ResumeReader();
    if (result != IDOK || !m_bPlaying)
        return FALSE;
    // Continue restarts the same wait, Next action goes on with the lines after it, and any other
    // choice ends the script; in stealth mode the display is then hidden.
    switch (dialog.GetResult()) {
    case CScriptingTimeoutDlg::kContinue:
        m_dwWaitStart = GetTickCount();
        if (m_bTimerArmed)
            ArmTimer();
        return TRUE;
    case CScriptingTimeoutDlg::kNextAction:
        if (!RunScript()) {
            OfferStartHss(kOfferStartHssMissing);
            return FALSE;
        }
        return TRUE;
    default:
        OfferStartHss(kOfferStartHssQuit);
        if (m_pSession->IsStealthMode())
            if (CTeData* data = m_pSession->GetTeData())
                data->SetDisplayMode(2);
        return FALSE;
    }
}

// A text cut off at the end of the last block is put back in front of the new one. For "login:", a
// block ending in "log" leaves "log" in m_strPartial, and a next block of "in: " then matches at
// 0.
BOOL CScriptEngine::MatchBlock(const CString& block) {
    const CString data = m_strPartial + block;
    m_strPartial.clear();
    std::size_t position = 0;
    while (position < data.size() && !m_strAwaited.empty()) {
        // The earliest place where a text awaited starts: complete there, or cut off by the end of the
        // data (kept for the next block).
        std::size_t at = CString::npos;
        const CScriptWaitfor* matched = nullptr;
        bool complete = false;
        // Returns the first place at or after from where the whole text matches, or where the data
        // ends partway through a prefix of it. It reads text[0], so the text must not be empty.
        auto tryText = [&](const CString& text, std::size_t from) -> std::size_t {
            for (std::size_t p = data.find(text[0], from); p != CString::npos;
                 p = data.find(text[0], p + 1)) {
                const std::size_t n = std::min(text.size(), data.size() - p);
                if (data.compare(p, n, text, 0, n) == 0)
                    return p;
            }
            return CString::npos;
        };
        if (m_strAwaited != kWaitforMarker) {
            at = tryText(m_strAwaited, position);
            // A single awaited text is complete only when all of its characters are in the data.
            complete = at != CString::npos && data.size() - at >= m_strAwaited.size();
        } else {
            // In list order: the first alternative found whole wins, wherever it stands in the data;
            // without one, the earliest text cut off by the end of the data waits for the next block.
            for (const auto& alternative : m_Alternatives) {
                const std::size_t p = tryText(alternative->m_strText, position);
                if (p == CString::npos)
                    continue;
                if (data.size() - p >= alternative->m_strText.size()) {
                    at = p;
                    matched = alternative.get();
                    complete = true;
                    break;
                }
                at = std::min(at, p);
            }
        }
        if (at == CString::npos)
            return TRUE;
        if (!complete) {
            m_strPartial = data.substr(at);
            return TRUE;
        }
        KillScriptTimer();
        m_bTimerArmed = FALSE;
        m_bDelayPending = FALSE; // the awaited text came: a delay ends early
        m_dwWaitStart = GetTickCount();
        if (matched)
            GotoLabel(matched->m_strLabel); // an unknown label goes on after ENDWAITFOR
        // The lines after the match run at once; if they start a new wait, the loop keeps scanning
        // the same data for it.
        if (!RunScript())
            return EndScript();
        // Scanning goes on one past the start of the match, so the next awaited text may overlap
        // the one just matched.
        position = at + 1;
    }
    return TRUE;
}
