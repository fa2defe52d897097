// The ZMODEM protocol engine: GFTransfer holds what any transfer needs (the link, the clock, the owner's
// events, the file engine, the monitor), GFTransHelper reads and writes the wire (ZDLE decoding, time-
// outs, the abort check), and GFZmodem speaks the protocol: Send and Receive of a batch of files.
//
// Usage: build one engine per transfer on the worker thread, set it up with the setters, call Send or
// Receive once; the result says how it ended. Cancel by making ITransferEvents::Continue return false
// and calling the link's Cancel (which wakes a waiting read).
#pragma once

#include "transfer/TransferEvents.h"
#include "transfer/TransferLink.h"
#include "transfer/zmodem/GFChecksum.h"
#include "transfer/zmodem/GFFileIO.h"
#include "transfer/zmodem/GFMonitor.h"
#include "transfer/zmodem/ZmodemFrames.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qrt::transfer {

// End codes of the engine (the monitor's status); negative ends the transfer.
enum ZmodemStatus : int {
    ZS_OK = 0,
    ZS_TIMEOUT = -802,        // no byte within the read time-out
    ZS_LONG_SUBPACKET = -805, // a data subpacket longer than we take
    ZS_LINK_CLOSED = -806,    // the connection ended
    ZS_CANCELLED = -901,      // the user cancelled
    ZS_OPEN_FAILED = -902,
    ZS_READ_FAILED = -903,
    ZS_WRITE_FAILED = -904,
    ZS_NO_ANSWER = -907, // sender: no acceptable answer within the error limit
    ZS_TOO_MANY_ERRORS = -908,
    ZS_REMOTE_CANCEL = -914, // the other side cancelled (five CAN, ZCAN, ZABORT, ZFERR)
    ZS_NO_MEMORY = -920,
    ZS_WRITE_TIMEOUT = -925, // writing one block took 60 seconds or more
    ZS_NO_FILE_ENGINE = -927,
    ZS_BAD_HEADER = -931,     // bad header, check or frame end
    ZS_NOTHING_SENT = -932,   // the sender ended without completing a file
    ZS_SKIPPED = -933,        // internal: the receiver skipped the file
    ZS_FILE_DONE = -934,      // internal: the receiver confirmed the file while we were resending
    ZS_LONG_FILE_INFO = -935, // a file's name too long to take: the file was skipped
    ZS_NO_SENDER = -936,      // receiver: no sender spoke within the time the header waits allow
    ZS_FILES_MISSING = -938,  // receiver: the sender was gone before the last of the files it announced
};

// The text for an end code ("" for 0).
const char* ZmodemStatusText(int status);

// Milliseconds since the system started (wraps after 49.7 days, as the system's tick count does).
DWORD ElapsedSysTime();

class GFTransfer {
public:
    GFTransfer(ITransferLink& link, ITransferClock& clock, ITransferEvents& events, GFMonitor* monitor);
    virtual ~GFTransfer();
    GFTransfer(const GFTransfer&) = delete;
    GFTransfer& operator=(const GFTransfer&) = delete;

    // Uses the caller's file engine (not owned) instead of creating one.
    void AttachFileEngine(GFFileIO* engine);
    GFMonitor& Monitor() { return *m_monitor; }

protected:
    // Makes sure the file engine exists; false with the status set when it cannot.
    bool Prepare();
    GFFileIO* Files() { return m_files; }

    ITransferLink& m_link;
    ITransferClock& m_clock;
    ITransferEvents& m_events;
    GFMonitor* m_monitor;
    std::unique_ptr<GFMonitor> m_ownMonitor;
    GFFileIO* m_files = nullptr;
    std::unique_ptr<GFFileIO> m_ownFiles;
    bool m_createFileEngine = true;
    bool m_fileOpen = false;
};

class GFTransHelper : public GFTransfer {
public:
    GFTransHelper(ITransferLink& link, ITransferClock& clock, ITransferEvents& events, GFMonitor* monitor);

protected:
    // Frame ends come back from ReadZdle with this bit set.
    static constexpr int kFrameEnd = 0x100;
    // Queued output goes to the link once this much has gathered, and always before the engine waits for
    // input: a burst of frames costs one write instead of one per frame.
    static constexpr size_t kOutputBurst = 2048;

