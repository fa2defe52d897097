// The ZMODEM protocol engine: framing on the link, the sender and the receiver.
#include "transfer/zmodem/GFZmodem.h"

#include "platform/Clock.h"
#include "transfer/ReceiveFolder.h"
#include "transfer/zmodem/GFWin32FileEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace qrt::transfer {

using namespace zmodem;

namespace {

constexpr DWORD kByteTimeoutMs = 2500; // each byte inside a header or subpacket
constexpr DWORD kPadTimeoutMs = 1000;  // each wait for the start of a header...
constexpr int kPadTimeouts = 10;       // ...and how many make a header wait fail
constexpr DWORD kAckTimeoutMs = 1500;  // the sender's wait for an answer before it probes
constexpr int kNoiseLimit = 2048;      // bytes that are not a header before a header wait fails
// The host's text taken where a sender's next header was due before the sender counts as gone.
constexpr size_t kBetweenTextMost = 65536;
// How long the line must be quiet after a sender's start before it is answered.
constexpr DWORD kQuietBeforeAnswerMs = 200;
constexpr ULONGLONG kWriteLimitMs = 60000;
// The time a header may take to come; a receiver that asked for data waits this long for the sender to
// come back to that data, whatever it reads meanwhile.
constexpr ULONGLONG kHeaderTimeMs = ULONGLONG{kPadTimeoutMs} * kPadTimeouts;
// Checkpoints that map converted positions to file offsets; thinned beyond this (seeks then read a
// little further).
constexpr size_t kMaxCheckpoints = 4096;
constexpr int kAbortCans = 10;
constexpr const char* kWaitForSenderText = "Waiting for the host to stop sending";
// The command a sender types for a receiver where there is none, before its first header.
constexpr std::string_view kReceiverCommand = "rz\r";

// A byte that may stand between ZMODEM frames: a line end, flow control, a Telnet CR's NUL.
bool LineControl(int c) {
    c &= 0x7F;
    return c == '\r' || c == '\n' || c == 0 || c == zmodem::XON || c == zmodem::XOFF;
}

// A byte that a host may put between a sender's last frames and shows nothing: flow control, a NUL, a
// byte with bit 7 set and nothing else (a Telnet data mark).
bool ShowsNothing(int c) {
    return c == 0 || c == zmodem::XON || c == zmodem::XOFF || c >= 0x80;
}
struct StatusText {
    int status;
    const char* text;
};

// Sorted by code.
constexpr StatusText kStatusTexts[] = {
    {ZS_FILES_MISSING, "The host stopped sending before the last of the files it announced"},
    {ZS_NO_SENDER, "The host did not start sending: no file was received"},
    {ZS_LONG_FILE_INFO, "A file whose name is too long to take was skipped"},
    {ZS_SKIPPED, "File skipped"},
    {ZS_NOTHING_SENT, "No file was transferred"},
    {ZS_BAD_HEADER, "Bad header or block check"},
    {ZS_NO_FILE_ENGINE, "No file engine"},
    {ZS_WRITE_TIMEOUT, "Sending to the connection took too long"},
    {ZS_NO_MEMORY, "Not enough memory"},
    {ZS_REMOTE_CANCEL, "Transfer cancelled by the other side"},
    {ZS_TOO_MANY_ERRORS, "Too many errors"},
    {ZS_NO_ANSWER, "The receiver did not answer"},
    {ZS_WRITE_FAILED, "Cannot write the received file"},
    {ZS_READ_FAILED, "Cannot read the file to send"},
    {ZS_OPEN_FAILED, "Cannot open the file"},
    {ZS_CANCELLED, "Transfer aborted at user request"},
    {ZS_LINK_CLOSED, "The connection was closed"},
    {ZS_LONG_SUBPACKET, "Data block too long"},
    {ZS_TIMEOUT, "No answer from the other side"},
};

bool Fatal(int status) {
    return status == ZS_CANCELLED || status == ZS_REMOTE_CANCEL || status == ZS_LINK_CLOSED ||
           status == ZS_TOO_MANY_ERRORS || status == ZS_WRITE_TIMEOUT;
}

CString LastComponent(const CString& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == CString::npos ? path : path.substr(slash + 1);
}

// The mode a ZFILE header announces for a file: a regular file's type bit and its permissions in the
// form Unix senders use (0100644), or 0 for none.
unsigned AnnouncedMode(const CString& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return 0;
    return 0100000u | (static_cast<unsigned>(status.permissions()) & 0777u);
}

} // namespace

DWORD ElapsedSysTime() {
    return GetTickCount();
}

const char* ZmodemStatusText(int status) {
    if (status == 0)
        return "";
    auto it = std::lower_bound(std::begin(kStatusTexts), std::end(kStatusTexts), status,
                               [](const StatusText& entry, int value) { return entry.status < value; });
    if (it != std::end(kStatusTexts) && it->status == status)
        return it->text;
    return "Transfer failed";
}

// ---------------------------------------------------------------------------------------------------
// GFTransfer

GFTransfer::GFTransfer(ITransferLink& link, ITransferClock& clock, ITransferEvents& events,
                       GFMonitor* monitor)
    : m_link(link), m_clock(clock), m_events(events), m_monitor(monitor) {
    if (!m_monitor) {
        m_ownMonitor = std::make_unique<GFMonitor>();
        m_monitor = m_ownMonitor.get();
    }
    m_monitor->protocol = GFMonitor::kProtocolZmodem;
    m_monitor->checkType = GFMonitor::Crc32;
}

GFTransfer::~GFTransfer() = default;

void GFTransfer::AttachFileEngine(GFFileIO* engine) {
    m_ownFiles.reset();
    m_files = engine;
    m_createFileEngine = false;
}

