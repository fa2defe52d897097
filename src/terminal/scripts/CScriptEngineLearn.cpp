// The script learner: recording what the user sends and what the host answered into a script file.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "connections/settings/CConnectInfo.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/IScriptSession.h"
#include "terminal/scripts/ScriptStrings.h"
#include "utils/CRemoteSequence.h"
#include "utils/HostSupport.h"

using namespace qrt::term;

namespace {

// The host's text recorded before a send is the short prompt the host ended with.
constexpr std::size_t kPromptLength = 5;
// A RECEIVE waits five seconds for every second the host took, up to an hour.
constexpr DWORD kWaitFactor = 5;
constexpr DWORD kLongestWait = 3600;
// How much of the host's answer to a typed line is kept to look for the echo of the line.
constexpr std::size_t kEchoLimit = 8192;

bool IsDigitOrSpace(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == ' ';
}

// The last run of characters other than digits and spaces before the block's trailing digits and
// spaces, cut to its first five bytes.
CString ShortPrompt(const CString& block) {
    std::size_t end = block.size();
    while (end > 0 && IsDigitOrSpace(block[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && !IsDigitOrSpace(block[start - 1]))
        --start;
    return block.substr(start, std::min(end - start, kPromptLength));
}

// Whether the host's last line asks for a secret.
bool IsPasswordPrompt(const CString& block) {
    std::size_t end = block.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(block[end - 1])))
        --end;
    const std::size_t lineStart = block.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    CString line = block.substr(lineStart == CString::npos ? 0 : lineStart + 1, end);
    for (char& c : line)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"password", "passphrase", "pass phrase", "passcode", "pin:"})
        if (line.find(word) != CString::npos)
            return true;
    return false;
}

// The printable characters of a text.
CString Printable(const CString& text) {
    CString out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

} // namespace

BOOL CScriptEngine::StartLearning() {
    if (IsScriptEngineBusy())
        return FALSE;
    // A private temporary file: created new, mode 0600, in the user's own temporary folder.
    const CString path = CreatePrivateTempFile("ZNL");
    if (path.empty())
        return FALSE;
    auto file = std::make_unique<CFile>();
    if (!file->Open(path.c_str(), CFile::modeWrite | CFile::modeCreate | CFile::shareDenyWrite)) {
        DeleteFile(path.c_str());
        return FALSE;
    }
    m_pLearnerFile = std::move(file);
    m_strLearnerFile = path;
    if (!m_pSession->IsLearningFromWizard())
        if (CConnectInfo* info = m_pSession->GetConnectInfo())
            info->SetPassword("");
    m_dwWaitStart = GetTickCount();
    m_dwElapsed = 0;
    m_bLearning = TRUE;
    m_bSkipNextBlock = FALSE;
    return TRUE;
}

void CScriptEngine::LearnReceived(const CString& block, UINT count) {
    if (count == 0 || !m_pLearnerFile)
        return;
    if (m_Typed.active) {
        m_Typed.echo += block;
        if (m_Typed.echo.size() > kEchoLimit)
            m_Typed.echo.erase(0, m_Typed.echo.size() - kEchoLimit);
        if (m_Typed.complete) {
            if (!SettleTypedLine(false))
                return; // the failed write has closed the recording
        } else if (!IsPasswordPrompt(m_Typed.promptBlock) &&
                   Printable(m_Typed.echo).find(Printable(m_Typed.bytes)) == CString::npos) {
            // The host answered keys that it did not echo and that no return ended: single keys of a
            // program reading the keyboard raw, not a password.
            if (!WriteTypedLine(false))
                return;
        }
    }
    if (m_bSkipNextBlock) {
        m_bSkipNextBlock = FALSE;
        return;
    }
    m_strLastBlock = block;
    m_strLearnerReceived = ShortPrompt(block);
    const DWORD now = GetTickCount();
    m_dwElapsed += static_cast<DWORD>(now - m_dwWaitStart);
    m_dwWaitStart = now;
}

