// The session document's connection scripts: the session as a script sees it, the script commands, and
// holding received blocks back while a script's message box is open.
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/KeyCodes.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/ILearnBarHost.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/IScriptSession.h"

using namespace qrt::term;

// Adapter handed to the script engine as its IScriptSession: each call forwards to the document it
// holds by reference, so it must not outlive that document.
class CZnltermDoc::ScriptSession final : public IScriptSession {
public:
    // Created lazily by PlayScript or OnLearnScript, kept in m_pScriptSession and reused by every
    // later engine of the same document.
    explicit ScriptSession(CZnltermDoc& document) : m_document(document) {}

    void SendText(std::u16string_view text) override { m_document.TypeText(text, FALSE); }
    BOOL Connect() override { return m_document.ConnectSession(); }
    BOOL IsConnected() override { return m_document.IsConnected(); }
    BOOL StartHostSupport() override { return m_document.StartHostSupport(); }
    // When the session is not connected, nothing is sent and the call does nothing.
    void SendBreak() override {
        if (m_document.IsConnected())
            m_document.GetTeData()->InvokeProtocolExtra(1);
    }
    CConnectInfo* GetConnectInfo() override { return m_document.GetConnectInfo(); }
    CTeData* GetTeData() override { return m_document.GetTeData(); }
    // With the X-client option on, the parts are joined with single spaces, e.g. prefix "a",
    // command "b", suffix "c" give "a b c"; otherwise only the remote command is returned.
    CString GetApplicationCommand() override {
        const SessionValues& values = m_document.m_Session;
        if (values.runAsXClient)
            return values.xClientPrefix + " " + values.remoteCommand + " " + values.xClientSuffix;
        return values.remoteCommand;
    }
    CString GetPrintCommand() override { return m_document.GetPrintCommand(); }
    CString GetTitle() override { return m_document.GetTitle(); }
    HWND GetMainWindow() override {
        CWnd* main = AfxGetMainWnd();
        return main ? main->m_hWnd : nullptr;
    }
    // Holds nest: each call adds to a count that ResumeReader takes down again.
    void SuspendReader() override { m_document.HoldReader(); }
    void ResumeReader() override { m_document.ReleaseReader(); }
    // Runs the received-data path with no bytes.
    void OnScriptTimer() override { m_document.ProcessReceivedData(nullptr, 0); }
    BOOL IsHostSupportLibraryPresent() override { return m_document.IsHostSupportLibraryPresent(); }
    BOOL IsHostSupportStarted() override { return m_document.m_bHostSupportStarted; }
    BOOL IsHostSupportMessageHidden() override { return FALSE; }
    BOOL IsInvokedThroughHostSupport() override { return m_document.IsInvokedThruHse(); }
    BOOL IsLearningFromWizard() override { return m_document.m_bLearnFromWizard; }
    BOOL IsThinClientAttached() override {
        return m_document.GetTeData() && m_document.GetTeData()->m_pThinClient != nullptr;
    }
    BOOL IsStealthMode() override { return GetQuietStart().stealth; }
    BOOL IsClosePending() override { return FALSE; }

private:
    CZnltermDoc& m_document;
};

// Only one engine exists at a time, so a call while a script plays or learns returns FALSE.
BOOL CZnltermDoc::PlayScript(LPCSTR name) {
    if (m_pScriptEngine)
        return FALSE;
    if (!m_pScriptSession)
        m_pScriptSession = std::make_unique<ScriptSession>(*this);
    m_pScriptEngine = std::make_unique<CScriptEngine>(m_pScriptSession.get());
    // m_bScriptEndPending set during the call means a stop arrived while one of the engine's boxes
    // was open, so the engine is removed here instead of staying behind.
    if (!m_pScriptEngine->PlayScript(name) || m_bScriptEndPending) {
        DeleteScriptEngine();
        return FALSE;
    }
    return TRUE;
}

BOOL CZnltermDoc::PlayScriptByName(LPCSTR name) {
    // A named play while a script runs is refused with a warning beep.
    if (m_pScriptEngine) {
        MessageBeep(MB_ICONWARNING);
        return FALSE;
    }
    if (!name || !*name)
        return FALSE;
    return PlayScript(name);
}

// Plays with no name, and only when no engine exists.
void CZnltermDoc::OnPlayScriptFile() {
    if (!m_pScriptEngine)
        PlayScript(nullptr);
}

namespace {

// A function-local static: one runner shared by all documents, empty until SetFaceLiftingRunner
// sets it.
std::function<void(CZnltermDoc*)>& FaceLiftingRunner() {
    static std::function<void(CZnltermDoc*)> runner;
    return runner;
}

} // namespace

void CZnltermDoc::SetFaceLiftingRunner(std::function<void(CZnltermDoc*)> runner) {
    FaceLiftingRunner() = std::move(runner);
}

void CZnltermDoc::OfferFaceLifting() {
    // Asked once: the start-up command and the end of learning both come to it.
    if (!m_bFaceLiftOffer || !FaceLiftingRunner())
        return;
    // Cleared before the runner is called, so a call that reaches here again from inside the
    // runner returns at once.
    m_bFaceLiftOffer = FALSE;
    FaceLiftingRunner()(this);
}