    // True (status -901) when the user cancelled.
    bool Aborted();
    // One byte as it came, or a negative status.
    int ReadRaw(DWORD timeoutMs);
    // One byte with bit 7 cleared, XON and XOFF passed over (hex headers and the bytes around them).
    int Read7(DWORD timeoutMs);
    // One ZDLE-decoded byte, kFrameEnd | end for a subpacket end, or a negative status (five CAN: -914).
    int ReadZdle(DWORD timeoutMs);
    // Queues bytes for the link; a negative status when a write that this caused failed.
    int Output(const BYTE* data, size_t length);
    // Room for at least length more bytes of output (writing what is queued when needed), or null with the
    // status set; CommitOutput queues the count written there.
    BYTE* OutputSpace(size_t length, int& status);
    int CommitOutput(size_t length);
    // Writes what is queued; a negative status on failure, cancel, or a write that took a minute.
    int FlushOutput();
    // Forgets what is queued and not yet written (the receiver asked for other data).
    void DropOutput() { m_outputLength = 0; }
    // After the sender was told to stop: reads and drops what it still sends, until its stream has
    // plainly ended or the line has been quiet for quietMs, however long that takes (or until the owner
    // abandons the transfer, or the link closes). Returns the host's own output read meanwhile, for the
    // session; what follows stays unread.
    std::string DrainSender(DWORD quietMs, zmodem::SenderEnd& sender);

private:
    // The link as the reader sees it: a read that may wait writes the queued output first, so that no
    // answer is awaited for frames still held back, and looks at the link a while before it sleeps.
    class InputSide final : public ITransferLink {
    public:
        explicit InputSide(GFTransHelper& owner) : m_owner(owner) {}
        int Write(const BYTE* data, size_t length) override { return m_owner.m_link.Write(data, length); }
        int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override;
        void PurgeInput() override { m_owner.m_link.PurgeInput(); }
        void PurgeOutput() override { m_owner.m_link.PurgeOutput(); }
        void Cancel() override { m_owner.m_link.Cancel(); }

    private:
        GFTransHelper& m_owner;
    };

    int WriteAll(const BYTE* data, size_t length);

    std::unique_ptr<BYTE[]> m_output;
    size_t m_outputLength = 0;
    int m_outputFailure = 0; // the status of a write that failed while the reader waited
    InputSide m_input{*this};

protected:
    LinkReader m_reader{m_input};
    int m_canCount = 0;
};

class GFZmodem final : public GFTransHelper {
public:
    GFZmodem(ITransferLink& link, ITransferClock& clock, ITransferEvents& events,
             GFMonitor* monitor = nullptr);
    ~GFZmodem() override;

    // Sends the named files (each may hold wildcards in its last component).
    TransferResult Send(const CStringArray& names);
    // Receives a batch into the receive folder.
    TransferResult Receive();

    // Sender: announce only the last path component. Receiver: store under the announced name's last
    // component inside the receive folder (instead of a new temporary file there).
    void SetNamesWithoutFolders(bool on) { m_namesWithoutFolders = on; }
    // Receiver, storing under the announced name: an existing file is continued from its end.
    void SetCrashRecovery(bool on) { m_crashRecovery = on; }
    // Sender: ask the receiver to resume (ZF0 ZCRESUM).
    void SetConversionRequest(bool on) { m_conversionRequest = on; }
    void SetWindowedSending(bool on) { m_windowed = on; }
    void SetWindow(DWORD bytes) { m_window = bytes; }
    // Management option by code: 1 ZMNEWL, 2 ZMAPND, 3 ZMCLOB, 4 ZMDIFF, 5 ZMPROT, 6 ZMNEW; others
    // leave it as it is.
    void SetManagementOption(int code);
    void SetErrorLimit(int limit) { m_errorLimit = limit > 0 ? limit : 1; }
    void SetDescendFolders(bool on) { m_descend = on; }
    // Sender: the name announced for every file (its last component) instead of the file's own.
    void SetSendAsName(const CString& name) { m_sendAs = name; }
    // Sender: CR LF pairs go out as LF (lengths and positions count the converted bytes).
    void SetConvertCrLf(bool on) { m_convertCrLf = on; }
    // Receiver: the folder that received files go into (default: the private temporary folder).
    void SetReceiveFolder(const CString& folder) { m_receiveFolder = folder; }
    // Receiver: ask the sender to escape every control character.
    void SetEscapeControls(bool on) { m_askEscapeControls = on; }

    int ManagementOption() const { return m_management; }
    // After Send or Receive: the bytes read past the end of the session, in order (the host's output
    // that followed at once); they belong to whoever reads the line next.
    std::string TakeUnread() { return std::exchange(m_unreadFront, std::string()) + m_reader.TakeBuffered(); }
    // After a stopped receive whose sender had not plainly ended when the line went quiet, or a finished
    // one whose sender's closing "OO" had not come yet: where its stream was, for whoever reads the line
    // next to go on discarding what still comes of it.
    std::optional<zmodem::SenderEnd> TakeStoppedSender() {
        return std::exchange(m_stoppedSender, std::nullopt);
    }

private:
    friend class ZmodemTestAccess;

    struct Checkpoint {
        ULONGLONG position; // protocol position (converted bytes)
        LONGLONG offset;    // file offset
    };

    // Framing.
    int SendHexHeader(int type, const BYTE header[4]);
    int SendHexHeader(int type, ULONGLONG position);
    int SendBinaryHeader(int type, const BYTE header[4]);
    int SendSubpacket(const BYTE* data, size_t length, BYTE frameEnd);
    int ReadHeaderOnce(DWORD padTimeoutMs, int padTimeouts);
    int ReadHeader(bool returnOnError);
    int ReadHexByte();
    int ReadSubpacket(BYTE* buffer, size_t& length, size_t capacity = zmodem::kMaxSubpacket);
    bool CountError();
    int Fail(int status);

