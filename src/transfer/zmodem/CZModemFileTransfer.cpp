// The ZMODEM transfer object: its two worker threads, the events through which the engine reaches the
// progress dialog and the names array, and the options dialog.
#include "transfer/zmodem/CZModemFileTransfer.h"

#include "engine/CTeData.h"
#include "platform/CWinThread.h"
#include "transfer/GFTeDataLink.h"
#include "transfer/zmodem/CConfigureZmodem.h"
#include "transfer/zmodem/GFZmodem.h"
#include "transfer/zmodem/ZmodemResources.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>

using namespace qrt::transfer;

namespace {

// Management options by the engine's codes.
constexpr int kManageClobber = 3; // ZMCLOB: replace an existing file
constexpr int kManageNewer = 6;   // ZMNEW: replace only with a newer file
// Host-driven transfer state: the mode in which the management flags apply.
constexpr int kHostDrivenMode = 1;
// Counts of the connection's queues are taken without a limit worth the name.
constexpr unsigned long kCountLimit = 1000000;

} // namespace

// The engine's view of the object on the worker thread.
class ZmodemWorker final : public ITransferEvents {
public:
    ZmodemWorker(CZModemFileTransfer& owner, bool receiving) : m_owner(owner), m_receiving(receiving) {}

    bool Continue() override { return m_owner.m_bContinue.load() != 0; }
    bool Abandoned() override { return m_owner.m_bAbandoned.load() != 0; }
    void OnFileName(const CString& name) override { m_owner.m_progress.PostFileName(name); }
    void OnStatus(const CString& text) override { m_owner.m_progress.PostStatus(text); }
    void OnProgress(ULONGLONG done, ULONGLONG total) override { m_owner.m_progress.Progress(done, total); }
    void OnHostOutput(const std::string& bytes) override {
        bool first = false;
        {
            const std::lock_guard<std::mutex> guard(m_owner.m_unreadLock);
            first = m_owner.m_hostOutput.empty();
            m_owner.m_hostOutput += bytes;
        }
        if (first)
            m_owner.m_progress.Post(WM_XFER_HOST_OUTPUT);
    }
    void OnFileReceived(const ReceivedFile& file) override {
        if (m_owner.m_pNames) {
            m_owner.m_pNames->push_back(file.baseName);
            m_owner.m_pNames->push_back(file.path);
        } else {
            std::remove(file.path.c_str()); // nobody could ever collect it
        }
    }
    // The comms library takes the connection back while the worker writes to the disk.
    void OnFileAccess(bool begins) override {
        if (m_receiving && m_owner.m_pTeData)
            m_owner.m_pTeData->SetConnectionState(begins ? 1 : 0);
    }

    // Runs one transfer with the connection handed to it, and reports how it ended. Nothing escapes the
    // worker thread: a failure inside ends the transfer as failed, with its reason.
    void Run() {
        try {
            Transfer();
        } catch (const std::exception& error) {
            Failed(error.what());
        } catch (...) {
            Failed(ZmodemStatusText(ZS_NO_MEMORY));
        }
    }

private:
    void Failed(const CString& reason) {
        if (CTeData* data = m_owner.m_pTeData) {
            data->SetConnectionState(1);
            data->SetXferToUnixApp(0);
        }
        m_owner.m_progress.PostAbort(reason);
    }

    void Transfer() {
        CTeData* data = m_owner.m_pTeData;
        if (data) {
            data->SetConnectionState(0);
            data->SetXferToUnixApp(1);
        }
        TransferResult result;
        {
            GFMonitor monitor;
            GFTeDataLink link(data, &m_owner.m_bContinue);
            PlatformTransferClock clock;
            GFZmodem engine(link, clock, *this, &monitor);
            if (m_receiving) {
                engine.SetNamesWithoutFolders(false); // temporary files, never the announced name
                engine.SetReceiveFolder(m_owner.m_strReceiveFolder);
                result = engine.Receive();
            } else {
                Configure(engine, data);
                result = engine.Send(m_owner.m_pNames ? *m_owner.m_pNames : CStringArray());
            }
            const std::string unread = engine.TakeUnread();
            const std::lock_guard<std::mutex> guard(m_owner.m_unreadLock);
            m_owner.m_unread += unread;
            m_owner.m_stoppedSender = engine.TakeStoppedSender();
            for (const CString& path : result.skipped)
                m_owner.m_skipped.push_back(std::filesystem::path(path).filename().string());
        }
        if (data) {
            data->SetConnectionState(1);
            data->SetXferToUnixApp(0);
        }
        // A failure is reported as one: the dialog then shows why instead of a success.
        if (result.ok)
            m_owner.m_progress.Post(WM_XFER_DONE);
        else if (result.cancelled)
            m_owner.m_progress.PostAbort(LoadZmodemString(IDS_ZMODEM_USER_ABORT));
        else
            m_owner.m_progress.PostAbort(result.reason.empty() ? ZmodemStatusText(result.status)
                                                               : result.reason);
    }

