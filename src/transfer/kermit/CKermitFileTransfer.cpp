// The Kermit transfer object: its worker threads, the events through which the engine reaches the
// progress dialog and the names array, the reader hold, and the server commands.
#include "transfer/kermit/CKermitFileTransfer.h"

#include "engine/CTeData.h"
#include "platform/CWinThread.h"
#include "platform/Clock.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "transfer/GFTeDataLink.h"
#include "transfer/kermit/CKermitConfigDlg.h"
#include "transfer/kermit/CKermitGetDlg.h"
#include "transfer/kermit/CServerInitDlg.h"
#include "transfer/kermit/KermitEngine.h"
#include "transfer/kermit/KermitStoredSettings.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>

using namespace qrt::transfer;

namespace {

// The reader's own buffer bound until a receive sets the offered length.
constexpr size_t kDefaultPacketCapacity = 94;

} // namespace

// The engine's view of the object on a worker thread (and on the caller's thread for server commands).
class KermitWorker final : public ITransferEvents {
public:
    explicit KermitWorker(CKermitFileTransfer& owner) : m_owner(owner) {}

    bool Continue() override { return m_owner.m_bContinue.load() != 0; }
    void OnFileName(const CString& name) override { m_owner.m_progress.PostFileName(name); }
    void OnStatus(const CString& text) override { m_owner.m_progress.PostStatus(text); }
    void OnProgress(ULONGLONG done, ULONGLONG total) override { m_owner.m_progress.Progress(done, total); }
    void OnFileReceived(const ReceivedFile& file) override {
        if (m_owner.m_pNames) {
            m_owner.m_pNames->push_back(file.baseName);
            m_owner.m_pNames->push_back(file.path);
        } else {
            std::remove(file.path.c_str()); // nobody could ever collect it
        }
    }

    // One transfer with the connection and the reader handed to it; then its one last message. Nothing
    // escapes the worker thread: a failure inside ends the transfer as failed, with its reason.
    void Run(bool receiving) {
        try {
            Transfer(receiving);
        } catch (const std::exception& error) {
            Recover();
            Finish(false, error.what());
        } catch (...) {
            Recover();
            Finish(false, KermitMessage(KT_ABORTED));
        }
    }

    // The last message: after it the object may be gone.
    void Finish(bool ok, const CString& reason) {
        ReadyMessage last = ok ? m_owner.m_progress.Prepare(WM_XFER_DONE)
                               : m_owner.m_progress.PrepareAbort(
                                     reason.empty() ? CString(KermitMessage(KT_ABORTED)) : reason);
        m_owner.m_nWorkers.fetch_sub(1);
        last.Post();
    }

private:
    // Gives the connection back to the terminal after a failure part-way.
    void Recover() {
        if (CTeData* data = m_owner.m_pTeData) {
            data->SetConnectionState(1);
            data->SetXferToUnixApp(0);
        }
        m_owner.SetXferHold(0);
    }

    void Transfer(bool receiving) {
        CTeData* data = m_owner.m_pTeData;
        if (data) {
            data->SetConnectionState(0);
            data->SetXferToUnixApp(1);
        }
        m_owner.SetXferHold(1);
        TransferResult result;
        {
            KermitEngine engine(m_owner.Reader(), m_owner.Link(), *m_owner.m_clock, *this,
                                m_owner.TransferSettings(receiving));
            if (receiving) {
                result = engine.Receive();
            } else {
                CStringArray paths;
                for (CString path = m_owner.GetNextFileName(); !path.empty();
                     path = m_owner.GetNextFileName())
                    paths.push_back(path);
                result = engine.Send(paths);
            }
        }
        if (data) {
            data->SetConnectionState(1);
            data->SetXferToUnixApp(0);
        }
        m_owner.SetXferHold(0);
        CString reason = result.cancelled ? CString(KermitMessage(KT_USER_ABORT)) : result.reason;
        if (!result.partLeft.empty())
            reason += "\n\n" + KermitFormat(KT_PART_LEFT, result.partLeft);
        Finish(result.ok, reason);
    }

    CKermitFileTransfer& m_owner;
};