bool GFTransfer::Prepare() {
    if (!m_files && m_createFileEngine) {
        m_ownFiles = std::make_unique<GFWin32FileEngine>();
        m_files = m_ownFiles.get();
    }
    if (!m_files) {
        m_monitor->ReportStatus(ZS_NO_FILE_ENGINE);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// GFTransHelper

GFTransHelper::GFTransHelper(ITransferLink& link, ITransferClock& clock, ITransferEvents& events,
                             GFMonitor* monitor)
    : GFTransfer(link, clock, events, monitor), m_output(new BYTE[kOutputBurst + kTransmitBuffer]) {}

int GFTransHelper::InputSide::Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) {
    if (timeoutMs > 0 && m_owner.m_outputLength > 0) {
        if (int status = m_owner.FlushOutput()) {
            m_owner.m_outputFailure = status;
            return ReadClosed;
        }
    }
    return m_owner.m_link.Read(buffer, capacity, timeoutMs);
}

bool GFTransHelper::Aborted() {
    if (m_events.Continue() && !m_monitor->AbortRequested())
        return false;
    m_monitor->ReportStatus(ZS_CANCELLED);
    return true;
}

int GFTransHelper::ReadRaw(DWORD timeoutMs) {
    // The cancel is looked at whenever the link is read, which is at least once per buffer of input and
    // before every wait.
    int buffered = m_reader.Peek();
    if (buffered >= 0) {
        m_reader.Consume(1);
        return buffered;
    }
    if (Aborted())
        return ZS_CANCELLED;
    int c = m_reader.Get(timeoutMs);
    if (c >= 0)
        return c;
    if (c == LinkReader::Closed) {
        if (int failure = m_outputFailure) {
            m_outputFailure = 0;
            return failure;
        }
        return ZS_LINK_CLOSED;
    }
    if (c == LinkReader::Cancelled && Aborted())
        return ZS_CANCELLED;
    return ZS_TIMEOUT;
}

int GFTransHelper::Read7(DWORD timeoutMs) {
    for (;;) {
        int c = ReadRaw(timeoutMs);
        if (c < 0)
            return c;
        c &= 0x7F;
        if (c != zmodem::XON && c != zmodem::XOFF)
            return c;
    }
}

int GFTransHelper::ReadZdle(DWORD timeoutMs) {
    for (;;) {
        int c = ReadRaw(timeoutMs);
        if (c < 0)
            return c;
        if (c == ZDLE)
            break;
        // Senders always escape XON and XOFF, so bare ones are flow control added on the way.
        if ((c & 0x7F) == zmodem::XON || (c & 0x7F) == zmodem::XOFF)
            continue;
        return c;
    }
    int cans = 1; // the ZDLE itself is a CAN
    for (;;) {
        int c = ReadRaw(timeoutMs);
        if (c < 0)
            return c;
        if (c == CAN) {
            if (++cans >= 5)
                return ZS_REMOTE_CANCEL;
            continue;
        }
        switch (c) {
        case ZCRCE:
        case ZCRCG:
        case ZCRCQ:
        case ZCRCW:
            return kFrameEnd | c;
        case ZRUB0:
            return 0x7F;
        case ZRUB1:
            return 0xFF;
        default:
            if ((c & 0x7F) == zmodem::XON || (c & 0x7F) == zmodem::XOFF)
                continue;
            return c ^ 0x40;
        }
    }
}

int GFTransHelper::WriteAll(const BYTE* data, size_t length) {
    // The minute is allowed for each block's worth of the batch, so a slow line is not failed for
    // carrying two blocks in one write.
    ULONGLONG limit = kWriteLimitMs * ((length + kTransmitBuffer - 1) / kTransmitBuffer);
    ULONGLONG start = m_clock.NowMs();
    if (m_link.Write(data, length) < 0)
        return m_monitor->ReportStatus(ZS_LINK_CLOSED);
    if (m_clock.NowMs() - start >= std::max(limit, kWriteLimitMs))
        return m_monitor->ReportStatus(ZS_WRITE_TIMEOUT);
    return 0;
}

BYTE* GFTransHelper::OutputSpace(size_t length, int& status) {
    status = 0;
    if (m_outputLength + length > kOutputBurst + kTransmitBuffer && (status = FlushOutput()) != 0)
        return nullptr;
    return m_output.get() + m_outputLength;
}

int GFTransHelper::CommitOutput(size_t length) {
    m_outputLength += length;
    return m_outputLength >= kOutputBurst ? FlushOutput() : 0;
}

int GFTransHelper::Output(const BYTE* data, size_t length) {
    if (length > kTransmitBuffer) {
        if (int status = FlushOutput())
            return status;
        return WriteAll(data, length);
    }
    int status = 0;
    BYTE* space = OutputSpace(length, status);
    if (!space)
        return status;
    std::memcpy(space, data, length);
    return CommitOutput(length);
}

int GFTransHelper::FlushOutput() {
    size_t length = m_outputLength;
    m_outputLength = 0;
    return length ? WriteAll(m_output.get(), length) : 0;
}

std::string GFTransHelper::DrainSender(DWORD quietMs, zmodem::SenderEnd& sender) {
    while (!m_events.Abandoned()) {
        int c = m_reader.Peek();
        if (c >= 0) {
            if (!sender.Take(static_cast<BYTE>(c)))
                return sender.HostOutput(); // the byte stays in the reader, for the session
            m_reader.Consume(1);
            continue;
        }
        c = m_reader.Get(quietMs);
        if (c == LinkReader::Cancelled)
            continue;
        if (c < 0)
            break;
        if (!sender.Take(static_cast<BYTE>(c)))
            return sender.HostOutput() + static_cast<char>(c);
    }
    return sender.HostOutput();
}

// ---------------------------------------------------------------------------------------------------
// GFZmodem: framing

GFZmodem::GFZmodem(ITransferLink& link, ITransferClock& clock, ITransferEvents& events, GFMonitor* monitor)
    : GFTransHelper(link, clock, events, monitor) {}

GFZmodem::~GFZmodem() {
    // Left open only when the transfer was cut short by a fault: a temporary file then holds a part.
    if (m_fileOpen && m_files) {
        m_files->Close();
        if (m_temporary)
            std::remove(m_localPath.c_str());
    }
}

void GFZmodem::SetManagementOption(int code) {
    static const BYTE options[] = {ZMNEWL, ZMAPND, ZMCLOB, ZMDIFF, ZMPROT, ZMNEW};
    if (code >= 1 && code <= 6)
        m_management = options[code - 1];
}

int GFZmodem::Fail(int status) {
    return m_monitor->ReportStatus(status);
}

bool GFZmodem::CountError() {
    m_monitor->totalErrors++;
    if (++m_monitor->consecutiveErrors < m_errorLimit)
        return false;
    Fail(ZS_TOO_MANY_ERRORS);
    return true;
}

int GFZmodem::SendHexHeader(int type, const BYTE header[4]) {
    int status = 0;
    BYTE* out = OutputSpace(kMaxHeader, status);
    return out ? CommitOutput(m_encoder.HexHeader(type, header, out)) : status;
}

int GFZmodem::SendHexHeader(int type, ULONGLONG position) {
    BYTE header[4];
    StorePosition(position, header);
    return SendHexHeader(type, header);
}

int GFZmodem::SendBinaryHeader(int type, const BYTE header[4]) {
    int status = 0;
    BYTE* out = OutputSpace(kMaxHeader, status);
    return out ? CommitOutput(m_encoder.BinaryHeader(type, header, m_crc32, out)) : status;
}

int GFZmodem::SendSubpacket(const BYTE* data, size_t length, BYTE frameEnd) {
    int status = 0;
    BYTE* out = OutputSpace(kTransmitBuffer, status);
    return out ? CommitOutput(m_encoder.Subpacket(data, length, frameEnd, m_crc32, out)) : status;
}

int GFZmodem::ReadHexByte() {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        int c = Read7(kByteTimeoutMs);
        if (c < 0)
            return c;
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else
            return ZS_BAD_HEADER;
    }
    return value;
}