    // Sending.
    int SendFile(const CString& path, bool& skipped);
    int SendFileData(ULONGLONG start, ULONGLONG length);
    int CheckReverseChannel();
    bool HeaderWaiting(DWORD timeoutMs);
    int WaitForAck(ULONGLONG target);
    int HandleAnswer(int type);
    int Reposition(ULONGLONG position);
    int Probe();
    int ReadBlock(BYTE* buffer, size_t length);
    void RecordCheckpoint();
    bool SeekTo(ULONGLONG position);
    void SendFinish();

    // Receiving.
    // Before the first answer to the sender: what it sends until the line is quiet a moment (0), or a
    // header begins (kHeaderBegins); ZS_REMOTE_CANCEL when that is its cancel.
    static constexpr int kHeaderBegins = 1;
    int ReadBeforeAnswer();
    // Later answers go at once, unless the sender's next header is there already (kHeaderBegins): it
    // went on without waiting, and has what it needs.
    int HeaderWaiting();
    // What the host sent before the sender's start: given to the owner as it comes, save a tail that may
    // be the sender's command ("rz", CR) until what follows tells, or the line has been quiet a moment.
    void AddHostText(const std::string& bytes);
    void GiveHostText(bool all);
    int ReceiveFile(const BYTE* info, size_t length);
    int ReceiveData(ULONGLONG& position);
    int ReceiveDataWatched(ULONGLONG& position);
    // What came since the last request for data: whether a ZDLE did, and the text before one.
    struct AfterRequest {
        bool zdle = false;
        std::string text;
    };
    std::optional<AfterRequest> m_afterRequest;
    void NoteAfterRequest(int c);
    void DiscardPartial();

    TransferResult Finish(bool sending, int status);

    zmodem::ZmodemEncoder m_encoder;
    BYTE m_data[zmodem::kMaxSubpacket];
    // Received file data, a subpacket at a time.
    std::unique_ptr<BYTE[]> m_received{new BYTE[zmodem::kMaxReceivedSubpacket]};
    // A file's name and attributes, as long as a sender may make them.
    static constexpr size_t kMaxFileInfo = 8192;
    std::unique_ptr<BYTE[]> m_fileInfo{new BYTE[kMaxFileInfo]};
    BYTE m_header[4] = {};
    int m_lastFormat = -802; // 'A', 'B', 'C' of the last header read
    bool m_lineEndSeen = false;
    bool m_headerBegun = false; // the last header read began (ZPAD ZDLE), whatever became of it
    int m_errorLimit = 10;

    // Settings.
    bool m_crashRecovery = true;
    bool m_namesWithoutFolders = true;
    bool m_descend = false;
    bool m_windowed = true;
    DWORD m_window = 4096;
    bool m_conversionRequest = false;
    int m_management = 0;
    CString m_sendAs;
    bool m_convertCrLf = false;
    CString m_receiveFolder;
    bool m_askEscapeControls = false;

    // Sender state.
    BYTE m_receiverFlags = 0;
    DWORD m_receiverBuffer = 0;
    bool m_crc32 = false;
    ULONGLONG m_position = 0;
    ULONGLONG m_acked = 0;
    ULONGLONG m_length = 0;
    bool m_needHeader = true;
    bool m_frameOpen = false;
    bool m_resync = false;
    bool m_eofSent = false; // a ZEOF at the file's full length went out
    std::deque<Checkpoint> m_checkpoints;
    CStringArray m_skipped;

    // Receiver state.
    bool m_senderHeard = false;  // the sender said something: a stop may be sent to it
    bool m_fileOffered = false;  // ...and offered a file
    std::string m_senderWords;   // text the sender sent before it offered a file (why it gave up)
    bool m_beforeSender = false; // nothing of a sender came yet: what comes is the host's own output
    std::string m_hostText;      // ...not given to the owner yet
    bool m_betweenFiles = false; // files are in and the sender's next header is due
    std::string m_betweenText;   // ...and what came there that was no header (yet)
    // What the sender said there before it went on.
    std::string m_wordsBetweenFiles;
    CString m_announced;
    CString m_localPath;
    bool m_temporary = false;
    LONGLONG m_announcedTime = -1;
    ULONGLONG m_announcedLength = 0;
    BYTE m_fileFlags[2] = {}; // ZF0, ZF1 of the last ZFILE
    // Files the last ZFILE said were still to come, itself included (0: the sender did not say).
    unsigned long m_filesLeft = 0;
    // Where the sender's stream was when we stopped reading it: inside a frame's data, how far into a
    // subpacket, and how much of m_received holds the file's data.
    bool m_senderInData = false;
    size_t m_subpacketTaken = 0;
    size_t m_receivedSample = 0;
    // Taken from the reader past the end of the session, and not the sender's after all.
    std::string m_unreadFront;
    std::optional<zmodem::SenderEnd> m_stoppedSender;
};

} // namespace qrt::transfer
