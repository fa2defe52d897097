// The session document's commands that act on the open connection: capture on and off, break, the
// remote application's help, the values the script learner sends, resetting the communications and
// editing a script file.
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/ProcessLaunch.h"
#include "platform/Transport.h"
#include "platform/Variant.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/scripts/CScriptEngine.h"
#include "utils/CRemoteSequence.h"
#include "utils/Policy.h"

namespace {

constexpr const char* kEmulatorsKey = "Software\\Corvane\\Quorbis 2007\\Common\\Emulators";

} // namespace

BOOL CZnltermDoc::IsLearning() const {
    return m_pScriptEngine && m_pScriptEngine->IsLearning();
}

void CZnltermDoc::NoteProtocolExtras() {
    // A protocol that can send a break says so when the connection is open.
    m_nProtocolExtras = 0;
    str_protocol_extra extra{};
    if (IsConnected() && m_pTeData->RegisterProtocolExtras(&extra) && extra.id == 1)
        m_nProtocolExtras = 1;
}

void CZnltermDoc::SendText(const CString& text, int learnKind) {
    if (!text.empty())
        SendToHost(text.data(), static_cast<UINT>(text.size()), learnKind, TRUE, FALSE);
}

void CZnltermDoc::TypeSessionValue(const CString& value, int learnKind) {
    // The settings keep text (UTF-8, or Latin-1 from older files): it goes as the same text typed.
    if (!value.empty())
        TypeText(Utf8OrLatin1ToUtf16(value), FALSE, learnKind);
}

void CZnltermDoc::OnStartCapture() {
    if (!m_bCapturing)
        StartCapture();
}

void CZnltermDoc::OnStopCapture() {
    if (m_bCapturing)
        StopCapture();
}

void CZnltermDoc::OnUpdateStartCapture(CCmdUI* ui) {
    ui->Enable(!m_bCapturing);
}

void CZnltermDoc::OnUpdateStopCapture(CCmdUI* ui) {
    ui->Enable(m_bCapturing);
}

void CZnltermDoc::OnSendBreak() {
    if (!IsConnected() || m_nProtocolExtras != 1)
        return;
    m_pTeData->InvokeProtocolExtra(1);
    // The line needs a moment to settle after a break before the script goes on.
    if (IsLearning() && !(m_pScriptEngine->RecordSerialBreak() && m_pScriptEngine->RecordDelay(1)))
        EndScriptEngine();
}

void CZnltermDoc::OnUpdateSendBreak(CCmdUI* ui) {
    ui->Enable(IsConnected() && m_nProtocolExtras == 1);
}

void CZnltermDoc::OnRemoteApplicationHelp() {
    if (IsConnected() && !m_strHelpSequence.empty())
        SendText(CRemoteSequence(m_strHelpSequence.c_str(), TRUE, FALSE).GetRealSequence(), kLearnPlain);
}

void CZnltermDoc::OnUpdateConnected(CCmdUI* ui) {
    ui->Enable(IsConnected());
}

CString CZnltermDoc::RemoteApplicationText() const {
    if (!m_Session.runAsXClient)
        return m_Session.remoteCommand;
    return m_Session.xClientPrefix + " " + m_Session.remoteCommand + " " + m_Session.xClientSuffix;
}

void CZnltermDoc::OnSendLearnValue(UINT id) {
    if (!IsLearning() || !m_pConnectInfo)
        return;
    switch (id) {
    case kCommandSendUserName:
        TypeSessionValue(m_pConnectInfo->GetUserNameA() ? m_pConnectInfo->GetUserNameA() : "",
                         kLearnUserName);
        break;
    case kCommandSendPassword:
        TypeSessionValue(m_pConnectInfo->GetPassword() ? m_pConnectInfo->GetPassword() : "", kLearnPassword);
        break;
    case kCommandSendRemoteCommand:
        if (!m_Session.remoteCommand.empty())
            TypeSessionValue(RemoteApplicationText(), kLearnCommand);
        break;
    case kCommandSendTerminalType:
        TypeSessionValue(m_pTeData ? m_pTeData->GetTerminalType() : CString(), kLearnTerminalType);
        break;
    case kCommandSendReturn:
        SendText("\r", kLearnPlain);
        break;
    default:
        break;
    }
}

void CZnltermDoc::OnUpdateSendLearnValue(CCmdUI* ui) {
    BOOL enable = IsLearning();
    if (enable && m_pConnectInfo) {
        const char* user = m_pConnectInfo->GetUserNameA();
        const char* password = m_pConnectInfo->GetPassword();
        switch (ui->m_nID) {
        case kCommandSendUserName:
            enable = user && *user;
            break;
        case kCommandSendPassword:
            enable = password && *password;
            break;
        case kCommandSendRemoteCommand:
            enable = !m_Session.remoteCommand.empty() && !m_pConnectInfo->IsHostSupportEnabled();
            break;
        default:
            break;
        }
    }
    ui->Enable(enable);
}

void CZnltermDoc::OnResetCommunications() {
    if (IsConnected())
        CloseConnection(FALSE);
}

BOOL CZnltermDoc::SendsClosureSequence() const {
    return m_pClosureInfo && m_pClosureInfo->GetSendSequence();
}

BOOL CZnltermDoc::CanDisconnect() const {
    // An empty closure sequence would end nothing at the host, and the line is not dropped instead.
    return IsConnected() && !(SendsClosureSequence() && m_pClosureInfo->GetReadableSequence().empty());
}

void CZnltermDoc::OnDisconnectCommand() {
    if (!CanDisconnect())
        return;
    if (SendsClosureSequence()) {
        // The host application ends itself and the connection; the closure options take it from there.
        SendText(m_pClosureInfo->GetRealSequence(), kLearnPlain);
        return;
    }
    CloseConnection(FALSE);
}

void CZnltermDoc::OnUpdateResetCommunications(CCmdUI* ui) {
    ui->Enable(IsConnected() && !IsOptionDisabled(HKEY_CURRENT_USER, kEmulatorsKey, "DisableCommsReset"));
}

void CZnltermDoc::OnEditScriptFile() {
    const CString filter = qrt::term::DocumentText(qrt::term::IDS_SCRIPT_FILTER);
    const CString extension = qrt::term::DocumentText(qrt::term::IDS_SCRIPT_EXTENSION);
    CFileDialog dialog(TRUE, extension.c_str(), m_Session.startupScript.c_str(), OFN_HIDEREADONLY,
                       filter.c_str());
    if (dialog.DoModal() != IDOK)
        return;
    // The platform's text editor; the name is one argument and reaches no shell.
    const CString path = dialog.GetPathName();
    if (LaunchProgram(CStringArray{"notepad.exe", path}) <= 32) {
        CString text = qrt::term::DocumentText(qrt::term::IDS_NO_TEXT_EDITOR);
        text.replace(text.find("%s"), 2, path);
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}