int GFZmodem::ReadHeaderOnce(DWORD padTimeoutMs, int padTimeouts) {
    int timeouts = 0;
    int noise = 0;
    int cans = 0;
    m_headerBegun = false;
    for (;;) {
        if (m_beforeSender && !m_hostText.empty() && m_reader.Peek() < 0) {
            GiveHostText(false);
            if (!m_hostText.empty() && !m_reader.Wait(kQuietBeforeAnswerMs))
                GiveHostText(true);
        }
        int c = ReadRaw(padTimeoutMs);
        if (c == ZS_TIMEOUT) {
            if (++timeouts >= padTimeouts)
                return ZS_TIMEOUT;
            continue;
        }
        if (c < 0)
            return c;
        NoteAfterRequest(c);
        if (c == CAN) {
            if (++cans >= 5)
                return ZS_REMOTE_CANCEL;
            continue;
        }
        cans = 0;
        const bool words = m_senderHeard && !m_fileOffered; // a sender's words before it offers a file
        if ((c & 0x7F) == ZPAD) {
            std::string pads(1, static_cast<char>(c));
            int d;
            for (;;) {
                d = ReadRaw(kByteTimeoutMs);
                if (d < 0) {
                    if (m_betweenFiles) // no header after all
                        m_betweenText += pads;
                    else if (words)
                        m_senderWords += pads;
                    else if (m_beforeSender)
                        AddHostText(pads);
                    return d;
                }
                NoteAfterRequest(d);
                if ((d & 0x7F) == zmodem::XON || (d & 0x7F) == zmodem::XOFF)
                    continue;
                if ((d & 0x7F) != ZPAD)
                    break;
                pads += static_cast<char>(d);
            }
            if ((d & 0x7F) == ZDLE) {
                m_headerBegun = true;
                // The sender goes on: what came before its header was its own words (which file of its
                // list it could not open), for the screen after the transfer.
                m_wordsBetweenFiles += std::exchange(m_betweenText, std::string());
                if (m_beforeSender) {
                    if (m_hostText.ends_with(kReceiverCommand)) // the sender's, not the host's
                        m_hostText.resize(m_hostText.size() - kReceiverCommand.size());
                    GiveHostText(true);
                }
                break;
            }
            pads += static_cast<char>(d);
            if (m_betweenFiles)
                m_betweenText += pads;
            else if (words) // "sz: cannot open *.txt"
                m_senderWords += pads;
            else if (m_beforeSender)
                AddHostText(pads);
        } else if (m_betweenFiles) {
            if (!LineControl(c) || !m_betweenText.empty())
                m_betweenText += static_cast<char>(c);
        } else if (words && c != zmodem::XON && c != zmodem::XOFF) {
            m_senderWords += static_cast<char>(c);
        } else if (m_beforeSender && c != zmodem::XON && c != zmodem::XOFF) {
            AddHostText(std::string(1, static_cast<char>(c)));
        }
        if (++noise >= kNoiseLimit)
            return ZS_BAD_HEADER;
    }

    int format = Read7(kByteTimeoutMs);
    if (format < 0)
        return format;
    BYTE bytes[9];
    if (format == ZBIN || format == ZBIN32) {
        bool crc32 = format == ZBIN32;
        int count = crc32 ? 9 : 7;
        for (int i = 0; i < count; ++i) {
            int c = ReadZdle(kByteTimeoutMs);
            if (c < 0)
                return c;
            if (c & kFrameEnd)
                return ZS_BAD_HEADER;
            bytes[i] = static_cast<BYTE>(c);
        }
        bool good = crc32 ? GFCrc32().Update(bytes, 9, 0xFFFFFFFFu) == GFCrc32::kResidue
                          : GFCrc16().Update(bytes, 7, 0) == 0;
        if (!good)
            return ZS_BAD_HEADER;
        m_monitor->checkType = crc32 ? GFMonitor::Crc32 : GFMonitor::Crc16;
    } else if (format == ZHEX) {
        for (int i = 0; i < 7; ++i) {
            int v = ReadHexByte();
            if (v < 0)
                return v;
            bytes[i] = static_cast<BYTE>(v);
        }
        if (GFCrc16().Update(bytes, 7, 0) != 0)
            return ZS_BAD_HEADER;
        // The line end that follows, where it has arrived already; peers send CR and LF with or without
        // bit 7 (lrzsz: CR, 0x8A), then XON. A Telnet link that turned binary as the transfer began keeps
        // the NUL that the host's NVT put after the CR.
        // A ZRINIT inside other text is a receiver's all the same: a shell that echoes our own answer in
        // its complaint about it (sh: "**...: not found") must not have it taken for a damaged header,
        // which would be answered at once, again and again.
        m_lineEndSeen = false;
        for (int i = 0; i < 6 && m_reader.Waiting(); ++i) {
            const int c = m_reader.Peek() & 0x7F;
            const bool lineControl = c == '\r' || c == '\n' || c == 0 || c == zmodem::XON || c == zmodem::XOFF;
            if (!lineControl && bytes[0] == ZRINIT)
                break;
            m_reader.Consume(1);
            if (c == '\n') {
                m_lineEndSeen = true;
                break;
            }
            if (!lineControl)
                return ZS_BAD_HEADER;
        }
    } else {
        return ZS_BAD_HEADER;
    }
    m_lastFormat = format;
    std::memcpy(m_header, bytes + 1, 4);
    return bytes[0];
}

int GFZmodem::ReadHeader(bool returnOnError) {
    for (;;) {
        int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type >= 0 || Fatal(type))
            return type;
        if (CountError())
            return ZS_TOO_MANY_ERRORS;
        if (returnOnError)
            return type;
    }
}

int GFZmodem::ReadSubpacket(BYTE* buffer, size_t& length, size_t capacity) {
    size_t count = 0; // kept local: the compiler cannot keep a reference in a register across the stores
    for (;;) {
        // Plain bytes and ordinary escapes are decoded straight out of the reader's buffer; ReadZdle takes
        // the rest: frame ends, CAN runs, flow control, an escape split between two reads, and waits.
        const BYTE* in;
        size_t available = m_reader.Buffered(in);
        size_t used = 0;
        count += DecodeRun(in, available, buffer + count, capacity - count, used);
        m_reader.Consume(used);
        length = count;

        int c = ReadZdle(kByteTimeoutMs);
        if (c < 0)
            return c;
        if (!(c & kFrameEnd)) {
            if (count >= capacity)
                return ZS_LONG_SUBPACKET;
            buffer[count++] = static_cast<BYTE>(c);
            length = count;
            continue;
        }
        BYTE end = static_cast<BYTE>(c);
        bool crc32 = m_lastFormat == ZBIN32;
        BYTE check[4];
        int n = crc32 ? 4 : 2;
        for (int i = 0; i < n; ++i) {
            int d = ReadZdle(kByteTimeoutMs);
            if (d < 0)
                return d;
            if (d & kFrameEnd)
                return ZS_BAD_HEADER;
            check[i] = static_cast<BYTE>(d);
        }
        bool good;
        if (crc32) {
            DWORD crc = GFCrc32::UpdateByte(end, GFCrc32::Block(buffer, count, 0xFFFFFFFFu));
            good = GFCrc32::Block(check, 4, crc) == GFCrc32::kResidue;
        } else {
            WORD crc = GFCrc16::UpdateByte(end, GFCrc16::Block(buffer, count, 0));
            good = GFCrc16::Block(check, 2, crc) == 0;
        }
        if (!good)
            return ZS_BAD_HEADER;
        m_monitor->consecutiveErrors = 0;
        return end;
    }
}

// ---------------------------------------------------------------------------------------------------
// GFZmodem: receiving