// The engine's link: every byte goes through the object's ReadData and WriteData.
class KermitObjectLink final : public GFTeDataLink {
public:
    explicit KermitObjectLink(CKermitFileTransfer& owner)
        : GFTeDataLink(owner.m_pTeData, &owner.m_bContinue), m_owner(owner) {}

    int Write(const BYTE* data, size_t length) override {
        if (length > static_cast<size_t>(INT_MAX))
            return -1;
        return m_owner.WriteData(data, static_cast<unsigned long>(length)) ? static_cast<int>(length) : -1;
    }
    // The whole write with its retries, for WriteData.
    int WriteAll(const BYTE* data, size_t length) { return GFTeDataLink::Write(data, length); }

protected:
    BOOL ConnectionRead(BYTE* buffer, unsigned long size, unsigned long* count) override {
        return m_owner.ReadData(buffer, size, count);
    }

private:
    CKermitFileTransfer& m_owner;
};

CKermitFileTransfer::CKermitFileTransfer() : m_clock(std::make_unique<PlatformTransferClock>()) {}

CKermitFileTransfer::CKermitFileTransfer(CTeData* data, CStringArray* names)
    : m_pTeData(data), m_pNames(names), m_clock(std::make_unique<PlatformTransferClock>()) {
    if (m_pNames && !m_pNames->empty()) {
        m_strFolder = (*m_pNames)[0];
        while (m_strFolder.size() > 1 && (m_strFolder.back() == '\\' || m_strFolder.back() == '/'))
            m_strFolder.pop_back();
        m_nNextName = 1;
    }
}

CKermitFileTransfer::CKermitFileTransfer(const CKermitFileTransfer& other)
    : CTEFileTransfer(other), m_clock(std::make_unique<PlatformTransferClock>()) {
    *this = other;
}

CKermitFileTransfer& CKermitFileTransfer::operator=(const CKermitFileTransfer& other) {
    if (this == &other)
        return *this;
    m_hHoldEvent = other.m_hHoldEvent;
    m_hResumeEvent = other.m_hResumeEvent;
    m_progress.SetHandle(other.m_progress.Handle());
    if (m_pTeData != other.m_pTeData) {
        m_reader.reset();
        m_link.reset();
    }
    m_pTeData = other.m_pTeData;
    m_pNames = other.m_pNames;
    m_strFolder = other.m_strFolder;
    m_strReceiveFolder = other.m_strReceiveFolder;
    m_nNextName = other.m_nNextName;
    m_bContinue.store(other.m_bContinue.load());
    m_strGetNames = other.m_strGetNames;
    m_bBinaryMode = other.m_bBinaryMode;
    m_bGetTextMode = other.m_bGetTextMode;
    m_pReadThread = other.m_pReadThread;
    m_nFinishCtrlID = other.m_nFinishCtrlID;
    m_serverTypedAt = other.m_serverTypedAt;
    return *this;
}

CKermitFileTransfer::~CKermitFileTransfer() {
    // A caller that did not wait for the last message: stop the worker before the object it uses goes.
    if (m_nWorkers.load()) {
        m_bContinue.store(0);
        while (m_nWorkers.load())
            Sleep(10);
    }
}

int CKermitFileTransfer::SendFiles() {
    m_progress.PostStatus(KermitMessage(KT_STARTING));
    return StartWorker(KermitSendThread);
}

int CKermitFileTransfer::RecvFiles() {
    m_progress.PostNoBar();
    m_progress.PostStatus(KermitMessage(KT_WAITING));
    return StartWorker(KermitReceiveThread);
}

BOOL CKermitFileTransfer::StartWorker(UINT (*procedure)(LPVOID)) {
    m_nWorkers.fetch_add(1);
    if (!AfxBeginThread(procedure, this)) {
        KermitWorker(*this).Finish(false, KermitMessage(KT_ABORTED));
        return FALSE;
    }
    return TRUE;
}

UINT CKermitFileTransfer::KermitSendThread(LPVOID parameter) {
    KermitWorker(*static_cast<CKermitFileTransfer*>(parameter)).Run(false);
    return 0;
}

UINT CKermitFileTransfer::KermitReceiveThread(LPVOID parameter) {
    KermitWorker(*static_cast<CKermitFileTransfer*>(parameter)).Run(true);
    return 0;
}