    void Configure(GFZmodem& engine, const CTeData* data) {
        ZmodemSendOptions options = data ? GetZmodemSendOptions(*data) : ZmodemSendOptions();
        engine.SetManagementOption(options.management);
        engine.SetConvertCrLf(options.convertCrLf);
        if (!m_owner.m_strSendAs.empty())
            engine.SetSendAsName(m_owner.m_strSendAs);
        engine.SetWindowedSending(true);
    }

    CZModemFileTransfer& m_owner;
    bool m_receiving;
};

ZmodemSendOptions GetZmodemSendOptions(const CTeData& data) {
    const CTheosFileTransfer& host = data.m_HostFileTransfer;
    const BYTE flags = host.m_byReceiveFlags;
    ZmodemSendOptions options;
    if (data.m_nZmodemOption)
        options.management = kManageClobber;
    if (host.m_nValue2 == kHostDrivenMode &&
        !(flags & (CTheosFileTransfer::KeepExisting | CTheosFileTransfer::RefuseExisting)) &&
        (flags & CTheosFileTransfer::ReplaceIfNewer))
        options.management = kManageNewer;
    options.convertCrLf = (flags & CTheosFileTransfer::ConvertLineEnds) != 0;
    return options;
}

CZModemFileTransfer::CZModemFileTransfer() = default;

CZModemFileTransfer::CZModemFileTransfer(CTeData* data, CStringArray* names, const CString& sendAs)
    : m_pTeData(data), m_pNames(names), m_strSendAs(sendAs) {}

CZModemFileTransfer::CZModemFileTransfer(const CZModemFileTransfer& other) : CTEFileTransfer(other) {
    *this = other;
}

CZModemFileTransfer& CZModemFileTransfer::operator=(const CZModemFileTransfer& other) {
    if (this == &other)
        return *this;
    m_pTeData = other.m_pTeData;
    m_pNames = other.m_pNames;
    m_bSendRunning.store(other.m_bSendRunning.load());
    m_bRecvRunning.store(other.m_bRecvRunning.load());
    m_strSendAs = other.m_strSendAs;
    m_strReceiveFolder = other.m_strReceiveFolder;
    m_bContinue.store(other.m_bContinue.load());
    m_progress.SetHandle(other.m_progress.Handle());
    return *this;
}

CZModemFileTransfer::~CZModemFileTransfer() {
    // A caller that did not wait: stop the worker before the object it uses goes.
    if (m_bSendRunning.load() || m_bRecvRunning.load()) {
        m_bAbandoned.store(1);
        m_bContinue.store(0);
        while (m_bSendRunning.load() || m_bRecvRunning.load())
            Sleep(10);
    }
}

std::string CZModemFileTransfer::TakeUnreadInput() {
    const std::lock_guard<std::mutex> guard(m_unreadLock);
    return std::exchange(m_unread, std::string());
}

std::string CZModemFileTransfer::TakeHostOutput() {
    const std::lock_guard<std::mutex> guard(m_unreadLock);
    return std::exchange(m_hostOutput, std::string());
}

std::optional<qrt::transfer::zmodem::SenderResidue> CZModemFileTransfer::TakeSenderResidue() {
    const std::lock_guard<std::mutex> guard(m_unreadLock);
    std::optional<qrt::transfer::zmodem::SenderResidue> residue;
    if (m_stoppedSender)
        residue.emplace(*m_stoppedSender);
    m_stoppedSender.reset();
    return residue;
}