TransferResult GFZmodem::Receive() {
    m_monitor->Start(GFMonitor::Receiving);
    // What came before is read, not purged: a sender started first has announced itself there, and may
    // already have given up (its cancel then ends the receive).
    m_receiveFolder = ReceiveFolderOrPrivate(m_receiveFolder);
    int status = Prepare() ? 0 : static_cast<int>(m_monitor->status);

    BYTE init[4] = {0, 0, 0, static_cast<BYTE>(CANFDX | CANOVIO | CANBRK | CANFC32)};
    if (m_askEscapeControls)
        init[ZF0] |= ESCCTL;
    BYTE zero[4] = {};
    // Nothing is sent before a sender has spoken: until then the line is a shell's, at which the user may
    // still type the sender's command, and which would take an answer for a command line. What comes
    // meanwhile is the host's own output (the command's echo), for the screen. The sender starts with
    // ZRQINIT, which is answered. A sender not heard within the time that as many failed header waits as
    // the error limit take is not coming. Before the first answer the line must have been quiet a moment:
    // a sender that gave up at once (its words and cancel may come apart on the way) is gone, and the
    // shell's text comes instead. After that every answer goes as soon as the header it answers is in: a
    // sender that sent a header waits for its answer.
    bool answer = false;
    bool finished = false;
    bool senderGone = false; // no header came where the sender's next was due, and the host's text did
    m_filesLeft = 0;
    m_senderHeard = false;
    m_fileOffered = false;
    m_betweenFiles = false;
    m_beforeSender = true;
    m_senderWords.clear();
    m_wordsBetweenFiles.clear();
    m_betweenText.clear();
    m_hostText.clear();
    const ULONGLONG started = m_clock.NowMs();
    std::optional<int> betweenType; // what the wait between files read, for the header's handling below
    while (status == 0 && !finished) {
        if (std::exchange(answer, false) && m_senderHeard) {
            const int quiet = m_fileOffered ? HeaderWaiting() : ReadBeforeAnswer();
            if (quiet < 0) {
                status = quiet;
                break;
            }
            if (quiet != kHeaderBegins && (status = SendHexHeader(ZRINIT, init)) != 0)
                break;
        }
        if (m_betweenFiles) {
            // A file is in and answered: the sender's next header (another file, or its end) is due. Text
            // before it is the sender's words when a header follows. When none comes within the time a
            // header may take, the sender has gone (the host's text came instead: the shell is back), or
            // was done (every file it announced is in: its end was lost), and nothing more is sent; else
            // our answer was lost, and goes again.
            const int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
            if (type < 0 && !Fatal(type) && !m_headerBegun) {
                if (type != ZS_TIMEOUT && m_betweenText.size() < kBetweenTextMost)
                    continue; // more text than one wait reads: still no header
                if (!m_betweenText.empty() || m_filesLeft == 1) {
                    finished = senderGone = true;
                    break;
                }
                if (CountError()) {
                    status = ZS_TOO_MANY_ERRORS;
                    break;
                }
                answer = true;
                continue;
            }
            betweenType = type;
        }
        int type = betweenType     ? *std::exchange(betweenType, std::nullopt)
                   : m_senderHeard ? ReadHeader(true)
                                   : ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type < 0) {
            if (Fatal(type)) {
                status = type;
            } else if (!m_senderHeard && !m_headerBegun) {
                if (m_clock.NowMs() - started >= kHeaderTimeMs * static_cast<ULONGLONG>(m_errorLimit))
                    status = Fail(ZS_NO_SENDER);
            } else {
                // A header damaged on the way is a sender's all the same: it hears our answer again.
                if (m_betweenFiles && CountError())
                    status = ZS_TOO_MANY_ERRORS;
                m_senderHeard = true;
                m_beforeSender = false;
                answer = true;
            }
            continue;
        }
        if (type == ZRINIT)
            continue; // a receiver's (the user ran rz), not a sender's
        answer = true;
        m_senderHeard = true;
        m_beforeSender = false;
        m_betweenFiles = false;
        size_t length = 0;
        switch (type) {
        case ZRQINIT:
            // Its line end, however late it comes, is not the sender's words.
            while (!m_lineEndSeen && m_reader.Wait(kQuietBeforeAnswerMs)) {
                const int c = m_reader.Peek() & 0x7F;
                if (c != '\r' && c != '\n' && c != 0 && c != zmodem::XON && c != zmodem::XOFF)
                    break;
                m_reader.Consume(1);
                m_lineEndSeen = c == '\n';
            }
            break;
        case ZSINIT: {
            int end = ReadSubpacket(m_data, length);
            if (end >= 0) {
                status = SendHexHeader(ZACK, zero);
                answer = false; // the sender goes on with ZFILE, or repeats ZSINIT when the ZACK was lost
            } else if (Fatal(end)) {
                status = end;
            }
            break;
        }
        case ZFILE: {
            m_fileOffered = true;
            // A name may be longer than a data block (senders take up to 8 KiB); it is shortened when
            // stored. One longer still cannot be taken: that file is skipped, the batch goes on.
            int end = ReadSubpacket(m_fileInfo.get(), length, kMaxFileInfo);
            if (end >= 0) {
                status = ReceiveFile(m_fileInfo.get(), length);
                m_betweenFiles = status == 0;
            } else if (Fatal(end)) {
                status = end;
            } else if (end == ZS_LONG_SUBPACKET) {
                m_events.OnStatus(ZmodemStatusText(ZS_LONG_FILE_INFO));
                status = SendHexHeader(ZSKIP, zero);
                answer = false;
                m_betweenFiles = m_monitor->filesCompleted > 0;
            } else if (CountError()) {
                status = ZS_TOO_MANY_ERRORS;
            }
            break;
        }
        case ZFIN: {
            status = SendHexHeader(ZFIN, zero);
            // The sender's "OO" ends the session and is dropped so that it does not reach the screen.
            // Whatever else follows is the host's, for the session. The header's own line end may come
            // late: it is the sender's too, and so are stray bytes a host puts around the "OO" that show
            // nothing (a Telnet host's lone data mark, flow control). A lone "O" is the host's. What of it
            // has not come within the waits is left to whoever reads the line next, to drop when it comes.
            int taken = 0;
            bool hostNext = false;
            std::string held; // taken after the line end: the host's after all unless the "OO" comes
            while (taken < 2) {
                const int c = m_reader.Wait(taken ? 500 : 2000) ? m_reader.Peek() : -1;
                if (c < 0)
                    break;
                const bool lineEnd = !m_lineEndSeen && taken == 0 && held.empty() &&
                                     ((c & 0x7F) == '\r' || (c & 0x7F) == '\n' || c == zmodem::XON);
                if (c != 'O' && !lineEnd && !ShowsNothing(c)) {
                    m_unreadFront += held;
                    hostNext = true;
                    break;
                }
                m_reader.Get(0);
                if (lineEnd)
                    m_lineEndSeen = (c & 0x7F) == '\n';
                else
                    held += static_cast<char>(c);
                if (c == 'O')
                    ++taken;
            }
            if (taken < 2 && !hostNext)
                m_stoppedSender = SenderEnd::Closing(held, m_lineEndSeen);
            finished = true;
            break;
        }
        case ZCAN:
        case ZABORT:
            status = ZS_REMOTE_CANCEL;
            break;
        default:
            if (CountError())
                status = ZS_TOO_MANY_ERRORS;
            break;
        }
    }
    // A sender whose end was lost after its last file is done; one that said more files were to come
    // gave up (timed out on a slow line) or was stopped: the receive did not get all it was sent.
    if (senderGone && status == 0 && m_filesLeft > 1)
        status = ZS_FILES_MISSING;
    // A sender that announced itself and never offered a file has gone (sz of a missing file, whose
    // own cancel was lost): as when none was heard, the line is a shell's that must get no stop.
    if (status == ZS_TOO_MANY_ERRORS && !m_fileOffered) {
        m_senderHeard = false;
        status = Fail(ZS_NO_SENDER);
    }
    // What a sender that offered no file said (why it gave up) is the user's to read, and so are its words
    // between files, what the host sent before any sender came, and the host's text after a sender gone.
    m_unreadFront.insert(0, m_wordsBetweenFiles + m_betweenText);
    if (!m_fileOffered)
        m_unreadFront.insert(0, m_senderWords);
    m_unreadFront.insert(0, m_hostText);
    m_senderWords.clear();
    m_wordsBetweenFiles.clear();
    m_betweenText.clear();
    m_hostText.clear();
    m_beforeSender = m_betweenFiles = false;
    return Finish(false, status);
}