void CKermitFileTransfer::SetProgressDialog(CWnd* progress) {
    m_progress.SetWindow(progress);
}

void CKermitFileTransfer::CancelTransfer() {
    m_bContinue.store(0);
}

int CKermitFileTransfer::Configure() {
    CKermitConfigDlg dialog;
    return static_cast<int>(dialog.DoModal());
}

void CKermitFileTransfer::SetXferHoldEvents(HANDLE hold, HANDLE resume) {
    m_hHoldEvent = hold;
    m_hResumeEvent = resume;
}

void CKermitFileTransfer::SetXferHold(int hold) {
    if (!m_hHoldEvent || !m_hResumeEvent)
        return;
    if (hold == 0) {
        SetEvent(m_hResumeEvent);
    } else {
        SetEvent(m_hHoldEvent);
        Sleep(kHoldSettleMs);
    }
}

CString CKermitFileTransfer::GetNextFileName() {
    if (!m_pNames || m_nNextName <= 0 || static_cast<size_t>(m_nNextName) >= m_pNames->size())
        return {};
    const CString& name = (*m_pNames)[static_cast<size_t>(m_nNextName++)];
    return (std::filesystem::path(m_strFolder) / name).string();
}

GFTeDataLink& CKermitFileTransfer::Link() {
    if (!m_link)
        m_link = std::make_unique<KermitObjectLink>(*this);
    return *m_link;
}

BOOL CKermitFileTransfer::ReadData(BYTE* buffer, unsigned long size, unsigned long* read) {
    if (read)
        *read = 0;
    return m_pTeData && m_pTeData->ReadConnection(buffer, size, read);
}

BOOL CKermitFileTransfer::WriteData(const BYTE* data, unsigned long length) {
    return static_cast<KermitObjectLink&>(Link()).WriteAll(data, length) == static_cast<int>(length);
}

KermitPacketReader& CKermitFileTransfer::Reader() {
    if (!m_reader)
        m_reader = std::make_unique<KermitPacketReader>(Link(), *m_clock, kDefaultPacketCapacity);
    return *m_reader;
}

std::string CKermitFileTransfer::TakeUnreadInput() {
    return m_reader ? m_reader->Reader().TakeBuffered() : std::string();
}

KermitSettings CKermitFileTransfer::TransferSettings(bool receiving) const {
    KermitStoredSettings stored = KermitStoredSettings::Read();
    KermitSettings settings;
    settings.timeoutSeconds = stored.timeout;
    settings.retryLimit = stored.retries;
    settings.blockCheck = stored.blockCheck;
    // A session's connection may not carry the 8th bit (a Telnet session does not unless its binary
    // option is on, and a host's terminal may strip it), and Kermit programs prefix it only when asked.
    settings.askEightBitPrefix = true;
    if (receiving) {
        settings.receiveFolder = m_strReceiveFolder;
        settings.receiveBuffer = stored.receiveBuffer;
        settings.parity = m_pTeData && m_pTeData->IsParitySet();
        settings.textMode = m_bGetTextMode;
    }
    return settings;
}

BOOL CKermitFileTransfer::TypeServerCommand() {
    CString command = KermitStoredSettings::Read().serverCommand + "\r";
    return m_pTeData && m_pTeData->WriteConnection(command.c_str());
}

BOOL CKermitFileTransfer::RunKermitServer() {
    if (!StartKermitServer())
        return FALSE;
    AwaitKermitServer();
    return TRUE;
}

BOOL CKermitFileTransfer::StartKermitServer() {
    if (!TypeServerCommand())
        return FALSE;
    m_serverTypedAt = GetTickCount64();
    return TRUE;
}

void CKermitFileTransfer::AwaitKermitServer() {
    if (!m_serverTypedAt)
        return;
    // The user-interface thread waits for the host's program to start; its windows stay drawn.
    const ULONGLONG waited = GetTickCount64() - *m_serverTypedAt;
    if (waited < kServerStartMs)
        KeepWindowsDrawn(static_cast<DWORD>(kServerStartMs - waited));
    m_serverTypedAt.reset();
    if (m_pTeData)
        m_pTeData->SetConnectionState(0);
    SetXferHold(1);
}

