// The receiver of one LPD connection (RFC 1179, the server side): reads the host's commands, answers
// them, stores the control and data files of received jobs in the spool folder and hands each complete
// job to the print queue that the requested queue name maps to. It runs over an injected link (the
// connection's sending side and one timer) and is fed what the connection reads, so its logic runs
// without sockets; the server wires it to a socket.
//
// Usage rules: one thread drives a receiver: Receive for every read (any size; commands and counts
// split across reads are assembled), PeerClosed when the peer has closed, TimerExpired when the link's
// timer fires; while WantsInput() is false the connection is not read. After Finished() turns true the
// owner closes the link and destroys the receiver.
#pragma once

#include <map>
#include <vector>

#include "lpd/LpdSettings.h"
#include "platform/Types.h"

namespace qrt::lpd {

class CLpd95Doc;

class ILpdLink {
public:
    virtual ~ILpdLink() = default;
    // Sends all the bytes; false when the connection failed.
    virtual bool Send(const void* data, size_t size) = 0;
    // One timer per link: a new time replaces the old one.
    virtual void SetTimer(DWORD milliseconds) = 0;
    virtual void KillTimer() = 0;
    // The link's clock, in milliseconds; the receiver measures its deadlines with it.
    virtual ULONGLONG Now() = 0;
};

// The bookkeeping of the job a receiver takes in (queue, names, files, local number), and the receiver's
// place among the document's receivers, which it holds from its making to its end.
class CJobWnd {
public:
    explicit CJobWnd(CLpd95Doc& document, const CString& remoteHost);
    virtual ~CJobWnd();
    CJobWnd(const CJobWnd&) = delete;
    CJobWnd& operator=(const CJobWnd&) = delete;

protected:
    // Forgets the job: the next one on the connection starts afresh.
    virtual void ResetJob();

    CLpd95Doc& m_document;
    CString m_printer;
    CString m_jobName;
    CString m_remoteHost;
    CString m_controlFile;
    std::vector<std::pair<CString, CString>> m_dataFiles; // remote name -> local path
    DWORD m_localJob = 0;
    UINT m_dataFileCounter = 0;
    bool m_dataFileReceived = false;
    bool m_controlFileReceived = false;
    ULONGLONG m_jobBytes = 0; // data-file bytes of the job so far, held against the job size limit
    CString m_currentJobNumber;
    bool m_handedOver = false;
    bool m_recorded = false; // complete and recorded before its last file was acknowledged
};

class CWinsockJobWnd : public CJobWnd {
public:
    enum State {
        RECEIVING_COMMAND = 0,
        RECEIVED_COMMAND = 1,
        RECEIVING_CTRLFILE = 2,
        RECEIVING_DATAFILES = 3,
        RECEIVED_FILE = 4,
        CLOSING = 5,
        LISTING = 6, // a queue state waits for the print system's word on the printer's jobs
    };
    // A peer silent from the start is dropped after this long; a job whose files are all in is handed
    // over when the peer stays silent this long after the last one.
    static constexpr DWORD kIdleTimeoutMs = 20000;
    static constexpr DWORD kJobCompleteMs = 5000;
    // Longest command or subcommand line (RFC 1179 lines are short: a code, a count and a name).
    static constexpr size_t kMaxLine = 4096;
    // How often a queue state looks whether the print system's word has come.
    static constexpr DWORD kListingPollMs = 20;

    // What one connection may take of the server. A command or subcommand line must be complete within
    // lineMs of the moment the server waits for it; a file's data must bring at least minWindowBytes in
    // every window of windowMs (a live transfer, even one that pauses for a while, always does), so
    // that no peer holds a connection by trickling bytes.
    struct Limits {
        ULONGLONG maxJobBytes = NetworkSettings().maxJobBytes; // all data files of one job
        ULONGLONG maxControlBytes = NetworkSettings().maxControlBytes;
        DWORD lineMs = NetworkSettings().lineTimeoutMs;
        DWORD windowMs = NetworkSettings().dataWindowMs;
        ULONGLONG minWindowBytes = NetworkSettings().minWindowBytes;
    };

    CWinsockJobWnd(CLpd95Doc& document, ILpdLink& link, const CString& remoteHost, const Limits& limits);
    ~CWinsockJobWnd() override;

    void Receive(const BYTE* data, size_t size);
    void PeerClosed();
    void TimerExpired();
    bool Finished() const { return m_state == CLOSING; }
    // Whether the receiver reads the connection now (a queue state waiting for its answer does not).
    bool WantsInput() const { return m_state != LISTING; }
    State GetState() const { return m_state; }
    DWORD LocalJobNumber() const { return m_localJob; }

    // Control-file lines that name a file in a format the server does not print (RFC 1179: v c d g n
    // r t, and the troff font files 1 to 4); 0 when every line is one it prints or may ignore.
    static char UnprintedFormat(const std::string& controlFile);
    // The data files that the print lines (f l o p) of a control file name, in order.
    static std::vector<CString> PrintedFiles(const std::string& controlFile);

private:
    size_t TakeLine(const BYTE* data, size_t size, bool* complete);
    void CommandLine(const CString& line);
    bool SubcommandLine(const CString& line);
    size_t FileBytes(const BYTE* data, size_t size);
    bool StoreBytes(const BYTE* data, size_t size);
    void FileComplete();
    bool ReserveJobNumber();
    void ArmTimer();
    void WaitForLine();
    void Drop(const char* why);
    void CheckWindow(ULONGLONG now);
    void ClosePeer();
    bool SubmitJob();
    bool WriteMap();
    bool AllNamedFilesIn() const;
    // Whether the job's data files received so far include the one of that name.
    bool HasDataFile(const CString& name) const;
    bool RecordJob();
    // The job's end without a hand-over: a recorded job (acknowledged whole) is handed over, anything
    // else of it is deleted.
    void EndJob();
    void ResetJob() override;
    void DiscardJobFiles();
    void Refuse();
    void Acknowledge();
    void QueueState(const std::vector<CString>& operands, bool longForm);
    void SendQueueState();
    void RemoveJobs(const std::vector<CString>& operands);

    ILpdLink& m_link;
    Limits m_limits;
    State m_state = RECEIVING_COMMAND;
    CString m_line; // a command or subcommand line not yet ended
    CString m_currentFile;
    std::vector<CString> m_printedFiles; // what the job's control file prints, once it is in
    std::FILE* m_output = nullptr;       // the file being received
    ULONGLONG m_announcedSize = 0;
    ULONGLONG m_receivedSize = 0;
    bool m_terminatorDue = false; // the counted bytes are in: the next byte is the file's 0x00
    unsigned long m_identity = 0; // tells receivers apart in the trace
    // Deadlines on the link's clock, 0 when not running.
    ULONGLONG m_idleDeadline = 0;        // from the connection until its first byte
    ULONGLONG m_jobCompleteDeadline = 0; // silence after a job's last file
    ULONGLONG m_lineDeadline = 0;        // the line being waited for
    ULONGLONG m_windowStart = 0;         // a file's current rate window
    ULONGLONG m_windowBytes = 0;
    ULONGLONG m_listingDeadline = 0; // the print system's word on the jobs is waited for until then
    ULONGLONG m_listingPoll = 0;     // the next look whether it came
    unsigned long long m_listingTicket = 0;
    std::vector<CString> m_listingOperands;
    bool m_listingLong = false;
};

} // namespace qrt::lpd