int GFZmodem::ReadBeforeAnswer() {
    // A sender that gave up at once (sz of a missing file) says why and cancels right after its start,
    // and is gone: an answer would go to the shell. What it sends is read until the line has been quiet
    // a moment (its words and its cancel may come apart on the way), or a header begins, which is read
    // as such.
    int cans = 0;
    for (int taken = 0; taken < kNoiseLimit && m_reader.Wait(kQuietBeforeAnswerMs); ++taken) {
        const int c = m_reader.Peek();
        if ((c & 0x7F) == ZPAD)
            return kHeaderBegins;
        m_reader.Consume(1);
        if (c == CAN) {
            if (++cans >= 5)
                return ZS_REMOTE_CANCEL;
            continue;
        }
        cans = 0;
        if (c != zmodem::XON && c != zmodem::XOFF)
            m_senderWords += static_cast<char>(c);
    }
    return 0;
}

int GFZmodem::HeaderWaiting() {
    while (m_reader.Waiting()) {
        const int c = m_reader.Peek();
        if ((c & 0x7F) == ZPAD)
            return kHeaderBegins;
        if (!LineControl(c))
            break;
        m_reader.Consume(1);
    }
    return 0;
}

void GFZmodem::AddHostText(const std::string& bytes) {
    m_hostText += bytes;
}

void GFZmodem::GiveHostText(bool all) {
    size_t held = 0;
    if (!all) {
        for (size_t n = std::min(m_hostText.size(), kReceiverCommand.size()); n > 0 && held == 0; --n)
            if (m_hostText.ends_with(kReceiverCommand.substr(0, n)))
                held = n;
    }
    if (m_hostText.size() == held)
        return;
    m_events.OnHostOutput(m_hostText.substr(0, m_hostText.size() - held));
    m_hostText.erase(0, m_hostText.size() - held);
}

int GFZmodem::ReceiveFile(const BYTE* info, size_t length) {
    const BYTE* nul = static_cast<const BYTE*>(std::memchr(info, 0, length));
    size_t nameLength = nul ? static_cast<size_t>(nul - info) : length;
    m_announced.assign(reinterpret_cast<const char*>(info), nameLength);

    // Length (decimal), modification time (octal seconds since 1970 UTC), mode and serial number (octal,
    // not used), the files still to come with this one (decimal), then a field we do not use.
    char rest[128] = {};
    if (nul)
        std::memcpy(rest, nul + 1, std::min(sizeof rest - 1, length - nameLength - 1));
    char* cursor = rest;
    ULONGLONG size = std::strtoull(cursor, &cursor, 10);
    LONGLONG when = static_cast<LONGLONG>(std::strtoull(cursor, &cursor, 8));
    std::strtoull(cursor, &cursor, 8);
    std::strtoull(cursor, &cursor, 8);
    m_filesLeft = std::strtoul(cursor, &cursor, 10);
    m_announcedLength = size;
    m_announcedTime = when > 0 ? when : -1;
    m_fileFlags[0] = m_header[ZF0];
    m_fileFlags[1] = m_header[ZF1];

    m_senderInData = false;
    m_subpacketTaken = 0;
    m_receivedSample = 0;

    CString baseName = SafeBaseName(m_announced);
    m_events.OnFileName(m_announced);
    m_events.OnProgress(0, size);
    m_monitor->fileName = m_announced;
    m_monitor->fileSize = static_cast<LONGLONG>(size);
    m_monitor->fileTime = m_announcedTime;

    const char* mode = "w";
    if (m_namesWithoutFolders) {
        m_localPath = (std::filesystem::path(m_receiveFolder) / baseName).string();
        m_temporary = false;
        if (m_crashRecovery && (m_fileFlags[1] & 0x1F) != ZMCLOB)
            mode = "ab";
        if (Files()->Open(m_localPath, mode) != 0)
            return Fail(ZS_OPEN_FAILED);
    } else {
        // A new file of ours, opened as it is created: nothing can be put in its place meanwhile.
        int opened = GFFileIO::OpenFailed;
        for (int attempt = 0; attempt < kUniqueNameAttempts && opened != 0 && !m_receiveFolder.empty();
             ++attempt) {
            m_localPath = UniqueFileName(m_receiveFolder, "~znlz");
            opened = Files()->Open(m_localPath, "x");
        }
        if (opened != 0)
            return Fail(ZS_OPEN_FAILED);
        m_temporary = true;
    }
    m_fileOpen = true;
    LONGLONG start = Files()->GetCurrentPosition();
    ULONGLONG position = start > 0 ? static_cast<ULONGLONG>(start) : 0;

    int status = ReceiveData(position);
    if (status == 0) {
        if (m_announcedTime >= 0) {
            Files()->SetFromUnixTime(m_announcedTime);
            Files()->SetTimeDate();
        }
        m_fileOpen = false;
        if (Files()->Close() != 0)
            status = Fail(ZS_WRITE_FAILED);
    }
    if (status != 0) {
        DiscardPartial();
        return status;
    }
    m_monitor->filesCompleted++;
    m_events.OnFileReceived({m_announced, baseName, m_localPath});
    return 0;
}

int GFZmodem::ReceiveData(ULONGLONG& position) {
    const int status = ReceiveDataWatched(position);
    m_afterRequest.reset();
    return status;
}

void GFZmodem::NoteAfterRequest(int c) {
    if (!m_afterRequest || m_afterRequest->zdle)
        return;
    if (c == ZDLE) {
        m_afterRequest->zdle = true;
        m_afterRequest->text.clear();
    } else if ((!LineControl(c) || !m_afterRequest->text.empty()) &&
               m_afterRequest->text.size() < kBetweenTextMost) {
        m_afterRequest->text += static_cast<char>(c);
    }
}