// Auto-connect and auto-replay are exclusive; a replay needs a stored script name and no engine
// already running.
void CZnltermDoc::OnStartupCommand() {
    if (m_Session.startupOption == kStartupAutoConnect) {
        ConnectSession();
    } else if (m_Session.startupOption == kStartupAutoReplay && !m_Session.startupScript.empty() &&
               !m_pScriptEngine) {
        PlayScript(m_Session.startupScript.c_str());
    }
    OfferFaceLifting();
}

void CZnltermDoc::OnLearnScript() {
    if (m_pScriptEngine)
        return;
    if (!m_pScriptSession)
        m_pScriptSession = std::make_unique<ScriptSession>(*this);
    m_pScriptEngine = std::make_unique<CScriptEngine>(m_pScriptSession.get());
    // Without its temporary file the engine stays, not learning, until Stop Learning.
    m_pScriptEngine->StartLearning();
    // The learn bar is shown only when the main window implements ILearnBarHost.
    if (auto* host = dynamic_cast<ILearnBarHost*>(AfxGetMainWnd()))
        host->ShowLearnBar();
    if (m_bLearnFromWizard)
        OpenConnection();
}

void CZnltermDoc::OnStopLearning() {
    if (!m_pScriptEngine || !m_pScriptEngine->IsLearning())
        return;
    if (!m_pScriptEngine->StopLearning(FALSE))
        return; // the user goes on learning
    // A wizard's finished recording becomes the session's start-up replay script; the
    // password-required flag is set only when a non-empty password is stored, and the session is
    // saved only when it has a path.
    if (m_bLearnFromWizard && !m_pScriptEngine->GetScriptName().empty()) {
        m_Session.startupOption = kStartupAutoReplay;
        m_Session.startupScript = m_pScriptEngine->GetScriptName();
        if (m_pConnectInfo && m_pConnectInfo->GetPassword() && *m_pConnectInfo->GetPassword())
            m_pConnectInfo->SetPasswordRequired(1);
        m_bLearnFromWizard = FALSE;
        if (!m_strPathName.empty())
            OnSaveDocument(m_strPathName.c_str());
    }
    DeleteScriptEngine();
    OfferFaceLifting();
}

void CZnltermDoc::OnStopPlayingScript() {
    if (!m_pScriptEngine)
        return;
    m_pScriptEngine->StopPlaying();
    DeleteScriptEngine();
}

void CZnltermDoc::OnUpdateLearnScript(CCmdUI* command) {
    command->Enable(!m_pScriptEngine);
}

void CZnltermDoc::OnUpdateStopLearning(CCmdUI* command) {
    command->Enable(m_pScriptEngine && m_pScriptEngine->IsLearning());
}

void CZnltermDoc::OnUpdateStopPlayingScript(CCmdUI* command) {
    command->Enable(m_pScriptEngine && !m_pScriptEngine->IsLearning());
}

// Learning is stopped before the engine goes, so a recording is not dropped without StopLearning.
void CZnltermDoc::EndScriptEngine() {
    if (m_pScriptEngine && m_pScriptEngine->IsLearning())
        m_pScriptEngine->StopLearning(TRUE);
    DeleteScriptEngine();
}

void CZnltermDoc::DeleteScriptEngine() {
    // A command that arrives while one of the engine's boxes is open (its call still runs) stops the
    // script; the engine goes once that call has returned.
    if (m_pScriptEngine && m_pScriptEngine->IsInCall()) {
        m_bScriptEndPending = TRUE;
        return;
    }
    // The order matters: the engine goes first, then the learn bar is hidden, then a host-support
    // connection may be closed.
    m_bScriptEndPending = FALSE;
    m_pScriptEngine.reset();
    if (auto* host = dynamic_cast<ILearnBarHost*>(AfxGetMainWnd()))
        host->HideLearnBar();
    DisconnectAfterScript();
}

void CZnltermDoc::DisconnectAfterScript() {
    // Only a host-support connection is closed when its script ends without starting host support.
    if (IsConnected() && IsHostSupportLibraryPresent() && m_pConnectInfo &&
        m_pConnectInfo->IsHostSupportEnabled() && !m_bHostSupportStarted && m_pTeData->GetInvokeHSS())
        CloseConnection(FALSE);
}

void CZnltermDoc::HoldReader() {
    ++m_nReaderHeld;
}

// A release with no hold outstanding is ignored, so the count never wraps below zero; only the
// last release reposts, e.g. two holds: the first release takes 2 to 1 and returns, the second
// takes 1 to 0 and reposts.
void CZnltermDoc::ReleaseReader() {
    if (m_nReaderHeld == 0 || --m_nReaderHeld > 0)
        return;
    // What was held goes back into the queue in its order, so it is worked on after the box's caller
    // has returned.
    if (m_heldBlock) {
        const LPARAM block = m_heldBlock;
        m_heldBlock = 0;
        // When the post fails, the block is freed here, since nothing else will receive it.
        if (!PostMessage(m_hReaderWindow, GetReadThreadMessage(), 1, block))
            CReadThread::FreeBlock(block);
    }
    // The end notice is posted after the held block, so the reader window receives them in the
    // order they arrived.
    if (m_bReaderEndHeld) {
        m_bReaderEndHeld = FALSE;
        PostMessage(m_hReaderWindow, GetReadThreadMessage(), 2, 0);
    }
}
