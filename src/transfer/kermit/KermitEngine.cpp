// Kermit send and receive state machines and the client side of a Kermit server.
#include "transfer/kermit/KermitEngine.h"

#include "transfer/ReceiveFolder.h"
#include "transfer/kermit/KermitCodec.h"

#include <algorithm>
#include <filesystem>

namespace qrt::transfer {

namespace {

struct Text {
    int id;
    const char* text;
};

// Sorted by number.
constexpr Text kTexts[] = {
    {KT_INIT_FAILED, "Initialization failed, inbound packet [%1]."},
    {KT_RETRIES, "Maximum number of retries exceeded, check protocol is correct."},
    {KT_ABORTED, "Transfer aborted."},
    {KT_CANNOT_OPEN, "Cannot open '%1'"},
    {KT_FILE_FAILED, "File packet failed, inbound packet [%1]."},
    {KT_DATA_FAILED, "Data packet failure, inbound packet [%1]."},
    {KT_END_FAILED, "End packet failure, inbound packet [%1]."},
    {KT_BREAK_FAILED, "Break packet failure, inbound packet [%1]."},
    {KT_UNKNOWN_TYPE, "Unknown packet type [%1]."},
    {KT_SYNC, "Synchronization error."},
    {KT_TRANSMIT, "Error transmitting packet."},
    {KT_CANNOT_CREATE, "Cannot create '%1'"},
    {KT_STARTING, "Starting transfer"},
    {KT_WAITING, "Waiting for host to start transfer"},
    {KT_USER_ABORT, "Transfer aborted at user request"},
    {KT_TIMEOUT, "Packet timeout retrying, attempt %1"},
    {KT_SERVER_FAILED, "Remote Kermit server failed to start"},
    {KT_CANNOT_WRITE, "Cannot write '%1'"},
    {KT_LINK_CLOSED, "The connection was closed"},
    {KT_PART_LEFT, "The part of '%1' sent so far may stay on the host (C-Kermit keeps it unless SET FILE "
                   "INCOMPLETE DISCARD is in effect there)."},
};

// The longest decoded name or error text kept.
constexpr size_t kMaxName = 255;
// What a cancelled receive tells the sender, in an error packet.
constexpr const char* kStoppedByReceiver = "Stopped by the receiver";

bool Printable(BYTE c) {
    return c >= 33 && c <= 126;
}

// Kermit senders put names in upper case ("DOWN.TXT", the protocol's normal form); a name with no
// lower-case letter is stored in lower case, as Kermit programs on Linux store it. A name in mixed case
// came as its sender's user wrote it and stays.
CString KermitLocalName(CString name) {
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return name;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

const char* KermitMessage(int id) {
    auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                               [](const Text& entry, int value) { return entry.id < value; });
    return it != std::end(kTexts) && it->id == id ? it->text : "";
}

CString KermitFormat(int id, const CString& argument) {
    CString text = KermitMessage(id);
    size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return text;
}

KermitEngine::KermitEngine(ITransferLink& link, ITransferClock& clock, ITransferEvents& events,
                           const KermitSettings& settings)
    : m_link(link), m_clock(clock), m_events(events), m_settings(settings),
      m_ownReader(std::make_unique<KermitPacketReader>(link, clock, 94)), m_reader(m_ownReader.get()) {
    Initialize();
}

KermitEngine::KermitEngine(KermitPacketReader& reader, ITransferLink& link, ITransferClock& clock,
                           ITransferEvents& events, const KermitSettings& settings)
    : m_link(link), m_clock(clock), m_events(events), m_settings(settings), m_reader(&reader) {
    Initialize();
}

void KermitEngine::Initialize() {
    m_own = KermitDefaultParameters();
    m_own.time = std::clamp(m_settings.timeoutSeconds, 2, 60);
    m_own.retryLimit = std::clamp(m_settings.retryLimit, 1, 99);
    m_own.blockCheck = std::clamp(m_settings.blockCheck, 1, 3);
    m_own.maxlx = std::clamp(m_settings.receiveBuffer, 94, 9024);
    m_peer = KermitDefaultParameters();
    m_peer.time = m_own.time;
    m_code = KermitDefaultParameters();
    m_settings.receiveFolder = ReceiveFolderOrPrivate(m_settings.receiveFolder);
}

KermitEngine::~KermitEngine() {
    CloseReceived(false);
}

void KermitEngine::Abort(const CString& reason) {
    if (!m_failed)
        m_reason = reason;
    m_failed = true;
}

void KermitEngine::Status(const CString& text) {
    m_events.OnStatus(text);
}

bool KermitEngine::KermitSendPacket(char type, int sequence, const std::string& data, int checkType) {
    std::string packet(static_cast<size_t>(std::max(0, m_peer.npad)), static_cast<char>(m_peer.padc));
    packet += KermitBuildPacket(type, sequence, data, checkType, m_peer.eol ? m_peer.eol : BYTE{13});
    if (type == 'Y')
        m_lastAnswer = packet;
    return m_link.Write(reinterpret_cast<const BYTE*>(packet.data()), packet.size()) >= 0;
}

int KermitEngine::KermitReadPacket(KermitPacket& packet, int checkType, DWORD timeoutMs) {
    const DWORD wait = static_cast<DWORD>(m_peer.time) * 1000;
    return m_reader->Read(packet, timeoutMs ? std::min(timeoutMs, wait) : wait, checkType, m_settings.parity);
}

CString KermitEngine::ErrorText(const KermitPacket& packet) const {
    std::string text;
    KermitDecodeData(packet.data, m_code, text, kMaxName);
    return text.empty() ? CString(KermitMessage(KT_ABORTED)) : text;
}

KermitEngine::Answer KermitEngine::Exchange(char type, const std::string& data, int checkType,
                                            int failureText, std::string* reply) {
    int next = (m_sequence + 1) & 63;
    bool askedAgain = false;
    for (int attempt = 1; attempt <= m_own.retryLimit; ++attempt) {
        if (!KermitSendPacket(type, m_sequence, data, checkType)) {
            Abort(KermitMessage(KT_LINK_CLOSED));
            return Answer::Failed;
        }
        for (;;) {
            KermitPacket answer;
            // After a cancel the answer is waited for only briefly: a receiver in step answers at once,
            // and the user is not kept waiting a whole time-out for one that does not.
            int got = KermitReadPacket(answer, checkType, askedAgain ? kCancelAnswerMs : 0);
            if (got == KermitPacketReader::Closed) {
                Abort(KermitMessage(KT_LINK_CLOSED));
                return Answer::Failed;
            }
            if (got == KermitPacketReader::NoPacket) {
                if (m_reader->Interrupted() && !askedAgain) {
                    // The cancel cut the wait short while the answer may be on its way: send the packet
                    // again and wait for the answer, so that what ends the transfer follows in step
                    // with the receiver (which answers a repeated packet or passes over it).
                    askedAgain = true;
                    --attempt;
                    break;
                }
                if (!m_events.Continue()) {
                    m_cancelled = true;
                    Abort(KermitMessage(KT_USER_ABORT));
                    return Answer::Failed;
                }
                if (attempt < m_own.retryLimit)
                    Status(KermitFormat(KT_TIMEOUT, std::to_string(attempt + 1)));
                break;
            }
            if ((got == 'Y' && (answer.sequence == m_sequence || type == 'S')) ||
                (got == 'N' && answer.sequence == next)) {
                if (reply)
                    *reply = got == 'Y' ? answer.data : std::string();
                m_sequence = next;
                return Answer::Acknowledged;
            }
            if (got == 'N' || (type == 'S' && got == 'B')) {
                // Asked for again: after the user's cancel, only until the answer to the packet sent
                // once more (a line that damages every packet would otherwise run out the retries).
                if (!m_events.Continue() && askedAgain) {
                    m_cancelled = true;
                    Abort(KermitMessage(KT_USER_ABORT));
                    return Answer::Failed;
                }
                break;
            }
            if (got == 'Y')
                continue; // an old acknowledgement (a duplicate): answering it would double every packet
            Abort(got == 'E' ? ErrorText(answer) : KermitFormat(failureText, CString(1, answer.type)));
            return Answer::Failed;
        }
    }
    Abort(KermitMessage(KT_RETRIES));
    return Answer::Failed;
}

TransferResult KermitEngine::End(bool complete) {
    CloseReceived(false);
    if (!m_events.Continue())
        m_cancelled = true;
    m_result.ok = complete && !m_failed && !m_cancelled;
    m_result.cancelled = m_cancelled;
    m_result.status = m_result.ok ? 0 : -1;
    if (m_cancelled)
        m_result.reason = KermitMessage(KT_USER_ABORT);
    else if (!m_result.ok)
        m_result.reason = m_reason.empty() ? CString(KermitMessage(KT_ABORTED)) : m_reason;
    if (!m_result.ok)
        m_result.partLeft = m_partLeft;
    return m_result;
}

// ---------------------------------------------------------------------------------------------------
// Sending

TransferResult KermitEngine::Send(const CStringArray& paths) {
    KermitSetCapability(m_own, kCapabilityLongPackets);
    if (m_settings.askEightBitPrefix)
        m_own.qbin = '&';
    m_sequence = 0;
    std::string reply;
    if (Exchange('S', KermitPackInit(m_own, 10), 1, KT_INIT_FAILED, &reply) == Answer::Failed)
        return End(false);

    KermitParameters peer = KermitDefaultParameters();
    peer.blockCheck = 0;
    KermitUnpackInit(peer, reply);
    if (peer.eol == 0)
        peer.eol = '\n';
    if (peer.qctl == 0 || peer.qctl == ' ')
        peer.qctl = '#';
    if (peer.maxl == 0)
        peer.maxl = 80;
    m_code = m_own;
    m_code.eightBitPrefixing = Printable(peer.qbin) && peer.qbin != 'N' && peer.qbin != 'Y';
    if (m_code.eightBitPrefixing)
        m_code.qbin = peer.qbin;
    else if (m_settings.askEightBitPrefix && peer.qbin == 'Y')
        m_code.eightBitPrefixing = 1; // with our "&", which the receiver agreed to
    m_code.repeatCounts = Printable(peer.rept);
    if (m_code.repeatCounts)
        m_code.rept = peer.rept;
    peer.longPackets =
        KermitHasCapability(peer, kCapabilityLongPackets) && peer.maxlx != 0 && peer.maxlx != peer.maxl;
    if (!peer.longPackets)
        peer.maxlx = peer.maxl;
    // Both sides use the stronger check only when both asked for it.
    m_checkType = peer.blockCheck == m_own.blockCheck ? m_own.blockCheck : 1;
    m_peer = peer;
    // Room for the header, the check, and the few characters the last byte may take beyond the field.
    // Long packets also keep within the peer's figure as a total (gkermit counts it so).
    int room = peer.longPackets ? peer.maxlx - 14 : peer.maxl - 9;
    size_t capacity = static_cast<size_t>(std::max(10, room));
    capacity = std::min(capacity, kKermitMaxData - 8);

    bool batchCancelled = false;
    for (const auto& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            Abort(KermitFormat(KT_CANNOT_OPEN, path));
            return End(false);
        }
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        ULONGLONG total = error ? 0 : static_cast<ULONGLONG>(size);
        m_events.OnFileName(path);
        m_events.OnProgress(0, total);

        // The name goes out encoded, cut where the packet is full: never inside a prefix sequence, nor
        // inside a UTF-8 character, which would leave the receiver a name that is not text.
        std::string name;
        const CString plain = SafeBaseName(path);
        for (size_t i = 0; i < plain.size();) {
            size_t end = i + 1;
            while (end < plain.size() && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80)
                ++end;
            std::string one;
            for (size_t k = i; k < end; ++k)
                KermitEncodeByte(one, static_cast<unsigned char>(plain[k]), 1, m_code);
            if (name.size() + one.size() > capacity)
                break;
            name += one;
            i = end;
        }
        // From here the receiver may create the file; a part of it stays there unless the receiver
        // takes the discard request that ends a file not sent whole (C-Kermit, by default, does not).
        m_partLeft = plain;
        if (Exchange('F', name, m_checkType, KT_FILE_FAILED) == Answer::Failed) {
            std::fclose(file);
            return End(false);
        }

        KermitFileEncoder encoder(file);
        bool discard = false;
        for (;;) {
            if (!m_events.Continue()) {
                m_cancelled = true;
                discard = true;
                break;
            }
            std::string data = encoder.KermitEncodeFileData(m_code, capacity);
            m_events.OnProgress(encoder.BytesRead(), total);
            if (encoder.Failed()) {
                Abort(KermitFormat(KT_CANNOT_OPEN, path));
                discard = true;
                break;
            }
            if (data.empty())
                break;
            std::string answer;
            if (Exchange('D', data, m_checkType, KT_DATA_FAILED, &answer) == Answer::Failed) {
                std::fclose(file);
                if (m_cancelled) {
                    // Cancelled while the receiver was silent: tell it once to drop the file and stop.
                    KermitSendPacket('Z', m_sequence, "D", m_checkType);
                    KermitSendPacket('B', (m_sequence + 1) & 63, "", m_checkType);
                }
                return End(false);
            }
            // The receiver asks to stop this file (X) or the whole batch (Z).
            if (!answer.empty() && (answer[0] == 'X' || answer[0] == 'Z')) {
                discard = true;
                batchCancelled = answer[0] == 'Z';
                break;
            }
        }
        std::fclose(file);
        // A file that was not sent whole ends with the discard request, so it is not kept as complete.
        if (Exchange('Z', discard ? "D" : "", m_checkType, KT_END_FAILED) == Answer::Failed)
            return End(false);
        if (!discard)
            m_partLeft.clear();
        if (m_failed || m_cancelled || batchCancelled)
            break;
        if (discard)
            m_result.skipped.push_back(path);
        else
            m_result.filesCompleted++;
    }
    bool ended = Exchange('B', "", m_checkType, KT_BREAK_FAILED) == Answer::Acknowledged;
    if (!ended && !m_cancelled && !batchCancelled &&
        m_result.filesCompleted + m_result.skipped.size() == paths.size()) {
        // The receiver confirmed every file with its answer to Z; a lost answer to B (the receiver may
        // already be gone) does not take that back.
        m_failed = false;
        ended = true;
    }
    if (batchCancelled)
        Abort(KermitMessage(KT_ABORTED));
    return End(ended);
}

// ---------------------------------------------------------------------------------------------------
// Receiving

bool KermitEngine::OpenReceived(const std::string& encodedName) {
    std::string name;
    KermitDecodeData(encodedName, m_code, name, kMaxName);
    m_announced = name;
    m_file = CreateUniqueFile(m_settings.receiveFolder, "~znlk", m_filePath);
    if (!m_file) {
        Abort(KermitFormat(KT_CANNOT_CREATE,
                           (std::filesystem::path(m_settings.receiveFolder) / "~znlk").string()));
        return false;
    }
    m_bytes = 0;
    m_textFile = m_settings.textMode;
    m_pendingCr = false;
    m_events.OnFileName(m_announced);
    m_events.OnProgress(0, 0);
    return true;
}

bool KermitEngine::WriteReceived(const std::string& received) {
    if (!m_file)
        return false;
    std::string data;
    if (m_textFile) {
        // Text travels with CR LF line ends (Kermit's canonical form); a line here ends with LF. A CR
        // that ends a packet waits for the first byte of the next.
        data.reserve(received.size() + 1);
        for (char c : received) {
            if (m_pendingCr && c != '\n')
                data += '\r';
            m_pendingCr = c == '\r';
            if (!m_pendingCr)
                data += c;
        }
    } else {
        data = received;
    }
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), m_file) != data.size()) {
        Abort(KermitFormat(KT_CANNOT_WRITE, m_filePath));
        return false;
    }
    m_bytes += data.size();
    m_events.OnProgress(m_bytes, 0);
    return true;
}