int GFZmodem::ReceiveDataWatched(ULONGLONG& position) {
    // After a request for the data at our position (ZRPOS), what the sender had on its way by then still
    // comes first: the rest of the stream it is leaving (data, frame ends, headers), as much as the line
    // holds. That is passed over: the request is one error however much of it there is, and is made
    // again (a new error) only when the sender has not come back to the position within the time a
    // header may take. Outside a request, a header wait that fails is an error at once.
    // A sender stopped meanwhile (killed, its connection's shell back) never comes back: what comes
    // after the request is then the shell's answer to it, text without a ZDLE, which every frame of the
    // sender's holds. Once the line is quiet after such text, the sender is gone, and is asked no more.
    bool awaiting = false;
    ULONGLONG askedAt = 0;
    auto ask = [&] {
        awaiting = true;
        askedAt = m_clock.NowMs();
        m_afterRequest.emplace();
        return SendHexHeader(ZRPOS, position);
    };
    auto askAgain = [&] { return CountError() ? static_cast<int>(ZS_TOO_MANY_ERRORS) : ask(); };
    auto overdue = [&] { return awaiting && m_clock.NowMs() - askedAt >= kHeaderTimeMs; };
    int status = ask();
    while (status == 0) {
        int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type < 0) {
            if (Fatal(type))
                return type;
            if (type == ZS_TIMEOUT && m_afterRequest && !m_afterRequest->zdle &&
                !m_afterRequest->text.empty()) {
                m_unreadFront += std::exchange(m_afterRequest->text, std::string());
                m_afterRequest.reset();
                return Fail(ZS_FILES_MISSING);
            }
            if (!awaiting || type == ZS_TIMEOUT || overdue())
                status = askAgain();
            continue;
        }
        m_afterRequest.reset(); // the sender is there
        switch (type) {
        case ZDATA: {
            m_senderInData = true;
            if (HeaderPosition(m_header) != static_cast<DWORD>(position)) {
                if (!awaiting || overdue())
                    status = askAgain();
                break;
            }
            awaiting = false;
            m_events.OnFileAccess(true);
            int seek = Files()->SetCurrentPosition(static_cast<LONGLONG>(position), 0);
            m_events.OnFileAccess(false);
            if (seek != 0)
                return Fail(ZS_WRITE_FAILED);
            m_events.OnProgress(position, m_announcedLength);
            for (;;) {
                size_t length = 0;
                int end = ReadSubpacket(m_received.get(), length, kMaxReceivedSubpacket);
                m_receivedSample = std::max(m_receivedSample, length);
                m_subpacketTaken = end < 0 && Fatal(end) ? length : 0;
                if (end < 0) {
                    if (Fatal(end))
                        return end;
                    status = askAgain();
                    break;
                }
                m_senderInData = end == ZCRCG || end == ZCRCQ;
                m_monitor->consecutiveErrors = 0;
                m_monitor->blocks++;
                m_monitor->lastBlockLength = static_cast<int>(length);
                if (length) {
                    m_events.OnFileAccess(true);
                    int written = Files()->PutBuffer(m_received.get(), length);
                    m_events.OnFileAccess(false);
                    if (written != static_cast<int>(length))
                        return Fail(ZS_WRITE_FAILED);
                }
                position += length;
                m_monitor->filePosition = position;
                m_events.OnProgress(position, m_announcedLength);
                if ((end == ZCRCQ || end == ZCRCW) && (status = SendHexHeader(ZACK, position)) != 0)
                    return status;
                if (end == ZCRCE || end == ZCRCW)
                    break;
            }
            break;
        }
        case ZEOF:
            // One at another place may have left before the sender saw our ZRPOS: wait for the next.
            if (HeaderPosition(m_header) == static_cast<DWORD>(position))
                return 0;
            if (overdue())
                status = askAgain();
            break;
        case ZFILE: {
            // The sender missed our ZRPOS and offers the file again.
            size_t length = 0;
            int end = ReadSubpacket(m_data, length);
            if (Fatal(end))
                return end;
            status = ask();
            break;
        }
        case ZCAN:
        case ZABORT:
            return Fail(ZS_REMOTE_CANCEL);
        default:
            if (overdue())
                status = askAgain();
            break;
        }
    }
    return status;
}

void GFZmodem::DiscardPartial() {
    if (m_fileOpen) {
        Files()->Close();
        m_fileOpen = false;
    }
    // A temporary file is useless once the transfer failed; a named file is kept only for a later
    // crash-recovery resume.
    if (m_temporary || !m_crashRecovery)
        std::remove(m_localPath.c_str());
}

// ---------------------------------------------------------------------------------------------------
// GFZmodem: sending

TransferResult GFZmodem::Send(const CStringArray& names) {
    m_monitor->Start(GFMonitor::Sending);
    m_monitor->fileName = "<none>";
    int status = Prepare() ? 0 : static_cast<int>(m_monitor->status);
    if (status == 0)
        Files()->Initialize(names, m_descend);
    m_reader.Purge();

    BYTE zero[4] = {};
    if (status == 0)
        status = SendHexHeader(ZRQINIT, zero);
    int errors = 0;
    while (status == 0) {
        int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type == ZRINIT)
            break;
        if (type == ZCAN || type == ZABORT || type == ZS_REMOTE_CANCEL)
            status = Fail(ZS_REMOTE_CANCEL);
        else if (Fatal(type))
            status = type;
        else if (m_monitor->totalErrors++, ++errors >= m_errorLimit)
            status = Fail(ZS_NO_ANSWER);
    }
    if (status == 0) {
        m_receiverBuffer = m_header[ZP0] | (m_header[ZP1] << 8);
        m_receiverFlags = m_header[ZF0];
        m_crc32 = (m_receiverFlags & CANFC32) != 0;
        m_monitor->checkType = m_crc32 ? GFMonitor::Crc32 : GFMonitor::Crc16;
        m_encoder.SetEscapeControls((m_receiverFlags & ESCCTL) != 0);
        if (!(m_receiverFlags & CANFDX))
            m_windowed = false;
    }
    while (status == 0 && Files()->GetNextName()) {
        bool skipped = false;
        status = SendFile(Files()->GetName(), skipped);
        if (status == 0 && !skipped)
            m_monitor->filesCompleted++;
    }
    if (status == 0)
        SendFinish();
    return Finish(true, status);
}