BOOL CScriptEngine::WriteLine(const CString& text) {
    if (!m_pLearnerFile)
        return FALSE;
    try {
        m_pLearnerFile->Write(text.data(), static_cast<UINT>(text.size()));
        m_pLearnerFile->Flush();
    } catch (const CException&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CScriptEngine::WriteReceiveLine(const CString& received, DWORD elapsedMs) {
    const CString readable = CRemoteSequence::UnParse(received, TRUE);
    DWORD seconds = kWaitFactor * (elapsedMs / 1000 + 1);
    if (elapsedMs / 1000 + 1 > kLongestWait / kWaitFactor)
        seconds = kLongestWait;
    char wait[32];
    std::snprintf(wait, sizeof wait, "%lu\r\n", static_cast<unsigned long>(seconds));
    if (!WriteLine("receive=\"" + readable + "\", wait=" + wait))
        return FALSE;
    // Serial lines and modems lose what is typed too soon after a prompt.
    const CConnectInfo* info = m_pSession->GetConnectInfo();
    const CString protocol = info && info->GetProtocolName() ? info->GetProtocolName() : "";
    if ((protocol == "RS232" || protocol == "modem") &&
        (readable.find("\\n") != CString::npos || readable.find(':') != CString::npos))
        return RecordDelay(1);
    return TRUE;
}

BOOL CScriptEngine::WriteSendLine(const CString& readable) {
    return WriteLine("send=\"" + readable + "\"\r\n");
}

BOOL CScriptEngine::RecordSend(const char* data, UINT count, int kind) {
    if (kind < 0 || kind > 4)
        return FALSE;
    if (!m_bLearning)
        return TRUE;
    const CString bytes(data ? data : "", data ? count : 0);
    if (kind != 0) {
        static const char* const kTokens[] = {"", "$LOGIN", "$PASSWORD", "$TERM", "$APPLICATION"};
        if (!SettleTypedLine(true))
            return FALSE;
        m_bSkipReceiveLine = FALSE;
        m_bSkipNextBlock = TRUE; // the host's echo of the value is not a prompt
        m_nPreviousSendKind = kind;
        if (!m_strLearnerReceived.empty() && !WriteReceiveLine(m_strLearnerReceived, m_dwElapsed)) {
            m_strLearnerReceived.clear();
            return FALSE;
        }
        m_strLearnerReceived.clear();
        if (!WriteSendLine(kTokens[kind]))
            return FALSE;
        m_dwElapsed = 0;
        m_dwWaitStart = GetTickCount();
        return TRUE;
    }
    // Typed bytes are held line by line until it is known whether the host echoed them: a line it did
    // not echo, or one typed at a password prompt, is a secret and is written as the password token.
    // An echoed line is written as it was sent, one SEND a block with the host's text before it.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\r', start);
        end = end == CString::npos ? bytes.size() : end + 1;
        if (m_Typed.complete && !SettleTypedLine(true))
            return FALSE;
        TypedSend send{bytes.substr(start, end - start), m_strLearnerReceived, m_dwElapsed};
        if (!m_Typed.active) {
            m_Typed = TypedLine{};
            m_Typed.active = true;
            m_Typed.promptBlock = m_strLastBlock;
            if (m_nPreviousSendKind == 1)
                send.prompt.clear(); // the host's echo of the user name
            m_nPreviousSendKind = 0;
        }
        m_strLearnerReceived.clear();
        m_dwElapsed = 0;
        m_Typed.bytes += send.bytes;
        m_Typed.sends.push_back(std::move(send));
        if (m_Typed.bytes.back() == '\r') {
            m_Typed.complete = true;
            m_dwWaitStart = GetTickCount();
            if (IsPasswordPrompt(m_Typed.promptBlock) && !WriteTypedLine(true))
                return FALSE;
        }
        start = end;
    }
    return TRUE;
}

BOOL CScriptEngine::SettleTypedLine(bool final) {
    if (!m_Typed.active)
        return TRUE;
    if (IsPasswordPrompt(m_Typed.promptBlock))
        return WriteTypedLine(true);
    const CString typed = Printable(m_Typed.bytes);
    const bool echoed = typed.empty() || Printable(m_Typed.echo).find(typed) != CString::npos;
    if (echoed)
        return WriteTypedLine(false);
    // The host went on to a new line without showing what was typed: echo was off.
    const bool answered = m_Typed.echo.find_first_of("\r\n") != CString::npos;
    if (final || answered)
        return WriteTypedLine(true);
    return TRUE;
}

BOOL CScriptEngine::WriteTypedLine(bool secret) {
    const TypedLine line = m_Typed;
    m_Typed = TypedLine{};
    auto receive = [&](const TypedSend& send) {
        return send.prompt.empty() || WriteReceiveLine(send.prompt, send.elapsed);
    };
    BOOL written = TRUE;
    if (!secret) {
        for (const TypedSend& send : line.sends)
            if (!(written = receive(send) && WriteSendLine(CRemoteSequence::UnParse(send.bytes, TRUE))))
                break;
    } else if (!line.sends.empty()) {
        // Only the prompt before the secret is kept; what the host showed between its keys is not.
        const bool hasReturn = !line.bytes.empty() && line.bytes.back() == '\r';
        const std::size_t secretLength = line.bytes.size() - (hasReturn ? 1 : 0);
        written = receive(line.sends.front());
        if (written && secretLength > 0)
            written = WriteSendLine("$PASSWORD");
        if (written && hasReturn)
            written = WriteSendLine("\\r");
    }
    if (!written) {
        StopLearning(TRUE);
        return FALSE;
    }
    return TRUE;
}

BOOL CScriptEngine::RecordConnect() {
    if (!SettleTypedLine(true) || !WriteLine("connect\r\n"))
        return FALSE;
    m_bConnectRecorded = TRUE;
    return TRUE;
}

BOOL CScriptEngine::RecordSerialBreak() {
    return SettleTypedLine(true) && WriteLine("serialbreak\r\n");
}

BOOL CScriptEngine::RecordDelay(int seconds) {
    char line[32];
    std::snprintf(line, sizeof line, "%s%d\r\n", "delay=", seconds);
    return WriteLine(line);
}

BOOL CScriptEngine::RecordStartHss() {
    return SettleTypedLine(true) && WriteLine("start_hss\r\n") &&
           WriteLine(CString("LABEL ") + kHssLabel + "\r\n");
}

void CScriptEngine::CloseLearnerFile() {
    if (m_pLearnerFile) {
        try {
            m_pLearnerFile->Close();
        } catch (const CException&) {
        }
        m_pLearnerFile.reset();
    }
    m_bLearning = FALSE;
}

BOOL CScriptEngine::StopLearning(BOOL abandon) {
    const CallScope scope(*this);
    m_bLearnerStopping = TRUE;
    if (!m_bLearning || !m_pLearnerFile)
        return TRUE;
    if (abandon) {
        CloseLearnerFile();
        return TRUE;
    }
    if (!SettleTypedLine(true))
        return TRUE; // the write failed: the recording was abandoned
    CConnectInfo* info = m_pSession->GetConnectInfo();
    if (m_pSession->IsConnected() && m_bConnectRecorded && info && info->IsHostSupportEnabled() &&
        m_pSession->IsHostSupportLibraryPresent() && !m_pSession->IsHostSupportStarted()) {
        const int answer = AfxMessageBox(ScriptMessage(IDS_LEARN_HSS_QUESTION),
                                         MB_YESNOCANCEL | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
        if (answer == IDCANCEL) {
            m_bLearnerStopping = FALSE;
            return FALSE;
        }
        if (answer == IDNO) {
            CloseLearnerFile();
            DeleteFile(m_strLearnerFile.c_str());
            return TRUE;
        }
        m_pSession->StartHostSupport();
    }
    if (m_pSession->IsInvokedThroughHostSupport()) {
        CloseLearnerFile();
        if (m_pSession->IsConnected() && info)
            SaveForHostSupport();
        DeleteFile(m_strLearnerFile.c_str());
        return TRUE;
    }
    return SaveRecording();
}

void CScriptEngine::SaveForHostSupport() {
    CConnectInfo* info = m_pSession->GetConnectInfo();
    auto text = [](const char* value) { return CString(value ? value : ""); };
    const CString system = text(info->GetHostName());
    const CString user = text(info->GetUserNameA());
    const CString protocol = text(info->GetProtocolName());
    char folder[MAX_PATH] = "";
    if (!GetDirForHseTeWizFile(GetApplicationDataFolder().c_str(), folder, sizeof folder) || !*folder) {
        AfxMessageBox(ScriptMessage(IDS_LEARN_NO_FOLDER_NAME), MB_OK | MB_ICONERROR);
        return;
    }
    if (GetFileAttributes(folder) == INVALID_FILE_ATTRIBUTES && !QRTCreateSpecifiedDirectory(folder)) {
        AfxMessageBox(ScriptMessage(IDS_LEARN_NO_FOLDER), MB_OK | MB_ICONERROR);
        return;
    }
    CString name = system + user + protocol + ".zzs";
    // The name is made of connection fields: it must stay a name inside the folder.
    std::replace(name.begin(), name.end(), '/', '_');
    const CString path = CString(folder) + "/" + name;
    if (!CopyFile(m_strLearnerFile.c_str(), path.c_str(), FALSE)) {
        AfxMessageBox(ScriptMessage(IDS_LEARN_COPY_FAILED), MB_OK | MB_ICONERROR);
        return;
    }
    if (!SetScriptNameForAssociation((system + "," + user + "," + protocol).c_str(), path.c_str())) {
        AfxMessageBox(ScriptMessage(IDS_HSS_ASSOCIATION_FAILED), MB_OK | MB_ICONERROR);
        DeleteFile(path.c_str());
    }
}

void CScriptEngine::KeepRecording(const CString& folder, const CString& name) {
    // The program ends with nobody left to answer the save box: the recording is not the user's to lose
    // unasked. It goes into the folder the box offered, beside any script of its name, and standard error
    // says where (else it stays where it was made).
    CString kept =
        qrt::ui::CopyToFreeName(m_strLearnerFile, folder, name.empty() ? CString("learned") : name, ".zzs");
    if (kept.empty())
        kept = m_strLearnerFile;
    else
        m_strScriptName = kept;
    std::fprintf(stderr,
                 "The program ended before the learned script was saved: it has been kept as \"%s\"\n",
                 kept.c_str());
    if (kept == m_strLearnerFile)
        m_strLearnerFile.clear(); // not deleted
}

CString CScriptEngine::OfferedScriptName() const {
    const CString title = m_pSession->GetTitle();
    const std::size_t dot = title.find('.');
    return dot == CString::npos ? CString() : title.substr(0, dot);
}

void CScriptEngine::KeepRecordingAtStop() {
    if (!m_bLearning)
        return;
    m_bLearnerStopping = TRUE;
    if (!SettleTypedLine(true))
        return; // the write failed: the recording was abandoned
    CloseLearnerFile();
    KeepRecording(GetPersonalFolder(), OfferedScriptName());
    if (!m_strLearnerFile.empty())
        DeleteFile(m_strLearnerFile.c_str());
    m_strLearnerFile.clear();
}

BOOL CScriptEngine::SaveRecording() {
    CloseLearnerFile();
    const CString initial = OfferedScriptName();
    const CString folder = GetPersonalFolder();
    // The display may go while the save box is up: the recording is kept as at any end with nobody to ask.
    qrt::ui::StopKeeper keeper([&] {
        KeepRecording(folder, initial);
        if (!m_strLearnerFile.empty())
            DeleteFile(m_strLearnerFile.c_str());
        m_strLearnerFile.clear();
    });
    for (;;) {
        CFileDialog dialog(FALSE, ScriptMessage(IDS_SCRIPT_FILES_EXTENSION).c_str(), initial.c_str(),
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           ScriptMessage(IDS_SCRIPT_FILES_FILTER).c_str(),
                           CWnd::FromHandle(m_pSession->GetMainWindow()));
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
        if (dialog.DoModal() != IDOK) {
            if (qrt::ui::IsProgramEnding())
                keeper.KeepNow();
            break;
        }
        const CString path = dialog.GetPathName();
        // A new script takes the private file's mode (it may name hosts and users, so it is 0600); a
        // script it replaces keeps its own, and its owner, or the user is told.
        if (CopyFile(m_strLearnerFile.c_str(), path.c_str(), FALSE)) {
            m_strScriptName = path;
            if (const CString notice = TakeFileReplacementNotice(); !notice.empty())
                AfxMessageBox(notice, MB_OK | MB_ICONINFORMATION);
            break;
        }
        AfxMessageBox(ScriptMessage(IDS_LEARN_COPY_FAILED), MB_OK | MB_ICONERROR);
    }
    if (!m_strLearnerFile.empty())
        DeleteFile(m_strLearnerFile.c_str());
    return TRUE;
}