// Attributes come as a tag, a length and a value each; the type ('"') is "A" for text, "B8" for binary
// and the like. The sender's word decides: a file it calls text came with CR LF line ends and is stored
// with LF, any other byte for byte; without the type, the receive's own mode does.
void KermitEngine::ReadAttributes(const std::string& data) {
    for (std::size_t at = 0; at + 1 < data.size();) {
        const int length = KermitUnChar(data[at + 1]);
        if (length < 0 || at + 2 + static_cast<std::size_t>(length) > data.size())
            break;
        if (data[at] == '"' && length > 0)
            m_textFile = data[at + 2] == 'A';
        at += 2 + static_cast<std::size_t>(length);
    }
}

void KermitEngine::CloseReceived(bool keep) {
    if (!m_file)
        return;
    bool written = true;
    if (m_pendingCr) {
        m_pendingCr = false;
        written = !keep || std::fputc('\r', m_file) != EOF;
    }
    bool closed = std::fclose(m_file) == 0 && written;
    m_file = nullptr;
    if (keep && !closed)
        Abort(KermitFormat(KT_CANNOT_WRITE, m_filePath));
    if (keep && closed) {
        m_result.filesCompleted++;
        m_events.OnFileReceived({m_announced, KermitLocalName(SafeBaseName(m_announced)), m_filePath});
    } else {
        std::remove(m_filePath.c_str());
    }
}