int GFZmodem::SendFile(const CString& path, bool& skipped) {
    CString leaf = LastComponent(path);
    Files()->SetName(path);
    LONGLONG when = Files()->GetTimeDate() == 0 ? Files()->ToUnixTime() : 0;
    if (Files()->Open(path, "r") != 0)
        return Fail(ZS_OPEN_FAILED);
    m_fileOpen = true;
    if (m_convertCrLf)
        Files()->AdjustSizeForCRLFtoLF();
    LONGLONG fileLength = Files()->GetLength();
    ULONGLONG length = fileLength > 0 ? static_cast<ULONGLONG>(fileLength) : 0;

    CString announced = !m_sendAs.empty() ? LastComponent(m_sendAs) : m_namesWithoutFolders ? leaf : path;
    // Name, NUL, length in decimal, time in octal, mode in octal (0: none): it must fit one subpacket.
    // The mode is the file's permissions as a regular file's, so that a receiver which keeps modes (rz)
    // gives the copy the permissions the file has here rather than a private default.
    announced = announced.substr(0, kMaxSubpacket - 64);
    BYTE info[kMaxSubpacket];
    std::memcpy(info, announced.data(), announced.size());
    size_t infoLength = announced.size();
    info[infoLength++] = 0;
    infoLength += static_cast<size_t>(std::snprintf(
        reinterpret_cast<char*>(info + infoLength), 60, "%llu %llo %o",
        static_cast<unsigned long long>(length), static_cast<unsigned long long>(when), AnnouncedMode(path)));

    m_events.OnFileName(leaf);
    m_events.OnProgress(0, length);
    m_monitor->fileName = leaf;
    m_monitor->fileSize = static_cast<LONGLONG>(length);
    m_monitor->fileTime = when;

    BYTE flags[4] = {0, 0, static_cast<BYTE>(m_management),
                     static_cast<BYTE>(m_conversionRequest ? ZCRESUM : 0)};
    ULONGLONG start = 0;
    bool offer = true;
    for (;;) {
        if (offer) {
            int r = SendBinaryHeader(ZFILE, flags);
            if (r == 0)
                r = SendSubpacket(info, infoLength, ZCRCW);
            if (r != 0)
                return r;
            offer = false;
        }
        int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type == ZRPOS) {
            start = HeaderPosition(m_header);
            break;
        }
        if (type == ZSKIP) {
            skipped = true;
            break;
        }
        // An old ZRINIT (the one after a ZSKIP, or one repeated) usually has the answer right behind it;
        // offering the file twice would make a receiver that already finished it decline it.
        if (type == ZRINIT && HeaderWaiting(kPadTimeoutMs))
            continue;
        if (type == ZCAN || type == ZABORT || type == ZFERR)
            return Fail(ZS_REMOTE_CANCEL);
        if (Fatal(type))
            return type;
        if (CountError())
            return ZS_TOO_MANY_ERRORS;
        offer = true;
    }

    m_eofSent = false;
    while (!skipped) {
        int r = SendFileData(start, length);
        if (r == ZS_SKIPPED) {
            skipped = true;
            break;
        }
        if (r == ZS_FILE_DONE)
            break;
        if (r != 0)
            return r;
        // ZEOF until the receiver confirms the file with ZRINIT, or asks for data again.
        bool again = false;
        bool resend = true;
        while (!again) {
            BYTE end[4];
            StorePosition(m_position, end);
            if (resend && (r = SendBinaryHeader(ZEOF, end)) != 0)
                return r;
            m_eofSent = m_eofSent || m_position == length;
            resend = true;
            int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
            if (type == ZRINIT)
                break;
            if (type == ZRPOS && HeaderPosition(m_header) < length) {
                start = HeaderPosition(m_header);
                again = true;
            } else if (type == ZSKIP) {
                skipped = true;
                break;
            } else if (type == ZACK) {
                resend = false;
            } else if (type == ZCAN || type == ZABORT || type == ZFERR) {
                return Fail(ZS_REMOTE_CANCEL);
            } else if (Fatal(type)) {
                return type;
            } else if (CountError()) {
                return ZS_TOO_MANY_ERRORS;
            }
        }
        if (!again)
            break;
    }
    if (skipped)
        m_skipped.push_back(path);
    m_fileOpen = false;
    Files()->Close();
    return 0;
}

int GFZmodem::SendFileData(ULONGLONG start, ULONGLONG length) {
    m_length = length;
    if (start > length)
        start = length;
    m_checkpoints.clear();
    m_checkpoints.push_back({0, 0});
    if (!SeekTo(start))
        return Fail(ZS_READ_FAILED);
    m_position = m_acked = start;
    m_needHeader = true;
    m_frameOpen = false;
    m_resync = false;
    DWORD sinceHeader = 0;
    BYTE header[4];
    while (m_position < length) {
        int r = CheckReverseChannel();
        if (r == 0 && Aborted())
            r = ZS_CANCELLED;
        if (r != 0)
            return r;
        if (m_needHeader) {
            StorePosition(m_position, header);
            if ((r = SendBinaryHeader(ZDATA, header)) != 0)
                return r;
            m_needHeader = false;
            m_frameOpen = true;
            sinceHeader = 0;
            if (m_resync) {
                // After a reposition: one empty ZCRCW, and data again only once the receiver confirms.
                m_resync = false;
                m_frameOpen = false;
                m_needHeader = true;
                if ((r = SendSubpacket(m_data, 0, ZCRCW)) != 0 || (r = WaitForAck(m_position)) != 0)
                    return r;
                continue;
            }
        }
        if (m_windowed && m_position - m_acked >= m_window) {
            if ((r = WaitForAck(m_position - m_window + 1)) != 0)
                return r;
            continue;
        }
        size_t block = kMaxSubpacket;
        if (m_receiverBuffer && m_receiverBuffer - sinceHeader < block)
            block = m_receiverBuffer - sinceHeader;
        if (length - m_position < block)
            block = static_cast<size_t>(length - m_position);
        RecordCheckpoint();
        int n = ReadBlock(m_data, block);
        if (n <= 0)
            return Fail(ZS_READ_FAILED);
        bool last = m_position + static_cast<ULONGLONG>(n) >= length;
        bool burstEnd = last ||
                        (m_receiverBuffer && sinceHeader + static_cast<DWORD>(n) >= m_receiverBuffer) ||
                        (!m_receiverBuffer && !(m_receiverFlags & CANOVIO));
        // Windowed, only the block that fills the window asks for an acknowledgement: the receiver answers
        // once a window, not once a block.
        const bool windowEnd = m_windowed && m_position + static_cast<ULONGLONG>(n) - m_acked >= m_window;
        BYTE end = burstEnd ? ZCRCW : windowEnd ? ZCRCQ : ZCRCG;
        if ((r = SendSubpacket(m_data, static_cast<size_t>(n), end)) != 0)
            return r;
        m_position += static_cast<ULONGLONG>(n);
        sinceHeader += static_cast<DWORD>(n);
        m_monitor->blocks++;
        m_monitor->lastBlockLength = n;
        m_monitor->filePosition = m_position;
        m_events.OnProgress(m_position, length);
        if (end == ZCRCW) {
            m_frameOpen = false;
            m_needHeader = true;
            if ((r = WaitForAck(m_position)) != 0)
                return r;
        }
    }
    return 0;
}

bool GFZmodem::HeaderWaiting(DWORD timeoutMs) {
    while (m_reader.Wait(timeoutMs)) {
        int c = m_reader.Peek();
        if ((c & 0x7F) == ZPAD || c == CAN)
            return true;
        m_reader.Get(0); // the XON or line end after the last hex header
    }
    return false;
}

int GFZmodem::CheckReverseChannel() {
    while (m_reader.Waiting()) {
        int c = m_reader.Peek();
        if ((c & 0x7F) == ZPAD || c == CAN) {
            int type = ReadHeaderOnce(kAckTimeoutMs, 1);
            if (type >= 0) {
                if (int r = HandleAnswer(type))
                    return r;
            } else if (Fatal(type)) {
                return type;
            } else {
                m_monitor->totalErrors++;
            }
            continue;
        }
        m_reader.Get(0); // XON, XOFF or line noise
    }
    return 0;
}