CStringArray CZModemFileTransfer::SkippedFiles() {
    const std::lock_guard<std::mutex> guard(m_unreadLock);
    return m_skipped;
}

int CZModemFileTransfer::SendFiles() {
    return StartWorker(true);
}

int CZModemFileTransfer::RecvFiles() {
    return StartWorker(false);
}

int CZModemFileTransfer::StartWorker(bool sending) {
    PostProgressStatusMessage(IDS_ZMODEM_STARTING);
    std::atomic<int>& running = sending ? m_bSendRunning : m_bRecvRunning;
    // Set here rather than by the worker, so that a caller never sees the flag clear before it starts.
    running.store(1);
    if (!AfxBeginThread(sending ? ZmodemSendThread : ZmodemReceiveThread, this)) {
        running.store(0);
        m_progress.PostAbort(ZmodemStatusText(ZS_NO_MEMORY));
        return 0;
    }
    return 1;
}

UINT CZModemFileTransfer::ZmodemSendThread(LPVOID parameter) {
    auto* owner = static_cast<CZModemFileTransfer*>(parameter);
    ZmodemWorker(*owner, false).Run();
    owner->m_bSendRunning.store(0);
    return 0;
}

UINT CZModemFileTransfer::ZmodemReceiveThread(LPVOID parameter) {
    auto* owner = static_cast<CZModemFileTransfer*>(parameter);
    ZmodemWorker(*owner, true).Run();
    owner->m_bRecvRunning.store(0);
    return 0;
}

void CZModemFileTransfer::SetProgressDialog(CWnd* progress) {
    m_progress.SetWindow(progress);
}

void CZModemFileTransfer::CancelTransfer() {
    m_bContinue.store(0);
    PostProgressStatusMessage(IDS_ZMODEM_WAIT_STOP);
    m_progress.Post(WM_XFER_NO_CANCEL);
}

void CZModemFileTransfer::Abandon() {
    m_bAbandoned.store(1);
    CancelTransfer();
}

int CZModemFileTransfer::Configure() {
    CConfigureZmodem dialog;
    if (m_pTeData)
        dialog.ReadFrom(*m_pTeData);
    if (dialog.DoModal() == IDOK && m_pTeData)
        dialog.WriteTo(*m_pTeData);
    return 1;
}

void CZModemFileTransfer::SetConnectionState(int state) {
    if (m_pTeData)
        m_pTeData->SetConnectionState(state);
}

int CZModemFileTransfer::SetXferToUnixApp(int on) {
    return m_pTeData ? m_pTeData->SetXferToUnixApp(on) : 0;
}

int CZModemFileTransfer::ClearBuffer(unsigned long which) {
    return m_pTeData ? m_pTeData->ClearBuffer(which) : 0;
}

unsigned long CZModemFileTransfer::GetRXCount() {
    unsigned long count = 0;
    if (m_pTeData)
        m_pTeData->GetRXCount(kCountLimit, &count);
    return count;
}

unsigned long CZModemFileTransfer::GetTXCount() {
    unsigned long count = 0;
    if (m_pTeData)
        m_pTeData->GetTXCount(kCountLimit, &count);
    return count;
}

BOOL CZModemFileTransfer::PostProgressStatusMessage(const char* text) {
    return m_progress.PostStatus(text ? text : "");
}

BOOL CZModemFileTransfer::PostProgressStatusMessage(unsigned stringId) {
    return m_progress.PostStatus(LoadZmodemString(stringId));
}

BOOL CZModemFileTransfer::PostProgressFileNameMessage(const char* name) {
    return m_progress.PostFileName(name ? name : "");
}

BOOL CZModemFileTransfer::PostProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_progress.Post(message, wParam, lParam);
}

BOOL CZModemFileTransfer::PostProgressNoBar() {
    return m_progress.PostNoBar();
}

BOOL CZModemFileTransfer::PostAbortMessage(const CString& reason) {
    return m_progress.PostAbort(reason);
}

void CZModemFileTransfer::InFormProgress(unsigned long done, unsigned long total) {
    m_progress.Progress(done, total);
}