TransferResult KermitEngine::Receive() {
    KermitSetCapability(m_own, kCapabilityLongPackets);
    // Every receive asks for the sender's attributes, whose file type says how the file travels: a
    // sender (C-Kermit looks at the contents) sends a text file in Kermit's canonical form with CR LF
    // whatever it was asked for, and a file it finds binary as it is.
    KermitSetCapability(m_own, kCapabilityAttributes);
    if (m_settings.parity) {
        m_own.qbin = '&';
        m_own.eightBitPrefixing = 1;
    } else if (m_settings.askEightBitPrefix) {
        m_own.qbin = '&';
    }
    m_reader->SetCapacity(static_cast<size_t>(m_own.maxlx));
    m_failed = false;
    m_reason.clear();
    m_result = TransferResult();
    Status(KermitMessage(KT_WAITING));

    // Wait for the Send-Init. A sender that started before us may have stopped repeating it (gkermit
    // does after one time-out): a NAK on each time-out asks for it again.
    int expected = 0;
    for (int failures = 0;;) {
        KermitPacket packet;
        int got = KermitReadPacket(packet, 1);
        if (got == KermitPacketReader::Closed) {
            Abort(KermitMessage(KT_LINK_CLOSED));
            return End(false);
        }
        if (got == KermitPacketReader::NoPacket) {
            if (!m_events.Continue()) {
                TellSenderStopped(0);
                return End(false);
            }
            if (++failures > m_own.retryLimit) {
                Abort(KermitMessage(KT_RETRIES));
                return End(false);
            }
            Status(KermitFormat(KT_TIMEOUT, std::to_string(failures + 1)));
            KermitSendPacket('N', 0, "", 1);
            continue;
        }
        if (got == 'E') {
            Abort(ErrorText(packet));
            return End(false);
        }
        if (got != 'S') {
            Abort(KermitMessage(KT_TRANSMIT));
            return End(false);
        }
        KermitParameters peer = KermitDefaultParameters();
        peer.blockCheck = 0;
        KermitUnpackInit(peer, packet.data);
        if (peer.eol == 0)
            peer.eol = '\n';
        if (peer.qctl == 0 || peer.qctl == ' ')
            peer.qctl = '#';
        if (peer.maxl == 0)
            peer.maxl = 80;
        bool forced = m_settings.parity;
        bool offered = Printable(peer.qbin) && peer.qbin != 'N' && peer.qbin != 'Y';
        bool agreed = m_settings.askEightBitPrefix && peer.qbin == 'Y';
        m_code = m_own;
        m_code.qctl = peer.qctl;
        m_code.eightBitPrefixing = forced || offered || agreed;
        m_code.qbin = offered ? peer.qbin : BYTE{'&'};
        m_code.repeatCounts = Printable(peer.rept);
        if (m_code.repeatCounts)
            m_code.rept = peer.rept;
        m_checkType = peer.blockCheck == m_own.blockCheck ? m_own.blockCheck : 1;
        peer.blockCheck = m_checkType;
        KermitParameters answerParameters = m_own;
        m_peer.eol = peer.eol;
        m_peer.npad = peer.npad;
        m_peer.padc = peer.padc;
        KermitSendPacket('Y', packet.sequence, KermitPackInit(answerParameters, 13), 1);
        m_peer = peer;
        expected = (packet.sequence + 1) & 63;
        break;
    }

    enum { FileState, DataState } state = FileState;
    bool complete = false;
    bool stopAsked = false;
    for (int failures = 0; !complete;) {
        KermitPacket packet;
        int got = KermitReadPacket(packet, m_checkType);
        if (got == KermitPacketReader::Closed) {
            Abort(KermitMessage(KT_LINK_CLOSED));
            break;
        }
        if (got == KermitPacketReader::NoPacket) {
            if (!m_events.Continue()) {
                // The cancel interrupted the wait: the sender still has to hear the request to stop
                // (the answer to its next packet), or it goes on sending into the terminal. Its packet
                // is asked for once more; one that stays silent after that is told to stop.
                if (stopAsked) {
                    TellSenderStopped(expected);
                    break;
                }
                stopAsked = true;
                KermitSendPacket('N', expected, "", m_checkType);
                continue;
            }
            if (++failures > m_own.retryLimit) {
                Abort(KermitMessage(KT_RETRIES));
                break;
            }
            Status(KermitFormat(KT_TIMEOUT, std::to_string(failures + 1)));
            KermitSendPacket('N', expected, "", m_checkType);
            continue;
        }
        failures = 0;
        if (got == 'E') {
            Abort(ErrorText(packet));
            break;
        }
        // The packet before again: our answer was lost, so it goes out once more.
        if (packet.sequence == ((expected + 63) & 63)) {
            if (!m_lastAnswer.empty())
                m_link.Write(reinterpret_cast<const BYTE*>(m_lastAnswer.data()), m_lastAnswer.size());
            continue;
        }
        if (packet.sequence != expected) {
            Abort(KermitMessage(KT_SYNC));
            break;
        }
        if (state == FileState && got == 'B') {
            KermitSendPacket('Y', expected, "", m_checkType);
            complete = true;
        } else if (state == FileState && got == 'F') {
            if (!OpenReceived(packet.data))
                break;
            KermitSendPacket('Y', expected, "", m_checkType);
            state = DataState;
        } else if (state == DataState && got == 'A') {
            ReadAttributes(packet.data);
            KermitSendPacket('Y', expected, "", m_checkType); // the file is taken
        } else if (state == DataState && got == 'D') {
            std::string bytes;
            if (!KermitDecodeData(packet.data, m_code, bytes, kKermitMaxData * 94)) {
                // A prefix with nothing after it: the packet is damaged, whatever its check says.
                Abort(KermitFormat(KT_DATA_FAILED, CString(1, got)));
                break;
            }
            if (!WriteReceived(bytes)) {
                if (!m_failed)
                    Abort(KermitMessage(KT_TRANSMIT));
                break;
            }
            // After a cancel every data packet is answered with Z: the sender then ends the batch.
            KermitSendPacket('Y', expected, m_events.Continue() ? "" : "Z", m_checkType);
        } else if (state == DataState && got == 'Z') {
            std::string flag;
            KermitDecodeData(packet.data, m_code, flag, 1);
            CloseReceived(flag != "D");
            if (m_failed)
                break;
            KermitSendPacket('Y', expected, "", m_checkType);
            state = FileState;
        } else {
            Abort(KermitMessage(KT_SYNC));
            break;
        }
        expected = (expected + 1) & 63;
    }
    return End(complete);
}

