// The ZMODEM transfer object the terminal program drives: sends and receives run the protocol engine on
// a worker thread over the session's connection and report to the progress dialog by posted messages;
// Configure edits the session's ZMODEM options.
//
// A receive appends two entries per complete file to the names array: the last component of the name
// the sender announced (never a path of the sender's choosing), then the temporary file that holds the
// data (the caller moves or deletes it). Files that did not arrive whole are deleted and never listed.
// Received files go into the folder given with SetReceiveFolder, else the private temporary folder.
//
// The worker touches the object until its running flag clears, after its last message: the caller
// polls the flag before the object goes (the destructor also waits, after asking the worker to stop).
#pragma once

#include "transfer/CTEFileTransfer.h"
#include "transfer/TransferProgress.h"
#include "transfer/zmodem/ZmodemFrames.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class CTeData;

// What a send asks of the receiver and does to the data, from the session's overwrite option and the
// host-driven transfer state: the management option by the engine's codes (0 none, 3 replace existing
// files, 6 replace only with newer ones) and whether CR LF pairs go out as LF.
struct ZmodemSendOptions {
    int management = 0;
    bool convertCrLf = false;
};
ZmodemSendOptions GetZmodemSendOptions(const CTeData& data);

class CZModemFileTransfer : public CTEFileTransfer {
public:
    // Serves no transfer (Configure only, without a session).
    CZModemFileTransfer();
    // names: for a send the full paths of the files; for a receive filled by the worker. sendAs, when
    // not empty, is the name announced for every file sent (its last component).
    CZModemFileTransfer(CTeData* data, CStringArray* names, const CString& sendAs);
    // Copies the session, names, send-as name, progress window and flags; not a running worker.
    CZModemFileTransfer(const CZModemFileTransfer& other);
    CZModemFileTransfer& operator=(const CZModemFileTransfer& other);
    ~CZModemFileTransfer();

    int SendFiles() override;
    int RecvFiles() override;
    void SetProgressDialog(CWnd* progress) override;
    // Stops the transfer at the engine's next look and disables the dialog's Cancel button.
    void CancelTransfer() override;
    // Stops it as CancelTransfer does, and the worker waits for nothing more (the program is ending):
    // what the host still sends is not read to its end.
    void Abandon();
    // Edits the session's options; 1 whatever the dialog's result.
    int Configure() override;

    // Where a receive puts its files (empty: the private temporary folder).
    void SetReceiveFolder(const CString& folder) { m_strReceiveFolder = folder; }
    // Once the worker has ended: the bytes it read past the end of the transfer, in order (the host's
    // output that followed it), for the session to show; none are kept after.
    std::string TakeUnreadInput();
    // While a receive waits for its sender: what the host sent meanwhile (a command's echo, its output),
    // in order, for the session to show; the worker posts WM_XFER_HOST_OUTPUT when there is some. Taken
    // before TakeUnreadInput once the worker has ended, it comes before that.
    std::string TakeHostOutput();
    // Once a receive's worker has ended: where the stopped sender's stream was when the line went quiet
    // before it plainly ended (a stalled line), for the session to go on discarding what still comes.
    std::optional<qrt::transfer::zmodem::SenderResidue> TakeSenderResidue();
    // Once a send's worker has ended: the names (last components) of the files the receiver skipped.
    CStringArray SkippedFiles();

    int Continue() const { return m_bContinue.load(); }
    int SendFinish() { return 1; }
    void SetConnectionState(int state);
    int SetXferToUnixApp(int on);
    int ClearBuffer(unsigned long which);
    unsigned long GetRXCount();
    unsigned long GetTXCount();

    BOOL PostProgressStatusMessage(const char* text);
    BOOL PostProgressStatusMessage(unsigned stringId);
    BOOL PostProgressFileNameMessage(const char* name);
    BOOL PostProgressMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL PostProgressNoBar();
    BOOL PostAbortMessage(const CString& reason);
    void InFormProgress(unsigned long done, unsigned long total);

    CTeData* m_pTeData = nullptr;
    CStringArray* m_pNames = nullptr;
    std::atomic<int> m_bSendRunning{0}; // written by the send worker, polled by the caller
    std::atomic<int> m_bRecvRunning{0};
    CString m_strSendAs;
    std::atomic<int> m_bContinue{1}; // cleared by CancelTransfer, polled by the worker

private:
    friend class ZmodemWorker;
    static UINT ZmodemSendThread(LPVOID parameter);
    static UINT ZmodemReceiveThread(LPVOID parameter);
    int StartWorker(bool sending);

    CString m_strReceiveFolder;
    qrt::transfer::TransferProgress m_progress;
    std::mutex m_unreadLock; // guards m_unread, m_hostOutput, m_stoppedSender and m_skipped
    std::string m_unread;
    std::string m_hostOutput;
    std::optional<qrt::transfer::zmodem::SenderEnd> m_stoppedSender;
    CStringArray m_skipped;
    // Set when the object goes: the worker stops whatever it would still wait for.
    std::atomic<int> m_bAbandoned{0};
};
