// The Kermit transfer state machines (send and receive, one packet at a time) and the client side of a
// Kermit server (generic SET FILE TYPE and GET, FINISH, and a check that the server answers).
//
// Usage: one engine per command, on the worker thread; Send or Receive once, or the server calls. Cancel
// by making ITransferEvents::Continue return false (and waking the link with its Cancel).
#pragma once

#include "transfer/TransferEvents.h"
#include "transfer/TransferLink.h"
#include "transfer/kermit/KermitPacket.h"
#include "transfer/kermit/KermitParameters.h"

#include <cstdio>
#include <memory>

namespace qrt::transfer {

// What the terminal's settings ("Common\Kermit") and connection give a transfer.
struct KermitSettings {
    int timeoutSeconds = 10; // "Timeout": TIME we ask for, and our wait until the peer says its own
    int retryLimit = 10;     // "Error"
    int receiveBuffer = 94;  // "RecvBufSize": the longest packet offered when receiving (94 to 9024)
    int blockCheck = 1;      // "BlockCheck": 1, 2 or 3
    bool parity = false;     // the connection uses a parity bit: ask for 8-bit prefixing with "&"
    bool textMode = false;   // the files are text in Kermit's canonical form: CR LF is stored as LF; the
                             // sender's attributes, when it sends them, decide for each file
    CString receiveFolder{}; // where received files go (default: the private temporary folder)
    // Ask for 8-bit prefixing with "&" (used when the peer agrees with "Y"): the connection may not carry
    // the 8th bit, as a Telnet session without its binary option does not.
    bool askEightBitPrefix = false;
};

// Texts of the library, by their number.
enum KermitText : int {
    KT_INIT_FAILED = 1,
    KT_RETRIES = 2,
    KT_ABORTED = 3,
    KT_CANNOT_OPEN = 4,
    KT_FILE_FAILED = 5,
    KT_DATA_FAILED = 6,
    KT_END_FAILED = 7,
    KT_BREAK_FAILED = 8,
    KT_UNKNOWN_TYPE = 9,
    KT_SYNC = 10,
    KT_TRANSMIT = 11,
    KT_CANNOT_CREATE = 12,
    KT_STARTING = 13,
    KT_WAITING = 14,
    KT_USER_ABORT = 15,
    KT_TIMEOUT = 16,
    KT_SERVER_FAILED = 17,
    KT_CANNOT_WRITE = 18,
    KT_LINK_CLOSED = 19,
    KT_PART_LEFT = 20,
};
const char* KermitMessage(int id);
// The text with %1 replaced by the argument.
CString KermitFormat(int id, const CString& argument);

class KermitEngine {
public:
    // How long the answer to a packet sent again after the user's cancel is awaited.
    static constexpr DWORD kCancelAnswerMs = 1000;

    KermitEngine(ITransferLink& link, ITransferClock& clock, ITransferEvents& events,
                 const KermitSettings& settings);
    // Reads through the caller's packet reader, so that engines used one after another on a link (a
    // GET, its receive, a FINISH) lose no bytes that one of them read ahead.
    KermitEngine(KermitPacketReader& reader, ITransferLink& link, ITransferClock& clock,
                 ITransferEvents& events, const KermitSettings& settings);
    ~KermitEngine();
    KermitEngine(const KermitEngine&) = delete;
    KermitEngine& operator=(const KermitEngine&) = delete;

    // Sends the files (full paths) as one batch.
    TransferResult Send(const CStringArray& paths);
    // Receives one batch into the receive folder, as temporary files named "~znlk...".
    TransferResult Receive();

    // Asks a server for files: a generic SET FILE TYPE (binary or text), then, when the server took it,
    // an R packet with the names. True when the R packet went out; the server then sends, and Receive
    // takes the files.
    bool SendGetCommand(const CString& names, bool binary);
    // Ends the server (generic FINISH). True when the server acknowledged.
    bool SendFinish();
    // Whether a server answers: an I packet (our parameters) acknowledged with Y.
    bool ConfirmServer();

private:
    enum class Answer { Acknowledged, Failed };

    void Initialize();
    bool KermitSendPacket(char type, int sequence, const std::string& data, int checkType);
    // Waits the peer's time-out for each character, or timeoutMs when that is shorter (0: no bound).
    int KermitReadPacket(KermitPacket& packet, int checkType, DWORD timeoutMs = 0);
    // Sends a packet until the peer acknowledges it; the answer's data go to reply.
    Answer Exchange(char type, const std::string& data, int checkType, int failureText,
                    std::string* reply = nullptr);
    // One packet and its answer, with default parameters (server commands).
    int Command(char type, const std::string& data, KermitPacket& answer);
    void Abort(const CString& reason);
    void Status(const CString& text);
    CString ErrorText(const KermitPacket& packet) const;
    TransferResult End(bool complete);
    // Receiving.
    bool OpenReceived(const std::string& encodedName);
    void CloseReceived(bool keep);
    bool WriteReceived(const std::string& data);
    void ReadAttributes(const std::string& data);
    // Ends the sender's side of a cancelled receive (an error packet): its Kermit stops and its shell
    // answers again.
    void TellSenderStopped(int sequence);

    ITransferLink& m_link;
    ITransferClock& m_clock;
    ITransferEvents& m_events;
    KermitSettings m_settings;
    std::unique_ptr<KermitPacketReader> m_ownReader;
    KermitPacketReader* m_reader;

    KermitParameters m_own;  // what we asked for
    KermitParameters m_peer; // what governs the packets we send (the peer's values)
    KermitParameters m_code; // the prefixing both sides agreed on
    int m_checkType = 1;
    int m_sequence = 0;
    bool m_failed = false;
    bool m_cancelled = false;
    bool m_closed = false;
    CString m_reason;
    TransferResult m_result;
    // Sending: the file announced and not yet ended whole, of which the receiver may hold a part.
    CString m_partLeft;

    // Receiving.
    std::FILE* m_file = nullptr;
    CString m_filePath;
    CString m_announced;
    ULONGLONG m_bytes = 0;
    bool m_textFile = false;  // this file's CR LF is stored as LF
    bool m_pendingCr = false; // text mode: a CR at the end of a packet, until the next byte shows
    std::string m_lastAnswer; // the last packet we sent, sent again for a duplicate
};

} // namespace qrt::transfer
