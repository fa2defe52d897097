// The Kermit transfer object the terminal program drives: sends and receives run the Kermit engine on a
// worker thread over the session's connection and report to the progress dialog by posted messages; the
// client side of a host's Kermit server (start it, GET, FINISH); and the parameters dialog.
//
// Names array for a send: entry 0 is the folder, entries 1 and on the files in it (the layout of a
// multiple-selection file dialog). A receive appends two entries per complete file: the name to store
// it under (the last component of the name the sender announced, decoded, with control characters
// replaced and Kermit's upper-case normal form in lower case; never a path of the sender's choosing),
// then the temporary file that holds the data. The files a GET asked for in text mode arrive with the
// host's CR LF line ends turned into LF, unless the server's attributes call a file binary. Files that
// did not arrive whole are deleted and never listed. Received files go into the folder given with
// SetReceiveFolder, else the private temporary folder.
//
// The worker holds the terminal's connection reader through the hold and resume events while it runs
// and does not touch the object after its last message, so the object may go as soon as the progress
// dialog has ended (the destructor still waits for a worker that has not reached its last message).
#pragma once

#include "transfer/CTEFileTransfer.h"
#include "transfer/TransferProgress.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class CTeData;
class CWinThread;

namespace qrt::transfer {
class GFTeDataLink;
class KermitPacketReader;
class PlatformTransferClock;
struct KermitSettings;
} // namespace qrt::transfer

class CKermitFileTransfer : public CTEFileTransfer {
public:
    // The reader gets this long to stop after the hold event is set.
    static constexpr DWORD kHoldSettleMs = 250;
    // The host's shell gets this long to start the server after the command was typed.
    static constexpr DWORD kServerStartMs = 1500;
    static constexpr DWORD kServerRoutineStartMs = 1000;

    // For Configure only.
    CKermitFileTransfer();
    CKermitFileTransfer(CTeData* data, CStringArray* names);
    // Copies the events, window, session, names, folder, position, flags, GET request and finish
    // command; not a running worker.
    CKermitFileTransfer(const CKermitFileTransfer& other);
    CKermitFileTransfer& operator=(const CKermitFileTransfer& other);
    ~CKermitFileTransfer();

    int SendFiles() override;
    int RecvFiles() override;
    void SetProgressDialog(CWnd* progress) override;
    // Stops the transfer at the engine's next look; posts nothing.
    void CancelTransfer() override;
    // Whether a worker of this transfer still runs.
    bool IsWorkerRunning() const { return m_nWorkers.load() != 0; }
    // Runs the parameters dialog; IDOK or IDCANCEL.
    int Configure() override;

    void SetXferHoldEvents(HANDLE hold, HANDLE resume);
    // 0 lets the reader go on; otherwise holds it (and gives it time to stop). Nothing without events.
    void SetXferHold(int hold);
    void SetReadThread(CWinThread* thread) { m_pReadThread = thread; }
    // Where a receive puts its files (empty: the private temporary folder).
    void SetReceiveFolder(const CString& folder) { m_strReceiveFolder = folder; }
    void SetFinishCtrlID(UINT command) { m_nFinishCtrlID = command; }
    UINT GetFinishCtrlID() const { return m_nFinishCtrlID; }

    // Types the server command on the connection, waits for the host to start it, then holds the reader
    // and takes the connection. FALSE when the command could not be written.
    BOOL RunKermitServer();
    // RunKermitServer in two halves, so that the user names the files while the host starts its server:
    // the command is typed at once; the wait for what is left of the start time, the hold and the taking
    // of the connection come before the first packet. Awaiting again does nothing.
    BOOL StartKermitServer();
    void AwaitKermitServer();
    // The Get Files dialog: 1 with the names and mode taken when it ended with OK; else 0, and the finish
    // command becomes 1 when Finish ended it, 0 when Cancel did.
    int GetFiles();
    // Asks the server for the GET names in the chosen mode: 1 when the request went out; the terminal
    // then receives with RecvFiles.
    int SendGetCommand();
    // Ends the server (generic FINISH), holding the reader meanwhile; the answer is not needed. 1.
    int SendFinish();
    // SendFinish on a worker, for the progress dialog, which the worker ends (WM_APP+5) once the server
    // has answered or the wait for its answer is over; Cancel cuts the wait short. 1 when started.
    int StartSendFinish();
    // The server-start status dialog, with the start routine on a worker: 1 when the server answered.
    int InitServer();
    // Once no worker runs: the bytes read past the last packet, in order (the host's output that
    // followed the transfer), for the session to show; none are kept after.
    std::string TakeUnreadInput();

    HANDLE m_hHoldEvent = nullptr;
    HANDLE m_hResumeEvent = nullptr;
    CTeData* m_pTeData = nullptr;
    CStringArray* m_pNames = nullptr;
    CString m_strFolder;
    int m_nNextName = 0;
    std::atomic<int> m_bContinue{1}; // cleared by CancelTransfer, polled by the worker
    CString m_strGetNames;
    int m_bBinaryMode = 0;
    CWinThread* m_pReadThread = nullptr;
    UINT m_nFinishCtrlID = 0;

private:
    friend class KermitWorker;
    friend class KermitObjectLink;

    // The connection as the engine reaches it: a read of what is waiting (TRUE with the count, possibly
    // 0; FALSE when the connection failed), and a write of all bytes (TRUE when all went out).
    BOOL ReadData(BYTE* buffer, unsigned long size, unsigned long* read);
    BOOL WriteData(const BYTE* data, unsigned long length);
    friend class CServerInitDlg;

    static UINT KermitSendThread(LPVOID parameter);
    static UINT KermitReceiveThread(LPVOID parameter);
    static UINT KermitServerStartThread(LPVOID parameter);
    static UINT KermitFinishThread(LPVOID parameter);
    BOOL StartWorker(UINT (*procedure)(LPVOID));
    // Starts the server-start routine for the status dialog.
    BOOL StartServerRoutine();
    // folder/name of the next entry, advancing; empty when none is left.
    CString GetNextFileName();
    // The link and packet reader on the session's connection, made on first use.
    qrt::transfer::KermitPacketReader& Reader();
    qrt::transfer::GFTeDataLink& Link();
    qrt::transfer::KermitSettings TransferSettings(bool receiving) const;
    // Types the server command and CR on the connection; FALSE when it could not be written.
    BOOL TypeServerCommand();

    qrt::transfer::TransferProgress m_progress;
    // The server took a GET in text mode: the receive that follows stores text lines with LF.
    bool m_bGetTextMode = false;
    std::unique_ptr<qrt::transfer::PlatformTransferClock> m_clock;
    std::unique_ptr<qrt::transfer::GFTeDataLink> m_link;
    CString m_strReceiveFolder;
    std::unique_ptr<qrt::transfer::KermitPacketReader> m_reader;
    // When the server command was typed, while its start time is still to be waited out.
    std::optional<ULONGLONG> m_serverTypedAt;
    // Workers that have not yet reached their last message.
    std::atomic<int> m_nWorkers{0};
};