void KermitEngine::TellSenderStopped(int sequence) {
    // Its length (23 characters) makes the packet ": E...", a command that does nothing, for a shell
    // that reads it when no Kermit listens, as an empty NAK is a comment ("# N...") to it.
    KermitSendPacket('E', sequence, kStoppedByReceiver, m_checkType);
}

// ---------------------------------------------------------------------------------------------------
// Server commands

int KermitEngine::Command(char type, const std::string& data, KermitPacket& answer) {
    m_peer = KermitDefaultParameters();
    m_peer.time = m_own.time;
    m_checkType = 1;
    // A server that just ended a transfer may drop what arrives before it waits again: ask again.
    for (int attempt = 0; attempt < m_own.retryLimit; ++attempt) {
        if (attempt > 0)
            Status(KermitFormat(KT_TIMEOUT, std::to_string(attempt + 1)));
        if (!KermitSendPacket(type, 0, data, 1))
            return KermitPacketReader::Closed;
        int got = KermitReadPacket(answer, 1);
        if (got != KermitPacketReader::NoPacket || !m_events.Continue())
            return got;
    }
    return KermitPacketReader::NoPacket;
}

bool KermitEngine::SendGetCommand(const CString& names, bool binary) {
    KermitParameters defaults = KermitDefaultParameters();
    // Generic SET (S), FILE TYPE (parameter 300), 1 binary or 0 text: each field is its length then its text.
    std::string fields;
    fields += KermitToChar(3);
    fields += "300";
    fields += KermitToChar(1);
    fields += binary ? "1" : "0";
    KermitPacket answer;
    if (Command('G', "S" + KermitEncodeText(fields, defaults), answer) != 'Y')
        return false;
    return KermitSendPacket('R', 0, KermitEncodeText(names, defaults), 1);
}

bool KermitEngine::SendFinish() {
    KermitPacket answer;
    return Command('G', "F", answer) == 'Y';
}

bool KermitEngine::ConfirmServer() {
    KermitParameters own = m_own;
    KermitSetCapability(own, kCapabilityLongPackets);
    KermitPacket answer;
    return Command('I', KermitPackInit(own, 13), answer) == 'Y';
}

} // namespace qrt::transfer