int GFZmodem::HandleAnswer(int type) {
    switch (type) {
    case ZACK: {
        ULONGLONG acked = HeaderPosition(m_header);
        if (acked > m_acked && acked <= m_position)
            m_acked = acked;
        m_monitor->consecutiveErrors = 0;
        return 0;
    }
    case ZRPOS:
        return Reposition(HeaderPosition(m_header));
    case ZSKIP:
        return ZS_SKIPPED;
    case ZRINIT:
        // A receiver takes ZEOF only at its own position, so ZRINIT after our ZEOF at the full length
        // means the file is complete there (the request we were serving was an old one).
        if (m_eofSent)
            return ZS_FILE_DONE;
        return Fail(ZS_REMOTE_CANCEL);
    case ZCAN:
    case ZABORT:
    case ZFERR:
        return Fail(ZS_REMOTE_CANCEL);
    default:
        return 0;
    }
}

int GFZmodem::Reposition(ULONGLONG position) {
    // Only data already sent can be asked for again.
    if (position > m_position) {
        m_monitor->totalErrors++;
        return 0;
    }
    if (m_resync && m_needHeader && position == m_position)
        return 0; // the same request again before we could act on it
    if (!SeekTo(position))
        return Fail(ZS_READ_FAILED);
    m_monitor->totalErrors++;
    m_position = position;
    m_acked = position;
    DropOutput();
    m_link.PurgeOutput();
    m_needHeader = true;
    m_frameOpen = false;
    m_resync = true;
    return 0;
}

int GFZmodem::WaitForAck(ULONGLONG target) {
    int errors = 0;
    ULONGLONG start = m_position;
    while (m_acked < target) {
        int type = ReadHeaderOnce(kAckTimeoutMs, 1);
        if (type >= 0) {
            if (int r = HandleAnswer(type))
                return r;
            if (m_position != start || m_resync)
                return 0; // repositioned: the data loop starts over from there
            continue;
        }
        if (Fatal(type))
            return type;
        m_monitor->totalErrors++;
        if (++errors >= m_errorLimit)
            return Fail(ZS_NO_ANSWER);
        if (int r = Probe())
            return r;
    }
    return 0;
}

// Nothing came back: make the receiver say where it is. Inside a frame an empty ZCRCW asks for a ZACK;
// outside one a ZDATA header comes first (a receiver that is elsewhere answers it with ZRPOS).
int GFZmodem::Probe() {
    int r = 0;
    if (!m_frameOpen) {
        BYTE header[4];
        StorePosition(m_position, header);
        r = SendBinaryHeader(ZDATA, header);
    }
    if (r == 0)
        r = SendSubpacket(m_data, 0, ZCRCW);
    m_frameOpen = false;
    m_needHeader = true;
    return r;
}

int GFZmodem::ReadBlock(BYTE* buffer, size_t length) {
    return Files()->GetBuffer(buffer, length, m_convertCrLf ? 1 : 0);
}

void GFZmodem::RecordCheckpoint() {
    if (!m_convertCrLf)
        return;
    LONGLONG offset = Files()->GetCurrentPosition();
    while (!m_checkpoints.empty() && m_checkpoints.back().position >= m_position)
        m_checkpoints.pop_back();
    m_checkpoints.push_back({m_position, offset});
    while (m_checkpoints.size() >= 2 && m_checkpoints[1].position <= m_acked)
        m_checkpoints.pop_front();
    if (m_checkpoints.size() > kMaxCheckpoints) {
        std::deque<Checkpoint> thinned;
        for (size_t i = 0; i < m_checkpoints.size(); i += 2)
            thinned.push_back(m_checkpoints[i]);
        thinned.push_back(m_checkpoints.back());
        m_checkpoints.swap(thinned);
    }
}

// Moves the file to a protocol position. With CR LF conversion positions count converted bytes, so the
// file goes to the nearest checkpoint at or before it and reads forward from there.
bool GFZmodem::SeekTo(ULONGLONG position) {
    if (!m_convertCrLf)
        return Files()->SetCurrentPosition(static_cast<LONGLONG>(position), 0) == 0;
    Checkpoint from{0, 0};
    for (auto it = m_checkpoints.rbegin(); it != m_checkpoints.rend(); ++it) {
        if (it->position <= position) {
            from = *it;
            break;
        }
    }
    if (Files()->SetCurrentPosition(from.offset, 0) != 0)
        return false;
    ULONGLONG skip = position - from.position;
    while (skip > 0) {
        int n = Files()->GetBuffer(m_data, static_cast<size_t>(std::min<ULONGLONG>(skip, sizeof m_data)), 1);
        if (n <= 0)
            return false;
        skip -= static_cast<ULONGLONG>(n);
    }
    return true;
}

void GFZmodem::SendFinish() {
    BYTE zero[4] = {};
    for (int attempt = 0; attempt < m_errorLimit; ++attempt) {
        if (SendHexHeader(ZFIN, zero) != 0)
            return;
        int type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type == ZRINIT || type == ZFERR)
            type = ReadHeaderOnce(kPadTimeoutMs, kPadTimeouts);
        if (type == ZFIN) {
            const BYTE over[2] = {'O', 'O'};
            Output(over, sizeof over);
            return;
        }
        if (Fatal(type))
            return;
    }
    // Every file was confirmed by its ZRINIT already; a lost ZFIN answer does not undo that.
}

TransferResult GFZmodem::Finish(bool sending, int status) {
    BYTE zero[4] = {};
    // A receive whose sender never spoke has nobody to stop: the line is a shell's, which would take
    // the stop for a command line.
    const bool peer = sending || m_senderHeard;
    if (status == ZS_CANCELLED && peer)
        SendHexHeader(ZABORT, zero);
    if (m_fileOpen) {
        if (sending) {
            Files()->Close();
            m_fileOpen = false;
        } else {
            DiscardPartial();
        }
    }
    // Tell the other side to stop, unless it stopped us or is gone.
    const bool stopped = status < 0 && status != ZS_REMOTE_CANCEL && status != ZS_LINK_CLOSED &&
                         status != ZS_FILES_MISSING && peer;
    if (stopped) {
        BYTE abort[2 * kAbortCans];
        std::memset(abort, CAN, kAbortCans);
        std::memset(abort + kAbortCans, 0x08, kAbortCans);
        Output(abort, sizeof abort);
    }
    FlushOutput();
    if (sending && status == ZS_CANCELLED) {
        m_reader.Purge();
    } else if (!sending && stopped) {
        // What the sender sent before it read that is no one's to see, however long it goes on.
        m_events.OnStatus(kWaitForSenderText);
        SenderEnd sender(m_senderInData, m_subpacketTaken, m_lastFormat == ZBIN32, m_received.get(),
                         m_receivedSample);
        m_unreadFront += DrainSender(kPadTimeoutMs, sender);
        if (!sender.Ended() && !m_events.Abandoned())
            m_stoppedSender = sender;
    }
    // Files the receiver skipped were not sent either.
    if (sending && status == 0 && m_monitor->filesCompleted == 0)
        status = ZS_NOTHING_SENT;
    m_monitor->ReportStatus(status);

    TransferResult result;
    result.ok = status == 0;
    result.cancelled = status == ZS_CANCELLED;
    result.status = status;
    result.reason = ZmodemStatusText(status);
    result.filesCompleted = m_monitor->filesCompleted;
    result.skipped = m_skipped;
    return result;
}

} // namespace qrt::transfer