int CKermitFileTransfer::GetFiles() {
    CKermitGetDlg dialog;
    dialog.m_strNames = m_strGetNames;
    dialog.m_bBinary = m_bBinaryMode;
    dialog.m_nFinishCommand = m_nFinishCtrlID;
    dialog.m_bFinishEnabled = TRUE;
    if (dialog.DoModal() == IDOK) {
        m_strGetNames = dialog.m_strNames;
        m_bBinaryMode = dialog.m_bBinary;
        return 1;
    }
    m_nFinishCtrlID = dialog.m_bFinished ? 1 : 0;
    return 0;
}

int CKermitFileTransfer::SendGetCommand() {
    if (m_pTeData)
        m_pTeData->SetConnectionState(0);
    KermitWorker events(*this);
    KermitEngine engine(Reader(), Link(), *m_clock, events, KermitSettings());
    const bool sent = engine.SendGetCommand(m_strGetNames, m_bBinaryMode != 0);
    m_bGetTextMode = sent && m_bBinaryMode == 0;
    return sent ? 1 : 0;
}

int CKermitFileTransfer::SendFinish() {
    if (m_pTeData)
        m_pTeData->SetConnectionState(0);
    SetXferHold(1);
    {
        KermitWorker events(*this);
        KermitEngine engine(Reader(), Link(), *m_clock, events, KermitSettings());
        engine.SendFinish();
    }
    if (m_pTeData)
        m_pTeData->SetConnectionState(1);
    SetXferHold(0);
    return 1;
}

int CKermitFileTransfer::StartSendFinish() {
    m_progress.PostNoBar();
    return StartWorker(KermitFinishThread);
}

UINT CKermitFileTransfer::KermitFinishThread(LPVOID parameter) {
    auto& owner = *static_cast<CKermitFileTransfer*>(parameter);
    try {
        owner.SendFinish();
    } catch (...) {
        // The answer is not needed: an exchange that failed ends as one that got none.
        if (owner.m_pTeData)
            owner.m_pTeData->SetConnectionState(1);
        owner.SetXferHold(0);
    }
    ReadyMessage last = owner.m_progress.Prepare(WM_XFER_DONE);
    owner.m_nWorkers.fetch_sub(1);
    last.Post();
    return 0;
}

int CKermitFileTransfer::InitServer() {
    CServerInitDlg dialog(this);
    const INT_PTR result = dialog.DoModal();
    // What the routine still posts has nowhere to go once the box is over.
    SetProgressDialog(nullptr);
    if (result == IDOK)
        return 1;
    // The dialog can also end before the routine's answer (when it is closed from outside): the routine
    // is stopped and waited for, so that it no longer holds the connection.
    const bool cancelled = m_bContinue.load() == 0;
    if (m_nWorkers.load()) {
        m_bContinue.store(0);
        while (m_nWorkers.load())
            Sleep(10);
    }
    if (!cancelled)
        AfxMessageBox(KermitMessage(KT_SERVER_FAILED), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

BOOL CKermitFileTransfer::StartServerRoutine() {
    return StartWorker(KermitServerStartThread);
}

// Starts the server and confirms that it answers, for the status dialog.
UINT CKermitFileTransfer::KermitServerStartThread(LPVOID parameter) {
    auto& owner = *static_cast<CKermitFileTransfer*>(parameter);
    bool answered = false;
    try {
        owner.TypeServerCommand();
        Sleep(kServerRoutineStartMs);
        owner.SetXferHold(1);
        if (owner.m_pTeData)
            owner.m_pTeData->SetConnectionState(0);
        owner.m_progress.Post(WM_XFER_SERVER_WAITING);
        KermitWorker events(owner);
        KermitEngine engine(owner.Reader(), owner.Link(), *owner.m_clock, events, KermitSettings());
        answered = engine.ConfirmServer();
    } catch (...) {
        answered = false; // the dialog reports the server as not started
    }
    ReadyMessage last = owner.m_progress.Prepare(answered ? WM_XFER_SERVER_STARTED : WM_XFER_SERVER_FAILED);
    owner.m_nWorkers.fetch_sub(1);
    last.Post();
    return 0;
}
